"""What the fixture plug-ins did, in order, and what the tests ask them to do."""
import sys

calls = []
control = {}


def record(*entry):
    calls.append(entry)


def act(name):
    """Ends the calling hook the way the test asked for under `name`."""
    what = control.get(name)
    if what == "no":
        raise ValueError("no")
    if what == "exit0":
        sys.exit(0)
    if what == "zero":
        raise ValueError("0")
    if what == "empty":
        raise ValueError()
    if callable(what):
        what()
