// The plug-in hooks: events around operations, log-on and log-off.
#include "pyconvert.h"
#include "pyevent.h"
#include "pyguard.h"
#include "pyhost.h"
#include "pyloader.h"
#include "pyplugins.h"
#include "pyref_p.h"
#include "pysession_p.h"
#include "pytext_p.h"

#include <vimu/log.h>

namespace {

// Event numbers are never reused during a run.
int lastEventNumber = 0;

const QString eventModule = QStringLiteral("event");

Vimu::String hookLine(const char* pattern, const QString& function, int type)
{
    return describeCurrentPlugin(
        Vimu::String(pattern).a(toVimu(function)).a(Vimu::String::number(type)).a(toVimu(eventModule)));
}

} // namespace

bool PySession::hasModule(std::initializer_list<const char*> modules)
{
    if (autoReloadPython) {
        if (PySession* existing = pySessionIfAny())
            existing->reloadPluginModules();
    }
    PySession* session = instance();
    if (!session)
        return false;
    for (const char* module : modules) {
        const QString name = QString::fromLatin1(module);
        for (const PyModules* record : std::as_const(session->packages)) {
            if (record->hasModule(name))
                return true;
        }
    }
    return false;
}

bool PySession::hasEventHook()
{
    return hasModule({"event"});
}

bool PySession::hasLogonHook()
{
    return hasModule({"logon"});
}

bool PySession::hasLogoffHook()
{
    return hasModule({"logoff"});
}

bool PySession::hasGuiHook()
{
    return hasModule({"gui"});
}

bool PySession::hasMenuHook()
{
    return hasModule({"action", "menu"});
}

void PySession::callHook(int number, int type, const QString& function, const QVariant& universe,
                         const Vimu::Error& error)
{
    PyGuard guard;
    RunningScope running(*this);
    PySearchPath searchPath;
    const QStringList ids = packages.keys();
    for (const QString& id : ids) {
        if (pyPlugins().pluginUniverse(id) != universe)
            continue;
        PyModules* record = enterPlugin(id, searchPath);
        // A reference of our own: the call may replace the set that lends the function.
        PyRef hook = PyRef::borrowed(record ? record->function(eventModule, function) : nullptr);
        if (!hook) {
            Vimu::printWarning(moduleLine("'%1' function does not exist in '%2' module", function, eventModule));
            continue;
        }
        Vimu::printInfo(hookLine("'%1' function is calling... Event type is '%2'. '%3' module", function, type));
        if (!PyCallable_Check(hook.get()))
            throwPythonError();

        const EventClasses classes = eventClasses.value(type);
        const QString className = function == QLatin1String("after_event") ? classes.second : classes.first;
        PyObject* eventClass = systemPackage && !className.isEmpty()
                                   ? systemPackage->function(QStringLiteral("pellora.events"), className)
                                   : nullptr;
        if (!eventClass || !PyCallable_Check(eventClass))
            throwPythonError();
        PyRef event(PyObject_CallFunction(eventClass, "ii", type, number));
        if (!event || PyErr_Occurred())
            throwPythonError();

        PyRef arguments;
        if (function == QLatin1String("error_event")) {
            PyObject* errorClass =
                systemPackage->function(QStringLiteral("pellora.events"), QStringLiteral("EventError"));
            if (!errorClass || !PyCallable_Check(errorClass))
                throwPythonError();
            PyRef text(pyFromQString(toQString(error.msg())));
            PyRef errorObject(text ? PyObject_CallFunction(errorClass, "iO", error.code(), text.get()) : nullptr);
            if (!errorObject || PyErr_Occurred())
                throwPythonError();
            arguments = PyRef(PyTuple_Pack(2, errorObject.get(), event.get()));
        } else {
            arguments = PyRef(PyTuple_Pack(1, event.get()));
        }
        if (!arguments)
            throwPythonError();
        PyRef result(PyObject_Call(hook.get(), arguments.get(), nullptr));
        if (!result || PyErr_Occurred())
            throwPythonError();
        Vimu::printInfo(
            hookLine("'%1' function has been called successfully. Event type is '%2'. '%3' module", function, type));
    }
}

int PySession::beforeEvent(PyEvent* event)
{
    pyHost().recordApiUsage(QStringLiteral("event"), true);
    const int number = ++lastEventNumber;
    pendingEvents.insert(number, event);
    try {
        callHook(number, event->eventType, QStringLiteral("before_event"), pyEventToVariant(event), Vimu::Error(0));
    } catch (const Vimu::Error&) {
        // The operation does not happen: its payload goes back to it.
        pendingEvents.remove(number);
        closePluginWindows();
        throw;
    }
    closePluginWindows();
    return number;
}

int PySession::beforeMessageEvent(PyMessage* event)
{
    return beforeEvent(event);
}

