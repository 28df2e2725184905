// What plug-ins add to the user interface: their menus, actions and panels, and the
// functions bound to actions, timers and panel callbacks.
#include "pyconvert.h"
#include "pyguard.h"
#include "pyhost.h"
#include "pyloader.h"
#include "pyref_p.h"
#include "pysession_p.h"
#include "pytext_p.h"

#include <vimu/log.h>

#include <QSignalMapper>

namespace {

// The running plug-in in the log, before the error its call ends with.
void logRunningPlugin()
{
    const Vimu::String plugin = describeCurrentPlugin(Vimu::String());
    if (!plugin.isEmpty())
        Vimu::printError(plugin);
}

PyObject* pyArgument(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return PyLong_FromLong(value.toBool() ? 1 : 0);
    case QMetaType::Int:
        return PyLong_FromLong(value.toInt());
    case QMetaType::LongLong:
        return PyLong_FromLongLong(value.toLongLong());
    default:
        return pyFromQString(value.toString());
    }
}

} // namespace

void PySession::callInitHooks(const QList<QPair<QString, QString>>& hooks)
{
    PyGuard guard;
    RunningScope running(*this);
    PySearchPath searchPath;
    for (const QString& id : packages.keys()) {
        enterPlugin(id, searchPath);
        for (const auto& [module, function] : hooks) {
            // The set of the running plug-in afresh: the call before may have replaced it.
            PyModules* record = currentPlugin();
            if (!record || !record->hasModule(module))
                continue;
            PyRef hook = PyRef::borrowed(record->function(module, function));
            if (!hook) {
                logRunningPlugin();
                throw Vimu::Error(1, Vimu::String("'%1' function or '%2' module do not exist")
                                         .a(toVimu(function))
                                         .a(toVimu(module)));
            }
            Vimu::printInfo(moduleLine("'%1' function is calling... '%2' module", function, module));
            if (!PyCallable_Check(hook.get()))
                throwPythonError();
            PyRef result(PyObject_CallNoArgs(hook.get()));
            if (!result || PyErr_Occurred())
                throwPythonError();
            Vimu::printInfo(moduleLine("'%1' function has been called successfully. '%2' module", function, module));
        }
    }
}

void PySession::callInitMenu()
{
    callInitHooks({{QStringLiteral("menu"), QStringLiteral("init_menu")},
                   {QStringLiteral("action"), QStringLiteral("init_actions")}});
}

void PySession::callInitPanels()
{
    callInitHooks({{QStringLiteral("gui"), QStringLiteral("init_panels")}});
}

void PySession::initMenuGuarded()
{
    try {
        callInitMenu();
    } catch (const Vimu::Error&) {
        closePluginWindows();
        throw;
    }
    closePluginWindows();
}

void PySession::initPanels()
{
    removeCallbacks(callbacks.keys());
    try {
        callInitPanels();
    } catch (const Vimu::Error&) {
        closePluginWindows();
        throw;
    }
    closePluginWindows();
}

void PySession::connectAction(QObject* action)
{
    connect(action, SIGNAL(triggered()), actionMapper, SLOT(map()));
    actionMapper->setMapping(action, action);
}

void PySession::addActionKey(const QString& key)
{
    actionKeys.insert(key);
    if (PyModules* running = currentPlugin()) {
        PyGuard guard;
        splitCallablePath(key, *running);
    }
}

void PySession::runPluginAction(const QString& key)
{
    Vimu::Error failure;
    bool failed = false;
    try {
        callPluginFunction(key);
        pyHost().recordApiUsage(QStringLiteral("action"), true);
    } catch (const Vimu::Error& error) {
        failure = error;
        failed = true;
    }
    closePluginWindows();
    // Last: the box runs an event loop in which the session may go.
    if (failed)
        pyHost().messageBox(PyHost::ErrorBox, pySessionText("Python script error"), failure);
}

void PySession::callPluginFunction(const QString& key)
{
    const QString pluginId = key.section(QLatin1Char('|'), 0, 0);
    const int dot = key.lastIndexOf(QLatin1Char('.'));
    const QString module = dot < 0 ? QString() : key.left(dot);
    const QString function = dot < 0 ? QString() : key.mid(dot + 1);

    PyGuard guard;
    RunningScope running(*this);
    PySearchPath searchPath;
    for (const QString& id : packages.keys()) {
        if (id != pluginId)
            continue;
        PyModules* record = enterPlugin(id, searchPath);
        PyRef target = PyRef::borrowed(record ? record->function(module, function) : nullptr);
        if (!target) {
            logRunningPlugin();
            throw Vimu::Error(1, Vimu::String("'%1' function or '%2' module do not exist.")
                                     .a(toVimu(function))
                                     .a(toVimu(module)));
        }
        if (!PyCallable_Check(target.get()))
            throwPythonError();
        PyRef result(PyObject_CallNoArgs(target.get()));
        if (!result || PyErr_Occurred())
            throwPythonError();
    }
}

int PySession::addCallback(const QString& point, PyObject* callable)
{
    const int id = ++lastWindowId;
    PyGuard guard;
    Py_XINCREF(callable);
    PyModules* running = currentPlugin();
    callbacks.insert(id, {id, point, running ? QVariant(running->pluginId()) : QVariant(), callable});
    return id;
}

void PySession::invokeCallback(int id, const QVariantList& arguments)
{
    const auto found = callbacks.constFind(id);
    // Callbacks never run while logged off.
    if (found == callbacks.cend() || !pyHost().hasSession())
        return;
    const QVariant pluginId = found->pluginId;
    Vimu::Error failure;
    bool failed = false;
    {
        PyGuard guard;
        // A reference of our own: the callback may remove itself.
        PyRef callable = PyRef::borrowed(found->callable);
        try {
            if (!callable || !PyCallable_Check(callable.get()))
                throwPythonError();
            PyRef tuple(PyTuple_New(arguments.size()));
            if (!tuple)
                throwPythonError();
            for (qsizetype i = 0; i < arguments.size(); ++i) {
                PyObject* item = pyArgument(arguments.at(i));
                if (!item)
                    throwPythonError();
                PyTuple_SET_ITEM(tuple.get(), i, item);
            }
            PyRef result;
            if (currentPlugin() || !packages.contains(pluginId.toString())) {
                // Fired from inside a plug-in call it runs within that call; a plug-in that
                // is not loaded (any more) is not made current.
                result = PyRef(PyObject_Call(callable.get(), tuple.get(), nullptr));
            } else {
                RunningScope running(*this);
                PySearchPath searchPath;
                enterPlugin(pluginId, searchPath);
                result = PyRef(PyObject_Call(callable.get(), tuple.get(), nullptr));
            }
            if (!result || PyErr_Occurred())
                throwPythonError();
        } catch (const Vimu::Error& error) {
            failure = error;
            failed = true;
        }
    }
    if (failed)
        pyHost().messageBox(PyHost::WarningBox, pySessionText("Python script error"), failure);
}

void PySession::removeCallbacks(const QList<int>& ids)
{
    PyGuard guard;
    for (int id : ids) {
        const auto found = callbacks.find(id);
        if (found == callbacks.end())
            continue;
        PyObject* callable = found->callable;
        callbacks.erase(found);
        Py_XDECREF(callable);
    }
}

QString pluginScopedName(const QString& name)
{
    if (name.isEmpty())
        throw Vimu::Error("Panel name is empty");
    PyModules* running = currentPlugin();
    if (!running)
        throw Vimu::Error("Current module is not defined");
    return QStringLiteral("%1_%2").arg(running->pluginId(), name);
}
