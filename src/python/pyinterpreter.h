// Starting and ending the embedded interpreter.
//
// The program runs Debian's Python with the folders it ships beside the executable:
// "py-site-packages" (the built-in package "pellora", zip archives of extra modules),
// "py-backend" and "py-frontend". The interpreter is isolated from its environment (no
// PYTHON* variables, no user site, no current folder on the path, no signal handlers of its
// own) and reads and writes its texts as UTF-8 whatever the locale says. Start-up fills the
// settings, then initialises once per process:
//
//     pyStartSettings().programName = ...;
//     if (setPythonSearchPath() && pyInitializeInterpreter(modules))
//         ...;                         // initialised; the caller does not hold the lock
//     ...
//     pyFinalizeInterpreter();         // at exit, before the QApplication goes
#pragma once

#include "pypython.h"

#include <vimu/string.h>

#include <QList>
#include <QString>
#include <QStringList>

// A module the interpreter knows before it starts.
struct PyBuiltinModule {
    const char* name;
    PyObject* (*init)();
};

// What start-up hands to the interpreter.
struct PyStartSettings {
    // The executable's full name and the Python home.
    QString programName;
    QString home;
    // The module search path; without it the interpreter takes its default.
    bool searchPathSet = false;
    QStringList searchPath;
};
PyStartSettings& pyStartSettings();

// The program folder (the executable's folder, "/" as separator).
Vimu::String applicationDir();
// The folders beside the executable.
QString pySitePackagesDir();
QString pyBackendDir();
QString pyFrontendDir();
// The system interpreter's home, its folder of extension modules and the folder that holds
// PyQt6, as Debian installs them.
QString pythonSystemHome();
QString pythonDynloadDir();
QString pythonQtDir();

// Builds the module search path into the settings: the interpreter's default, then the
// program folder, "py-site-packages", the standard library, its extension modules, the
// folder holding PyQt6, "py-backend", "py-frontend" (only while the registry lists no
// plug-in) and every "*.zip" directly in "py-site-packages", each entry once. False, with
// the settings unchanged, when that folder cannot be scanned.
bool setPythonSearchPath();

// Initialises the interpreter with the settings and `modules` registered; true when it is
// initialised. A failure is logged at debug level 1 and not tried again in this process.
// Afterwards the calling thread is the interpreter's and does not hold its lock.
bool pyInitializeInterpreter(const QList<PyBuiltinModule>& modules);
// Finalises the interpreter when it is initialised; no guard may be held.
void pyFinalizeInterpreter();
