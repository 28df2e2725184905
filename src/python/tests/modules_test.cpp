// The function tables of the seven built-in modules and their entry points.
#include "support/pytest.h"

#include "pyargs.h"
#include "pyguard.h"
#include "pymodules.h"
#include "pysession.h"

#include <QSet>

#include <cstring>

namespace {

class ModulesTest : public PythonTest {
protected:
    void SetUp() override { ASSERT_NE(pySession(), nullptr); }
};

TEST_F(ModulesTest, ImportWithTheirDocsAndRows)
{
    EXPECT_EQ(runFile(sourceDir() + "/modules_test.py"), "");
}

TEST_F(ModulesTest, TablesUseTheKnownSignatures)
{
    QSet<QByteArray> used;
    int withoutArguments = 0;
    int rows = 0;
    for (const PyModuleTable& module : pyModuleTables()) {
        for (int i = 0; i < module.count; ++i) {
            const PyFunctionRow& row = module.rows[i];
            ++rows;
            if (row.form == PyEntryForm::NoArgs || row.form == PyEntryForm::DebugApp)
                ++withoutArguments;
            if (row.form == PyEntryForm::Typed || row.form == PyEntryForm::Test)
                used.insert(pyArgsFormat(row.signature));
        }
    }
    EXPECT_EQ(rows, 219);
    EXPECT_EQ(withoutArguments, 28);
    const QList<QByteArray>& known = pyArgsFormats();
    EXPECT_EQ(used, QSet<QByteArray>(known.begin(), known.end()));
    EXPECT_EQ(known.size(), 51);
}

// Every row is reachable under its name, with its doc string, and its entry point checks
// the argument count its signature gives.
TEST_F(ModulesTest, EveryEntryPointParsesItsArguments)
{
    PyGuard guard;
    for (const PyModuleTable& table : pyModuleTables()) {
        PyObject* module = PyImport_ImportModule(table.name);
        ASSERT_NE(module, nullptr) << table.name;
        for (int i = 0; i < table.count; ++i) {
            const PyFunctionRow& row = table.rows[i];
            SCOPED_TRACE(row.name);
            PyObject* function = PyObject_GetAttrString(module, row.name);
            ASSERT_NE(function, nullptr);
            PyObject* doc = PyObject_GetAttrString(function, "__doc__");
            EXPECT_STREQ(PyUnicode_AsUTF8(doc), row.doc);
            Py_XDECREF(doc);

            const int count = static_cast<int>(std::strlen(row.signature));
            PyObject* args = PyTuple_New(count + 1);
            for (int n = 0; n <= count; ++n)
                PyTuple_SET_ITEM(args, n, Py_NewRef(Py_None));
            PyObject* result = PyObject_Call(function, args, nullptr);
            Py_DECREF(args);
            if (row.form == PyEntryForm::FreeValues) {
                EXPECT_EQ(result, Py_None) << "one value is not two";
            } else {
                EXPECT_EQ(result, nullptr);
                ASSERT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
                PyObject *type, *value, *traceback;
                PyErr_Fetch(&type, &value, &traceback);
                PyObject* text = PyObject_Str(value);
                const std::string message = PyUnicode_AsUTF8(text);
                if (row.form == PyEntryForm::NoArgs || row.form == PyEntryForm::DebugApp)
                    EXPECT_EQ(message, std::string(table.name) + "." + row.name + "() takes no arguments (1 given)");
                else
                    EXPECT_EQ(message, "Argument count should be " + std::to_string(count));
                Py_XDECREF(text);
                Py_XDECREF(type);
                Py_XDECREF(value);
                Py_XDECREF(traceback);
            }
            Py_XDECREF(result);
            Py_DECREF(function);
        }
        Py_DECREF(module);
    }
}

// Without a session nothing runs: the entry point says so and the parser still comes first.
TEST_F(ModulesTest, NoSession)
{
    ASSERT_EQ(run("import py_pellora_classes, py_pellora_db, py_pellora_test\n"), "");
    setPythonEnabled(false);
    mark();
    EXPECT_EQ(run("py_pellora_classes.task_data(5)\n"), "ValueError: Python session is not available");
    EXPECT_EQ(run("py_pellora_classes.task_data('5')\n"),
              "TypeError: Type of 1th arg should be 'int'. Passed is 'str'");
    EXPECT_EQ(run("py_pellora_db.url()\n"), "ValueError: Python session is not available");
    EXPECT_EQ(run("assert py_pellora_db.is_debug_app() == 0\n"), "");
    EXPECT_EQ(run("py_pellora_test.test_args1('still logged')\n"), "");
    EXPECT_EQ(logCount("Using Python is disabled"), 2);
    EXPECT_EQ(logCount("test_args1: Arg 's' = still logged"), 1);
}

} // namespace
