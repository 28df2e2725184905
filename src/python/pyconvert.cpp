#include "pyconvert.h"

#include "pyerrors.h"

#include <vimu/log.h>

#include <cstring>

namespace {

// Deeper nesting, a list that contains itself among them, is refused as an invalid object.
constexpr int maxDepth = 64;
// Lists that hold one list many times (a = [a0, a0], a1 = [a, a], ...) convert to a tree
// that doubles with each level; past this many lists in one conversion every further
// list is refused the same way, so that such a value costs little.
constexpr int maxLists = 256;

struct Walk {
    int depth = 0;
    int lists = 0;
};

QVariant convert(PyObject* object, Walk& walk);

void failInvalid(bool interpreterError)
{
    if (interpreterError) {
        Vimu::Error error;
        pythonErrorToError(error, true);
        Vimu::printWarning(error, Vimu::String());
    }
    PyErr_SetString(PyExc_TypeError, "Invalid object");
    Vimu::printDebug(4, "Invalid object");
}

template <bool (*isKind)(PyObject*), Py_ssize_t (*sizeOf)(PyObject*), PyObject* (*itemAt)(PyObject*, Py_ssize_t)>
QVariantList convertItems(PyObject* object, Walk& walk)
{
    QVariantList result;
    // The size is read again before each item: converting one may run code that changes it.
    for (Py_ssize_t i = 0; i < sizeOf(object); ++i) {
        PyObject* item = itemAt(object, i);
        Py_INCREF(item);
        result.append(convert(item, walk));
        Py_DECREF(item);
    }
    return result;
}

bool isList(PyObject* object) { return PyList_Check(object); }
bool isTuple(PyObject* object) { return PyTuple_Check(object); }
Py_ssize_t listSize(PyObject* object) { return PyList_GET_SIZE(object); }
Py_ssize_t tupleSize(PyObject* object) { return PyTuple_GET_SIZE(object); }
PyObject* listItem(PyObject* object, Py_ssize_t i) { return PyList_GET_ITEM(object, i); }
PyObject* tupleItem(PyObject* object, Py_ssize_t i) { return PyTuple_GET_ITEM(object, i); }

QVariant convertSequence(PyObject* object, Walk& walk)
{
    if (walk.depth >= maxDepth || walk.lists >= maxLists) {
        failInvalid(false);
        return QVariant();
    }
    ++walk.depth;
    ++walk.lists;
    QVariantList items = PyList_Check(object) ? convertItems<isList, listSize, listItem>(object, walk)
                                              : convertItems<isTuple, tupleSize, tupleItem>(object, walk);
    --walk.depth;
    return QVariant(items);
}

QVariant convert(PyObject* object, Walk& walk)
{
    if (!object) {
        Vimu::printDebug(4, "Object is null");
        return QVariant();
    }
    const char* name = Py_TYPE(object)->tp_name;
    if (std::strcmp(name, "int") == 0 || std::strcmp(name, "bool") == 0) {
        const long long value = PyLong_AsLongLong(object);
        if (value == -1 && PyErr_Occurred()) {
            failInvalid(true);
            return QVariant();
        }
        return name[0] == 'b' ? QVariant(value != 0) : QVariant(qlonglong(value));
    }
    if (std::strcmp(name, "str") == 0) {
        PyObject* bytes = PyUnicode_AsUTF8String(object);
        if (!bytes) {
            failInvalid(true);
            return QVariant();
        }
        // Up to the first NUL character, as the text reaches C.
        QVariant value(QString::fromUtf8(PyBytes_AS_STRING(bytes)));
        Py_DECREF(bytes);
        return value;
    }
    if (std::strcmp(name, "float") == 0) {
        const double value = PyFloat_AsDouble(object);
        if (value == -1.0 && PyErr_Occurred()) {
            failInvalid(true);
            return QVariant();
        }
        return QVariant(value);
    }
    if (std::strcmp(name, "NoneType") == 0)
        return QVariant();
    if (PyList_Check(object) || PyTuple_Check(object))
        return convertSequence(object, walk);

    PyErr_Format(PyExc_TypeError, "Type of object '%s' does not support", name);
    Vimu::printDebug(4, "Object type does not support");
    return QVariant();
}

template <bool (*isKind)(PyObject*), Py_ssize_t (*sizeOf)(PyObject*), PyObject* (*itemAt)(PyObject*, Py_ssize_t)>
QVariantList convertTop(PyObject* object, const char* kindName)
{
    if (!object || !isKind(object)) {
        PyErr_Format(PyExc_TypeError, "Object %s type is not %s", object ? Py_TYPE(object)->tp_name : "NULL", kindName);
        return {};
    }
    Walk walk;
    walk.depth = 1;
    walk.lists = 1;
    return convertItems<isKind, sizeOf, itemAt>(object, walk);
}

} // namespace

QVariant pyToVariant(PyObject* object)
{
    Walk walk;
    return convert(object, walk);
}

QVariantList pyListToVariantList(PyObject* object)
{
    return convertTop<isList, listSize, listItem>(object, "list");
}

QVariantList pyTupleToVariantList(PyObject* object)
{
    return convertTop<isTuple, tupleSize, tupleItem>(object, "tuple");
}

PyObject* pyFromQString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return PyUnicode_FromStringAndSize(utf8.constData(), utf8.size());
}

QString qStringFromPy(PyObject* object)
{
    if (!object || !PyUnicode_Check(object))
        return QString();
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (!utf8) {
        PyErr_Clear();
        return QString();
    }
    return QString::fromUtf8(utf8, size);
}
