#include "pyerrors.h"

#include "pysupport.h"

#include <vimu/log.h>

namespace {

// The UTF-8 text of a str; lone surrogates come out escaped rather than failing, so that
// no new error replaces the one being reported.
Vimu::String strText(PyObject* text)
{
    PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
    if (!bytes) {
        PyErr_Clear();
        return Vimu::String();
    }
    Vimu::String result = Vimu::String::fromUtf8(PyBytes_AS_STRING(bytes), static_cast<int>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return result;
}

bool isQuiet(const Vimu::String& text)
{
    return text.isEmpty() || text == Vimu::String("0");
}

// Both calls write to Python's standard error; chained exceptions are left out.
void printTraceback(PyObject* type, PyObject* value, PyObject* traceback)
{
    PyObject* module = PyImport_ImportModule("traceback");
    if (!module) {
        PyErr_Clear();
        return;
    }
    PyObject* result = PyObject_CallMethod(module, "print_tb", "O", traceback);
    Py_XDECREF(result);
    if (result) {
        result = PyObject_CallMethod(module, "print_exception", "OOOOOi", type, value, traceback, Py_None, Py_None, 0);
        Py_XDECREF(result);
    }
    Py_DECREF(module);
}

} // namespace

PyObject* pyRaiseError(const Vimu::Error& error)
{
    return pyRaiseValueError(error.msg());
}

PyObject* pyRaiseValueError(const Vimu::String& text)
{
    Vimu::printError(text);
    PyErr_SetString(PyExc_ValueError, text.isNull() ? "" : text.utf8());
    return nullptr;
}

void pyRaiseInvalidArguments(bool* ok)
{
    *ok = false;
    Vimu::Error error;
    pythonErrorToError(error, true);
    Vimu::printWarning(error, Vimu::String());
    PyErr_SetString(PyExc_TypeError, "Invalid arguments");
}

Vimu::Error& pythonErrorToError(Vimu::Error& out, bool warning)
{
    const Vimu::String plugin = describeCurrentPlugin(Vimu::String());
    if (!plugin.isEmpty()) {
        if (warning)
            Vimu::printWarning(plugin);
        else
            Vimu::printError(plugin);
    }

    Vimu::String text;
    if (PyErr_Occurred()) {
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        bool keep = false;
        if (!value) {
            keep = true;
        } else if (PyUnicode_Check(value)) {
            text = strText(value);
        } else if (PyObject* str = PyObject_Str(value)) {
            text = strText(str);
            Py_DECREF(str);
        } else {
            PyErr_Clear();
            keep = true;
        }

        if (keep) {
            // Left pending: the next call into the interpreter sees it.
            PyErr_Restore(type, value, traceback);
        } else {
            if (type && value && traceback && !isQuiet(text)) {
                PyErr_NormalizeException(&type, &value, &traceback);
                printTraceback(type, value, traceback);
            }
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            // Printing itself failed: the interpreter reports that and clears it. Never
            // PyErr_Print, which ends the process on a SystemExit.
            if (PyErr_Occurred() && !isQuiet(text))
                PyErr_WriteUnraisable(nullptr);
        }
    }

    out = isQuiet(text) ? Vimu::Error(0) : Vimu::Error(1, text);
    return out;
}

void warnPythonError(const Vimu::String& text)
{
    Vimu::Error error;
    pythonErrorToError(error, true);
    if (!error.msg().isEmpty())
        Vimu::printWarning(error, text);
}
