"""A client of the single-instance channel written from its wire format, for the tests that
run it as another user:

    channel_peer.py <port> <link>

Sends version 3 and an "open link" request in one framed packet, then prints the code of
each notice or error packet it receives ("notice <code> <text>") until the instance closes
the connection or 5 seconds pass."""
import socket
import struct
import sys

SIGNATURE = 0xEEEEFF01


def frame(payload):
    return struct.pack("<II", SIGNATURE, len(payload)) + payload


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<i", len(data) + 1) + data + b"\0"


def main():
    port, link = int(sys.argv[1]), sys.argv[2]
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(frame(struct.pack("<ii", 3, 1) + bytes(128) + text(link)))
        buffer = b""
        while True:
            try:
                chunk = s.recv(4096)
            except OSError:  # a time-out, or a reset after the instance closed
                break
            if not chunk:
                break
            buffer += chunk
            while len(buffer) >= 8:
                _, length = struct.unpack_from("<II", buffer)
                if len(buffer) < 8 + length:
                    break
                payload, buffer = buffer[8:8 + length], buffer[8 + length:]
                if len(payload) >= 12:
                    marker, code, size = struct.unpack_from("<iii", payload)
                    print("notice %d %s" % (code, payload[12:12 + size - 1].decode("utf-8", "replace")))
                    sys.stdout.flush()
    print("closed")


if __name__ == "__main__":
    main()
