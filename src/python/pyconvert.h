// Python values as Qt variants, for the plug-in API functions that take free-form values:
// lists of ids, names and hashtags, and the new value of a task, message or attachment.
//
// A value is classified by the exact name of its type: int, str, float, bool and NoneType
// convert to a 64-bit integer, a text, a double, a bool and a null variant; a list or tuple
// (or an instance of a subclass of either) to a list of variants, item by item:
//
//     pyToVariant([1, "a", None, [2.5]])   // {1LL, "a", QVariant(), {2.5}}
//
// Anything else fails: the result is a null variant, the failure is logged at debug level 4
// and a TypeError stays pending ("Invalid object" for a value the interpreter cannot read,
// such as 2**63 or a str with a lone surrogate, and for nesting past 64 levels;
// "Type of object '%1' does not support" for other types). A list or tuple goes on past a
// failed item, which becomes a null variant, and the last TypeError stays pending. Callers
// check PyErr_Occurred().
//
// The argument is borrowed in all three; the interpreter's lock must be held.
#pragma once

#include "pypython.h"

#include <QVariant>
#include <QVariantList>

QVariant pyToVariant(PyObject* object);
// The items of a list (or of an instance of a list subclass); any other object gives an
// empty list with TypeError "Object %1 type is not list" pending.
QVariantList pyListToVariantList(PyObject* object);
// The same for a tuple ("Object %1 type is not tuple").
QVariantList pyTupleToVariantList(PyObject* object);

// A new str of the text; null with a Python error pending when it cannot be made.
PyObject* pyFromQString(const QString& text);
// The text of a str; empty for anything else, and nothing left pending.
QString qStringFromPy(PyObject* object);
