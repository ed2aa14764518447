#!/usr/bin/env python3
"""Reads a stored mail back: prints JSON with its headers and text body and writes
its attachments into a folder."""
import email
import email.policy
import json
import os
import sys

msg = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
out = {"subject": str(msg["Subject"]), "from": str(msg["From"]), "to": str(msg["To"]),
       "content_type": msg.get_content_type(), "body": None, "attachments": []}
for part in msg.walk():
    if part.is_multipart():
        continue
    if part.get_content_type() == "text/plain" and out["body"] is None:
        out["body"] = part.get_content().replace("\r\n", "\n")   # as a mail reader shows it
    elif part.get_filename():
        name = os.path.basename(part.get_filename())
        with open(os.path.join(sys.argv[2], name), "wb") as f:
            f.write(part.get_payload(decode=True))
        out["attachments"].append(name)
print(json.dumps(out))
