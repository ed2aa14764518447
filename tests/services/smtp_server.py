#!/usr/bin/env python3
"""A real SMTP relay on 127.0.0.1 for the mail tests (aiosmtpd).

Prints "READY <port>" once it accepts connections. Every accepted message is written
to <maildir>/<n>.eml as received. Modes: implicit (TLS from the first byte), starttls
(STARTTLS required before AUTH), plain (no TLS at all), hang (accepts and never greets),
endless (greets, then answers EHLO with "250-" lines that never end), nolf (a greeting
line that never gets its line feed), trickle (the same, one byte every 50 ms).
With --data-delay the reply to the final dot waits that long; <maildir>/<n>.held marks
a message that has arrived whole and waits for it. With --rcpt-gate <name> or --data-gate <name>
the reply to RCPT or to the final dot is held until the file <maildir>/<name> exists (the
test's release; at most 10 minutes); <maildir>/rcpt.held marks a held RCPT, and
<maildir>/rcpt.answered its reply gone out.
"""
import argparse
import asyncio
import os
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


async def held_until(gate):
    deadline = time.monotonic() + 600
    while not os.path.exists(gate) and time.monotonic() < deadline:
        await asyncio.sleep(0.05)


class Handler:
    def __init__(self, maildir, rcpt_delay, data_delay, rcpt_gate=None, data_gate=None):
        self.maildir = maildir
        self.rcpt_delay = rcpt_delay
        self.data_delay = data_delay
        self.rcpt_gate = rcpt_gate and os.path.join(maildir, rcpt_gate)
        self.data_gate = data_gate and os.path.join(maildir, data_gate)
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.rcpt_delay:
            await asyncio.sleep(self.rcpt_delay)
        if self.rcpt_gate:
            open(os.path.join(self.maildir, "rcpt.held"), "w").close()
            await held_until(self.rcpt_gate)
            open(os.path.join(self.maildir, "rcpt.answered"), "w").close()
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.maildir, "%d.eml" % self.count)
        if self.data_delay or self.data_gate:
            open(os.path.join(self.maildir, "%d.held" % self.count), "w").close()
        if self.data_delay:
            await asyncio.sleep(self.data_delay)
        if self.data_gate:
            await held_until(self.data_gate)
        with open(path + ".part", "wb") as f:
            f.write(envelope.original_content)
        os.rename(path + ".part", path)
        with open(path + ".env", "w") as f:
            f.write("%s\n%s\n" % (envelope.mail_from, ",".join(envelope.rcpt_tos)))
        return "250 Message accepted for delivery"


def misbehave(conn, mode):
    try:
        if mode == "endless":
            conn.sendall(b"220 relay ready\r\n")
            conn.recv(1000)   # EHLO
            block = b"250-more of the same\r\n" * 1000
            while True:
                conn.sendall(block)
        conn.sendall(b"220 ")
        while True:
            if mode == "trickle":
                conn.sendall(b"x")
                time.sleep(0.05)
            else:
                conn.sendall(b"x" * 65536)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", default="starttls")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--maildir", required=True)
    ap.add_argument("--rcpt-delay", type=float, default=0.0)
    ap.add_argument("--data-delay", type=float, default=0.0)
    ap.add_argument("--rcpt-gate")
    ap.add_argument("--data-gate")
    args = ap.parse_args()
    port = free_port()

    if args.mode in ("endless", "nolf", "trickle"):
        srv = socket.socket()
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        srv.bind(("127.0.0.1", port))
        srv.listen(5)
        print("READY %d" % port, flush=True)
        while True:
            conn, _ = srv.accept()
            threading.Thread(target=misbehave, args=(conn, args.mode), daemon=True).start()

    if args.mode == "hang":
        srv = socket.socket()
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        srv.bind(("127.0.0.1", port))
        srv.listen(5)
        print("READY %d" % port, flush=True)
        held = []
        while True:
            conn, _ = srv.accept()
            held.append(conn)   # never answers

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login.decode() == args.user and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    ctx = None
    if args.mode in ("implicit", "starttls"):
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)

    handler = Handler(args.maildir, args.rcpt_delay, args.data_delay, args.rcpt_gate, args.data_gate)
    kwargs = dict(authenticator=authenticator, auth_required=True, auth_require_tls=True)
    if args.mode == "implicit":
        # aiosmtpd only knows STARTTLS as encryption; this connection is TLS from the first byte.
        kwargs["auth_require_tls"] = False
        controller = Controller(handler, hostname="127.0.0.1", port=port,
                                ssl_context=ctx, server_hostname="127.0.0.1", **kwargs)
    elif args.mode == "starttls":
        controller = Controller(handler, hostname="127.0.0.1", port=port,
                                tls_context=ctx, require_starttls=True, **kwargs)
    else:
        controller = Controller(handler, hostname="127.0.0.1", port=port,
                                **kwargs)
    controller.start()
    print("READY %d" % port, flush=True)
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    sys.exit(main())
