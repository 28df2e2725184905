"""A standard HTTP/1.1 server for the HTTP client tests: Python's own http.server.

    http_peer.py        listens on 127.0.0.1 and a free port, prints "PORT <n>", serves

Paths:
    /len        "hello world" with Content-Length
    /chunked    "hello chunked" in three chunks
    /empty      Content-Length: 0
    /nocontent  204 without a body
    /echo       the request line, the fields and the body as received
"""
import http.server
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        n = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(n) if n > 0 else b""

    def send_body(self, data, head_only=False):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if not head_only:
            self.wfile.write(data)

    def answer(self, head_only=False):
        path = self.path.split("?")[0]
        if path == "/len":
            self.send_body(b"hello world", head_only)
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for piece in (b"hello", b" ", b"chunked"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/empty":
            self.send_body(b"", head_only)
        elif path == "/nocontent":
            self.send_response(204)
            self.end_headers()
        elif path == "/echo":
            lines = [self.requestline] + ["%s: %s" % (k, v) for k, v in self.headers.items()]
            self.send_body(("\n".join(lines) + "\n\n").encode() + self.body(), head_only)
        else:
            self.send_error(404)

    def do_GET(self):
        self.answer()

    def do_HEAD(self):
        self.answer(head_only=True)

    def do_POST(self):
        self.answer()


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


main()
