#!/usr/bin/env python3
"""A scripted loopback HTTPS server for the connector tests.

It answers from a JSON list of routes and appends every request it receives to a log, one JSON
object a line, so tests can see exactly what a client sent and where. It does what real servers
will not do on request: redirects anywhere, oversized replies, over-long header lines, stalls,
error bodies and multistatus replies written by the test.

Route fields: method ("*" for any), path (with query), status, headers ([[name, value], ...]),
body (text), body_size (the body padded with "x" to that many bytes), stall (seconds before answering),
interim (a raw 1xx block, lines without CRLF, sent before the final reply).
"""
import json
import ssl
import sys
import threading
import time

import fake_https

_log_lock = threading.Lock()


class Handler(fake_https.Handler):
    routes = []

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
        }
        with _log_lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")
        route = next((r for r in self.routes
                      if r.get("path") == self.path and r.get("method", "*") in ("*", self.command)), None)
        if route is None:
            route = {"status": 404, "body": ""}
        if route.get("stall"):
            time.sleep(route["stall"])
        if route.get("interim"):
            self.wfile.write(("\r\n".join(route["interim"]) + "\r\n\r\n").encode("latin-1"))
        size = route.get("body_size")
        payload = route.get("body", "").encode("utf-8")
        status = route.get("status", 200)
        self.send_response_only(status)
        for name, value in route.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(size if size is not None else len(payload)))
        self.end_headers()
        if self.command == "HEAD":
            return
        try:
            if size is not None:
                self.wfile.write(payload)
                chunk = b"x" * 65536
                left = size - len(payload)
                while left > 0:
                    part = chunk[:min(left, len(chunk))]
                    self.wfile.write(part)
                    left -= len(part)
            else:
                self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def main():
    args = fake_https.arguments("--routes")
    with open(args.config, encoding="utf-8") as f:
        Handler.routes = json.load(f)
    fake_https.serve(Handler, args)


if __name__ == "__main__":
    sys.exit(main())
