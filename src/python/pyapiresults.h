// Python results of the plug-in API: the lists and the small tuples that many functions of the
// built-in modules hand back.
//
// Every builder returns a new reference. A list that would be empty is None, never [] (the API's
// rule); when the interpreter fails while building, the pending Python error is turned into a
// Vimu::Error and thrown, so that the function's own catch raises it as ValueError:
//
//     try {
//         return pyInt64List(ids);                       // [4711, 4712] or None
//     } catch (const Vimu::Error& error) {
//         return pyRaiseError(error);
//     }
//
// GUI thread, with the interpreter's lock held.
#pragma once

#include "pypython.h"
#include "pyref_p.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The object, or the pending Python error thrown as a Vimu::Error when it is null.
PyObject* pyChecked(PyObject* object);

// Lists of ids and texts; None for an empty list.
PyObject* pyInt64List(const QList<qint64>& ids);
PyObject* pyIntList(const QList<int>& ids);
PyObject* pyStringList(const QStringList& texts);
// A list of already built items, in order; None for none. With `noneWhenEmpty` false an empty
// list stays [].
PyObject* pyObjectList(std::vector<PyRef>& items, bool noneWhenEmpty = true);

// (id, name): statuses, activities, tag elements ("Ls").
PyObject* buildIdNameTuple(qint64 id, const QString& name);
// (user id, name) ("is").
PyObject* buildIntNameTuple(int id, const QString& name);
// (user id, name, flags) ("isi").
PyObject* buildIdNameFlagTuple(int id, const QString& name, int flags);
// (id, name, flags, order number, description, icon, colour) ("Lsiissi").
PyObject* buildStatusTuple(qint64 id, const QString& name, int flags, int order, const QString& description,
                           const QString& icon, int colour);
