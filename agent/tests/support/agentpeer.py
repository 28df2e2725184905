"""A peer of the storage agent's gates, as another program would speak to them: the framed
stream with its opening negotiation, and the agent's records inside the packets.

    from agentpeer import Peer, hello, tstr
    p = Peer('127.0.0.2', 45430)                 # negotiates: 8-byte hello, 8-byte answer
    p.send(hello(1, 8, 0) + tstr('tester'))      # pc_hello of a local control client
    payload = p.recv()                           # the next packet's payload (None: closed)

Integers are little-endian. Texts come in two forms: terminated (i32 byte length + 1, the
bytes, a zero byte) and counted (i32 minus the byte length or -1 when empty, i32 the length
in characters or -1 for none, the bytes).
"""

import socket
import struct

HELLO_MAGIC = 0xEEBBFF01
SIGNATURE = 0xEEEEFF01
PC_HELLO = 0x7FFF0000
PC_ERROR = 0x7FFF0100
PC_HUB_HELLO = 0x7FFF0101


class Peer:
    def __init__(self, host, port, timeout=10.0, negotiate=True):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.answer = None
        if negotiate:
            self.sock.sendall(struct.pack('<II', HELLO_MAGIC, 0))
            self.answer = self.recv_exactly(8)

    def recv_exactly(self, n):
        data = b''
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def send(self, payload):
        self.sock.sendall(struct.pack('<Ii', SIGNATURE, len(payload)) + payload)

    def send_raw(self, data):
        self.sock.sendall(data)

    def recv(self):
        """The next non-empty payload; None when the agent closed the connection."""
        while True:
            try:
                head = self.recv_exactly(8)
            except (ConnectionResetError, socket.timeout):
                return None
            if head is None:
                return None
            signature, length = struct.unpack('<Ii', head)
            if signature != SIGNATURE:
                raise ValueError('bad signature %08x' % signature)
            if length == 0:
                continue
            return self.recv_exactly(length)

    def closed(self, timeout=5.0):
        """True when the agent closes the connection within the time-out."""
        self.sock.settimeout(timeout)
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    return True
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()


def hello(kind, protocol, minor, record=PC_HELLO):
    return struct.pack('<IBBHI', record, minor, protocol, 0, kind)


def tstr(text):
    b = text.encode('utf-8')
    return struct.pack('<i', len(b) + 1) + b + b'\0'


def cstr(text):
    b = text.encode('utf-8')
    if not b:
        return struct.pack('<ii', -1, 0)
    return struct.pack('<ii', -len(b), len(text)) + b


def read_str(buf, pos):
    """A text of either form at pos: (text, next position)."""
    (first,) = struct.unpack_from('<i', buf, pos)
    if first > 0:
        return buf[pos + 4:pos + 4 + first - 1].decode('utf-8'), pos + 4 + first
    (count,) = struct.unpack_from('<i', buf, pos + 4)
    n = 0 if first == -1 else -first
    return buf[pos + 8:pos + 8 + n].decode('utf-8'), pos + 8 + n


def records_of_error(payload, marker=False):
    """(code, text) of a pc_error payload, or None for another record."""
    (kind,) = struct.unpack_from('<I', payload, 0)
    if kind != PC_ERROR:
        return None
    pos = 8 if marker else 4
    (code,) = struct.unpack_from('<i', payload, pos)
    text, _ = read_str(payload, pos + 4)
    return code, text
