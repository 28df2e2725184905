"""A scripted storage agent for the storage client's tests: it listens where the client
dials, takes the client's records apart as the control protocol lays them out, and answers
with records built here, without any of the client's or the agent's code.

    a = ScriptedAgent()                       # 127.0.0.1, a free port; prints "PORT <n>"
    link = a.accept()                         # an agentpeer.Peer on the client's connection
    name = read_client_hello(link.recv())
    link.send(agent_hello() + status(45430, 2, 'welcome'))

Integers are little-endian; the client writes counted texts, the agent terminated ones.
"""

import socket
import struct

from agentpeer import Peer, read_str, tstr, PC_ERROR, PC_HUB_HELLO, PC_HELLO

PC_START_REPLY = 101
PC_QUERY_RESULT = 102
PC_TASK_TABLE = 203
PC_TASK_COMPLY = 207


class ScriptedAgent:
    def __init__(self, host='127.0.0.1', port=0, announce=True):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, port))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        if announce:
            print('PORT', self.port, flush=True)

    def accept(self, timeout=20.0):
        self.listener.settimeout(timeout)
        sock, _ = self.listener.accept()
        sock.settimeout(timeout)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return Peer(None, None, negotiate=False, sock=sock)

    def close(self):
        self.listener.close()


def read_client_hello(payload):
    """(version word, connection type, name, the whole payload's length)."""
    record, version, kind = struct.unpack_from('<III', payload, 0)
    if record != PC_HELLO:
        raise ValueError('not a client hello: %08x' % record)
    name, end = read_str(payload, 12)
    return version, kind, name, end


def agent_hello(minor=1, major=8, kind=1):
    return struct.pack('<IBBHI', PC_HUB_HELLO, minor, major, 0, kind)


def hello_reply(code, comment):
    return struct.pack('<Ii', PC_ERROR, code) + tstr(comment)


def status(port, exports, welcome):
    return struct.pack('<III128s', PC_START_REPLY, port, exports, b'') + tstr(welcome)


def result(kind, qid, body=b'', code=0, text=''):
    head = struct.pack('<IIiIiI12s', PC_QUERY_RESULT, kind, qid, 0, code, 0, b'')
    return head + (tstr(text) if code else body)


def table(stamp, kind, rows=b''):
    return struct.pack('<IQi32s', PC_TASK_TABLE, stamp, kind, b'') + rows


def row(h, info=None, progress=None):
    """One table entry: info is (size, state, owner, folder, name, files) with files a list
    of (time, code, name, message); progress is (done, flags)."""
    parts = (1 if info else 0) | (2 if progress else 0)
    out = h + struct.pack('<II', parts, 0)
    if info:
        size, state, owner, folder, name, files = info
        out += struct.pack('<qqii28s', 1700000000, size, len(files), state, b'')
        out += tstr(owner) + tstr(folder) + tstr(name) + tstr('')
        for time_, code, fname, message in files:
            out += struct.pack('<qi12s', time_, code, b'') + tstr(fname) + tstr(message) + tstr('')
    if progress:
        out += struct.pack('<qiI', progress[0], progress[1], 0)
    return out


def comply(h, flags, path):
    return struct.pack('<I32sI30s', PC_TASK_COMPLY, h, flags, b'') + tstr(path)


def read_query(payload):
    """(wire type, id, unid, body) of a client's query record."""
    record, wire, qid, unid = struct.unpack_from('<IIII', payload, 0)
    if record != 1 or payload[16:32] != bytes(16):
        raise ValueError('not a query')
    return wire, qid, unid, payload[32:]


def read_transfer(payload):
    """(record, hash, mode word, flags, client name, path, sites) of a transfer record."""
    record, h, mode, flags = struct.unpack_from('<I32siI', payload, 0)
    if payload[44:76] != bytes(32):
        raise ValueError('reserved bytes of a transfer')
    name, pos = read_str(payload, 76)
    path, pos = read_str(payload, pos)
    sites, pos = read_str(payload, pos)
    if pos != len(payload):
        raise ValueError('transfer runs past its texts')
    return record, h, mode, flags, name, path, sites
