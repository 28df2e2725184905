#include "pyerrors.h"
#include "pyguard.h"
#include "pyinterpreter.h"
#include "pymodules.h"
#include "pysession.h"
#include "pysession_p.h"
#include "pytext_p.h"

#include <vimu/log.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QVersionNumber>

bool usePython = true;
bool pythonAvailable = true;
bool redirectPythonOutput = true;
bool autoReloadPython = false;
bool pythonPathsSet = false;

namespace {

PySession* singleton = nullptr;
// While the session is being deleted (Python code may run as its references go) no call
// may reach it, nor make a new one.
bool sessionClosing = false;
bool pythonFinalized = false;

Vimu::String pyText(PyObject* object)
{
    PyObject* text = object ? PyObject_Str(object) : nullptr;
    const char* utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
    Vimu::String result = utf8 ? Vimu::String::fromUtf8(utf8) : Vimu::String();
    Py_XDECREF(text);
    PyErr_Clear();
    return result;
}

// PyQt6 shares the program's Qt libraries: it must have been built for a Qt no newer than
// the one running, and must find the very same one.
void checkPyQt()
{
    PyObject* core = PyImport_ImportModule("PyQt6.QtCore");
    if (!core) {
        Vimu::Error error;
        pythonErrorToError(error, false);
        Vimu::printError(error, "PyQt6 cannot be used");
        return;
    }
    PyObject* built = PyObject_GetAttrString(core, "QT_VERSION");
    const long builtFor = built ? PyLong_AsLong(built) : -1;
    Py_XDECREF(built);
    PyObject* running = PyObject_CallMethod(core, "qVersion", nullptr);
    const Vimu::String pyqtRuns = pyText(running);
    Py_XDECREF(running);
    Py_DECREF(core);
    PyErr_Clear();

    const QVersionNumber ours = QLibraryInfo::version();
    const long oursHex = (ours.majorVersion() << 16) | (ours.minorVersion() << 8) | ours.microVersion();
    if (builtFor < 0 || builtFor > oursHex || pyqtRuns != Vimu::String(qVersion()))
        Vimu::printError(Vimu::String("PyQt6 is built for Qt %1 and runs on Qt %2; the program runs on Qt %3")
                             .a(Vimu::String::number(builtFor, "%x"))
                             .a(pyqtRuns)
                             .a(Vimu::String(qVersion())));
}

// What the interpreter reports once it runs.
void reportStart()
{
    PyGuard guard;
    if (pyStartSettings().searchPathSet) {
        Vimu::printInfo(Vimu::String("Python home is '%1'").a(pyText(PySys_GetObject("base_prefix"))));
        Vimu::String paths;
        PyObject* list = PySys_GetObject("path");
        for (Py_ssize_t i = 0; list && PyList_Check(list) && i < PyList_GET_SIZE(list); ++i) {
            if (i > 0)
                paths << ";";
            paths << pyText(PyList_GET_ITEM(list, i));
        }
        Vimu::printInfo(Vimu::String("Python paths are '%1'").a(paths));
    }
    checkPyQt();
}

bool foldersAvailable()
{
    const QString sitePackages = pySitePackagesDir();
    if (!QFileInfo(sitePackages).isDir()) {
        Vimu::printError(Vimu::String("%1 could not be found").a(toVimu(sitePackages)));
        return false;
    }
    const QString dynload = pythonDynloadDir();
    if (!QFileInfo(dynload).isDir()) {
        Vimu::printError(Vimu::String("%1 directory of python libraries could not be found").a(toVimu(dynload)));
        return false;
    }
    return true;
}

void deleteSession()
{
    if (PySession* session = singleton) {
        sessionClosing = true;
        singleton = nullptr;
        delete session;
        sessionClosing = false;
    }
    pythonAvailable = true;
}

void startSession()
{
    Vimu::printInfo("Python has been restarted");
    // The new session binds its hooks from the modules already imported; only a reload
    // brings edited support modules in.
    if (PySession* session = PySession::instance())
        session->reloadPluginModules();
}

} // namespace

PySession* PySession::instance()
{
    if (!usePython) {
        Vimu::printInfo("Using Python is disabled");
        return nullptr;
    }
    if (singleton)
        return singleton;
    if (sessionClosing || pythonFinalized || !pythonAvailable)
        return nullptr;

    pythonAvailable = foldersAvailable();
    if (!pythonAvailable)
        return nullptr;
    if (!pythonPathsSet) {
        PyStartSettings& settings = pyStartSettings();
        settings.programName = QCoreApplication::applicationFilePath();
        settings.home = pythonSystemHome();
        Vimu::printInfo(Vimu::String("Python home is '%1'").a(toVimu(settings.home)));
        pythonAvailable = setPythonSearchPath();
        // Once per process, even when it failed: a later start takes the default path.
        pythonPathsSet = true;
        if (!pythonAvailable)
            return nullptr;
    }

    if (!Py_IsInitialized() && pyInitializeInterpreter(pyBuiltinModules()))
        reportStart();
    if (!Py_IsInitialized()) {
        Vimu::printWarning("Python has not been initialized");
        return nullptr;
    }
    Vimu::printInfo(Vimu::String("Python version is %1").a(Vimu::String::fromLocalMultiByte(Py_GetVersion())));

    // Published before any plug-in code runs, so that a call of the plug-in API from a
    // module being loaded finds this session instead of making another.
    singleton = new PySession();
    singleton->loadModules();
    return singleton;
}

PySession* pySession()
{
    return PySession::instance();
}

PySession* pySessionIfAny()
{
    return singleton;
}

void restartPython()
{
    if (PyGuard::postponeWhileBusy(restartPython)) {
        Vimu::printDebug(2, "Python restarts once the running plug-in call has returned");
        return;
    }
    deleteSession();
    if (usePython)
        startSession();
}

void setPythonEnabled(bool on)
{
    if (PyGuard::postponeWhileBusy([on] { setPythonEnabled(on); })) {
        Vimu::printDebug(2, "Python use changes once the running plug-in call has returned");
        return;
    }
    usePython = on;
    if (!on) {
        deleteSession();
        Vimu::printInfo("Using Python disabled");
        return;
    }
    Vimu::printInfo("Using Python enabled");
    deleteSession();
    startSession();
}

void setAutoReloadPython(bool on)
{
    autoReloadPython = on;
    if (usePython)
        Vimu::printInfo(on ? "Auto reload Python enabled" : "Auto reload Python disabled");
}

void destroyPySession()
{
    deleteSession();
}

void finalizePython()
{
    deleteSession();
    pythonFinalized = true;
    pyFinalizeInterpreter();
}
