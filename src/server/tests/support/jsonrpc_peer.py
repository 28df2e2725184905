"""A scripted JSON-RPC peer over HTTP(S) for the JSON-RPC client tests: Python's own
http.server, one thread per request.

    jsonrpc_peer.py [CERT KEY]   listens on 127.0.0.1 and a free port (HTTPS with a
                                 certificate and its key), prints "PORT <n>", serves

Every POST body is read as a JSON-RPC message; its method says what to answer:
    echo     result: {"method", "path", "headers" (names in lower case), "body"}
    seen     result: the methods of every request received so far, in order
    answer   params[0] is the script: {"status", "body", "headers", "delay"}; the peer
             waits "delay" seconds, then answers with exactly that status, those headers
             and that body (a text sent as it is)
anything else: a JSON-RPC error -32601.

Callers whose method is fixed (the driver's) script a path instead:
    POST /_script  {"path": P, "status", "body"}: every later POST to P answers with that
                   status and body, "%ID%" in the body standing for the request's id
"""
import http.server
import json
import ssl
import sys
import threading
import time

seen = []
seen_lock = threading.Lock()
scripts = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=None):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        try:
            self.send_response(status)
            for name, value in (headers or {}).items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            # The client gave up (abort, time-out): nothing left to answer.
            pass

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n) if n > 0 else b""
        try:
            request = json.loads(body)
        except ValueError:
            request = {}
        if self.path == "/_script":
            with seen_lock:
                scripts[request["path"]] = request
            return self.reply(200, "{}")
        with seen_lock:
            script = scripts.get(self.path)
        if script is not None:
            rid = request.get("id") if isinstance(request, dict) else None
            return self.reply(script.get("status", 200), script.get("body", "").replace("%ID%", json.dumps(rid)))
        method = request.get("method", "") if isinstance(request, dict) else ""
        with seen_lock:
            seen.append(method)
        rid = request.get("id") if isinstance(request, dict) else None

        if method == "echo":
            result = {
                "method": self.command,
                "path": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
            }
            self.reply(200, json.dumps({"jsonrpc": "2.0", "id": rid, "result": result}))
        elif method == "seen":
            with seen_lock:
                result = list(seen)
            self.reply(200, json.dumps({"jsonrpc": "2.0", "id": rid, "result": result}))
        elif method == "answer":
            script = request.get("params", [{}])[0]
            time.sleep(script.get("delay", 0))
            self.reply(script.get("status", 200), script.get("body", ""), script.get("headers"))
        else:
            error = {"code": -32601, "message": "no method " + method}
            self.reply(200, json.dumps({"jsonrpc": "2.0", "id": rid, "error": error}))


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
