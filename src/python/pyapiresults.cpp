#include "pyapiresults.h"

#include "pyerrors.h"

#include <vimu/error.h>

namespace {

// Item i of a new list from a builder of new references.
template <class Items, class Make> PyObject* buildList(const Items& items, Make make)
{
    if (items.isEmpty())
        Py_RETURN_NONE;
    PyRef list(pyChecked(PyList_New(items.size())));
    for (qsizetype i = 0; i < items.size(); ++i) {
        PyObject* item = pyChecked(make(items[i]));
        // Steals the item, also when it fails.
        if (PyList_SetItem(list.get(), i, item) != 0)
            pyChecked(nullptr);
    }
    return list.release();
}

} // namespace

PyObject* pyChecked(PyObject* object)
{
    if (object)
        return object;
    Vimu::Error error;
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_MemoryError, "Python value could not be built");
    throw pythonErrorToError(error, false);
}

PyObject* pyInt64List(const QList<qint64>& ids)
{
    return buildList(ids, [](qint64 id) { return PyLong_FromLongLong(id); });
}

PyObject* pyIntList(const QList<int>& ids)
{
    return buildList(ids, [](int id) { return PyLong_FromLong(id); });
}

PyObject* pyStringList(const QStringList& texts)
{
    return buildList(texts, [](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        return PyUnicode_FromStringAndSize(utf8.constData(), utf8.size());
    });
}

PyObject* pyObjectList(std::vector<PyRef>& items, bool noneWhenEmpty)
{
    if (items.empty() && noneWhenEmpty)
        Py_RETURN_NONE;
    PyRef list(pyChecked(PyList_New(static_cast<Py_ssize_t>(items.size()))));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), items[i].release()) != 0)
            pyChecked(nullptr);
    }
    return list.release();
}

PyObject* buildIdNameTuple(qint64 id, const QString& name)
{
    return Py_BuildValue("Ls", static_cast<long long>(id), name.toUtf8().constData());
}

PyObject* buildIntNameTuple(int id, const QString& name)
{
    return Py_BuildValue("is", id, name.toUtf8().constData());
}

PyObject* buildIdNameFlagTuple(int id, const QString& name, int flags)
{
    return Py_BuildValue("isi", id, name.toUtf8().constData(), flags);
}

PyObject* buildStatusTuple(qint64 id, const QString& name, int flags, int order, const QString& description,
                           const QString& icon, int colour)
{
    return Py_BuildValue("Lsiissi", static_cast<long long>(id), name.toUtf8().constData(), flags, order,
                         description.toUtf8().constData(), icon.toUtf8().constData(), colour);
}
