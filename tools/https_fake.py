#!/usr/bin/env python3
"""A fake HTTPS update server for tests: serves the files of a folder on 127.0.0.1.

    https_fake.py CERT KEY FOLDER PORT_FILE LOG_FILE

The path's first component picks how a file is sent:
  /plain/NAME     with Content-Length
  /chunked/NAME   chunked, no length announced
  /cut/NAME       the full length announced, half the body sent, then the connection closes
  /redirect/REST  302 to /REST
  /insecure/REST  302 to http://127.0.0.1:PORT/REST
Every request target is appended to LOG_FILE. The chosen port is written to PORT_FILE once the
server listens. The server stops by itself after a minute without requests.
"""
import http.server
import os
import ssl
import sys
import threading

CERT, KEY, FOLDER, PORT_FILE, LOG_FILE = sys.argv[1:6]
PIECE = 16384
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(LOG_FILE, "a") as log:
            log.write(self.path + "\n")
        mode, _, rest = self.path.lstrip("/").partition("/")
        if mode == "redirect":
            return self.moved("/" + rest)
        if mode == "insecure":
            return self.moved("http://127.0.0.1:%d/%s" % (self.server.server_port, rest))
        path = os.path.join(FOLDER, rest)
        if mode not in ("plain", "chunked", "cut") or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(body), PIECE):
                piece = body[at:at + PIECE]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body if mode == "plain" else body[: len(body) // 2])
        if mode == "cut":
            self.close_connection = True

    def moved(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Server(http.server.ThreadingHTTPServer):
    idle = False

    def handle_timeout(self):
        self.idle = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 60
with open(PORT_FILE + ".tmp", "w") as f:
    f.write(str(server.server_port))
os.rename(PORT_FILE + ".tmp", PORT_FILE)
while not server.idle:
    server.handle_request()
