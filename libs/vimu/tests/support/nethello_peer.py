"""A client of the framed stream that opens with the hello, as another program would.

Usage: nethello_peer.py PORT MODE
  MODE "whole": the 8 hello bytes in one write; "split": 3 bytes, a pause, then 5.

Prints "answer <hex>" with the 8 bytes the server answered (fewer when it closed), then
sends one framed packet holding b"ping" and prints "echo <hex>" with the 12 bytes that
come back, or "closed" when the server closes instead, or "timeout".
"""

import socket
import struct
import sys
import time

HELLO_MAGIC = 0xEEBBFF01
PACKET_SIGNATURE = 0xEEEEFF01


def recv_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def main():
    port = int(sys.argv[1])
    mode = sys.argv[2]
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    hello = struct.pack("<II", HELLO_MAGIC, 0x12345678)
    if mode == "split":
        sock.sendall(hello[:3])
        time.sleep(0.3)
        sock.sendall(hello[3:])
    else:
        sock.sendall(hello)
    try:
        answer = recv_exactly(sock, 8)
    except (ConnectionResetError, socket.timeout):
        answer = b""
    print("answer " + answer.hex(), flush=True)

    try:
        sock.sendall(struct.pack("<Ii", PACKET_SIGNATURE, 4) + b"ping")
        echo = recv_exactly(sock, 12)
        print("echo " + echo.hex() if len(echo) == 12 else "closed", flush=True)
    except (ConnectionResetError, BrokenPipeError):
        print("closed", flush=True)
    except socket.timeout:
        print("timeout", flush=True)
    sock.close()


if __name__ == "__main__":
    main()
