"""The stand-in's own test, against the running instance that PELLORA_STANDIN_ENV names:
the roles' rights, the session functions and their controls, and the JSON-RPC peer
(session starts, "queryMulti", cells, faults and counts, HTTPS).

Every test that writes uses rows, roles or a peer namespace of its own.
"""
import base64
import json
import os
import secrets
import shlex
import socket
import ssl
import sys
import unittest
import urllib.error
import urllib.request
from pathlib import Path

import psycopg2

sys.path.insert(0, str(Path(__file__).resolve().parent))
import peer  # noqa: E402  (the SQL splitter and the credentials blob)


def load_env():
    env = {}
    for line in Path(os.environ["PELLORA_STANDIN_ENV"]).read_text().splitlines():
        if line and not line.startswith("#"):
            key, value = line.split("=", 1)
            env[key] = shlex.split(value)[0] if value else ""
    return env


ENV = load_env()
UNIQUE = secrets.token_hex(4)
# Changes of roles and of rights on shared objects, one transaction under the stand-in's
# grant lock: PostgreSQL refuses concurrent changes of one object's rights.
GRANT_LOCK = "begin; select pg_advisory_xact_lock(hashtext('stand-in grants'));"


def superuser(db="tolvare"):
    conn = psycopg2.connect(host=ENV["STANDIN_PGSOCKET"], port=ENV["STANDIN_PGPORT"], user=ENV["STANDIN_PGSUPER"],
                            dbname=db)
    conn.autocommit = True
    return conn


def web(db="tolvare", host="127.0.0.1", role=None, password=None):
    conn = psycopg2.connect(host=host, port=ENV["STANDIN_PGPORT"], dbname=db,
                            user=role or ENV["STANDIN_WEB_ROLE"], password=password or ENV["STANDIN_WEB_PASSWORD"],
                            sslmode="disable")
    conn.autocommit = True
    return conn


def one(conn, sql, args=()):
    with conn.cursor() as cur:
        cur.execute(sql, args)
        return cur.fetchone()[0]


def blob(login, password):
    modulus = int.from_bytes(bytes.fromhex(ENV["STANDIN_KEY"]), "little")
    service = peer.Service.__new__(peer.Service)
    service.modulus = modulus
    return service.credentials(login, password)


def rpc(url, method, params=None, rid=1, token=None, raw=False, context=None):
    body = {"jsonrpc": "2.0", "id": rid, "method": method}
    if params is not None:
        body["params"] = params
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/x-www-form-urlencoded; charset=UTF-8"})
    if token is not None:
        request.add_header("Cookie", "token=%s" % token)
    try:
        with urllib.request.urlopen(request, timeout=30, context=context) as answer:
            data = answer.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()
    return data if raw else json.loads(data)


def login_url(path="/lapi/rpc.php", prefix=""):
    return "http://127.0.0.1:%s%s%s" % (ENV["STANDIN_LOGIN_PORT"], prefix, path)


def cluster_url(cid, path="/dapi/rpc.php", prefix=""):
    return "http://127.0.0.1:%s%s%s" % (ENV["STANDIN_CLUSTER%d_PORT" % cid], prefix, path)


def control(order, path="/_control"):
    request = urllib.request.Request(login_url(path), data=json.dumps(order).encode(), method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read())


def counts():
    with urllib.request.urlopen(login_url("/_control/counts"), timeout=10) as answer:
        return json.loads(answer.read())


def demo_session():
    result = rpc(login_url(), "sessionStart", [ENV["STANDIN_DEMO_LOGIN"], ENV["STANDIN_DEMO_PASSWORD"], 2], rid=0)
    return result["result"]


class Rights(unittest.TestCase):
    def test_web_role_runs_functions_and_reads_no_table(self):
        conn = web()
        self.assertEqual(one(conn, 'select "testEcho"(%s::text)', ("x",)), "x")
        for sql in ("select * from users", "select * from sessions", "select * from srv_key",
                    "select ctl_expire_session(1)", "select srv_random_id()",
                    "select \"userResetPassword\"('demo', '', 1)", "select ext.gen_random_bytes(1)"):
            with self.subTest(sql=sql), self.assertRaises(psycopg2.Error):
                one(conn, sql)

    def test_recovery_role_runs_only_the_reset(self):
        conn = web(role=ENV["STANDIN_RECOVERY_ROLE"], password=ENV["STANDIN_RECOVERY_PASSWORD"])
        self.assertEqual(one(conn, "select \"userResetPassword\"('demo', '', 1)"), 1)
        self.assertEqual(one(conn, "select \"userResetPassword\"('nobody-%s', '', 1)" % UNIQUE), 0)
        for sql in ('select "webStart"(\'x\')', 'select "testEcho"(1)', "select * from users"):
            with self.subTest(sql=sql), self.assertRaises(psycopg2.Error):
                one(conn, sql)

    def test_superuser_only_through_the_socket(self):
        with self.assertRaises(psycopg2.OperationalError):
            psycopg2.connect(host="127.0.0.1", port=ENV["STANDIN_PGPORT"], user=ENV["STANDIN_PGSUPER"],
                             dbname="tolvare", password="", connect_timeout=5)


