#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""A small web server for the update tests, on 127.0.0.1 only.

Serves the files of --root. Prints the port it listens on as its first line of output.
  --tls CERT KEY       speak HTTPS with this certificate
  --stall PATH         send the headers and half of PATH's body, then stop answering
  --hang PATH          never answer a request for PATH
  --status PATH=CODE   answer PATH with this HTTP status
  --redirect PATH=URL  answer PATH with a redirect to URL ("{port}" stands for the server's port)
  --oversize PATH=N    send PATH's body, then N bytes more, with no length announced (the end of
                       the connection ends the body)
  --drip PATH=SECONDS  announce PATH's length, then send its body one byte every SECONDS
  --log FILE           append each request's path to FILE, one a line, and "sent PATH" once the
                       whole of an --oversize body has gone out
"""
import argparse
import http.server
import os
import ssl
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--tls", nargs=2)
parser.add_argument("--stall", action="append", default=[])
parser.add_argument("--hang", action="append", default=[])
parser.add_argument("--status", action="append", default=[])
parser.add_argument("--redirect", action="append", default=[])
parser.add_argument("--oversize", action="append", default=[])
parser.add_argument("--drip", action="append", default=[])
parser.add_argument("--log")
args = parser.parse_args()
statuses = dict(item.split("=", 1) for item in args.status)
redirects = dict(item.split("=", 1) for item in args.redirect)
oversize = {path: int(n) for path, n in (item.split("=", 1) for item in args.oversize)}
drips = {path: float(s) for path, s in (item.split("=", 1) for item in args.drip)}


def log(line):
    if args.log:
        with open(args.log, "a") as f:
            f.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *_):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        log(path)
        if path in args.hang:
            time.sleep(3600)
            return
        if path in statuses:
            self.send_error(int(statuses[path]))
            return
        if path in redirects:
            self.send_response(302)
            self.send_header("Location", redirects[path].replace("{port}", str(self.server.server_address[1])))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        file = os.path.join(args.root, path.lstrip("/"))
        if not os.path.isfile(file):
            self.send_error(404)
            return
        with open(file, "rb") as f:
            body = f.read()
        if path in oversize:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            try:
                self.wfile.write(body)
                junk = b"\0" * 65536
                for start in range(0, oversize[path], len(junk)):
                    self.wfile.write(junk[: oversize[path] - start])
                self.wfile.flush()
            except OSError:
                return  # the client stopped reading
            log("sent " + path)
            return
        if path in drips:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                for i in range(len(body)):
                    self.wfile.write(body[i : i + 1])
                    self.wfile.flush()
                    time.sleep(drips[path])
            except OSError:
                pass
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if path in args.stall:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(3600)
            return
        # In pieces, so that a client sees its progress move.
        for start in range(0, len(body), 16384):
            self.wfile.write(body[start : start + 16384])
            self.wfile.flush()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if args.tls:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.tls[0], args.tls[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
