"""A client of the single-instance channel written from its wire format:

    channel_peer.py <port> <link>     (the tests that run it as another user)
    channel_peer.py <port> --checks

The first form sends version 3 and an "open link" request in one framed packet, then prints
each notice or error packet it receives ("notice <code> <text>") until the instance closes the
connection or 5 seconds pass, and "closed".

The second form runs its cases, each on a connection of its own, and prints one line per case:
"<case> error <code> <text> closed|open" for the packets the instance refuses, and
"<case> reply <cluster id>" for the cluster request that follows quit and focus in one packet."""
import socket
import struct
import sys

SIGNATURE = 0xEEEEFF01


def frame(payload):
    return struct.pack("<II", SIGNATURE, len(payload)) + payload


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<i", len(data) + 1) + data + b"\0"


def int32(*values):
    return struct.pack("<%di" % len(values), *values)


class Connection:
    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""
        self.closed = False

    def send(self, payload):
        self.socket.sendall(frame(payload))

    def receive(self):
        """The next payload, or None once the instance closed the connection or 5 s passed."""
        while True:
            if len(self.buffer) >= 8:
                signature, length = struct.unpack_from("<II", self.buffer)
                if signature != SIGNATURE:
                    raise ValueError("bad frame signature %x" % signature)
                if len(self.buffer) >= 8 + length:
                    payload, self.buffer = self.buffer[8:8 + length], self.buffer[8 + length:]
                    return payload
            try:
                chunk = self.socket.recv(4096)
            except OSError:  # a time-out, or a reset after the instance closed
                chunk = b""
            if not chunk:
                self.closed = True
                return None
            self.buffer += chunk

    def close(self):
        self.socket.close()


def notice_line(payload):
    if payload is None or len(payload) < 12:
        return "none"
    marker, code, size = struct.unpack_from("<iii", payload)
    return "marker %d code %d %s" % (marker, code, payload[12:12 + size - 1].decode("utf-8", "replace"))


def watch(port, link):
    connection = Connection(port)
    connection.send(int32(3, 1) + bytes(128) + text(link))
    while True:
        payload = connection.receive()
        if payload is None:
            break
        if len(payload) >= 12:
            _, code, size = struct.unpack_from("<iii", payload)
            print("notice %d %s" % (code, payload[12:12 + size - 1].decode("utf-8", "replace")))
            sys.stdout.flush()
    print("closed")


def checks(port):
    refused = [
        ("version1", int32(1, 4)),
        ("shortlink", int32(3, 1) + bytes(20)),
        ("unknowntype", int32(3, 9)),
    ]
    for name, payload in refused:
        connection = Connection(port)
        connection.send(payload)
        line = notice_line(connection.receive())
        # The instance closes the connection after an error packet.
        connection.receive()
        print("%s error %s %s" % (name, line, "closed" if connection.closed else "open"))
        connection.close()

    connection = Connection(port)
    connection.send(int32(3, 4, 7, 5))
    reply = connection.receive()
    if reply is not None and len(reply) == 8:
        print("quitfocus reply %d" % struct.unpack("<q", reply)[0])
    else:
        print("quitfocus reply none")
    connection.close()
    sys.stdout.flush()


def main():
    port = int(sys.argv[1])
    if sys.argv[2] == "--checks":
        checks(port)
    else:
        watch(port, sys.argv[2])


if __name__ == "__main__":
    main()