class Sessions(unittest.TestCase):
    def test_start_resume_and_user(self):
        conn = web()
        sid = one(conn, 'select "webStart"(%s)', (blob("demo", "demo"),))
        self.assertGreater(sid, 1)
        with conn.cursor() as cur:
            cur.execute('begin; select "webResume2"(%s); select get_usid(), login from "userSessionInfo"()', (sid,))
            self.assertEqual(cur.fetchone(), (2, "demo"))
            cur.execute("commit")
        # Outside the transaction the user is gone again.
        with self.assertRaisesRegex(psycopg2.Error, "webResume or webStart was not called#0"):
            one(conn, "select get_usid()")

    def test_refused_starts(self):
        conn = web()
        for login, password in (("demo", "wrong"), ("nobody", "demo"), ("", "")):
            with self.subTest(login=login):
                self.assertEqual(one(conn, 'select "webStart"(%s)', (blob(login, password),)), -1)
        self.assertEqual(one(conn, 'select "webStart"(%s)', ("not base64!",)), -1)
        self.assertEqual(one(conn, 'select "webStart"(%s)', (base64.b64encode(b"\x01" * 132).decode(),)), -1)
        self.assertIsNone(one(conn, 'select "webStartBySID"(%s, 0, \'\')', ("no-such-key",)))

    def test_credentials_of_exactly_one_block(self):
        login = ("long-%s-" % UNIQUE).ljust(60, "x")
        password = "p" * (128 - len(login) - 1)
        su = superuser()
        with su.cursor() as cur:
            cur.execute("insert into users(id, login, email, name, pw_hash) values "
                        "(%s, %s, %s, 'Long', ext.crypt(%s, ext.gen_salt('bf')))",
                        (900000 + int(UNIQUE, 16) % 99999, login, login + "@t", password))
        try:
            self.assertGreater(one(web(), 'select "webStart"(%s)', (blob(login, password),)), 1)
        finally:
            with su.cursor() as cur:
                cur.execute("delete from session_log where user_id in (select id from users where login = %s);"
                            "delete from sessions where user_id in (select id from users where login = %s);"
                            "delete from users where login = %s", (login, login, login))

    def test_key_start(self):
        conn = web()
        with conn.cursor() as cur:
            cur.execute('select sid, case when sid < 0 then \'\' else "webGenUserSID"(0, 0, \'\') end '
                        'from (select "webStart"(%s) as sid) as sub', (blob("bob", "bob"),))
            sid, key = cur.fetchone()
        again = one(conn, 'select "webStartBySID"(%s, 0, \'\')', (key,))
        self.assertGreater(again, 1)
        self.assertNotEqual(again, sid)

    def test_resume_controls(self):
        conn, su = web(), superuser()
        sid = one(conn, 'select "webStart"(%s)', (blob("demo", "demo"),))

        def resume():
            try:
                one(conn, 'select "webResume2"(%s)::text', (sid,))
                return None
            except psycopg2.Error as e:
                return (e.pgcode, e.diag.message_primary)

        self.assertIsNone(resume())
        one(su, "select ctl_fail_resume(%s, 2, 'deadlock detected', '40P01')::text", (sid,))
        self.assertEqual([resume(), resume(), resume()],
                         [("40P01", "deadlock detected")] * 2 + [None])
        one(su, "select ctl_fail_resume(%s, -1)::text", (sid,))
        self.assertEqual([resume(), resume()], [("P0001", "msg--Session expired#0--")] * 2)
        one(su, "select ctl_fail_resume(%s, 0)::text", (sid,))
        self.assertIsNone(resume())
        one(su, "select ctl_expire_session(%s)::text", (sid,))
        self.assertEqual(resume(), ("P0001", "msg--Session expired#0--"))
        self.assertEqual(resume(), ("P0001", "msg--Session expired#0--"))

    def test_master_flags_per_role_and_address(self):
        role = "t_master_" + UNIQUE
        su = superuser()
        with su.cursor() as cur:
            cur.execute(GRANT_LOCK + "create role %s login password 'pw'; grant connect on database tolvare to %s;"
                        "grant execute on function \"isServerReplicaMaster\"() to %s; commit" % (role, role, role))
        try:
            def master(host):
                return one(web(host=host, role=role, password="pw"), 'select "isServerReplicaMaster"()')
            self.assertEqual((master("127.0.0.1"), master("127.0.0.2")), (True, True))
            one(su, "select ctl_set_master(%s, '127.0.0.1', false)::text", (role,))
            self.assertEqual((master("127.0.0.1"), master("127.0.0.2")), (False, True))
            # The web role's own view did not change.
            self.assertTrue(one(web(), 'select "isServerReplicaMaster"()'))
            one(su, "select ctl_set_master(%s, '127.0.0.1', null)::text", (role,))
            self.assertTrue(master("127.0.0.1"))
        finally:
            with su.cursor() as cur:
                cur.execute(GRANT_LOCK + "delete from srv_master where role = %s; revoke all on database tolvare from %s;"
                            "revoke all on function \"isServerReplicaMaster\"() from %s; drop role %s; commit"
                            % ("%s", role, role, role), (role,))

    def test_msg_errors_and_deadlock(self):
        conn = web()
        for sql, state, message in (
                ('select "testMsgError"(5, \'No rights\')', "P0001", "msg--No rights#5--"),
                ('select "testDeadlock"()', "40P01", "deadlock detected"),
                ('select "testError"(\'22012\', \'made up\')', "22012", "made up")):
            with self.subTest(sql=sql), self.assertRaises(psycopg2.Error) as caught:
                one(conn, sql + "::text")
            self.assertEqual((caught.exception.pgcode, caught.exception.diag.message_primary), (state, message))


