"""A paired window wakes for the relay: the relay of this test over TLS, the pairing in a real keyring.

Usage: relay_window_test.py PROGRAM (inside keyring.sh, in a D-Bus session of its own)

Makes a test authority and a certificate for localhost, keeps a pairing in gnome-keyring with secret-tool,
and starts the program with TNFE_RELAY at the relay and SSL_CERT_FILE at the authority. The program refreshes
its token (POST /v1/device/token with the kept refresh token) and opens the WebSocket with the new access
token as its Bearer. The relay holds its handshake answer back until the window has been idle for a while,
then answers: the window must wake for it and send its greeting within 100 ms. No token shows up in the
program's error output or its folders.
"""
import base64
import hashlib
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test as w  # noqa: E402

IDLE = 2.0
WAKE_LIMIT = 0.1


def make_certs(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=60)
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("host.key", "host.csr", "host.pem"))
    ext = os.path.join(folder, "ext.cnf")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
            "-subj", "/CN=OMBRIC window test authority")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days", "2",
            "-extfile", ext)
    return ca, cert, key


class Relay:
    """The token endpoint and the connect endpoint, one connection at a time."""

    def __init__(self, cert, key):
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(cert, key)
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.port = self.server.getsockname()[1]
        self.requests = []
        self.wake = None  # seconds from the handshake answer to the first frame
        self.done = threading.Event()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while not self.done.is_set():
            try:
                raw, _ = self.server.accept()
                conn = self.tls.wrap_socket(raw, server_side=True)
                self.answer(conn)
            except (OSError, ssl.SSLError):
                continue

    def answer(self, conn):
        conn.settimeout(30)
        data = b""
        while b"\r\n\r\n" not in data:
            more = conn.recv(4096)
            if not more:
                return
            data += more
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.decode().split("\r\n")
        method, target = lines[0].split(" ")[:2]
        fields = {k.strip().lower(): v.strip() for k, v in (x.split(":", 1) for x in lines[1:] if ":" in x)}
        length = int(fields.get("content-length", "0"))
        while len(body) < length:
            body += conn.recv(4096)
        self.requests.append((method, target, fields.get("authorization", ""), body.decode()))
        if method == "POST" and target == "/v1/device/token":
            form = urllib.parse.parse_qs(body.decode())
            if form.get("refresh_token") == ["kept-refresh"]:
                answer = json.dumps({"access_token": "window-access", "refresh_token": "window-refresh-2",
                                     "device_id": "dev-w", "username": "wendy", "expires_in": 3600})
                status = "200 OK"
            else:
                answer, status = '{"error":"invalid_grant"}', "400 Bad Request"
            conn.sendall(f"HTTP/1.1 {status}\r\nContent-Type: application/json\r\nContent-Length: {len(answer)}\r\n"
                         f"Connection: close\r\n\r\n{answer}".encode())
            conn.close()
            return
        if target.startswith("/v1/connect") and fields.get("authorization") == "Bearer window-access":
            time.sleep(IDLE)  # the window has nothing to do meanwhile
            accept = base64.b64encode(hashlib.sha1((fields["sec-websocket-key"] +
                                                    "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
            conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
            sent = time.monotonic()
            first = conn.recv(2)
            if first:
                self.wake = time.monotonic() - sent
            self.first_opcode = first[0] & 0x0F if first else None
            self.done.wait(60)
            conn.close()
            return
        conn.sendall(b"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        conn.close()


def main():
    folder = tempfile.mkdtemp(prefix="ombric-relay-window-")
    ca, cert, key = make_certs(folder)
    relay = Relay(cert, key)
    address = f"https://localhost:{relay.port}"
    app = os.path.join(folder, "app")
    os.makedirs(app, exist_ok=True)
    pairing = json.dumps({"relay": address, "device_id": "dev-w", "refresh_token": "kept-refresh",
                          "username": "wendy"}, separators=(",", ":"))
    subprocess.run(["secret-tool", "store", "--label=OMBRIC relay", "xdg:schema", "app.ombric.relay",
                    "service", "OMBRIC relay", "account", f"localhost:{relay.port} in {app}"],
                   input=pairing.encode(), check=True, timeout=30)
    with w.own_server():
        program = w.Program({"TNFE_RELAY": address, "SSL_CERT_FILE": ca}, folder=folder)
        wid = program.window("Untitled", "relay")
        if not w.check(wid is not None, "the window maps"):
            program.finish("relay")
            return
        w.check(bool(w.wait_for(lambda: relay.wake is not None, 60)), "the window opens its link and greets")
        requests = list(relay.requests)
        w.check(len(requests) >= 2 and requests[0][:2] == ("POST", "/v1/device/token")
                and "refresh_token=kept-refresh" in requests[0][3], "the kept refresh token is used first")
        w.check(any(r[1] == "/v1/connect?room=dev-w" and r[2] == "Bearer window-access" for r in requests),
                "the socket carries the new access token")
        w.check(relay.wake is not None and relay.wake < WAKE_LIMIT and relay.first_opcode == 2,
                f"the idle window woke for the relay within 100 ms ({relay.wake})")
        kept = subprocess.run(["secret-tool", "lookup", "xdg:schema", "app.ombric.relay", "service", "OMBRIC relay",
                               "account", f"localhost:{relay.port} in {app}"], capture_output=True, text=True,
                              timeout=30).stdout
        w.check('"refresh_token":"window-refresh-2"' in kept, "the new refresh token is kept in the keyring")
        relay.done.set()
        program.close(wid, "relay", keep=True)
        texts = [open(os.path.join(folder, "stderr.txt"), errors="replace").read()]
        for root, _, files in os.walk(app):
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    texts.append(f.read().decode(errors="replace"))
        w.check(not any(t in x for x in texts for t in ("kept-refresh", "window-refresh-2", "window-access")),
                "no token in the error output or the application folder")
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
    if w.FAILURES:
        print(f"{len(w.FAILURES)} failed")
        sys.exit(1)
