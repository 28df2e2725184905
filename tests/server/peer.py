"""The stand-in's JSON-RPC peer: the service's JSON-RPC 2.0 over HTTP(S) POST, on loopback.

    peer.py --config peer.json --ready peer.ready

The stand-in writes the configuration (database, roles, public key, ports; port 0 takes a
free one) and starts the peer; once it listens, the peer writes the ports it took to the
ready file as JSON. It serves until SIGTERM.

Ports and paths:
    login port     /lapi/rpc.php  sessionStart
                   /dapi/rpc.php  userResetPassword, vesk_resetPswdRequest_email
                   /capi/rpc.php  userActivePelloraClusters_json, sessionStartLToken (cluster
                                  list), userResetPassword, vesk_resetPswdRequest_email
    cluster ports  /dapi/rpc.php  queryMulti, resolveDownloadUrl, sessionStartLToken,
                                  sessionDirectStart; cluster 2 also as the non-primary
                                  instance /dapi2/rpc.php

Every path also answers under a namespace, "/t/<name>/dapi/rpc.php" and so on: the
addresses that a session start hands out keep the namespace, and faults and call counts
belong to the full path, so a test that injects faults into its own namespace disturbs no
other test.

Control (any port, not counted):
    POST /_control        {"path": P, "fault": F, "times": n, ...}: the next n calls of path
                          P (every call when n < 0) meet fault F: "delay" (then answer;
                          "seconds"), "status" (HTTP "status" with "body"), "nonjson",
                          "array" (the answer inside a JSON array), "wrongid" (the answer
                          with another id), "close" (the connection closes unanswered)
    GET  /_control/counts calls per path, as a JSON object
    POST /_control/clusters {"prefix": N, "login_flags": {cid: flags}, "active": [row, ...]}:
                          what the account's clusters look like to logins under the namespace
                          N ("" for none). A cluster given login flags is handed out in the
                          entry form that carries them (the "server" form has none). "active"
                          replaces the rows of "userActivePelloraClusters_json": a row's keys
                          ("cid", "name", "jrpc_main", "uni_names", "hbq_policy",
                          "hbq_binded", "email") stand over the row the peer makes for a
                          cluster of the session; a row of another cluster stands as given
    POST /_control/reset  {"prefix": P}: forget the faults, counts and cluster settings under
                          P (all without a prefix)

"queryMulti" runs one transaction on the cluster's database as the web role: "webResume2"
with the session token of the "token" cookie first, then each statement of the SQL text
with its values bound as driver parameters (never formatted into the text by us). Any
error rolls the whole call back and answers code 1 with the server's message. Cells are
JSON booleans and numbers (int2, int4, float4, float8), strings (int8, numeric and every
type without a JSON form) and ISO texts for dates and times, time stamps with their offset.
"""
import argparse
import base64
import http.cookies
import http.server
import json
import os
import queue
import re
import secrets
import signal
import socket
import ssl
import sys
import threading
import time

import psycopg2
import psycopg2.extensions

CLUSTER_NAMES = {1: "Stand-in One", 2: "Stand-in Two", -1: "Stand-in Clusters"}
SESSION_EXPIRED = "msg--Session expired#0--"


