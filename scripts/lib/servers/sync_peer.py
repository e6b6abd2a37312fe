#!/usr/bin/env python3
"""The cloud sync peer of the test run: an HTTPS server on loopback that keeps one vault per bearer token.

  sync_peer.py <port> <cert> <key> <listener-port>

GET /v1/sync answers {"empty": true} or the stored vaultMetaJson, tablesPayloadJson and revision; PUT /v1/sync
stores them and answers {"revision": n}, or 409 {"current": {"revision": n}} when expectedRevision is given and
is not the stored revision. Every request is recorded per token. Tests script the next answer of their token:

  POST /control/next      {"status": 409, "body": "...", "headers": {...}}     the next /v1/sync answer as given
                          {"redirect": 302|307}                                 a redirect to the listener
                          {"huge": bytes, "declared": true|false}              a JSON text of that many bytes
                          {"stall": true}                                       read the request, never answer
  GET  /control/requests  the token's recorded requests: [{"method", "path", "headers", "body"}]
  GET  /control/listener  the requests the plain-HTTP listener saw (a redirect target): [{"method", "path"}]

The listener on <listener-port> answers every request 200 {"revision": 999} and records it.
"""

import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
VAULTS = {}      # token -> {"vaultMetaJson", "tablesPayloadJson", "revision"}
SCRIPTED = {}    # token -> [answer, ...]
REQUESTS = {}    # token -> [request, ...]
LISTENER_SEEN = []
STOP = threading.Event()


def token_of(handler):
    auth = handler.headers.get("authorization", "")
    return auth[len("Bearer "):] if auth.startswith("Bearer ") else ""


class SyncHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    listener_port = 0

    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("content-length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def answer(self, status, payload, headers=None):
        data = payload if isinstance(payload, bytes) else json.dumps(payload).encode()
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.handle_any("GET")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_POST(self):
        self.handle_any("POST")

    def handle_any(self, method):
        token = token_of(self)
        raw = self.body()
        if self.path == "/control/next" and method == "POST":
            with LOCK:
                SCRIPTED.setdefault(token, []).append(json.loads(raw or b"{}"))
            return self.answer(200, {"ok": True})
        if self.path == "/control/requests":
            with LOCK:
                return self.answer(200, REQUESTS.get(token, []))
        if self.path == "/control/listener":
            with LOCK:
                return self.answer(200, LISTENER_SEEN)
        if self.path != "/v1/sync" or method not in ("GET", "PUT"):
            return self.answer(404, {"error": "not_found"})

        with LOCK:
            REQUESTS.setdefault(token, []).append({
                "method": method, "path": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": raw.decode("utf-8", "replace")})
            queue = SCRIPTED.get(token, [])
            scripted = queue.pop(0) if queue else None
        if scripted is not None:
            return self.scripted(scripted)
        if method == "GET":
            with LOCK:
                vault = VAULTS.get(token)
            return self.answer(200, dict(vault) if vault else {"empty": True})
        try:
            upload = json.loads(raw)
        except ValueError:
            return self.answer(400, {"error": "bad_json"})
        with LOCK:
            current = VAULTS.get(token)
            revision = current["revision"] if current else 0
            expected = upload.get("expectedRevision")
            if expected is not None and current is not None and expected != revision:
                return self.answer(409, {"current": {"revision": revision}})
            VAULTS[token] = {"vaultMetaJson": upload.get("vaultMetaJson"),
                             "tablesPayloadJson": upload.get("tablesPayloadJson"),
                             "revision": revision + 1}
            return self.answer(200, {"revision": revision + 1})

    def scripted(self, s):
        if "redirect" in s:
            self.send_response(int(s["redirect"]))
            self.send_header("location", "http://127.0.0.1:%d/v1/sync" % self.listener_port)
            self.send_header("content-length", "0")
            self.end_headers()
            return None
        if "huge" in s:
            size = int(s["huge"])
            self.send_response(200)
            self.send_header("content-type", "application/json")
            if s.get("declared", True):
                self.send_header("content-length", str(size))
            else:
                self.send_header("connection", "close")
                self.close_connection = True
            self.end_headers()
            chunk = b" " * 65536
            sent = 0
            try:
                while sent < size:
                    n = min(len(chunk), size - sent)
                    self.wfile.write(chunk[:n])
                    sent += n
            except OSError:
                pass
            return None
        if s.get("stall"):
            # Holds the connection open without a byte until the client gives up or the peer stops.
            while not STOP.wait(0.2):
                try:
                    self.connection.settimeout(0.01)
                    if self.connection.recv(1, 0) == b"":
                        break
                except (TimeoutError, ssl.SSLWantReadError, BlockingIOError):
                    continue
                except OSError:
                    break
            self.close_connection = True
            return None
        body = s.get("body", "")
        return self.answer(int(s.get("status", 200)), body.encode() if isinstance(body, str) else body,
                           s.get("headers"))


class ListenerHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        length = int(self.headers.get("content-length", "0") or "0")
        if length > 0:
            self.rfile.read(length)
        with LOCK:
            LISTENER_SEEN.append({"method": self.command, "path": self.path,
                                  "authorization": self.headers.get("authorization", "")})
        data = b'{"revision":999}'
        self.send_response(200)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_PUT = do_POST = record


def main():
    port, cert, key, listener_port = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    SyncHandler.listener_port = listener_port
    listener = ThreadingHTTPServer(("127.0.0.1", listener_port), ListenerHandler)
    threading.Thread(target=listener.serve_forever, daemon=True).start()
    server = ThreadingHTTPServer(("127.0.0.1", port), SyncHandler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    try:
        server.serve_forever()
    finally:
        STOP.set()


if __name__ == "__main__":
    main()
