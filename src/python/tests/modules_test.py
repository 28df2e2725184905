# The seven built-in modules as plug-ins see them, run by the embedded interpreter.
import importlib

expected = [
    ("py_pellora_test", "Pellora python API 1.0", 6),
    ("py_pellora_db", "Pellora python API 1.0", 5),
    ("py_pellora_durna", "Pellora python API 1.0", 7),
    ("py_pellora_gui", "Pellora python API 1.0", 53),
    ("py_pellora_core", "Pellora python API 1.1", 29),
    ("py_pellora_action", "Pellora python API 1.0", 25),
    ("py_pellora_classes", "Pellora python API 1.0", 94),
]
names = set()
for name, doc, count in expected:
    module = importlib.import_module(name)
    assert module.__doc__ == doc, (name, module.__doc__)
    functions = [f for f in vars(module) if not f.startswith("__")]
    assert len(functions) == count, (name, len(functions))
    assert all(callable(getattr(module, f)) for f in functions), name
    names.update(functions)
assert len(names) == 219, len(names)

import py_pellora_classes
import py_pellora_db

# Functions without arguments are refused one by the interpreter itself.
for function in (py_pellora_db.url, py_pellora_db.is_debug_app, py_pellora_classes.users):
    try:
        function(1)
    except TypeError as error:
        assert str(error) == "%s.%s() takes no arguments (1 given)" % (function.__module__, function.__name__), str(error)
    else:
        raise AssertionError("%s accepted an argument" % function.__name__)

debug = py_pellora_db.is_debug_app()
assert type(debug) is int and debug == 0, repr(debug)
assert py_pellora_classes.task_data.__doc__ == "Returns data of task"
