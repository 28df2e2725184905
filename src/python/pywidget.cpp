#include "pywidget.h"

#include "pyerrors.h"
#include "pyguard.h"

#include <vimu/log.h>

#include <QWidget>

PyObject* pyWrapWidget(QWidget* widget)
{
    PyGuard guard;
    if (!widget)
        Py_RETURN_NONE;
    // Imported afresh on every call; the interpreter keeps both modules after the first.
    PyObject* sip = PyImport_ImportModule("PyQt6.sip");
    PyObject* widgets = sip ? PyImport_ImportModule("PyQt6.QtWidgets") : nullptr;
    PyObject* type = widgets ? PyObject_GetAttrString(widgets, "QWidget") : nullptr;
    const unsigned long long address = reinterpret_cast<quintptr>(widget);
    PyObject* result = type ? PyObject_CallMethod(sip, "wrapinstance", "KO", address, type) : nullptr;
    Py_XDECREF(type);
    Py_XDECREF(widgets);
    Py_XDECREF(sip);
    if (result)
        return result;
    Vimu::Error error;
    pythonErrorToError(error, true);
    Vimu::printWarning(error, "A widget cannot be handed to Python");
    Py_RETURN_NONE;
}
