#!/usr/bin/python3
"""Scripted peers for the SOCKS5 tests, on 127.0.0.1 only.

  socks5_peer.py proxy [--method M] [--version V] [--auth-version V] [--auth-status S] --log FILE
      A SOCKS5 proxy that answers the method choice as told and then by the request's host:
        repN.test     reply code N, no address
        atyp3.test    success, domain-name address "relay.test", port 4321
        atyp4.test    success, IPv6 address, port 4322
        atyp9.test    success with an unknown address type
        silent.test   never answers the request
        close.test    closes before the reply
        badver.test   reply head with version 4
        anything else success with 10.1.2.3:1080 (CONNECT is not carried out)
      Each connection appends one line "<hex of every byte received>" to FILE when it ends.
  socks5_peer.py http
      A small HTTP server answering every GET with "hello through the tunnel <path>".
  socks5_peer.py otheruser PORT
      Drops to user nobody, connects to PORT and prints "closed" when the server closes the
      connection at once, "open" otherwise.

The servers print their port on the first line of standard output and run until stdin
closes (or they are killed).
"""

import argparse
import os
import socket
import sys
import threading


def serve_until_stdin_closes(server_socket, handler):
    def accept_loop():
        while True:
            try:
                conn, _ = server_socket.accept()
            except OSError:
                return
            threading.Thread(target=handler, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    print(server_socket.getsockname()[1], flush=True)
    sys.stdin.read()


def listen():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    return s


class Recorder:
    def __init__(self, conn):
        self.conn = conn
        self.data = bytearray()

    def read(self, n):
        out = bytearray()
        while len(out) < n:
            chunk = self.conn.recv(n - len(out))
            if not chunk:
                raise EOFError
            out += chunk
        self.data += out
        return bytes(out)


log_lock = threading.Lock()


def proxy(args):
    def handle(conn):
        rec = Recorder(conn)
        try:
            conn.settimeout(30)
            ver, n = rec.read(2)
            rec.read(n)
            conn.sendall(bytes([args.version, args.method]))
            if args.method == 0xFF or args.version != 5:
                rec.read(1)  # wait for the client to give up
                return
            if args.method == 2:
                _, ulen = rec.read(2)
                rec.read(ulen)
                (plen,) = rec.read(1)
                rec.read(plen)
                conn.sendall(bytes([args.auth_version, args.auth_status]))
                if args.auth_status != 0 or args.auth_version != 1:
                    rec.read(1)
                    return
            head = rec.read(5)
            host = rec.read(head[4]).decode("utf-8", "replace")
            rec.read(2)
            if host == "silent.test":
                rec.read(1)
                return
            if host == "close.test":
                return
            if host == "badver.test":
                conn.sendall(bytes([4, 0, 0, 1, 0, 0, 0, 0, 0, 0]))
            elif host.startswith("rep"):
                conn.sendall(bytes([5, int(host[3:].split(".")[0]), 0, 1]))
            elif host == "atyp3.test":
                name = b"relay.test"
                conn.sendall(bytes([5, 0, 0, 3, len(name)]) + name + (4321).to_bytes(2, "big"))
            elif host == "atyp4.test":
                conn.sendall(bytes([5, 0, 0, 4]) + bytes(16) + (4322).to_bytes(2, "big"))
            elif host == "atyp9.test":
                conn.sendall(bytes([5, 0, 0, 9, 0, 0]))
            else:
                conn.sendall(bytes([5, 0, 0, 1, 10, 1, 2, 3]) + (1080).to_bytes(2, "big"))
            rec.read(1)  # hold the control connection until the client goes
        except (EOFError, OSError, ValueError):
            pass
        finally:
            conn.close()
            with log_lock, open(args.log, "a") as f:
                f.write(rec.data.hex() + "\n")

    serve_until_stdin_closes(listen(), handle)


def http():
    def handle(conn):
        try:
            conn.settimeout(30)
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                request += chunk
            path = request.split(b" ")[1].decode("latin-1")
            body = ("hello through the tunnel " + path).encode()
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                         + b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        except OSError:
            pass
        finally:
            conn.close()

    serve_until_stdin_closes(listen(), handle)


def otheruser(port):
    os.setgid(65534)
    os.setuid(65534)
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.settimeout(5)
    try:
        data = s.recv(1)
        print("closed" if not data else "open", flush=True)
    except socket.timeout:
        print("open", flush=True)
    except ConnectionResetError:
        print("closed", flush=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode")
    p.add_argument("port", nargs="?", type=int)
    p.add_argument("--method", type=int, default=0)
    p.add_argument("--version", type=int, default=5)
    p.add_argument("--auth-version", type=int, default=1)
    p.add_argument("--auth-status", type=int, default=0)
    p.add_argument("--log", default=os.devnull)
    args = p.parse_args()
    if args.mode == "proxy":
        proxy(args)
    elif args.mode == "http":
        http()
    elif args.mode == "otheruser":
        otheruser(args.port)


if __name__ == "__main__":
    main()
