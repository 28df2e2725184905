// The seven built-in modules through which plug-ins reach the program.
//
// Each module is a table of rows: a Python function's name, its entry form, its signature
// (pyargs.h) and its doc string, and the implementation it hands the values to. The
// interpreter knows the modules before it starts, and a plug-in imports them by name:
//
//     import py_pellora_core
//     py_pellora_core.print_info("ready")
//
// An entry point parses the arguments, gets the Python session and calls the implementation
// with them; a row without an implementation yet raises ValueError. Without a session
// ("Python session is not available") nothing runs. A call that ends with a Python error
// pending returns null, so the plug-in sees that error.
#pragma once

#include "pyargs.h"
#include "pyinterpreter.h"

#include <QList>

class PySession;

// How an entry point treats its arguments.
enum class PyEntryForm {
    NoArgs,     // none: the session and the implementation
    Typed,      // parsed with the signature, list arguments converted
    FreeValues, // the whole tuple as values: exactly two, else None
    Test,       // parsed and logged, no session
    DebugApp    // none, always the int 0
};

// The implementation of a function, given the session and the parsed arguments; returns a
// new reference, or null with a Python error set.
using PyImplementation = PyObject* (*)(PySession& session, ParsedArgs& args);

struct PyFunctionRow {
    const char* name;
    PyEntryForm form;
    const char* signature;
    const char* doc;
    PyImplementation implementation = nullptr;
};

struct PyModuleTable {
    const char* name;
    const char* doc;
    const PyFunctionRow* rows;
    int count;
};

// The seven modules in the order the interpreter registers them.
const QList<PyModuleTable>& pyModuleTables();
// The same as the interpreter registers them.
QList<PyBuiltinModule> pyBuiltinModules();
