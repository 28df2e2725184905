#!/usr/bin/env python3
"""A stand-in for the cloud translation service on loopback, over TLS, for the translator tests.

    https_peer.py <certificate> <key>

Prints the port once it listens and runs until its standard input closes. Every POST is
answered by the first component of its path:

    /echo/...       {"translations":[{"text": <the request body>,
                                      "detectedLanguageCode": <the Authorization header>}]}
    /plain/...      {"translations":[{"text":"plain"}]}  (no detected language)
    /empty/...      {"translations":[]}
    /notjson/...    a body that is not JSON
    /fail/...       status 500
    /languages/...  a language list with entries lacking a name or a code
    /slow/...       the language list after 12 seconds
"""
import http.server
import json
import ssl
import sys
import threading
import time

LANGUAGES = {"languages": [
    {"code": "en", "name": "English"},
    {"code": "xx"},
    {"code": "yy", "name": ""},
    {"name": "Nameless code"},
    {"code": "ru", "name": "Russian"},
    {"code": "en", "name": "English, again"},
]}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, kind="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        received = self.rfile.read(length).decode("utf-8")
        mode = self.path.strip("/").split("/")[0]
        if mode == "echo":
            reply = {"translations": [{"text": received,
                                       "detectedLanguageCode": self.headers.get("Authorization", "")}]}
        elif mode == "plain":
            reply = {"translations": [{"text": "plain"}]}
        elif mode == "empty":
            reply = {"translations": []}
        elif mode == "notjson":
            self.answer(200, b"<html>not json</html>", "text/html")
            return
        elif mode == "fail":
            self.answer(500, b"{}")
            return
        elif mode == "slow":
            time.sleep(12)
            reply = LANGUAGES
        else:
            reply = LANGUAGES
        self.answer(200, json.dumps(reply).encode("utf-8"))


def main(certificate, key):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
