#!/usr/bin/env python3
"""A real HTTP server on 127.0.0.1 for the update tests. Prints "READY <port>".
With --cert and --key it speaks HTTPS (TLS from the first byte) with that certificate.

GET <path> serves <root>/<path>. A file <root>/<path>.mode changes that path's answer:
  500            an internal server error
  gate <name> [<mode>]
                 holds the answer until the file <root>/<name> exists (the test's release;
                 at most 10 minutes, then a 503), then answers as <mode> says, or serves the file
  hang           waits 30 s before answering
  delays <s>...  the k-th request to the path waits the k-th number of seconds (the last
                 one for all after it) before answering
  redirect <to>  a 302 to <to>
  stall <n>      sends n bytes, then stops sending (the connection stays open)
  trickle <s>    sends the file's bytes one at a time, <s> seconds apart, then one byte
                 of padding every <s> seconds, until the client goes or <root>/release exists
  endless        sends bytes as fast as the client takes them until it goes
With trickle and endless, the number of body bytes sent is written to <root>/<path>.sent
when the client has gone.
Requests sent to it as a proxy (absolute URIs) are served the same way. Every request
line and its headers are appended to <root>/requests.log.
"""
import argparse
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        root = self.server.root
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write("%s\n%s\n" % (self.requestline, "".join("%s: %s\n" % kv for kv in self.headers.items())))
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
        target = os.path.normpath(os.path.join(root, path))
        if not target.startswith(os.path.abspath(root)):
            return self.answer(403, b"")
        mode = ""
        if os.path.exists(target + ".mode"):
            mode = open(target + ".mode").read().strip()
        if mode.startswith("gate "):
            words = mode.split()
            gate = os.path.join(root, words[1])
            deadline = time.monotonic() + 600
            while not os.path.exists(gate):
                if time.monotonic() > deadline:
                    return self.answer(503, b"the test never opened the gate " + words[1].encode())
                time.sleep(0.05)
            mode = " ".join(words[2:])
        if mode == "500":
            return self.answer(500, b"<html>internal error</html>")
        if mode == "hang":
            time.sleep(30)
        if mode.startswith("delays "):
            waits = [float(w) for w in mode.split()[1:]]
            with self.server.lock:
                k = self.server.counts.get(path, 0)
                self.server.counts[path] = k + 1
            time.sleep(waits[min(k, len(waits) - 1)])
        if mode.startswith("redirect "):
            self.send_response(302)
            self.send_header("Location", mode.split(" ", 1)[1])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(target):
            return self.answer(404, b"not found")
        body = open(target, "rb").read()
        if mode.startswith("stall "):
            n = int(mode.split(" ", 1)[1])
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:n])
            self.wfile.flush()
            time.sleep(60)
            return
        if mode.startswith("trickle ") or mode == "endless":
            return self.stream(root, target, body, mode)
        self.answer(200, body)

    def stream(self, root, target, body, mode):
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        sent = 0
        try:
            if mode == "endless":
                block = b"<!-- endless -->" * 4096
                while True:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
                    sent += len(block)
            interval = float(mode.split()[1])
            k = 0
            while not os.path.exists(os.path.join(root, "release")):
                byte = body[k:k + 1] if k < len(body) else b" "
                self.wfile.write(b"1\r\n" + byte + b"\r\n")
                self.wfile.flush()
                sent += 1
                k += 1
                time.sleep(interval)
            self.wfile.write(b"0\r\n\r\n")
        except OSError:
            pass
        finally:
            with open(target + ".sent", "w") as f:
                f.write(str(sent))

    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", "text/xml")
        self.end_headers()
        self.wfile.write(body)


class Server(ThreadingHTTPServer):
    tls = None

    def get_request(self):
        sock, addr = super().get_request()
        if self.tls:
            # The handshake runs in the request's thread: a client that never finishes it
            # (or refuses the certificate) holds up nobody else.
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        # A refused certificate or a dropped connection is what some tests are about.
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    args = ap.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        server.tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        server.tls.load_cert_chain(args.cert, args.key)
    server.daemon_threads = True
    server.root = os.path.abspath(args.root)
    server.counts = {}
    server.lock = threading.Lock()
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
