#include "pyloader.h"

#include "pyconvert.h"
#include "pyerrors.h"
#include "pyinterpreter.h"
#include "pyplugins.h"
#include "pytext_p.h"

#include <vimu/log.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The package a dotted name lives in, imported first as an import statement would.
void importParent(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return;
    PyObject* parent = PyImport_ImportModule(name.left(dot).toUtf8().constData());
    if (parent)
        Py_DECREF(parent);
    else
        warnPythonError(Vimu::String("Python package of %1").a(toVimu(name)));
}

// Runs of slashes and backslashes as one slash: paths compare the same however written.
QString normalised(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    QString text = path;
    return text.replace(separators, QStringLiteral("/"));
}

// Libraries that plug-ins bring along: they keep state that a reload would lose.
// Replaces the entries of the search path, keeping the list object that code may hold.
bool assignSearchPath(PyObject* entries)
{
    PyObject* path = PySys_GetObject("path");
    if (path && PyList_Check(path))
        return PyList_SetSlice(path, 0, PyList_GET_SIZE(path), entries) == 0;
    return PySys_SetObject("path", entries) == 0;
}

bool isBundledLibrary(const QString& file)
{
    static const QRegularExpression bundled(QStringLiteral("\\/(?:libs3\\/|pyqt|psycopg2|pypellora|xlsxwriter)"));
    return bundled.match(file.toLower()).hasMatch();
}

} // namespace

const QString PyModules::systemId = QStringLiteral("pellora");

PyModuleItem::~PyModuleItem()
{
    qDeleteAll(children);
}

PyModuleItem* PyModuleItem::addChild(const QString& childName, PyObject* childObject)
{
    auto* child = new PyModuleItem(childName, childObject);
    children.append(child);
    return child;
}

PyModules::~PyModules()
{
    clear();
}

void PyModules::clear()
{
    for (PyModuleItem* module : std::as_const(zModules)) {
        Py_XDECREF(module->object);
        delete module;
    }
    zModules.clear();
}

void PyModules::addModule(const QString& name, const QStringList& functions)
{
    auto* module = new PyModuleItem(name);
    for (const QString& function : functions)
        module->addChild(function, nullptr);
    if (loadModule(*module)) {
        zModules.append(module);
        return;
    }
    Py_XDECREF(module->object);
    delete module;
}

void PyModules::addFunction(const QString& moduleName, const QString& functionName)
{
    for (PyModuleItem* module : std::as_const(zModules)) {
        if (module->name == moduleName && module->object) {
            resolveFunction(*module, *module->addChild(functionName, nullptr));
            return;
        }
    }
    addModule(moduleName, {functionName});
}

bool PyModules::hasModule(const QString& name) const
{
    for (const PyModuleItem* module : zModules) {
        if (module->name == name && module->object)
            return true;
    }
    return false;
}

PyObject* PyModules::function(const QString& moduleName, const QString& functionName) const
{
    for (const PyModuleItem* module : zModules) {
        if (module->name != moduleName)
            continue;
        for (const PyModuleItem* function : module->children) {
            if (function->name == functionName)
                return function->object;
        }
        return nullptr;
    }
    return nullptr;
}

bool PyModules::loadModule(PyModuleItem& module)
{
    PySearchPath searchPath;
    QString file;
    QString importName;
    if (zPluginId == systemId) {
        // The built-in package beside the program: "pellora.events" is pellora/events.py.
        const QStringList parts = module.name.split(QLatin1Char('.'));
        file = toQString(applicationDir()) + QStringLiteral("/py-site-packages/") + parts.value(0) +
               QLatin1Char('/') + parts.value(1) + QStringLiteral(".py");
        importName = module.name;
    } else {
        QString package = pyPlugins().pluginPackageName(zPluginId);
        const QString folder = pyPlugins().pluginText(zPluginId);
        // A function bound by callable key ("<id>|package.module") names its module from the
        // plug-in's folder, not from its package.
        const QStringList scoped = module.name.split(QLatin1Char('|'));
        if (scoped.size() >= 2 && scoped.constFirst() == zPluginId)
            package.clear();
        importName = package.isEmpty() ? (scoped.size() >= 2 ? scoped.at(1) : module.name)
                                       : package + QLatin1Char('.') + module.name;
        file = folder + QLatin1Char('/') + QString(importName).replace(QLatin1Char('.'), QLatin1Char('/')) +
               QStringLiteral(".py");
        if (!QFileInfo::exists(file) || !searchPath.setFirst(folder))
            return false;
        Vimu::printDebug(3, Vimu::String("Python module %1 from %2").a(toVimu(importName)).a(toVimu(folder)));
    }

    module.object = importPluginModule(file, importName);
    if (!module.object) {
        Vimu::Error error;
        pythonErrorToError(error, true);
        Vimu::printError(error, Vimu::String("Python module %1").a(toVimu(importName)));
        qDeleteAll(module.children);
        module.children.clear();
        return false;
    }
    bool found = false;
    for (PyModuleItem* function : std::as_const(module.children)) {
        resolveFunction(module, *function);
        found = found || function->object;
    }
    return found;
}

