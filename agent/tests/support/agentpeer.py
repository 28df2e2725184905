"""A peer of the storage agent's gates, as another program would speak to them: the framed
stream with its opening negotiation, and the agent's records inside the packets.

    from agentpeer import Peer, hello, tstr
    p = Peer('127.0.0.2', 45430)                 # negotiates: 8-byte hello, 8-byte answer
    p.send(hello(1, 8, 0) + tstr('tester'))      # pc_hello of a local control client
    payload = p.recv()                           # the next packet's payload (None: closed)

    s = Site('127.0.0.1')                        # the other end: a site the agent's hub links reach
    link = s.accept()                            # a Peer on the accepted connection

    rpc = rpc_started('http://127.0.0.2:4040/')  # the XML-RPC gate once the roots are started
    print(rpc_fault(lambda: rpc.ListDir('main:/')))   # '100001 Method Not Supported'

Integers are little-endian. Texts come in two forms: terminated (i32 byte length + 1, the
bytes, a zero byte) and counted (i32 minus the byte length or -1 when empty, i32 the length
in characters or -1 for none, the bytes).
"""

import socket
import struct
import time
import xmlrpc.client

HELLO_MAGIC = 0xEEBBFF01
SIGNATURE = 0xEEEEFF01
PC_HELLO = 0x7FFF0000
PC_ERROR = 0x7FFF0100
PC_HUB_HELLO = 0x7FFF0101


class Peer:
    def __init__(self, host, port, timeout=10.0, negotiate=True, sock=None):
        self.sock = sock if sock is not None else socket.create_connection((host, port), timeout=timeout)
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


class Site:
    """A listening site for the agent's outgoing control links: they open with no
    negotiation and speak framed packets at once."""

    def __init__(self, host='127.0.0.1', port=0):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, port))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]

    def accept(self, timeout=20.0):
        self.listener.settimeout(timeout)
        sock, _ = self.listener.accept()
        sock.settimeout(timeout)
        return Peer(None, None, negotiate=False, sock=sock)

    def close(self):
        self.listener.close()


PC_QUERY = 1
PC_QUERY_RESULT = 102
QK_CHECK_EXISTS = 2
QK_INSTANT = 3
QK_UNIVERSE_SIZE = 8


def read_query(payload):
    """(query kind, sequence, a, b, body) of a pc_query payload."""
    kind, qk, seq, a, b = struct.unpack_from('<Iiiii', payload, 0)
    return qk, seq, a, b, payload[32:]


def query_result(qk, seq, body, status=0, a=0, b=0):
    """A pc_queryResult payload; with a status the body is the error text's bytes."""
    return struct.pack('<Iiiiii12s', PC_QUERY_RESULT, qk, seq, a, status, b, b'') + body


def check_answer(seq, exists, size=0, instant=0, down=4, up=1):
    return query_result(QK_CHECK_EXISTS, seq, struct.pack('<Iq2sBBB', instant, size, b'', down, up, exists))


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
    # -1 is a null or empty text (count -1 or 0) and a text of one byte alike.
    n = 0 if first == -1 and count <= 0 else -first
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


# A local control client and its records.

def control(host, name, port=45430):
    """A local control client greeted as `name`, past the agent's two greeting records."""
    p = Peer(host, port)
    p.send(hello(1, 8, 1) + tstr(name))
    p.recv()
    p.recv()
    return p


def task_request(h, flags, error_limit, user, url, sites):
    """The payload of pc_downloadTask (2) or pc_uploadTask (3); flags bit 0 persistent."""
    return struct.pack('<32siI32s', h, error_limit, flags, b'') + tstr(user) + tstr(url) + tstr(sites)


def table_query(since, tables, row_flags=0):
    return struct.pack('<IQHH32s', 4, since, tables, row_flags, b'')


def task_action(manager, action, h, argument=0):
    return struct.pack('<III32sI32s', 5, manager, action, h, argument, b'')


def universe_query(seq, unid, site):
    return struct.pack('<Iiiii12sQ', PC_QUERY, QK_UNIVERSE_SIZE, seq, unid, 0, b'', 0) + cstr(site)


def read_table(payload):
    """Record 203 as its layout says, read with no help from the agent's code: (tick, table
    kind, rows); a row is a dict with 'hash' and 'flags', and 'def' (creation, size, status,
    user, url, file, sites: [(last time, code, name, error text)]) and 'progress' (offset,
    flags) when its flags announce them."""
    kind, tick, table = struct.unpack_from('<IQI', payload, 0)
    if kind != 203 or payload[16:48] != bytes(32):
        raise ValueError('not a table record')
    rows, pos = [], 48
    while pos < len(payload):
        row = {'hash': payload[pos:pos + 32]}
        flags, zero = struct.unpack_from('<II', payload, pos + 32)
        row['flags'] = flags
        pos += 40
        if flags & 1:
            created, size, count, status = struct.unpack_from('<qqii', payload, pos)
            if payload[pos + 24:pos + 52] != bytes(28):
                raise ValueError('reserved bytes of a row')
            pos += 52
            user, pos = read_str(payload, pos)
            url, pos = read_str(payload, pos)
            name, pos = read_str(payload, pos)
            _, pos = read_str(payload, pos)
            sites = []
            for _ in range(count):
                last, code = struct.unpack_from('<qi', payload, pos)
                pos += 24
                site, pos = read_str(payload, pos)
                text, pos = read_str(payload, pos)
                _, pos = read_str(payload, pos)
                sites.append((last, code, site, text))
            row['def'] = dict(creation=created, size=size, status=status, user=user, url=url, file=name, sites=sites)
        if flags & 2:
            offset, pflags = struct.unpack_from('<qi', payload, pos)
            row['progress'] = (offset, pflags)
            pos += 16
        rows.append(row)
    if pos != len(payload):
        raise ValueError('rows run past the record')
    return tick, table, rows


