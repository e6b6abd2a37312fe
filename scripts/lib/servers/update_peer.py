#!/usr/bin/env python3
"""The update server of the tests: HTTPS on loopback, scripted per scenario so that tests run side by side.

Every address lives under /s/<scenario>/ (a test makes its own scenario name and uses
https://127.0.0.1:<port>/s/<scenario> as the cloud base address):
  GET  /s/<id>/v1/app/version?platform=...   the scripted manifest answer
  GET  /s/<id>/files/<name>                  a scripted package, with Range ("bytes=N-") answered by 206
Control, by the tests:
  PUT  /control/<id>/manifest?status=N       the manifest answer's body (raw) and status
  PUT  /control/<id>/files/<name>?modes=a,b  a package's bytes and how the next requests are answered: each request
                                             takes the first mode, the last one stays. Modes: normal, ignore_range
                                             (200 and the whole file), extra_byte (one byte more than the file),
                                             wrong_bytes (the last byte changed), cut_N (head for the whole answer,
                                             N bytes, then the connection closes), hold_N (N bytes, then nothing
                                             until released), redirect (302 elsewhere), status_N (that status)
  POST /control/<id>/release                 lets held answers go on (they then close)
  GET  /control/<id>/requests                what the scenario's addresses received, as JSON
"""
import argparse
import json
import ssl
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
SCENARIOS = {}


class Scenario:
    def __init__(self):
        self.manifest = (404, b"")
        self.files = {}  # name -> [bytes, modes]
        self.requests = []
        # Each release lets the answers held until then go on; a later hold waits for the next one.
        self.released = 0
        self.release = threading.Condition(LOCK)


def scenario(name):
    with LOCK:
        return SCENARIOS.setdefault(name, Scenario())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=None, length=None):
        self.send_response(status)
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def body(self):
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def do_PUT(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.strip("/").split("/")
        if len(parts) >= 3 and parts[0] == "control":
            s = scenario(parts[1])
            data = self.body()
            with LOCK:
                if parts[2] == "manifest":
                    s.manifest = (int(query.get("status", ["200"])[0]), data)
                elif parts[2] == "files" and len(parts) == 4:
                    s.files[parts[3]] = [data, query.get("modes", ["normal"])[0].split(",")]
                else:
                    return self.answer(404)
            return self.answer(204)
        self.answer(404)

    def do_POST(self):
        parts = urllib.parse.urlsplit(self.path).path.strip("/").split("/")
        self.body()
        if len(parts) == 3 and parts[0] == "control" and parts[2] == "release":
            s = scenario(parts[1])
            with s.release:
                s.released += 1
                s.release.notify_all()
            return self.answer(204)
        self.answer(404)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        if len(parts) == 3 and parts[0] == "control" and parts[2] == "requests":
            s = scenario(parts[1])
            with LOCK:
                body = json.dumps(s.requests).encode()
            return self.answer(200, body, {"Content-Type": "application/json"})
        if len(parts) < 3 or parts[0] != "s":
            return self.answer(404)
        s = scenario(parts[1])
        rest = parts[2:]
        with LOCK:
            s.requests.append({
                "path": "/" + "/".join(rest), "query": url.query,
                "range": self.headers.get("Range"), "accept": self.headers.get("Accept"),
                "acceptEncoding": self.headers.get("Accept-Encoding"),
            })
        if rest[:3] == ["v1", "app", "version"]:
            with LOCK:
                status, body = s.manifest
            return self.answer(status, body, {"Content-Type": "application/json"})
        if len(rest) == 2 and rest[0] == "files":
            return self.package(s, rest[1])
        self.answer(404)

    def package(self, s, name):
        with LOCK:
            entry = s.files.get(name)
            if entry is None:
                return self.answer(404)
            data, modes = entry
            mode = modes[0]
            if len(modes) > 1:
                modes.pop(0)
            generation = s.released
        start = 0
        wanted = self.headers.get("Range")
        if wanted and wanted.startswith("bytes=") and wanted.endswith("-") and mode != "ignore_range":
            start = int(wanted[6:-1])
        if mode == "redirect":
            return self.answer(302, b"moved", {"Location": "https://127.0.0.1:1/elsewhere"})
        if mode.startswith("status_"):
            return self.answer(int(mode[7:]), b"no")
        if mode == "extra_byte":
            data = data + b"!"
        if mode == "wrong_bytes":
            data = data[:-1] + bytes([data[-1] ^ 0xFF])
        body = data[start:]
        headers = {"Content-Type": "application/octet-stream"}
        status = 200
        if start > 0:
            status = 206
            headers["Content-Range"] = "bytes %d-%d/%d" % (start, len(data) - 1, len(data))
        if mode.startswith("cut_") or mode.startswith("hold_"):
            sent = int(mode.split("_")[1])
            self.answer(status, body[:sent], headers, length=len(body))
            if mode.startswith("hold_"):
                with s.release:
                    s.release.wait_for(lambda: s.released > generation, 120)
            self.close_connection = True
            return
        self.answer(status, body, headers)


class TlsServer(ThreadingHTTPServer):
    """Each connection's handshake runs on its own thread, so a client stalled in it holds up no other."""

    daemon_threads = True

    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def finish_request(self, request, client_address):
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except OSError:
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            tls.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    TlsServer(("127.0.0.1", args.port), Handler, context).serve_forever()


if __name__ == "__main__":
    main()