void PyModules::resolveFunction(const PyModuleItem& module, PyModuleItem& function)
{
    PyObject* names = PyModule_Check(module.object) ? PyModule_GetDict(module.object) : nullptr;
    PyObject* found = names ? PyDict_GetItemString(names, function.name.toUtf8().constData()) : nullptr;
    function.object = found;
    if (found) {
        if (!PyCallable_Check(found)) {
            Vimu::Error error;
            pythonErrorToError(error, true);
            Vimu::printWarning(Vimu::String("'%1' of '%2' module is not callable")
                                   .a(toVimu(function.name))
                                   .a(toVimu(module.name)));
        }
        return;
    }
    Vimu::Error error;
    pythonErrorToError(error, true);
    Vimu::printWarning(Vimu::String("'%1' function does not exist in '%2' module")
                           .a(toVimu(function.name))
                           .a(toVimu(module.name)));
}

void PyModules::reloadPluginModules()
{
    const QString package = pyPlugins().pluginPackageName(zPluginId);
    if (package.isEmpty())
        return;
    // The package folder as a path prefix: "F/tools/" is not the start of "F/tools2/...".
    const QString root = normalised(pyPlugins().pluginText(zPluginId)) + QLatin1Char('/') + package;
    const QString within = root + QLatin1Char('/');
    static const char* const hookModules[] = {"/action", "/menu", "/event", "/logon", "/logoff", "/gui"};

    // Reloading changes the table of imported modules: walk a copy.
    PyObject* imported = PyDict_Items(PyImport_GetModuleDict());
    if (!imported) {
        PyErr_Clear();
        return;
    }
    PySearchPath searchPath;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(imported); ++i) {
        PyObject* pair = PyList_GET_ITEM(imported, i);
        const QString name = qStringFromPy(PyTuple_GET_ITEM(pair, 0));
        PyObject* fileObject = PyObject_GetAttrString(PyTuple_GET_ITEM(pair, 1), "__file__");
        if (!fileObject)
            PyErr_Clear();
        const QString file = normalised(qStringFromPy(fileObject));
        Py_XDECREF(fileObject);
        if (name.isEmpty() || !file.contains(within) || isBundledLibrary(file))
            continue;
        bool hook = false;
        for (const char* hookModule : hookModules)
            hook = hook || file.contains(root + QLatin1String(hookModule));
        if (hook)
            continue;
        // The search path starts at the folder that holds the module's top-level package.
        const QStringList parts = file.split(QLatin1Char('/'));
        const QString top = name.section(QLatin1Char('.'), 0, 0);
        const int at = parts.lastIndexOf(top);
        if (at < 1 || !searchPath.setFirst(parts.mid(0, at).join(QLatin1Char('/'))))
            continue;
        reloadPythonModule(name);
    }
    Py_DECREF(imported);
}

void splitCallablePath(const QString& key, PyModules& modules)
{
    const int dot = key.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return;
    const QString module = key.left(dot);
    const QString function = key.mid(dot + 1);
    if (!module.isEmpty() && !function.isEmpty())
        modules.addFunction(module, function);
}