# Transfer links (agent kinds 2 and 3): requests, data records and the stream CRC.

def download_request(h, offset=0, thumb=0, digest=bytes(32), group=0, url='proj/a.bin', client='peer'):
    """pc_downloadRequest: 104 bytes, then the url and the client text."""
    return struct.pack('<I32sqI32sI24s', 1, h, offset, thumb, digest, group, b'') + tstr(url) + tstr(client)


def segment_request(offset, length, kind=2):
    """A segment request: record 2 on download links, 103 on upload links."""
    return struct.pack('<Iqi68s', kind, offset, length, b'')


def read_data(payload, pos=0):
    """A data record at pos: (type, offset, digest or None, crc or None, data, next position)."""
    kind, = struct.unpack_from('<I', payload, pos)
    if kind == 1000:
        offset, n = struct.unpack_from('<qI', payload, pos + 4)
        return kind, offset, None, None, payload[pos + 16:pos + 16 + n], pos + 16 + n
    if kind == 1001:
        digest = payload[pos + 4:pos + 36]
        offset, n = struct.unpack_from('<qI', payload, pos + 36)
        return kind, offset, digest, None, payload[pos + 48:pos + 48 + n], pos + 48 + n
    if kind == 1002:
        offset, crc = struct.unpack_from('<qI', payload, pos + 4)
        n, = struct.unpack_from('<I', payload, pos + 48)
        return kind, offset, None, crc, payload[pos + 52:pos + 52 + n], pos + 52 + n
    raise ValueError('not a data record: %d' % kind)


def data3(offset, crc, data):
    return struct.pack('<IqI32sI', 1002, offset, crc, b'', len(data)) + data


def _crc_table():
    table = []
    for top in range(256):
        x = top << 24
        for _ in range(8):
            x = ((x << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if x & 0x80000000 else (x << 1) & 0xFFFFFFFF
        table.append(x)
    return table


_CRC = _crc_table()


def crc_go(reg, data):
    """The stream CRC continued over data: each group of four bytes enters from its last
    byte to its first, a tail of k bytes after 4 - k zero bytes."""
    def feed(reg, b):
        return (((reg ^ (b << 8)) << 8) & 0xFFFFFFFF) ^ _CRC[reg >> 24]
    whole = len(data) // 4 * 4
    for i in range(0, whole, 4):
        for b in (data[i + 3], data[i + 2], data[i + 1], data[i]):
            reg = feed(reg, b)
    if whole < len(data):
        for b in bytes(4 - (len(data) - whole)) + data[whole:]:
            reg = feed(reg, b)
    return reg


def settled_row(p, h, tables, limit, others=None):
    """Polls the client's tables (for example 1 and 16: the download queue and its archive)
    until the row of hash h settles (status 80, or failed for good); the row's 'def' and
    'progress', or None after limit seconds. Other records that come meanwhile go to the
    list `others` when one is given."""
    deadline = time.monotonic() + limit
    # An archive without rows sends no record: a table that does not come is empty.
    p.sock.settimeout(2)
    while time.monotonic() < deadline:
        time.sleep(0.3)
        for t in tables:
            p.send(table_query(0, t, 3))
            r = p.recv()
            while r is not None and struct.unpack_from('<I', r, 0)[0] != 203:
                if others is not None:
                    others.append(r)
                r = p.recv()
            if r is None:
                continue
            rows = [x for x in read_table(r)[2] if x['hash'] == h and 'def' in x]
            if rows and rows[0]['def']['status'] in (80, 0x7FFFFFFF):
                return rows[0]
    return None


def rpc_started(url, limit=60):
    """An XML-RPC proxy of the agent's rpc gate, once its storage roots are started: the
    faults 408 of the initial scans are waited out (at most limit seconds)."""
    rpc = xmlrpc.client.ServerProxy(url, allow_none=True)
    deadline = time.monotonic() + limit
    while True:
        try:
            rpc.listRoots()
            return rpc
        except xmlrpc.client.Fault as f:
            if f.faultCode != 408 or time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def rpc_fault(call):
    """'code text' of the fault that the call raises, or 'no fault'."""
    try:
        call()
        return 'no fault'
    except xmlrpc.client.Fault as f:
        return '%d %s' % (f.faultCode, f.faultString)


def settled(call, want, limit=30):
    """What the call answers once it answers want, or after limit seconds (a live tree
    follows the disk after a quiet moment)."""
    deadline = time.monotonic() + limit
    while call() != want and time.monotonic() < deadline:
        time.sleep(0.1)
    return call()