void PySession::finishEvent(int number, int stage, const QString& function, const Vimu::Error& error)
{
    PyEvent* event = pendingEvents.value(number);
    if (!event) {
        Vimu::printError(moduleLine("'event' does not exist for '%1' function in '%2' module", function, eventModule));
        closePluginWindows();
        return;
    }
    event->stage = stage;
    Vimu::Error failure;
    bool failed = false;
    try {
        callHook(number, event->eventType, function, pyEventToVariant(event), error);
    } catch (const Vimu::Error& hookError) {
        failure = hookError;
        failed = true;
    }
    delete pendingEvents.take(number);
    closePluginWindows();
    // Last: the box runs an event loop in which the session may go.
    if (failed)
        pyHost().messageBox(PyHost::ErrorBox, pySessionText("Python error"), failure);
}

void PySession::afterEvent(int number)
{
    finishEvent(number, PyEvent::After, QStringLiteral("after_event"), Vimu::Error(0));
}

void PySession::afterEvents(const QList<int>& numbers)
{
    for (int number : numbers) {
        // A box of an earlier number may have seen the session go.
        if (PySession* session = pySessionIfAny())
            session->afterEvent(number);
    }
}

void PySession::errorEvent(int number, const Vimu::Error& error)
{
    pyHost().recordApiUsage(QStringLiteral("errors"), 1);
    finishEvent(number, PyEvent::Failed, QStringLiteral("error_event"), error);
}

void PySession::errorEvents(const QList<int>& numbers, const Vimu::Error& error)
{
    for (int number : numbers) {
        if (PySession* session = pySessionIfAny())
            session->errorEvent(number, error);
    }
}

void PySession::releaseEvent(int number)
{
    delete pendingEvents.take(number);
}

void PySession::callLogon()
{
    PyGuard guard;
    {
        RunningScope running(*this);
        PySearchPath searchPath;
        const QString logon = QStringLiteral("logon");
        for (const QString& id : packages.keys()) {
            PyModules* record = enterPlugin(id, searchPath);
            PyRef hook = PyRef::borrowed(record ? record->function(logon, logon) : nullptr);
            if (!hook)
                continue;
            Vimu::printInfo(moduleLine("'%1' function is calling... '%2' module", logon, logon));
            if (!PyCallable_Check(hook.get()))
                throwPythonError();
            PyRef result(PyObject_CallNoArgs(hook.get()));
            if (!result || PyErr_Occurred())
                throwPythonError();
            Vimu::printInfo(moduleLine("'%1' function has been called successfully. '%2' module", logon, logon));
        }
    }
    pyHost().recordApiUsage(QStringLiteral("logon"), true);
}

bool PySession::callLogoff()
{
    PyGuard guard;
    bool answer = true;
    {
        RunningScope running(*this);
        PySearchPath searchPath;
        const QString logoff = QStringLiteral("logoff");
        for (const QString& id : packages.keys()) {
            PyModules* record = enterPlugin(id, searchPath);
            PyRef hook = PyRef::borrowed(record ? record->function(logoff, logoff) : nullptr);
            if (!hook)
                continue;
            Vimu::printInfo(moduleLine("'%1' function is calling... '%2' module", logoff, logoff));
            if (!PyCallable_Check(hook.get()))
                throwPythonError();
            PyRef result(PyObject_CallNoArgs(hook.get()));
            if (!result || PyErr_Occurred())
                throwPythonError();
            Vimu::printInfo(moduleLine("'%1' function has been called successfully. '%2' module", logoff, logoff));
            // Only a plain bool or int answers; None and anything else leave the answer.
            const char* typeName = Py_TYPE(result.get())->tp_name;
            if (qstrcmp(typeName, "bool") == 0 || qstrcmp(typeName, "int") == 0) {
                const long long value = PyLong_AsLongLong(result.get());
                if (PyErr_Occurred())
                    throwPythonError();
                answer = value != 0;
            }
        }
    }
    pyHost().recordApiUsage(QStringLiteral("logoff"), true);
    return answer;
}

void PySession::logonGuarded()
{
    try {
        callLogon();
    } catch (const Vimu::Error&) {
        closePluginWindows();
        throw;
    }
    closePluginWindows();
}

bool PySession::logoffGuarded()
{
    bool answer = true;
    try {
        answer = callLogoff();
    } catch (const Vimu::Error&) {
        closePluginWindows();
        throw;
    }
    closePluginWindows();
    return answer;
}

int PySession::addPluginWindow(QObject* window)
{
    pluginWindows.insert(++lastWindowId, window);
    return lastWindowId;
}

void PySession::closePluginWindows()
{
    // A window of a call that is still running (its dialog may sit in exec() below us)
    // goes when that call returns.
    if (currentPlugin())
        return;
    // A window Python made lets its wrapper go as it is deleted.
    PyGuard guard;
    const QList<QPointer<QObject>> windows = pluginWindows.values();
    pluginWindows.clear();
    for (const QPointer<QObject>& window : windows)
        delete window.data();
}
