#include "support/pytest.h"

#include "pyguard.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

PyObject* globals = nullptr;
std::size_t marked = 0;

std::vector<Vimu::OutLog::HistoryEntry> history()
{
    Vimu::OutLog::History list;
    Vimu::out().fetchHistory(list, 0, 0);
    return list;
}

// The text after the line's prompts (".info : ", ".trace.4 : " ...).
std::string bare(const Vimu::String& line)
{
    const std::string text(reinterpret_cast<const char*>(line.constData()), line.size().bytes());
    const std::size_t at = text.find(" : ");
    return at == std::string::npos ? text : text.substr(at + 3);
}

PyObject* namespaceDict()
{
    if (!globals) {
        globals = PyDict_New();
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    }
    return globals;
}

std::string takeError()
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string message = type ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "?";
    PyObject* text = value ? PyObject_Str(value) : nullptr;
    if (text && PyUnicode_Check(text))
        message += std::string(": ") + PyUnicode_AsUTF8(text);
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
    return message;
}

} // namespace

void PyTest::SetUpTestSuite()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // GUI tests run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Vimu::init();
    Vimu::out().setHistoryLimit(100000);
    Vimu::out().setDebugLevel(4);
    static int argc = 1;
    static char name[] = "python_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

std::string PyTest::run(const std::string& code)
{
    PyGuard guard;
    PyObject* result = PyRun_String(code.c_str(), Py_file_input, namespaceDict(), namespaceDict());
    if (!result)
        return takeError();
    Py_DECREF(result);
    return "";
}

std::string PyTest::runFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return "cannot read " + path;
    std::stringstream code;
    code << in.rdbuf();
    return run(code.str());
}

PyObject* PyTest::eval(const std::string& expression)
{
    PyObject* result = PyRun_String(expression.c_str(), Py_eval_input, namespaceDict(), namespaceDict());
    if (!result)
        ADD_FAILURE() << expression << ": " << takeError();
    return result;
}

std::vector<std::string> PyTest::logLines(int kind)
{
    std::vector<std::string> lines;
    const auto all = history();
    for (std::size_t i = marked; i < all.size(); ++i) {
        if (kind == 0 || all[i].type == kind)
            lines.push_back(bare(all[i].text));
    }
    return lines;
}

void PyTest::mark()
{
    marked = history().size();
}

int PyTest::logCount(const std::string& text)
{
    int count = 0;
    for (const std::string& line : logLines())
        count += line.find(text) != std::string::npos;
    return count;
}

int PyTest::logIndex(const std::string& text)
{
    const auto lines = logLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}
