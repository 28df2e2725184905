#include "support/pytest.h"

#include "cachemanager.h"
#include "pyguard.h"
#include "pysession.h"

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

void PythonTest::SetUpTestSuite()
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
    // Python's output stays on the test's own streams, where a failing test shows it; the
    // tests of the redirection switch this back.
    setPyConsole(PyConsole::Attached);
}

std::string PythonTest::run(const std::string& code)
{
    PyGuard guard;
    PyObject* result = PyRun_String(code.c_str(), Py_file_input, namespaceDict(), namespaceDict());
    if (!result)
        return takeError();
    Py_DECREF(result);
    return "";
}

std::string PythonTest::runFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return "cannot read " + path;
    std::stringstream code;
    code << in.rdbuf();
    return run(code.str());
}

PyObject* PythonTest::eval(const std::string& expression)
{
    PyObject* result = PyRun_String(expression.c_str(), Py_eval_input, namespaceDict(), namespaceDict());
    if (!result)
        ADD_FAILURE() << expression << ": " << takeError();
    return result;
}

std::string PythonTest::value(const std::string& expression)
{
    const std::string error = run("_value = repr(" + expression + ")\n");
    if (!error.empty())
        return error;
    PyGuard guard;
    PyObject* text = eval("_value");
    const std::string result = text ? PyUnicode_AsUTF8(text) : "";
    Py_XDECREF(text);
    return result;
}

std::vector<std::string> PythonTest::logLines(int kind)
{
    std::vector<std::string> lines;
    const auto all = history();
    for (std::size_t i = marked; i < all.size(); ++i) {
        if (kind == 0 || all[i].type == kind)
            lines.push_back(bare(all[i].text));
    }
    return lines;
}

void PythonTest::mark()
{
    marked = history().size();
}

int PythonTest::logCount(const std::string& text)
{
    int count = 0;
    for (const std::string& line : logLines())
        count += line.find(text) != std::string::npos;
    return count;
}

int PythonTest::logIndex(const std::string& text)
{
    const auto lines = logLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

RecordingHost::RecordingHost() = default;
RecordingHost::~RecordingHost() = default;

CacheManager* RecordingHost::cacheManager() const
{
    if (!cache)
        cache = std::make_unique<CacheManager>();
    for (auto it = taskUniverses.cbegin(); it != taskUniverses.cend(); ++it) {
        // Each task in a project of its own, numbered after it.
        const qint64 project = it.key() + 1000000;
        QList<QVariant> cells(38);
        cells[1] = it.key();
        cells[24] = project;
        cache->taskRowCache->store(cache->localId(it.key()), RowRef(new QList<QVariant>(cells)));
        cache->projectUniverses.insert(project, it.value().toLongLong());
    }
    return cache.get();
}

QString RecordingHost::mapDirectoryPath(const QString& path) const
{
    if (mapFrom.isEmpty() || !path.startsWith(mapFrom))
        return path;
    return mapTo + path.mid(mapFrom.size());
}

void RecordingHost::messageBox(BoxKind kind, const QString& title, const Vimu::Error& error)
{
    // As the widget library's boxes: nothing is shown for a quiet stop.
    if (error.code() == 0)
        return;
    boxes.push_back({kind, title, error.code(), error.msg().isEmpty() ? std::string() : std::string(error.msg().utf8())});
}

void RecordingHost::notifyUser(qint64 id, const QString& text, bool kind)
{
    notices << QStringLiteral("%1|%2|%3").arg(id).arg(text).arg(kind);
}

void RecordingHost::refreshPython()
{
    ++refreshes;
    restartPython();
    if (PySession::hasLogonHook())
        pySession()->logonGuarded();
}