class SqlSplitter(unittest.TestCase):
    def test_placeholders_statements_and_percent(self):
        cases = [
            ("select ?; select ?, ?;", [("select %s", 1), (" select %s, %s", 2)]),
            ("select '?;%' || ?", [("select '?;%%' || %s", 1)]),
            ("select E'\\'?' , ?", [("select E'\\'?' , %s", 1)]),
            ("select 'it''s ?', ?", [("select 'it''s ?', %s", 1)]),
            ('select "a?""b" from t where x = ?', [('select "a?""b" from t where x = %s', 1)]),
            ("select $$ ? ; $$, $f$?$f$, ?", [("select $$ ? ; $$, $f$?$f$, %s", 1)]),
            ("select 1 -- ? ;\n, ? /* ? /* ; */ ? */", [("select 1 -- ? ;\n, %s /* ? /* ; */ ? */", 1)]),
            ("select a$b, ? ; ;  -- only a comment\n", [("select a$b, %s ", 1)]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(peer.split_sql(text), expected)


class Peer(unittest.TestCase):
    def test_session_start_forms(self):
        first, second, listing = demo_session()
        self.assertEqual((first["id"], first["name"], first["login_flags"]), (1, "Stand-in One", 0))
        self.assertEqual(first["jrpc_main"], "http://127.0.0.1:%s/dapi" % ENV["STANDIN_CLUSTER1_PORT"])
        server = second["server"]
        self.assertEqual(server["cluster_id"], 2)
        base = "http://127.0.0.1:%s" % ENV["STANDIN_CLUSTER2_PORT"]
        self.assertEqual(server["instances"], [{"primary": True, "addr_jrpc": base + "/dapi"},
                                               {"primary": False, "addr_jrpc": base + "/dapi2"}])
        self.assertEqual(listing["id"], -1)
        for entry in (first, second, listing):
            self.assertTrue(entry["token"].isdigit() and entry["longToken"])
        clusters = rpc(login_url("/capi/rpc.php"), "userActivePelloraClusters_json", token=listing["token"])["result"]
        self.assertEqual([(c["cid"], c["uni_names"]) for c in clusters],
                         [(1, ["Harbour Works"]), (2, ["Orchard Co-op"])])
        self.assertEqual(rpc(login_url(), "sessionStart", ["demo", "wrong", 2])["result"], [])

    def test_query_multi_binds_values(self):
        token = demo_session()[0]["token"]
        tricky = "' \\ %s ? ; $$ %1 \"x\" --"
        result = rpc(cluster_url(1), "queryMulti",
                     ['select "testEcho"(?::text) as v, \'50% ?\' as lit; select 1 as one, \'%%\' as p;'
                      ' select get_usid() as uid;', tricky], rid=7, token=token)
        self.assertEqual(result["id"], 7)
        tables = result["result"]
        self.assertEqual(tables[0]["rows"], [[tricky, "50% ?"]])
        self.assertEqual(tables[1]["rows"], [[1, "%%"]])
        self.assertEqual(tables[2], {"columns": [{"name": "uid", "type": "int8"}], "rows": [["2"]]})

    def test_query_multi_cells(self):
        token = demo_session()[1]["token"]
        sql = ("select true as b, 2::int2 as s, 3 as i, ?::int8 as l, 1.5::float4 as f, 'NaN'::float8 as nan,"
               " 12.50::numeric as n, date '2024-02-29' as d, time '09:05:03.25' as t,"
               " timestamp '2024-03-31 01:30:00' as ts, timestamptz '2024-03-31 01:30:00.5+02' as tz,"
               " '\\x00ff'::bytea as y, null::text as z;")
        table = rpc(cluster_url(2, "/dapi2/rpc.php"), "queryMulti", [sql, "9007199254740993"], token=token)["result"][0]
        self.assertEqual([c["type"] for c in table["columns"]],
                         ["bool", "int2", "int4", "int8", "float4", "float8", "numeric", "date", "time",
                          "timestamp", "timestamptz", "bytea", "text"])
        self.assertEqual(table["rows"], [[True, 2, 3, "9007199254740993", 1.5, "NaN", "12.50", "2024-02-29",
                                          "09:05:03.250", "2024-03-31T01:30:00.000",
                                          "2024-03-30T23:30:00.500+00:00", "\\x00ff", None]])

    def test_query_multi_errors_roll_back(self):
        token = demo_session()[0]["token"]
        su = superuser()
        before = one(su, "select count(*) from session_keys where sid = %s", (int(token),))
        result = rpc(cluster_url(1), "queryMulti",
                     ['select "webGenUserSID"(0, 0, \'\'); select "testMsgError"(?, ?);', 4, "Not yours"],
                     token=token)
        self.assertEqual(result["error"], {"code": 1, "message": "msg--Not yours#4--"})
        self.assertEqual(one(su, "select count(*) from session_keys where sid = %s", (int(token),)), before)
        for bad in (None, "12", "x"):
            with self.subTest(token=bad):
                self.assertEqual(rpc(cluster_url(1), "queryMulti", ["select 1;"], token=bad)["error"],
                                 {"code": 1, "message": "msg--Session expired#0--"})
        self.assertEqual(rpc(cluster_url(1), "queryMulti", ["select ?;"], token=token)["error"]["code"], -32602)
        self.assertEqual(rpc(cluster_url(1), "noSuchMethod", [], token=token)["error"]["code"], -32601)

    def test_other_starts_reset_and_download(self):
        first = demo_session()[0]
        started = rpc(cluster_url(1), "sessionStartLToken", [first["longToken"], 0], rid=0)["result"]
        self.assertEqual(len(started), 1)
        self.assertNotEqual(started[0]["token"], first["token"])
        self.assertEqual(rpc(cluster_url(1), "sessionStartLToken", ["unknown", 0])["result"], [])
        direct = rpc(cluster_url(2), "sessionDirectStart", ["bob", "bob", 0])["result"]
        self.assertEqual(len(direct), 1)
        self.assertEqual(rpc(cluster_url(2), "sessionDirectStart", ["bob", "no", 0])["result"], [])
        self.assertEqual(rpc(login_url("/dapi/rpc.php"), "userResetPassword", ["bob", "", 1])["result"], 1)
        self.assertEqual(rpc(login_url("/dapi/rpc.php"), "userResetPassword", ["nobody", "", 1])["result"], 0)
        self.assertIs(rpc(login_url("/capi/rpc.php"), "vesk_resetPswdRequest_email",
                          [{"email": "demo@stand-in.test", "theme": "white"}])["result"], True)
        url = rpc(cluster_url(1), "resolveDownloadUrl", ["ABCD", 12], token=first["token"])["result"]
        self.assertTrue(url.startswith(cluster_url(1, "/files/ABCD")))

    def test_namespaces_faults_and_counts(self):
        ns = "/t/self-" + UNIQUE
        entries = rpc(login_url(prefix=ns), "sessionStart", ["demo", "demo", 2], rid=0)["result"]
        self.assertEqual(entries[0]["jrpc_main"], cluster_url(1, "/dapi", ns))
        path = ns + "/dapi/rpc.php"
        url = cluster_url(1, "/dapi/rpc.php", ns)
        token = entries[0]["token"]
        query = ["select 1 as x;"]

        control({"path": path, "fault": "status", "status": 503, "body": "busy"})
        self.assertEqual(rpc(url, "queryMulti", query, token=token), (503, b"busy"))
        control({"path": path, "fault": "nonjson"})
        self.assertEqual(rpc(url, "queryMulti", query, token=token, raw=True), b"this is not JSON\n")
        control({"path": path, "fault": "array"})
        self.assertEqual(rpc(url, "queryMulti", query, rid=3, token=token)[0]["id"], 3)
        control({"path": path, "fault": "wrongid"})
        self.assertEqual(rpc(url, "queryMulti", query, rid=3, token=token)["id"], 1003)
        control({"path": path, "fault": "close"})
        with self.assertRaises((urllib.error.URLError, ConnectionError, http_client_error())):
            rpc(url, "queryMulti", query, token=token)
        control({"path": path, "fault": "delay", "seconds": 0.3, "times": 2})
        with self.assertRaises((socket.timeout, urllib.error.URLError)):
            urllib.request.urlopen(urllib.request.Request(url, data=b"{}", method="POST"), timeout=0.1).read()
        self.assertEqual(rpc(url, "queryMulti", query, token=token)["result"][0]["rows"], [[1]])
        self.assertEqual(rpc(url, "queryMulti", query, token=token)["result"][0]["rows"], [[1]])

        seen = counts()
        self.assertEqual(seen[path], 8)
        self.assertEqual(seen[ns + "/lapi/rpc.php"], 1)
        control({"prefix": ns}, "/_control/reset")
        self.assertFalse([p for p in counts() if p.startswith(ns)])

    def test_cluster_settings_per_namespace(self):
        ns = "/t/clusters-" + UNIQUE
        control({"prefix": ns, "login_flags": {"2": 0x101},
                 "active": [{"cid": 2, "hbq_policy": 1, "hbq_binded": True}, {"cid": 7, "uni_names": ["New"]}]},
                "/_control/clusters")
        first, second, listing = rpc(login_url(prefix=ns), "sessionStart", ["demo", "demo", 2], rid=0)["result"]
        self.assertEqual((first["login_flags"], second["id"], second["login_flags"]), (0, 2, 0x101))
        self.assertEqual(second["jrpc_main"], cluster_url(2, "/dapi", ns))
        rows = rpc(login_url("/capi/rpc.php", ns), "userActivePelloraClusters_json", token=listing["token"])["result"]
        self.assertEqual(rows[0], {"cid": 2, "name": "Stand-in Two", "jrpc_main": cluster_url(2, "/dapi", ns),
                                   "uni_names": ["Orchard Co-op"], "hbq_policy": 1, "hbq_binded": True,
                                   "email": rows[0]["email"]})
        self.assertEqual(rows[1], {"cid": 7, "uni_names": ["New"]})
        # Other namespaces keep the plain forms, and a reset forgets the settings.
        self.assertIn("server", demo_session()[1])
        control({"prefix": ns}, "/_control/reset")
        self.assertIn("server", rpc(login_url(prefix=ns), "sessionStart", ["demo", "demo", 2], rid=0)["result"][1])

    @unittest.skipUnless("STANDIN_TLS_CA" in ENV, "the stand-in runs without --tls")
    def test_https_twins(self):
        context = ssl.create_default_context(cafile=ENV["STANDIN_TLS_CA"])
        url = "https://localhost:%s/lapi/rpc.php" % ENV["STANDIN_LOGIN_TLS_PORT"]
        entries = rpc(url, "sessionStart", ["demo", "demo", 2], rid=0, context=context)["result"]
        self.assertTrue(entries[0]["jrpc_main"].startswith("https://127.0.0.1:%s/" % ENV["STANDIN_CLUSTER1_TLS_PORT"]))
        wrong = ssl.create_default_context(cafile=ENV["STANDIN_TLS_WRONG_CA"])
        with self.assertRaises(urllib.error.URLError):
            rpc(url, "sessionStart", ["demo", "demo", 2], context=wrong)


def http_client_error():
    import http.client
    return http.client.HTTPException


if __name__ == "__main__":
    unittest.main()
