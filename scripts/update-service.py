#!/usr/bin/env python3
"""A local HTTPS update service for tests, benchmarks and the demo.

Listens on localhost only, on six consecutive ports from --port, each with its
own certificate from scripts/make-test-certs.sh:
  +0 good       +1 good (a second origin, "another host" for redirects)
  +2 untrusted  +3 selfsigned  +4 wrongname  +5 expired

Routes are files, read on every request, so a test can add its own while the
service runs: the path "/a/b" is served from ROUTES/a__b.json, an object with
  code      HTTP status (200)
  body      text, or body_hex: bytes in hex, or file: a path to stream
  location  a Location header
  truncate  send only this many body bytes, having announced all, then close
  stall     after the headers and `stall_after` body bytes, send nothing for
            this many seconds
  stream_bytes  send this many zero bytes, chunked, with no length announced
A route file "default.json" answers every path that has no file of its own.
Every request that arrives is logged as "PORT PATH" to --log before it is
answered, so a test can tell that nothing was sent to a server.
"""
import argparse
import http.server
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time

CERTS = ["good", "good", "untrusted", "selfsigned", "wrongname", "expired"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--certs", required=True)
    ap.add_argument("--routes", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--ready", help="file written once every port listens")
    ap.add_argument("--lifetime", type=float, default=3600,
                    help="seconds until the service ends by itself")
    args = ap.parse_args()
    os.makedirs(args.routes, exist_ok=True)
    log_lock = threading.Lock()
    log = open(args.log, "a", buffering=1)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            with log_lock:
                log.write(f"{self.server.server_port} {path}\n")
            name = path.lstrip("/").replace("/", "__") + ".json"
            route = {"code": 404, "body": "no route"}
            # "default.json" answers every path without a route of its own,
            # such as the update request of a launcher on an unknown machine.
            for candidate in (name, "default.json"):
                try:
                    with open(os.path.join(args.routes, candidate), encoding="utf-8") as f:
                        route = json.load(f)
                    break
                except (OSError, ValueError):
                    continue
            code = route.get("code", 200)
            if "stream_bytes" in route:
                # Chunked: the length is never announced.
                self.send_response(code)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                zeros = bytes(1 << 20)
                left = route["stream_bytes"]
                try:
                    while left > 0:
                        n = min(left, len(zeros))
                        self.wfile.write(b"%x\r\n" % n + zeros[:n] + b"\r\n")
                        left -= n
                    self.wfile.write(b"0\r\n\r\n")
                    self.wfile.flush()
                except OSError:
                    self.close_connection = True
                return
            size, chunks = body_of(route)
            self.send_response(code)
            if "location" in route:
                self.send_header("Location", route["location"])
            self.send_header("Content-Length", str(size))
            self.end_headers()
            limit = route.get("truncate", size)
            stall_at = route.get("stall_after", 0) if "stall" in route else None
            sent = 0
            if stall_at == 0:
                self.wfile.flush()
                time.sleep(route["stall"])
            for chunk in chunks:
                chunk = chunk[: max(0, limit - sent)]
                if stall_at is not None and sent <= stall_at < sent + len(chunk):
                    cut = stall_at - sent
                    self.wfile.write(chunk[:cut])
                    self.wfile.flush()
                    time.sleep(route["stall"])
                    chunk = chunk[cut:]
                    sent += cut
                self.wfile.write(chunk)
                sent += len(chunk)
                if sent >= limit:
                    break
            if limit < size:
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)

    def body_of(route):
        if "file" in route:
            p = route["file"]
            size = os.path.getsize(p)

            def gen():
                with open(p, "rb") as f:
                    while True:
                        b = f.read(1 << 20)
                        if not b:
                            return
                        yield b
            return size, gen()
        if "body_hex" in route:
            b = bytes.fromhex(route["body_hex"])
        else:
            b = route.get("body", "").encode("utf-8")
        return len(b), iter([b])

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        allow_reuse_address = True

        def handle_error(self, request, client_address):
            pass  # refused handshakes and aborted transfers are expected here

        def finish_request(self, request, client_address):
            # The handshake runs on the connection's own thread, so a client
            # that never completes one cannot hold up the others.
            request.settimeout(120)
            request = self.tls.wrap_socket(request, server_side=True)
            request.settimeout(None)
            super().finish_request(request, client_address)

    servers = []
    for i, cert in enumerate(CERTS):
        srv = Server(("localhost", args.port + i), Handler)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(args.certs, cert + ".pem"),
                            os.path.join(args.certs, cert + ".key"))
        srv.tls = ctx
        servers.append(srv)
        threading.Thread(target=srv.serve_forever, daemon=True).start()
    if args.ready:
        with open(args.ready, "w") as f:
            f.write(str(os.getpid()))
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    time.sleep(args.lifetime)


if __name__ == "__main__":
    main()
