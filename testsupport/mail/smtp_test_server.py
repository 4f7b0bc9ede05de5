#!/usr/bin/python3
"""SMTP server for the mail tests, on 127.0.0.1 with a port of its own.

Prints one JSON line when it listens ({"ready": port, "cert": file}), one per
accepted mail ({"mail": ...} with envelope, raw data, decoded subject and
body, headers and the login used), and one per connection, AUTH attempt and
refused sender, so that a test sees what reached the server.

Options:
  --cert-dir DIR       make (or reuse) DIR/cert.pem and DIR/key.pem for
                       127.0.0.1 and localhost and offer STARTTLS with them
  --implicit-tls       TLS from the first byte (needs --cert-dir)
  --require-starttls   refuse everything but EHLO, NOOP, QUIT before STARTTLS
  --auth USER:PASSWORD require AUTH with these credentials
  --auth-without-tls   offer AUTH also on a connection without TLS
  --refuse-sender ADDR answer MAIL FROM:<ADDR> with 550
  --garbage            answer every connection with a line of garbage, then
                       close it
  --silent             accept connections and never answer

Lines on standard input change the refused sender while the server runs:
"refuse ADDR" answers MAIL FROM:<ADDR> with 550 from then on, "accept" takes
every sender again; each is acknowledged with {"mode": ...}.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import subprocess
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def emit(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def make_cert(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-keyout", key, "-out", cert, "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class Handler:
    def __init__(self, state):
        self.state = state

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        refused = self.state["refused"]
        if refused and address == refused:
            emit({"refused_sender": address})
            return "550 5.7.1 Sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        login = session.auth_data
        if isinstance(login, bytes):
            login = login.decode("utf-8", "replace")
        emit({"mail": {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "data": raw.decode("utf-8", "replace"),
            "subject": str(msg["subject"] or ""),
            "body": msg.get_content() if not msg.is_multipart() else "",
            "headers": {k: str(v) for k, v in msg.items()},
            "login": login,
            "tls": session.ssl is not None,
        }})
        return "250 Message accepted"


class Garbage(asyncio.Protocol):
    def connection_made(self, transport):
        emit({"connected": True})
        transport.write(b"this is no smtp server\r\n")
        transport.close()


class Silent(asyncio.Protocol):
    def connection_made(self, transport):
        emit({"connected": True})
        self.transport = transport


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert-dir")
    p.add_argument("--implicit-tls", action="store_true")
    p.add_argument("--require-starttls", action="store_true")
    p.add_argument("--auth")
    p.add_argument("--auth-without-tls", action="store_true")
    p.add_argument("--refuse-sender")
    p.add_argument("--garbage", action="store_true")
    p.add_argument("--silent", action="store_true")
    a = p.parse_args()

    context = None
    cert = ""
    if a.cert_dir:
        cert, key = make_cert(a.cert_dir)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)

    user = password = None
    if a.auth:
        user, password = a.auth.split(":", 1)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == user and auth_data.password.decode() == password)
        emit({"auth": mechanism, "tls": session.ssl is not None, "ok": ok,
              "login": auth_data.login.decode("utf-8", "replace") if isinstance(auth_data, LoginPassword) else None})
        # handled=False: aiosmtpd answers a refusal with 535 itself
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)

    def factory():
        emit({"connected": True})
        kwargs = {"hostname": "mailtest.local", "enable_SMTPUTF8": False}
        if context is not None and not a.implicit_tls:
            kwargs["tls_context"] = context
            kwargs["require_starttls"] = a.require_starttls
        if user is not None:
            kwargs["authenticator"] = authenticator
            kwargs["auth_required"] = True
            kwargs["auth_require_tls"] = not a.auth_without_tls
        return SMTP(Handler(state), **kwargs)

    state = {"refused": a.refuse_sender}

    def command():
        line = sys.stdin.readline()
        if not line:
            loop.remove_reader(sys.stdin.fileno())
            return
        words = line.split()
        if len(words) == 2 and words[0] == "refuse":
            state["refused"] = words[1]
            emit({"mode": "refuse", "sender": words[1]})
        elif words == ["accept"]:
            state["refused"] = None
            emit({"mode": "accept"})
        elif words:
            emit({"mode": "unknown", "line": line.strip()})

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    try:
        loop.add_reader(sys.stdin.fileno(), command)
    except (OSError, ValueError):
        pass  # standard input that cannot be watched (a file, /dev/null)
    if a.garbage:
        proto = Garbage
    elif a.silent:
        proto = Silent
    else:
        proto = factory
    server = loop.run_until_complete(loop.create_server(
        proto, host="127.0.0.1", port=0, ssl=context if a.implicit_tls else None))
    emit({"ready": server.sockets[0].getsockname()[1], "cert": cert})
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
