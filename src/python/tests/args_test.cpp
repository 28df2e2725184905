// Argument parsing of the built-in modules: the tables of counts, types and conversions run
// from Python, and what the test functions write to the log.
#include "support/pytest.h"

#include "pyargs.h"
#include "pyguard.h"
#include "pysession.h"

#include <vimu/outlog.h>

namespace {

class ArgsTest : public PythonTest {
protected:
    void SetUp() override { ASSERT_NE(pySession(), nullptr); }
};

TEST_F(ArgsTest, PythonTables)
{
    mark();
    ASSERT_EQ(runFile(sourceDir() + "/args_test.py"), "");

    // The calls that parsed: four of test_args_list, two of them with an item that did not
    // convert (written as NULL).
    const std::pair<const char*, int> expected[] = {
        {"test_args1: Arg 's' = zdravo", 1},
        {"test_args2:\nArg 'L' = 2147483648\nArg 'i' = -7", 1},
        {"test_args3:\nArg 's' = s\nArg 'L' = -9223372036854775808\nArg 'i' = 2147483647", 1},
        {"test_args4:\nArg 'd' = 2.5\nArg 's' = \nArg 'L' = 0\nArg 'i' = -2147483648", 1},
        {"test_args5:\nArg 'd' = -0.125\nArg 's' = t\nArg 'L' = 9\nArg 'i' = 8\nArg 'b' = true", 1},
        {"test_args_list: Arg 'O' = true", 4},
        {"list check: true", 4},
        {"list size: 1", 2},
        {"list size: 6", 1},
        {"list size: 0", 1},
        {"list item 1", 1},
        {"list item a", 1},
        {"list item NULL", 3},
        {"list item [2.5]", 1},
        {"list item true", 1},
        {"list item [3]", 1},
    };
    for (const auto& [line, count] : expected)
        EXPECT_EQ(logCount(line), count) << line;
    // A call that does not parse logs nothing, unless the tuple parser refused a value that
    // passed its type check: then its own error is logged as a warning (four calls), as is
    // the list item that did not convert.
    EXPECT_EQ(logCount("test_args2:\nArg 'L' = 1"), 0);
    const auto warnings = logLines(Vimu::OutLog::ltWarning);
    EXPECT_EQ(warnings.size(), 5u);
    for (const std::string& line : warnings) {
        EXPECT_EQ(line.find("Argument count"), std::string::npos) << line;
        EXPECT_EQ(line.find("Type of"), std::string::npos) << line;
    }
}

// A method or a function passes the object check but is not a list: the test function
// says so and the size query's error ends the call.
TEST_F(ArgsTest, ListFunctionWithACallable)
{
    mark();
    std::string errorText;
    {
        PyGuard guard;
        PyList_Size(Py_None);
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        errorText = PyUnicode_AsUTF8(value);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
    }
    EXPECT_EQ(run("import py_pellora_test\n"
                  "class Thing:\n"
                  "    def method(self): pass\n"
                  "py_pellora_test.test_args_list(Thing().method)\n"),
              "SystemError: " + std::string(errorText));
    EXPECT_EQ(logCount("list check: false"), 1);
    EXPECT_EQ(logCount("list size: -1"), 1);
    EXPECT_EQ(logCount("list item"), 0);
}

TEST_F(ArgsTest, ParserRecord)
{
    ASSERT_EQ(run("def function(): pass\n"), "");
    PyGuard guard;
    PyObject* args = eval("(7, -(2**40), 2.5, 'text', True, [1], function, print)");
    ParsedArgs record;
    PyObject* first = PyTuple_GetSlice(args, 0, 7);
    pyParseArgs(record, first, "iLdsbOC");
    ASSERT_TRUE(record.ok);
    EXPECT_EQ(record.i(0), 7);
    EXPECT_EQ(record.L(1), -(1LL << 40));
    EXPECT_EQ(record.d(2), 2.5);
    EXPECT_STREQ(record.s(3), "text");
    EXPECT_TRUE(record.b(4));
    EXPECT_TRUE(PyList_Check(record.O(5)));
    EXPECT_TRUE(PyFunction_Check(record.O(6)));
    Py_DECREF(first);

    ParsedArgs counted;
    pyCheckArgCount(counted, args, 8);
    EXPECT_TRUE(counted.ok);
    pyCheckArgCount(counted, args, 7);
    EXPECT_FALSE(counted.ok);
    PyErr_Clear();
    EXPECT_TRUE(pyCheckArgType(args, 0, 'L'));
    EXPECT_TRUE(pyCheckArgType(args, 6, 'C'));
    EXPECT_FALSE(pyCheckArgType(args, 7, 'O')) << "a builtin is neither a method nor a function";
    PyErr_Clear();
    Py_DECREF(args);
}

} // namespace
