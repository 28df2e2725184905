"""A standard XML-RPC peer for the message tests: Python's own xmlrpc.client.

    xmlrpc_peer.py load       reads a message from stdin and prints its values, one a line
    xmlrpc_peer.py call       prints a methodCall holding every kind of value
    xmlrpc_peer.py table      prints a methodResponse holding a table with a nil cell
    xmlrpc_peer.py fault      prints a fault
"""
import json
import sys
import xmlrpc.client as xc


def canon(v):
    if v is None:
        return "nil"
    if isinstance(v, bool):
        return "bool:" + ("true" if v else "false")
    if isinstance(v, int):
        return "int:%d" % v
    if isinstance(v, float):
        return "double:%r" % v
    if isinstance(v, str):
        return "str:" + json.dumps(v)
    if isinstance(v, xc.DateTime):
        return "date:" + v.value
    if isinstance(v, xc.Binary):
        return "bin:" + v.data.hex()
    if isinstance(v, list):
        return "[" + ",".join(canon(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ",".join(json.dumps(k) + ":" + canon(x) for k, x in v.items()) + "}"
    raise TypeError(type(v))


CALL_VALUES = (
    0, -2147483648, 2147483647, 1.5, -0.25, 1e300,
    "a<b & c>d ]]> \"q\" 'a'", "\u00e9\u20ac\U0001F600", "",
    True, False,
    xc.Binary(bytes([0, 1, 0xFE, 0xFF]) * 20), xc.Binary(b""),
    xc.DateTime("20240207T09:05:03"),
    [1, "two", [3.0], None],
    {"b": 1, "a": "x", "n": None},
    None,
)


def main():
    mode = sys.argv[1]
    if mode == "load":
        data = sys.stdin.buffer.read()
        try:
            params, method = xc.loads(data)
        except xc.Fault as f:
            print("fault:%d:%s" % (f.faultCode, json.dumps(f.faultString)))
            return
        print("method:" + json.dumps(method))
        for p in params:
            print(canon(p))
    elif mode == "call":
        sys.stdout.write(xc.dumps(CALL_VALUES, methodname="echo.values", allow_none=True))
    elif mode == "table":
        table = [["id", "name", "when"], [1, "a&b", xc.DateTime("20240207T09:05:03")], [2, None, None]]
        sys.stdout.write(xc.dumps((table,), methodresponse=True, allow_none=True))
    elif mode == "fault":
        sys.stdout.write(xc.dumps(xc.Fault(4711, "bad <thing> & more")))
    else:
        raise SystemExit("unknown mode " + mode)


main()
