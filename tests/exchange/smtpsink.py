"""A local SMTP server for the mail tests: STARTTLS on the given certificate, AUTH
PLAIN/LOGIN accepted for any name and password once TLS is up, every message and what
the client did written to a JSON line file. Prints the port it listens on, then runs until
its standard input closes."""
import json
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

cert, key, log_path = sys.argv[1], sys.argv[2], sys.argv[3]


def write(entry):
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return responses

    async def handle_DATA(self, server, session, envelope):
        write({"kind": "message", "from": envelope.mail_from, "to": envelope.rcpt_tos,
               "tls": session.ssl is not None,
               "data": envelope.original_content.decode("utf-8", "replace")})
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        write({"kind": "auth", "user": auth_data.login.decode(),
               "password": auth_data.password.decode(), "tls": session.ssl is not None})
    return AuthResult(success=True)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
# The practice record keeps the port in four digits.
import random
for attempt in range(200):
    port = random.randint(2000, 9999)
    probe = socket.socket()
    try:
        probe.bind(("127.0.0.1", port))
        break
    except OSError:
        continue
    finally:
        probe.close()
controller = Controller(Handler(), hostname="127.0.0.1", port=port, tls_context=context,
                        require_starttls=False, authenticator=authenticator,
                        auth_require_tls=True, auth_exclude_mechanism=["CRAM-MD5"])
controller.start()
print(port, flush=True)
sys.stdin.read()
controller.stop()
