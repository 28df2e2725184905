# The argument parsing of the built-in modules, run by the embedded interpreter.
# check(call, expected) evaluates the call and compares what it returned or raised.
import py_pellora_classes as classes
import py_pellora_core as core
import py_pellora_gui as gui
import py_pellora_test as test

failures = []


def check(call, expected):
    try:
        got = ("returned", eval(call))
    except Exception as error:
        got = (type(error).__name__, str(error))
    if got != expected:
        failures.append("%s: %r, expected %r" % (call, got, expected))


def raises(kind, text):
    return (kind, text)


NONE = ("returned", None)


def type_error(position, wanted, passed):
    return raises("TypeError", "Type of %dth arg should be '%s'. Passed is '%s'" % (position, wanted, passed))


def object_error(position, passed):
    return raises("TypeError", "Type of %dth arg should be one of 'list;method;function'. Passed is '%s'"
                  % (position, passed))


class MyList(list):
    pass


class MyStr(str):
    pass


def function():
    pass


# Counts come first: the types are not looked at.
check("test.test_args2(1)", raises("TypeError", "Argument count should be 2"))
check("test.test_args2(1, 2, 3)", raises("TypeError", "Argument count should be 2"))
check('test.test_args2("x", "y", "z")', raises("TypeError", "Argument count should be 2"))
check("test.test_args5()", raises("TypeError", "Argument count should be 5"))
check("gui.message_editor(*range(9))", raises("TypeError", "Argument count should be 10"))

# Exact type names, the first bad argument only.
check("test.test_args2(1, True)", type_error(2, "int", "bool"))
check("test.test_args2(True, True)", type_error(1, "int", "bool"))
check('test.test_args5(1.0, "s", 1, 1, 1)', type_error(5, "bool", "int"))
check('test.test_args4(1, "s", 1, 1)', type_error(1, "float", "int"))
check('test.test_args3(MyStr("s"), 1, 1)', type_error(1, "str", "MyStr"))
check('test.test_args3(b"s", 1, 1)', type_error(1, "str", "bytes"))
check("test.test_args2(1.5, None)", type_error(1, "int", "float"))
check("gui.dinput_set_value_d(1, 1)", type_error(2, "float", "int"))

# Object arguments: a list, a method or a function; subclasses and tuples are refused.
check("test.test_args_list((1, 2))", object_error(1, "tuple"))
check("test.test_args_list(MyList())", object_error(1, "MyList"))
check("test.test_args_list({})", object_error(1, "dict"))
check("classes.task_add_hashtags(1, (1, 2))", object_error(2, "tuple"))
check('gui.add_callback("dock", "p", "clicked", len)', object_error(4, "builtin_function_or_method"))

# Values the type check passes but the conversion refuses.
check("test.test_args2(1, 2**31)", raises("TypeError", "Invalid arguments"))
check("test.test_args2(2**63, 1)", raises("TypeError", "Invalid arguments"))
check(r'test.test_args1("a\x00b")', raises("TypeError", "Invalid arguments"))
check(r'test.test_args1("\udc80")', raises("TypeError", "Invalid arguments"))

# Conversions of list items.
check("test.test_args_list([{}])", raises("TypeError", "Type of object 'dict' does not support"))
check("test.test_args_list([2**63])", raises("TypeError", "Invalid object"))

# Calls that parse, logged by the test functions.
check('test.test_args1("zdravo")', NONE)
check("test.test_args2(2**31, -7)", NONE)
check('test.test_args3("s", -2**63, 2**31 - 1)', NONE)
check('test.test_args4(2.5, "", 0, -2**31)', NONE)
check('test.test_args5(-0.125, "t", 9, 8, True)', NONE)
check('test.test_args_list([1, "a", None, [2.5], True, MyList([3])])', NONE)
check("test.test_args_list([])", NONE)

# The free-value functions: exactly two values reach the implementation, else None.
check("classes.task_set_new_value(1, 2, 3)", NONE)
check("classes.task_set_new_value(1)", NONE)
check("classes.message_set_new_value()", NONE)
check("classes.attach_set_new_value(1, 2, {})", raises("TypeError", "Type of object 'dict' does not support"))
check("classes.task_set_new_value(1, 2)",
      raises("ValueError", "'task_set_new_value' function is not implemented"))

# Parsed arguments reach the implementation, whose error reaches the plug-in.
check('classes.task_add_hashtags(5, ["a"])',
      raises("ValueError", "Server connection is not available\nTask id 5"))
check("core.version_python_api()", raises("ValueError", "'version_python_api' function is not implemented"))

# Keyword arguments are refused by the interpreter itself.
check('test.test_args1(text="x")', raises("TypeError", "test_args1() takes no keyword arguments"))

assert not failures, "\n".join(failures)
