"""A small HTTP server on loopback for the download tests.

    http_peer.py <folder>

Serves the folder's files; "/any/<anything>" answers "any" as a PNG picture whatever the
rest of the path ("/svg/<anything>" the same as an SVG picture); "/stall/<anything>" answers with headers and then sends nothing.
Prints the port once it listens and runs until it is killed or its standard input closes.
"""
import http.server
import os
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/stall/"):
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.flush()
            time.sleep(60)
            return
        for prefix, kind in (("/any/", "image/png"), ("/svg/", "image/svg+xml")):
            if self.path.startswith(prefix):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", "3")
                self.end_headers()
                self.wfile.write(b"any")
                return
        super().do_GET()

    def log_message(self, *args):
        pass


def main(folder):
    os.chdir(folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main(sys.argv[1])
