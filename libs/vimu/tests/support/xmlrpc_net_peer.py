"""Standard XML-RPC peers for the XML-RPC client and server tests: Python's own
SimpleXMLRPCServer and xmlrpc.client.ServerProxy.

    xmlrpc_net_peer.py serve        a server on a free loopback port; prints "PORT <n>" first
    xmlrpc_net_peer.py serve404     the same, but it serves only /RPC2, so "/" gets 404
    xmlrpc_net_peer.py call <port>  calls the server on that port, one result a line
"""
import http.client
import sys
import xmlrpc.client as xc
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer


def fail():
    raise xc.Fault(42, "told to fail")


def serve(paths):
    class Handler(SimpleXMLRPCRequestHandler):
        rpc_paths = paths

    server = SimpleXMLRPCServer(("127.0.0.1", 0), requestHandler=Handler, logRequests=False, allow_none=True)
    server.register_function(lambda a, b: a + b, "add")
    server.register_function(lambda name: "hello " + name, "greet")
    server.register_function(lambda: [1, "two", [3.5]], "numbers")
    server.register_function(lambda: {"name": "ann", "age": 42, "tags": ["a", "b"]}, "record")
    server.register_function(lambda *args: list(args), "echo")
    server.register_function(fail, "fail")
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


def call(port):
    proxy = xc.ServerProxy("http://127.0.0.1:%d/RPC2" % port)
    # Every kind of value a standard client sends; the server describes what it read.
    table = proxy.describe(
        42, -7, 2.5, "a<b & \u00e9\u20ac", True,
        xc.DateTime("20240207T09:05:03"), xc.Binary(b"\x00\x01\xfe"),
        [1, "two"], {"k": 3, "j": "x"})
    print("describe " + "|".join(str(c) for c in table[0]))
    for row in table[1:]:
        print("describe " + row[0])
    # What the server writes: a table of the values it was given.
    table = proxy.echo(7, "\u00e9t\u00e9 <ok>", 0.5)
    print("echo %r %r" % (table[0], table[1]))
    try:
        proxy.fail()
        print("fail no fault")
    except xc.Fault as e:
        print("fault %d %s" % (e.faultCode, e.faultString))
    try:
        proxy.describe("x" * 100000)
        print("big accepted")
    except xc.ProtocolError as e:
        print("big %d" % e.errcode)
    # The server still serves calls after refusing one.
    print("after " + proxy.describe(1)[1][0])
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
    conn.request("GET", "/RPC2")
    print("get %d" % conn.getresponse().status)
    conn.close()


def main():
    mode = sys.argv[1]
    if mode == "serve":
        serve(("/", "/RPC2"))
    elif mode == "serve404":
        serve(("/RPC2",))
    elif mode == "call":
        call(int(sys.argv[2]))
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
