#include "pyargs.h"

#include "pyconvert.h"
#include "pyerrors.h"

#include <vimu/log.h>
#include <vimu/string.h>

#include <QDateTime>
#include <QStringList>

#include <climits>
#include <cstring>

namespace {

// The type name a kind accepts; null for the object kinds, which accept three.
const char* acceptedName(char kind)
{
    switch (kind) {
    case 'i':
    case 'L':
        return "int";
    case 'd':
        return "float";
    case 's':
        return "str";
    case 'b':
        return "bool";
    default:
        return nullptr;
    }
}

// The text form of a value for the test functions' log lines.
Vimu::String& appendVariantText(Vimu::String& text, const QVariant& value)
{
    if (value.isNull())
        return text << "NULL";
    switch (value.typeId()) {
    case QMetaType::Bool:
        return text << value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return text << value.toLongLong();
    case QMetaType::Double:
        return text << value.toDouble();
    case QMetaType::QVariantList: {
        text << "[";
        const QVariantList items = value.toList();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                text << ", ";
            appendVariantText(text, items[i]);
        }
        return text << "]";
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        return text << Vimu::String::fromUtf8(utf8.constData(), static_cast<int>(utf8.size()));
    }
    }
}

Vimu::String argText(char code, const Vimu::String& value)
{
    return Vimu::String("Arg '%1' = %2").a(Vimu::Char(static_cast<unsigned>(code))).a(value);
}

Vimu::String argText(const ParsedArgs& record, const char* signature, int n)
{
    Vimu::String value;
    switch (signature[n]) {
    case 'i':
        value << record.i(n);
        break;
    case 'L':
        value << record.L(n);
        break;
    case 'd':
        value << record.d(n);
        break;
    case 's':
        value = Vimu::String::fromUtf8(record.s(n));
        break;
    case 'b':
        value << record.b(n);
        break;
    default:
        value << (record.O(n) != nullptr);
        break;
    }
    return argText(signature[n], value);
}

} // namespace

void pyCheckArgCount(ParsedArgs& record, PyObject* args, int count)
{
    record.ok = args && PyTuple_Check(args) && PyTuple_GET_SIZE(args) == count;
    if (!record.ok)
        PyErr_Format(PyExc_TypeError, "Argument count should be %d", count);
}

bool pyCheckArgType(PyObject* args, int position, char kind)
{
    PyObject* item = PyTuple_GetItem(args, position);
    if (!item) {
        Vimu::Error error;
        pythonErrorToError(error, false);
        PyErr_SetString(PyExc_TypeError, error.msg().isNull() ? "" : error.msg().utf8());
        return false;
    }
    const char* name = Py_TYPE(item)->tp_name;
    if (const char* accepted = acceptedName(kind)) {
        if (std::strcmp(name, accepted) == 0)
            return true;
        PyErr_Format(PyExc_TypeError, "Type of %dth arg should be '%s'. Passed is '%s'", position + 1, accepted, name);
        return false;
    }
    if (std::strcmp(name, "list") == 0 || std::strcmp(name, "method") == 0 || std::strcmp(name, "function") == 0)
        return true;
    PyErr_Format(PyExc_TypeError, "Type of %dth arg should be one of '%s'. Passed is '%s'", position + 1,
                 "list;method;function", name);
    return false;
}

QByteArray pyArgsFormat(const char* signature)
{
    QByteArray format(signature);
    format.replace('C', 'O');
    return format;
}

void pyParseArgs(ParsedArgs& record, PyObject* args, const char* signature)
{
    const int count = static_cast<int>(std::strlen(signature));
    pyCheckArgCount(record, args, count);
    if (!record.ok)
        return;
    for (int position = 0; position < count; ++position) {
        if (!pyCheckArgType(args, position, signature[position])) {
            record.ok = false;
            return;
        }
    }
    // One call for every signature: each code writes through the next address, and the
    // addresses past the last code are not looked at.
    ParsedArgs::Slot* s = record.zSlot;
    const QByteArray format = pyArgsFormat(signature);
    if (!PyArg_ParseTuple(args, format.constData(), &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8],
                          &s[9]))
        pyRaiseInvalidArguments(&record.ok);
}

const QList<QByteArray>& pyArgsFormats()
{
    static const QList<QByteArray> formats = {
        "L", "O", "i", "s",
        "LL", "LO", "Lb", "Ld", "Li", "Ls", "iL", "iO", "ib", "id", "ii", "is", "sL", "sb", "si", "ss",
        "LLL", "LLO", "LLd", "LLi", "LLs", "Lib", "iLO", "iLi", "iii", "iis", "isi", "iss", "sLb", "sLi", "sLs",
        "sii", "ssb", "sss",
        "OOOi", "dsLi", "iLiO", "iLib", "iLis", "iibs", "isss", "sssO", "ssss",
        "dsLib", "ssssi",
        "ibsssO",
        "iLLsOOOiLi"};
    return formats;
}

bool pyParseFreeValues(ParsedArgs& record, PyObject* args)
{
    const QVariantList values = pyTupleToVariantList(args);
    record.ok = values.size() == 2;
    if (!record.ok)
        return false;
    bool isInt = false;
    const qlonglong number = values[0].toLongLong(&isInt);
    record.eventNumber = isInt && number >= INT_MIN && number <= INT_MAX ? static_cast<int>(number) : 0;
    record.value = values[1];
    return true;
}

PyObject* pyTestArgs(const char* name, const char* signature, PyObject* args)
{
    ParsedArgs record;
    pyParseArgs(record, args, signature);
    if (!record.ok)
        return nullptr;

    const int count = static_cast<int>(std::strlen(signature));
    Vimu::String text(name);
    text << (count == 1 ? ": " : ":\n");
    for (int n = 0; n < count; ++n) {
        if (n > 0)
            text << "\n";
        text << argText(record, signature, n);
    }
    Vimu::printInfo(text);

    if (signature[0] == 'O') {
        PyObject* object = record.O(0);
        const bool isList = PyList_Check(object);
        Vimu::printInfo(Vimu::String("list check: %1").a(isList));
        // A method or a function has no size: -1, and the size query's error ends the call.
        const Py_ssize_t size = PyList_Size(object);
        Vimu::printInfo(Vimu::String("list size: %1").a(static_cast<long long>(size)));
        for (Py_ssize_t i = 0; i < size && i < PyList_Size(object); ++i) {
            PyObject* item = PyList_GetItem(object, i);
            Py_INCREF(item);
            Vimu::String line;
            appendVariantText(line, pyToVariant(item));
            Py_DECREF(item);
            Vimu::printInfo(Vimu::String("list item %1").a(line));
        }
    }
    if (PyErr_Occurred())
        return nullptr;
    Py_RETURN_NONE;
}
