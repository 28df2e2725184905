// Python output redirection and the plug-ins' timers.
#include "pyconvert.h"
#include "pyerrors.h"
#include "pyguard.h"
#include "pyhost.h"
#include "pyplatform_p.h"
#include "pyref_p.h"
#include "pysession_p.h"
#include "pytext_p.h"

#include <vimu/log.h>

#include <QFile>
#include <QTimerEvent>

#include <cerrno>

#include <unistd.h>

namespace {

PyConsole consoleMode = PyConsole::Detect;

const QString logFileName = QStringLiteral("pellora.python.log.txt");

// A text stream over a descriptor, named as the interpreter names its own streams.
PyObject* openStream(PyObject* io, int fd, const char* mode, bool closeFd, const QString& name)
{
    PyObject* stream = PyObject_CallMethod(io, "open", "isiOOOO", fd, mode, -1, Py_None, Py_None, Py_None,
                                           closeFd ? Py_True : Py_False);
    if (!stream)
        return nullptr;
    PyRef buffer(PyObject_GetAttrString(stream, "buffer"));
    PyRef raw(buffer ? PyObject_GetAttrString(buffer.get(), "raw") : nullptr);
    PyRef text(pyFromQString(name));
    if (!raw || !text || PyObject_SetAttrString(raw.get(), "name", text.get()) != 0)
        PyErr_Clear();
    return stream;
}

} // namespace

void setPyConsole(PyConsole mode)
{
    consoleMode = mode;
}

bool pyConsoleAttached()
{
    if (consoleMode == PyConsole::Detect)
        return PyPlatform::consoleAttached();
    return consoleMode == PyConsole::Attached;
}

void setPythonOutputRedirect(bool on)
{
    redirectPythonOutput = on;
    if (PySession* session = pySessionIfAny()) {
        if (on)
            session->redirectOutputToLog();
        else
            session->restoreStandardStreams();
    }
}

void PySession::redirectOutputToLog()
{
    if (logFile || pyConsoleAttached())
        return;
    const QString path = pyHost().applicationTempDir() + QLatin1Char('/') + logFileName;
    // The file is ours alone: never through a link someone planted at its name.
    const int fd = PyPlatform::openPrivateFile(QFile::encodeName(path));
    if (fd < 0) {
        Vimu::printWarning(Vimu::Error::lastSysErr(toVimu(path), errno), "Python output stays where it was");
        return;
    }
    PyGuard guard;
    PyRef io(PyImport_ImportModule("io"));
    PyRef file(io ? openStream(io.get(), fd, "w", true, path) : nullptr);
    if (!file) {
        close(fd);
        warnPythonError("Python output stays where it was");
        return;
    }
    if (PySys_SetObject("stdout", file.get()) != 0 || PySys_SetObject("stderr", file.get()) != 0)
        PyErr_Clear();
    logFile = file.release();
}

void PySession::restoreStandardStreams()
{
    if (!logFile)
        return;
    PyGuard guard;
    PyRef io(PyImport_ImportModule("io"));
    if (!io)
        PyErr_Clear();
    struct Standard {
        int fd;
        const char* mode;
        const char* attribute;
        const char* name;
    };
    static const Standard standards[] = {
        {STDOUT_FILENO, "w", "stdout", "<stdout>"},
        {STDERR_FILENO, "w", "stderr", "<stderr>"},
        {STDIN_FILENO, "r", "stdin", "<stdin>"},
    };
    for (const Standard& standard : standards) {
        // Over the descriptor without owning it, as the interpreter's own streams are: the
        // program keeps its descriptors 0 to 2 whatever becomes of the stream.
        PyRef stream;
        if (io && PyPlatform::descriptorOpen(standard.fd)) {
            stream = PyRef(openStream(io.get(), standard.fd, standard.mode, false, QString::fromLatin1(standard.name)));
            if (!stream)
                warnPythonError(standard.name);
        }
        if (PySys_SetObject(standard.attribute, stream ? stream.get() : Py_None) != 0)
            PyErr_Clear();
    }
    // The streams are rebound first: nothing may write to a closed file.
    PyRef flushed(PyObject_CallMethod(logFile, "flush", nullptr));
    PyRef closed(flushed ? PyObject_CallMethod(logFile, "close", nullptr) : nullptr);
    if (!closed)
        warnPythonError("Python log file");
    Py_CLEAR(logFile);
}

int PySession::startPluginTimer(const QString& key, int intervalMs)
{
    const int id = startTimer(intervalMs, Qt::CoarseTimer);
    if (id == 0)
        return 0;
    timers.insert(id, {id, key});
    if (PyModules* running = currentPlugin()) {
        PyGuard guard;
        splitCallablePath(key, *running);
    }
    return id;
}

bool PySession::stopPluginTimer(const QString& key)
{
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->key == key) {
            killTimer(it.key());
            timers.erase(it);
            return true;
        }
    }
    return false;
}

void PySession::stopAllTimers()
{
    for (auto it = timers.cbegin(); it != timers.cend(); ++it)
        killTimer(it.key());
    timers.clear();
}

QStringList PySession::timerKeys() const
{
    QStringList keys;
    for (const PyTimerRecord& timer : timers)
        keys << timer.key;
    return keys;
}

void PySession::timerEvent(QTimerEvent* event)
{
    const auto found = timers.constFind(event->timerId());
    // A tick while plug-in code runs (a hook, a plug-in's modal dialog) is dropped; the
    // timer fires again after its interval.
    if (found == timers.cend() || currentPlugin()) {
        QObject::timerEvent(event);
        return;
    }
    const QString key = found->key;
    Vimu::Error failure;
    bool failed = false;
    try {
        callPluginFunction(key);
    } catch (const Vimu::Error& error) {
        failure = error;
        failed = true;
    }
    closePluginWindows();
    QObject::timerEvent(event);
    // Last: the box runs an event loop in which the session may go.
    if (failed)
        pyHost().messageBox(PyHost::ErrorBox, pySessionText("Activate Python timer"), failure);
}
