// Errors between the base library and Python.
//
// The plug-in API reports failures to Python as exceptions: the failure of an operation as
// a ValueError carrying its text, bad arguments as a TypeError. An entry point returns the
// null these functions give, and Python raises what they set:
//
//     try {
//         return session->taskData(id);
//     } catch (const Vimu::Error& error) {
//         return pyRaiseError(error);        // logged, then ValueError with the text
//     }
//
// The other way round, pythonErrorToError turns the pending Python exception into an error
// after printing its traceback; an exception whose text is empty or exactly "0" (what
// sys.exit(0) raises) gives code 0, a quiet stop that no message box shows.
//
// All of them run on the GUI thread with the interpreter's lock held.
#pragma once

#include "pypython.h"

#include <vimu/error.h>
#include <vimu/string.h>

// Logs the error's text as an error, sets ValueError with it and returns null.
PyObject* pyRaiseError(const Vimu::Error& error);
// Logs the text as an error, sets ValueError with it and returns null.
PyObject* pyRaiseValueError(const Vimu::String& text);
// The failure of an argument conversion: clears *ok, logs the pending Python error as a
// warning and leaves TypeError "Invalid arguments" pending in its place.
void pyRaiseInvalidArguments(bool* ok);

// Turns the pending exception (consumed) into `out` and returns it: code 1 with the
// exception's text, or code 0 with an empty text when nothing is pending or the text is
// empty or "0". Prints the traceback of a raised exception to Python's standard error and
// logs the running plug-in, as a warning when `warning` is set, else as an error.
Vimu::Error& pythonErrorToError(Vimu::Error& out, bool warning);
// The pending exception (consumed, its traceback printed) logged as a warning after the
// text; nothing is logged for a quiet stop.
void warnPythonError(const Vimu::String& text);
