// Errors between the base library and Python, and the small services the plug-in API
// shares: the running plug-in, its server cluster, check-list ids and date-times.
#include "support/pytest.h"

#include "pyerrors.h"
#include "pyguard.h"
#include "pyconfig.h"
#include "pyloader.h"
#include "pyplugins.h"
#include "pysession.h"
#include "pysupport.h"

#include <QDateTime>

#include <tuple>

namespace {

class ErrorsTest : public PythonTest {
protected:
    void SetUp() override
    {
        // Installed plug-ins of three universes.
        for (const auto& [uid, unid, path] : {std::tuple(7, 5, "/plugins/u_5/reports"), std::tuple(8, 9, "/plugins/u_9/audit"),
                                              std::tuple(9, 4, "/plugins/u_4/stray")}) {
            config.pyplugins.xInsert(config.pyplugins.xSize());
            xPlugin& entry = config.pyplugins[config.pyplugins.xSize() - 1];
            entry.typeInstall.xSet(0);
            entry.uid.xSet(uid);
            entry.unid.xSet(unid);
            entry.path.xSet(Vimu::String(path));
        }
        ASSERT_NE(pySession(), nullptr);
        // Tracebacks go to Python's standard error: kept here to be read.
        ASSERT_EQ(run("import io, sys\nsys.stderr = io.StringIO()\n"), "");
    }
    void TearDown() override
    {
        setCurrentPlugin(nullptr);
        setPyHost(nullptr);
    }

    xPlugins config;
    PyPlugins registry{&config};

    static std::string printed()
    {
        PyGuard guard;
        PyObject* text = eval("sys.stderr.getvalue()");
        std::string result = text ? PyUnicode_AsUTF8(text) : "";
        Py_XDECREF(text);
        return result;
    }

    static int count(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    // Raises the statement's exception inside a function, so that it carries a traceback,
    // and converts it.
    static Vimu::Error convert(const std::string& statement)
    {
        EXPECT_EQ(run("def fail():\n    " + statement + "\n"), "");
        PyGuard guard;
        PyObject* function = eval("fail");
        PyObject* result = function ? PyObject_CallNoArgs(function) : nullptr;
        EXPECT_EQ(result, nullptr);
        EXPECT_NE(PyErr_Occurred(), nullptr);
        Py_XDECREF(function);
        Vimu::Error error(-1);
        pythonErrorToError(error, false);
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        return error;
    }
};

TEST_F(ErrorsTest, RaisedErrorBecomesCodeOneWithItsTraceback)
{
    const Vimu::Error error = convert("raise ValueError('bad')");
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(std::string(error.msg().utf8()), "bad");
    // Once by print_tb and once inside print_exception.
    const std::string text = printed();
    EXPECT_EQ(count(text, "in fail"), 2) << text;
    EXPECT_EQ(count(text, "ValueError: bad"), 1) << text;
}

TEST_F(ErrorsTest, QuietStopsGiveCodeZeroAndPrintNothing)
{
    for (const char* statement : {"sys.exit(0)", "raise ValueError('0')", "raise ValueError()", "raise SystemExit"}) {
        SCOPED_TRACE(statement);
        const Vimu::Error error = convert(statement);
        EXPECT_EQ(error.code(), 0);
        EXPECT_TRUE(error.msg().isEmpty());
    }
    EXPECT_EQ(printed(), "");
}

TEST_F(ErrorsTest, ExceptionWithoutTracebackOrValue)
{
    PyGuard guard;
    // Set from C: no traceback, so nothing is printed, but the text counts.
    PyErr_SetString(PyExc_RuntimeError, "from C");
    Vimu::Error error;
    pythonErrorToError(error, true);
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(std::string(error.msg().utf8()), "from C");
    EXPECT_EQ(PyErr_Occurred(), nullptr);

    // Without a value the exception stays pending for the next call to see.
    PyErr_SetNone(PyExc_KeyError);
    pythonErrorToError(error, true);
    EXPECT_EQ(error.code(), 0);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_KeyError));
    PyErr_Clear();

    // Nothing pending: a failure without a Python error.
    pythonErrorToError(error, true);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(printed(), "");
}