class RpcError(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


# ---- SQL text ----

IDENT = re.compile(r"[A-Za-z0-9_$\x80-\U0010FFFF]")
DOLLAR_TAG = re.compile(r"\$([A-Za-z_\x80-\U0010FFFF][A-Za-z0-9_\x80-\U0010FFFF]*)?\$")


def split_sql(text):
    """The statements of a SQL text, each as (text for psycopg2, number of placeholders).

    ";" ends a statement and "?" is a placeholder, except inside quoted strings ('...',
    with E'...' backslash escapes), dollar quotes, double-quoted identifiers and comments.
    Every "%" is doubled, since psycopg2 reads the whole text for its own placeholders.
    Statements of nothing but blanks and comments are dropped."""
    statements = []
    out = []
    count = 0
    blank = True
    i, n = 0, len(text)

    def take(j):
        out.append(text[i:j].replace("%", "%%"))
        return j

    while i < n:
        c = text[i]
        if c in "'\"":
            # E'...' takes backslash escapes; every form takes the doubled quote.
            escapes = c == "'" and i > 0 and text[i - 1] in "eE" and (i < 2 or not IDENT.match(text[i - 2]))
            j = i + 1
            while j < n:
                if escapes and text[j] == "\\":
                    j += 2
                    continue
                if text[j] == c:
                    if j + 1 < n and text[j + 1] == c:
                        j += 2
                        continue
                    break
                j += 1
            i = take(min(j + 1, n))
            blank = False
        elif c == "$" and (i == 0 or not IDENT.match(text[i - 1])) and DOLLAR_TAG.match(text, i):
            tag = DOLLAR_TAG.match(text, i).group(0)
            end = text.find(tag, i + len(tag))
            i = take(n if end < 0 else end + len(tag))
            blank = False
        elif text.startswith("--", i):
            end = text.find("\n", i)
            i = take(n if end < 0 else end + 1)
        elif text.startswith("/*", i):
            depth, j = 1, i + 2
            while j < n and depth:
                if text.startswith("/*", j):
                    depth, j = depth + 1, j + 2
                elif text.startswith("*/", j):
                    depth, j = depth - 1, j + 2
                else:
                    j += 1
            i = take(j)
        elif c == "?":
            out.append("%s")
            count += 1
            blank = False
            i += 1
        elif c == ";":
            if not blank:
                statements.append(("".join(out), count))
            out, count, blank = [], 0, True
            i += 1
        else:
            if not c.isspace():
                blank = False
            i = take(i + 1)
    if not blank:
        statements.append(("".join(out), count))
    return statements


# ---- cells ----

STAMP = re.compile(r"^(-?\d{4,}-\d\d-\d\d)[ T](\d\d:\d\d:\d\d)(?:\.(\d+))?([+-]\d\d(?::?\d\d){0,2})?$")
CLOCK = re.compile(r"^(\d\d:\d\d:\d\d)(?:\.(\d+))?([+-]\d\d(?::?\d\d){0,2})?$")


def millis(fraction):
    return "." + ((fraction or "") + "000")[:3]


def offset(zone):
    if zone is None:
        return ""
    parts = re.findall(r"\d\d", zone)
    return zone[0] + ":".join(parts + ["00"] * (2 - len(parts)))


def cell(typname, text):
    """A cell of the server's text form as its JSON value."""
    if text is None:
        return None
    if typname == "bool":
        return text == "t"
    if typname in ("int2", "int4"):
        return int(text)
    if typname in ("float4", "float8"):
        value = float(text)
        return value if value == value and abs(value) != float("inf") else text
    if typname in ("timestamp", "timestamptz"):
        m = STAMP.match(text)
        if m:
            return m.group(1) + "T" + m.group(2) + millis(m.group(3)) + offset(m.group(4))
    if typname in ("time", "timetz"):
        m = CLOCK.match(text)
        if m:
            return m.group(1) + millis(m.group(2)) + offset(m.group(3))
    return text


# ---- databases ----

class Pool:
    """Connections to one database as one role, reused between calls. Every value comes
    back in the server's text form, and cell() turns it into JSON."""

    def __init__(self, config, dbname, role, password):
        self.args = dict(host=config["pghost"], port=config["pgport"], dbname=dbname, user=role,
                         password=password, application_name="stand-in peer", connect_timeout=10)
        self.idle = queue.LifoQueue()
        self.types = {}
        self.lock = threading.Lock()

    def get(self):
        try:
            return self.idle.get_nowait()
        except queue.Empty:
            pass
        conn = psycopg2.connect(**self.args)
        with conn.cursor() as cur:
            cur.execute("set timezone = 'UTC'; set datestyle = 'ISO'")
            cur.execute("select oid, typname from pg_type")
            types = dict(cur.fetchall())
        conn.commit()
        with self.lock:
            self.types.update(types)
        raw = psycopg2.extensions.new_type(tuple(types), "STANDIN_TEXT", lambda value, cur: value)
        psycopg2.extensions.register_type(raw, conn)
        psycopg2.extensions.register_type(psycopg2.extensions.new_array_type(
            tuple(oid for oid, name in types.items() if name.startswith("_")), "STANDIN_ARRAY", raw), conn)
        return conn

    def put(self, conn):
        if not conn.closed and conn.get_transaction_status() == psycopg2.extensions.TRANSACTION_STATUS_IDLE:
            self.idle.put(conn)
        else:
            conn.close()

    def typname(self, oid):
        with self.lock:
            return self.types.get(oid, "")

    def run(self, work):
        """work(cursor) in one transaction; a database error rolls it back and becomes
        error 1 with the server's message."""
        conn = self.get()
        try:
            with conn.cursor() as cur:
                result = work(cur)
            conn.commit()
            return result
        except psycopg2.Error as e:
            try:
                conn.rollback()
            except psycopg2.Error:
                conn.close()
            message = e.diag.message_primary if e.diag and e.diag.message_primary else str(e).strip()
            raise RpcError(1, message)
        finally:
            self.put(conn)

    def table(self, cur):
        if cur.description is None:
            return {"columns": [], "rows": []}
        names = [self.typname(d.type_code) for d in cur.description]
        return {"columns": [{"name": d.name, "type": t} for d, t in zip(cur.description, names)],
                "rows": [[cell(t, v) for t, v in zip(names, row)] for row in cur.fetchall()]}


# ---- the service ----

class Service:
    def __init__(self, config):
        self.config = config
        self.modulus = int(config["modulus"])
        self.pools = {cid: Pool(config, db, config["web_role"], config["web_password"])
                      for cid, db in ((int(k), v) for k, v in config["databases"].items())}
        self.recovery = Pool(config, config["databases"]["1"], config["recovery_role"], config["recovery_password"])
        self.lock = threading.Lock()
        # Sessions of the cluster-list server: token -> {"login", "long", "clusters"}.
        self.list_sessions = {}
        self.faults = {}
        self.counts = {}
        # Namespace -> the "/_control/clusters" order for its logins.
        self.cluster_orders = {}
        self.ports = {}

    def credentials(self, login, password):
        """The session start's blob: "login\\npassword", a zero byte, random filling, raised
        to the power 3 modulo the key."""
        text = (login + "\n" + password).encode("utf-8")
        if len(text) > 128:
            raise RpcError(1, "User credentials too long")
        block = bytearray(secrets.token_bytes(128))
        block[:len(text)] = text
        if len(text) < 128:
            block[len(text)] = 0
        cipher = pow(int.from_bytes(block, "little"), 3, self.modulus)
        return base64.b64encode(cipher.to_bytes(132, "little")).decode()

    def start_on(self, cid, login, password):
        """A session on a cluster by password: (token, long token, user info) or None."""
        blob = self.credentials(login, password)

        def work(cur):
            cur.execute('select sid, case when sid < 0 then \'\' else "webGenUserSID"(0, 0, \'\') end '
                        'from (select "webStart"(%s) as sid) as sub', (blob,))
            sid, key = cur.fetchone()
            if int(sid) < 0:
                return None
            cur.execute('select email, universes from "userSessionInfo"()')
            email, universes = cur.fetchone()
            return sid, key, {"email": email, "universes": universes}
        return self.pools[cid].run(work)

    def url(self, scheme, port_name, prefix, path):
        return "%s://127.0.0.1:%d%s%s" % (scheme, self.ports[port_name + ("_tls" if scheme == "https" else "")],
                                          prefix, path)

    # -- login server --

    def cluster_order(self, prefix):
        with self.lock:
            return self.cluster_orders.get(prefix, {})

    def session_start(self, params, scheme, prefix):
        if len(params) < 2 or not all(isinstance(p, str) for p in params[:2]):
            raise RpcError(-32602, "Invalid params")
        login, password = params[0], params[1]
        flags = self.cluster_order(prefix).get("login_flags", {})
        entries = []
        clusters = {}
        for cid in sorted(self.pools):
            started = self.start_on(cid, login, password)
            if started is None:
                continue
            sid, key, info = started
            clusters[cid] = info
            main = self.url(scheme, "cluster%d" % cid, prefix, "/dapi")
            if cid == 1 or str(cid) in flags:
                entries.append({"token": sid, "longToken": key, "id": cid, "jrpc_main": main,
                                "name": CLUSTER_NAMES[cid], "login_flags": int(flags.get(str(cid), 0))})
            else:
                entries.append({"token": sid, "longToken": key, "server": {
                    "company_name": CLUSTER_NAMES[cid], "cluster_id": cid,
                    "instances": [{"primary": True, "addr_jrpc": main},
                                  {"primary": False, "addr_jrpc": self.url(scheme, "cluster%d" % cid, prefix,
                                                                           "/dapi%d" % cid)}]}})
        if not entries:
            return []
        token, long = str(secrets.randbelow(1 << 62) + 2), secrets.token_hex(24)
        with self.lock:
            self.list_sessions[token] = {"login": login, "long": long, "clusters": clusters}
        entries.append({"token": token, "longToken": long, "id": -1,
                        "jrpc_main": self.url(scheme, "login", prefix, "/capi"),
                        "name": CLUSTER_NAMES[-1], "login_flags": 0})
        return entries

    def active_clusters(self, token, scheme, prefix):
        with self.lock:
            session = self.list_sessions.get(token)
        if session is None:
            raise RpcError(1, SESSION_EXPIRED)
        rows = {cid: {"cid": cid, "name": CLUSTER_NAMES[cid],
                      "jrpc_main": self.url(scheme, "cluster%d" % cid, prefix, "/dapi"),
                      "uni_names": info["universes"], "hbq_policy": 0, "hbq_binded": False,
                      "email": info["email"]} for cid, info in sorted(session["clusters"].items())}
        given = self.cluster_order(prefix).get("active")
        if given is None:
            return list(rows.values())
        return [dict(rows.get(row.get("cid"), {}), **row) for row in given]

    def list_start_by_token(self, params):
        with self.lock:
            for token, session in self.list_sessions.items():
                if params and session["long"] == params[0]:
                    return [{"token": token, "longToken": session["long"]}]
        return []

    def reset_password(self, who):
        def work(cur):
            cur.execute('select "userResetPassword"(%s, \'\', 1)', (who,))
            return int(cur.fetchone()[0])
        return self.recovery.run(work)

    # -- cluster servers --

    def start_by_token(self, cid, params):
        if not params or not isinstance(params[0], str):
            raise RpcError(-32602, "Invalid params")

        def work(cur):
            cur.execute('select "webStartBySID"(%s, 0, \'\')', (params[0],))
            sid = cur.fetchone()[0]
            return [] if sid is None else [{"token": sid, "longToken": params[0]}]
        return self.pools[cid].run(work)

    def direct_start(self, cid, params):
        if len(params) < 2 or not all(isinstance(p, str) for p in params[:2]):
            raise RpcError(-32602, "Invalid params")
        started = self.start_on(cid, params[0], params[1])
        return [] if started is None else [{"token": started[0], "longToken": started[1]}]

    def query_multi(self, cid, token, params):
        if not params or not isinstance(params[0], str):
            raise RpcError(-32602, "Invalid params: the SQL text comes first")
        values = params[1:]
        if any(isinstance(v, (list, dict)) for v in values):
            raise RpcError(-32602, "Invalid params: values are scalars")
        statements = split_sql(params[0])
        if sum(n for _, n in statements) != len(values):
            raise RpcError(-32602, "Invalid params: %d placeholders, %d values"
                           % (sum(n for _, n in statements), len(values)))
        pool = self.pools[cid]

        def work(cur):
            cur.execute('select "webResume2"(%s)', (token,))
            results, k = [], 0
            for text, n in statements:
                cur.execute(text, tuple(values[k:k + n]))
                k += n
                results.append(pool.table(cur))
            return results
        return pool.run(work)

    def download_url(self, cid, token, params, scheme, prefix):
        if len(params) < 2 or not isinstance(params[0], str):
            raise RpcError(-32602, "Invalid params")
        self.pools[cid].run(lambda cur: cur.execute('select "webResume2"(%s)', (token,)))
        return self.url(scheme, "cluster%d" % cid, prefix, "/files/%s?project=%s" % (params[0], params[1]))


def list_token(cookie_header):
    """The "token" cookie's value, or None."""
    cookies = http.cookies.SimpleCookie()
    try:
        cookies.load(cookie_header or "")
    except http.cookies.CookieError:
        return None
    token = cookies.get("token")
    return token.value if token is not None else None


def session_token(cookie_header):
    """The "token" cookie as a session number, or None."""
    token = list_token(cookie_header)
    return int(token) if token is not None and token.isdigit() else None


NAMESPACE = re.compile(r"^(/t/[A-Za-z0-9_.-]+)(/.*)$")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 120

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        if isinstance(self.connection, ssl.SSLSocket):
            self.connection.do_handshake()

    def send(self, status, body, content_type="application/json"):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def do_GET(self):
        service = self.server.service
        if self.path.split("?")[0] == "/_control/counts":
            with service.lock:
                self.send(200, json.dumps(service.counts))
        else:
            self.send(404, "not found\n", "text/plain")

    def do_POST(self):
        service = self.server.service
        path = self.path.split("?")[0]
        body = self.read_body()
        if path.startswith("/_control"):
            return self.control(path, body)
        with service.lock:
            service.counts[path] = service.counts.get(path, 0) + 1
            fault = service.faults.get(path)
            if fault is not None:
                fault["times"] -= 1
                if fault["times"] == 0:
                    del service.faults[path]
        if fault is not None:
            if fault["fault"] == "close":
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if fault["fault"] == "delay":
                time.sleep(float(fault.get("seconds", 1)))
            elif fault["fault"] == "status":
                return self.send(int(fault.get("status", 500)), str(fault.get("body", "")), "text/plain")
            elif fault["fault"] == "nonjson":
                return self.send(200, "this is not JSON\n", "text/plain")

        m = NAMESPACE.match(path)
        prefix, base = (m.group(1), m.group(2)) if m else ("", path)
        try:
            request = json.loads(body)
        except ValueError:
            return self.send(200, json.dumps({"jsonrpc": "2.0", "id": None,
                                              "error": {"code": -32700, "message": "Parse error"}}))
        if not isinstance(request, dict) or not isinstance(request.get("method"), str):
            return self.send(200, json.dumps({"jsonrpc": "2.0", "id": None,
                                              "error": {"code": -32600, "message": "Invalid Request"}}))
        rid = request.get("id")
        params = request.get("params", [])
        if not isinstance(params, list):
            params = [params]
        answer = {"jsonrpc": "2.0", "id": rid}
        try:
            handler = self.route(base)
            if handler is None:
                return self.send(404, "not found\n", "text/plain")
            answer["result"] = handler(request["method"], params, prefix)
        except RpcError as e:
            answer["error"] = {"code": e.code, "message": e.message}
        except Exception as e:  # a fault of the peer itself: say so, keep serving
            print("peer: %s %s: %r" % (path, request.get("method"), e), file=sys.stderr, flush=True)
            answer["error"] = {"code": -32603, "message": "Internal error: %s" % e}
        if fault is not None and fault["fault"] == "wrongid":
            answer["id"] = (rid if isinstance(rid, int) else 0) + 1000
        text = json.dumps(answer)
        if fault is not None and fault["fault"] == "array":
            text = "[" + text + "]"
        self.send(200, text)

    def route(self, base):
        """The method table of a path on this port, or None."""
        service, role, scheme = self.server.service, self.server.role, self.server.scheme
        cookie = self.headers.get("Cookie")

        def methods(table):
            def call(method, params, prefix):
                if method not in table:
                    raise RpcError(-32601, "Method not found")
                return table[method](params, prefix)
            return call

        reset = {
            "userResetPassword": lambda p, _: service.reset_password(str(p[0]) if p else ""),
            "vesk_resetPswdRequest_email": lambda p, _: service.reset_password(
                str(p[0].get("email", "")) if p and isinstance(p[0], dict) else "") > 0,
        }
        if role == "login":
            if base == "/lapi/rpc.php":
                return methods({"sessionStart": lambda p, prefix: service.session_start(p, scheme, prefix)})
            if base == "/dapi/rpc.php":
                return methods(reset)
            if base == "/capi/rpc.php":
                return methods(dict(reset, **{
                    "userActivePelloraClusters_json":
                        lambda p, prefix: service.active_clusters(list_token(cookie), scheme, prefix),
                    "sessionStartLToken": lambda p, _: service.list_start_by_token(p)}))
            return None
        cid = int(role[len("cluster"):])
        if base == "/dapi/rpc.php" or base == "/dapi%d/rpc.php" % cid and cid != 1:
            return methods({
                "queryMulti": lambda p, _: service.query_multi(cid, session_token(cookie), p),
                "resolveDownloadUrl":
                    lambda p, prefix: service.download_url(cid, session_token(cookie), p, scheme, prefix),
                "sessionStartLToken": lambda p, _: service.start_by_token(cid, p),
                "sessionDirectStart": lambda p, _: service.direct_start(cid, p)})
        return None

    def control(self, path, body):
        service = self.server.service
        try:
            order = json.loads(body or b"{}")
        except ValueError:
            return self.send(400, "not JSON\n", "text/plain")
        with service.lock:
            if path == "/_control":
                if order.get("fault") not in ("delay", "status", "nonjson", "array", "wrongid", "close"):
                    return self.send(400, "unknown fault\n", "text/plain")
                order["times"] = int(order.get("times", 1))
                service.faults[order["path"]] = order
            elif path == "/_control/clusters":
                if not isinstance(order.get("prefix"), str) or not isinstance(order.get("login_flags", {}), dict) \
                        or not isinstance(order.get("active", []), list):
                    return self.send(400, "a prefix, a login_flags object and an active list\n", "text/plain")
                service.cluster_orders[order["prefix"]] = order
            elif path == "/_control/reset":
                prefix = order.get("prefix", "")
                for table in (service.faults, service.counts, service.cluster_orders):
                    for key in [k for k in table if k.startswith(prefix)]:
                        del table[key]
            else:
                return self.send(404, "not found\n", "text/plain")
        self.send(200, '{"ok": true}')


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, port, role, scheme, service, context):
        super().__init__(("127.0.0.1", port), Handler)
        self.role, self.scheme, self.service, self.context = role, scheme, service, context

    def handle_error(self, request, address):
        # Clients that hang up or refuse our certificate are part of the tests: one line.
        error = sys.exc_info()[1]
        if isinstance(error, (ssl.SSLError, ConnectionError, socket.timeout)):
            print("peer: %s from %s:%d: %s" % (self.role, address[0], address[1], error), file=sys.stderr, flush=True)
        else:
            super().handle_error(request, address)

    def get_request(self):
        sock, address = self.socket.accept()
        if self.context is not None:
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    parser.add_argument("--ready", required=True)
    args = parser.parse_args()
    with open(args.config) as f:
        config = json.load(f)
    service = Service(config)
    context = None
    if "tls" in config:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(config["tls"]["cert"], config["tls"]["key"])
    servers = []
    for name, port in config["ports"].items():
        tls = name.endswith("_tls")
        server = Server(port, name[:-4] if tls else name, "https" if tls else "http", service,
                        context if tls else None)
        service.ports[name] = server.server_address[1]
        servers.append(server)
    for server in servers:
        threading.Thread(target=server.serve_forever, name="peer-" + server.role, daemon=True).start()
    with open(args.ready + ".tmp", "w") as f:
        json.dump(service.ports, f)
    os.replace(args.ready + ".tmp", args.ready)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    # The serving threads are daemons: they end with the process.
    while not stop.wait(1):
        pass


if __name__ == "__main__":
    main()
