// The plug-in module loader: for each plug-in, the Python modules imported from its package
// and the functions looked up in them.
//
// A PyModules set belongs to one plug-in identifier (pyplugins.h); the built-in set
// "pellora" holds the module "pellora.events" of "py-site-packages". The session builds a
// set whenever a plug-in is loaded or made current, and finds its hooks and the functions
// bound to its actions and timers there:
//
//     PyModules set("17_3");                                   // package "tools" in folder F
//     set.addModule("event", {"before_event", "after_event"}); // F/tools/event.py as tools.event
//     set.addFunction("17_3|tools.report", "run");             // F/tools/report.py as tools.report
//     if (PyObject* hook = set.function("event", "before_event"))
//         ...;                                                 // borrowed from the module
//
// A module the interpreter has imported under its name is reused, never run again; only
// reloadPluginModules runs a plug-in's support modules (not its hook modules) anew. While
// a module is imported the plug-in's folder is first on the module search path, and the
// path is put back afterwards, failures included.
//
// Everything here runs on the GUI thread with the interpreter's lock held (PyGuard).
#pragma once

#include "pypython.h"

#include <QList>
#include <QString>
#include <QStringList>

// One entry: a module (its object owned, one reference) or a function of a module (its
// object borrowed from the module's namespace; null when the name was not found).
struct PyModuleItem {
    explicit PyModuleItem(const QString& name, PyObject* object = nullptr) : name(name), object(object) {}
    // Deletes the children; a module's reference is released by PyModules.
    ~PyModuleItem();
    PyModuleItem(const PyModuleItem&) = delete;
    PyModuleItem& operator=(const PyModuleItem&) = delete;

    PyModuleItem* addChild(const QString& name, PyObject* object);

    QString name;
    PyObject* object;
    // Owned.
    QList<PyModuleItem*> children;
};

class PyModules {
public:
    // The identifier of the built-in set.
    static const QString systemId;

    explicit PyModules(const QString& pluginId) : zPluginId(pluginId) {}
    ~PyModules();
    PyModules(const PyModules&) = delete;
    PyModules& operator=(const PyModules&) = delete;

    const QString& pluginId() const { return zPluginId; }

    // Imports the module with these functions; the entry stays only when one was found.
    void addModule(const QString& name, const QStringList& functions);
    // Adds the function to the first loaded module of that name, or imports the module with
    // this one function.
    void addFunction(const QString& module, const QString& function);
    bool hasModule(const QString& name) const;
    // The object found for the function in the first module of that name; null when the
    // module or the function is missing. It may not be callable.
    PyObject* function(const QString& module, const QString& function) const;
    // Reloads the plug-in's support modules: the imported modules from its package folder
    // except the hook modules and bundled libraries.
    void reloadPluginModules();
    // Releases every module and empties the set.
    void clear();

    const QList<PyModuleItem*>& modules() const { return zModules; }

private:
    bool loadModule(PyModuleItem& module);
    void resolveFunction(const PyModuleItem& module, PyModuleItem& function);

    QString zPluginId;
    QList<PyModuleItem*> zModules;
};

// The interpreter's module search path held aside while it is changed: the entries it had
// are put back when the holder goes, whatever happened meanwhile, and a pending Python
// error stays pending.
class PySearchPath {
public:
    PySearchPath();
    ~PySearchPath();
    PySearchPath(const PySearchPath&) = delete;
    PySearchPath& operator=(const PySearchPath&) = delete;

    // The path becomes the folder followed by the remembered entries. Only an absolute
    // folder goes on it (an empty or relative one would reach the current folder): false,
    // with the path as it was, otherwise.
    bool setFirst(const QString& folder);

private:
    PyObject* zSaved;
};

// Binds the function a callable key names ("<id>|package.module.function": the module
// "<id>|package.module", the function "function") into the set.
void splitCallablePath(const QString& key, PyModules& modules);

// A new reference to the module imported from `file` under `name` (its parent package
// imported first), or the module already imported under that name; null with the Python
// error pending when the file raised.
PyObject* importPluginModule(const QString& file, const QString& name);
// Runs an imported module's file again; a failure is printed and logged as a warning.
void reloadPythonModule(const QString& name);