TEST_F(ErrorsTest, RaiseFunctionsLogAndSetTheirException)
{
    PyGuard guard;
    mark();
    EXPECT_EQ(pyRaiseError(Vimu::Error(6005, "Task id 5 is invalid")), nullptr);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
    PyErr_Clear();
    EXPECT_EQ(pyRaiseValueError("Progress bar does not exist"), nullptr);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
    Vimu::Error error;
    pythonErrorToError(error, false);
    EXPECT_EQ(std::string(error.msg().utf8()), "Progress bar does not exist");
    EXPECT_EQ(logCount("Task id 5 is invalid"), 1);
    EXPECT_EQ(logCount("Progress bar does not exist"), 1);

    // Whatever was pending, "Invalid arguments" replaces it, after the old one is logged.
    mark();
    bool ok = true;
    PyErr_SetString(PyExc_OverflowError, "signed integer is greater than maximum");
    pyRaiseInvalidArguments(&ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
    pythonErrorToError(error, false);
    EXPECT_EQ(std::string(error.msg().utf8()), "Invalid arguments");
    EXPECT_EQ(logCount("signed integer is greater than maximum"), 1);
}

TEST_F(ErrorsTest, DescribeCurrentPlugin)
{
    EXPECT_EQ(std::string(describeCurrentPlugin("x").utf8()), "x");

    PyModules reports("7_5");
    PyModules front("PYTHON_FRONT_UID");
    setCurrentPlugin(&reports);
    EXPECT_EQ(std::string(describeCurrentPlugin("x").utf8()), "Plugin package name: reports(path /plugins/u_5): x");
    EXPECT_EQ(std::string(describeCurrentPlugin("").utf8()), "Plugin package name: reports(path /plugins/u_5)");
    setCurrentPlugin(&front);
    EXPECT_EQ(std::string(describeCurrentPlugin("x").utf8()), "x");

    // An error raised while a plug-in runs names it in the log.
    setCurrentPlugin(&reports);
    mark();
    convert("raise ValueError('bad')");
    EXPECT_EQ(logCount("Plugin package name: reports(path /plugins/u_5)"), 1);
}

TEST_F(ErrorsTest, CurrentCluster)
{
    TwoClusterHost host;
    setPyHost(&host);
    // A developer plug-in outside developer mode has no universe.
    PyModules reports("7_5"), audit("8_9"), stray("9_4"), developer("/home/dev/tool");

    mark();
    EXPECT_EQ(pyCurrentCluster(), 3) << "no plug-in: the lowest cluster";
    EXPECT_EQ(logCount("Current module is not defined"), 1);

    setCurrentPlugin(&reports);
    EXPECT_EQ(pyCurrentCluster(), 3);
    setCurrentPlugin(&audit);
    EXPECT_EQ(pyCurrentCluster(), 7);
    setCurrentPlugin(&stray);
    EXPECT_EQ(pyCurrentCluster(), -1) << "the connection knows no cluster for that universe";

    mark();
    setCurrentPlugin(&developer);
    EXPECT_EQ(pyCurrentCluster(), 3);
    EXPECT_EQ(logCount("Current module universe is not defined: /home/dev/tool"), 1);

    DirectDbHost direct;
    setPyHost(&direct);
    setCurrentPlugin(&audit);
    EXPECT_EQ(pyCurrentCluster(), 1);

    setPyHost(nullptr);
    setCurrentPlugin(nullptr);
    EXPECT_EQ(pyCurrentCluster(), -1) << "not logged on: no cluster";
}

TEST_F(ErrorsTest, CheckIds)
{
    DirectDbHost direct;
    setPyHost(&direct);
    EXPECT_EQ(checkIdFromPlugin(123456789012LL, 1), 123456789012LL);
    EXPECT_EQ(checkIdToPlugin(123456789012LL), 123456789012LL);

    TwoClusterHost rpc;
    setPyHost(&rpc);
    EXPECT_EQ(checkIdFromPlugin(42, 7), 427);
    EXPECT_EQ(checkIdToPlugin(427), 42);
}

TEST_F(ErrorsTest, DateTimes)
{
    PyGuard guard;
    const QDateTime leap(QDate(2024, 2, 29), QTime(13, 5, 7, 250), Qt::UTC);
    PyObject* value = pyFromDateTime(leap);
    ASSERT_NE(value, nullptr);
    PyObject* expected = eval("__import__('datetime').datetime(2024, 2, 29, 13, 5, 7, 250000)");
    EXPECT_EQ(PyObject_RichCompareBool(value, expected, Py_EQ), 1);
    PyObject* zone = PyObject_GetAttrString(value, "tzinfo");
    EXPECT_EQ(zone, Py_None) << "naive, without converting the time zone";
    Py_XDECREF(zone);
    Py_XDECREF(expected);
    Py_DECREF(value);

    PyObject* none = pyFromDateTime(QDateTime());
    EXPECT_EQ(none, Py_None);
    Py_XDECREF(none);
}

} // namespace