PySearchPath::PySearchPath()
{
    PyObject* path = PySys_GetObject("path");
    zSaved = path && PyList_Check(path) ? PyList_GetSlice(path, 0, PyList_GET_SIZE(path)) : PyList_New(0);
    if (!zSaved)
        PyErr_Clear();
}

PySearchPath::~PySearchPath()
{
    if (!zSaved)
        return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (!assignSearchPath(zSaved))
        PyErr_Clear();
    Py_DECREF(zSaved);
    PyErr_Restore(type, value, traceback);
}

bool PySearchPath::setFirst(const QString& folder)
{
    if (!zSaved || !QDir::isAbsolutePath(folder))
        return false;
    PyObject* entries = PyList_GetSlice(zSaved, 0, PyList_GET_SIZE(zSaved));
    PyObject* first = entries ? pyFromQString(folder) : nullptr;
    const bool ok = first && PyList_Insert(entries, 0, first) == 0 && assignSearchPath(entries);
    Py_XDECREF(first);
    Py_XDECREF(entries);
    if (!ok)
        PyErr_Clear();
    return ok;
}

PyObject* importPluginModule(const QString& file, const QString& name)
{
    importParent(name);
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* key = pyFromQString(name);
    if (!key)
        return nullptr;
    if (PyObject* existing = PyDict_GetItemWithError(modules, key)) {
        Py_DECREF(key);
        return Py_NewRef(existing);
    }
    if (PyErr_Occurred()) {
        Py_DECREF(key);
        return nullptr;
    }

    PyObject* module = nullptr;
    PyObject* util = PyImport_ImportModule("importlib.util");
    PyObject* location = util ? pyFromQString(file) : nullptr;
    PyObject* spec = location ? PyObject_CallMethod(util, "spec_from_file_location", "OO", key, location) : nullptr;
    if (spec == Py_None) {
        Py_CLEAR(spec);
        PyErr_Format(PyExc_ImportError, "No loader for %U", location);
    }
    if (spec)
        module = PyObject_CallMethod(util, "module_from_spec", "O", spec);
    if (module && PyDict_SetItem(modules, key, module) == 0) {
        PyObject* loader = PyObject_GetAttrString(spec, "loader");
        PyObject* done = loader ? PyObject_CallMethod(loader, "exec_module", "O", module) : nullptr;
        Py_XDECREF(loader);
        if (done) {
            Py_DECREF(done);
            // A module may put something else under its name, as imports allow.
            if (PyObject* registered = PyDict_GetItemWithError(modules, key))
                Py_SETREF(module, Py_NewRef(registered));
            else
                PyErr_Clear();
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            PyObject* parent = dot > 0 ? PyDict_GetItemString(modules, name.left(dot).toUtf8().constData()) : nullptr;
            if (parent && PyObject_SetAttrString(parent, name.mid(dot + 1).toUtf8().constData(), module) != 0)
                PyErr_Clear();
        } else {
            // As a failed import statement: the half-run module is not kept under its name.
            PyObject *type, *value, *traceback;
            PyErr_Fetch(&type, &value, &traceback);
            if (PyDict_GetItem(modules, key) == module)
                PyDict_DelItem(modules, key);
            PyErr_Restore(type, value, traceback);
            Py_CLEAR(module);
        }
    } else {
        Py_CLEAR(module);
    }
    Py_XDECREF(spec);
    Py_XDECREF(location);
    Py_XDECREF(util);
    Py_DECREF(key);
    return module;
}

void reloadPythonModule(const QString& name)
{
    Vimu::printDebug(2, Vimu::String("Reload python module '%1'").a(toVimu(name)));
    importParent(name);
    PyObject* module = PyDict_GetItemString(PyImport_GetModuleDict(), name.toUtf8().constData());
    if (!module)
        return;
    Py_INCREF(module);
    PyObject* importlib = PyImport_ImportModule("importlib");
    PyObject* reloaded = importlib ? PyObject_CallMethod(importlib, "reload", "O", module) : nullptr;
    if (!reloaded)
        warnPythonError(Vimu::String("Python module %1 cannot be reloaded").a(toVimu(name)));
    Py_XDECREF(reloaded);
    Py_XDECREF(importlib);
    Py_DECREF(module);
}
