// Argument parsing for the functions of the built-in modules.
//
// Every function that takes arguments receives them as one positional tuple and passes it
// through one parser, driven by the function's signature: a text with one code per
// argument, "i" int (32-bit), "L" int64 (64-bit server ids), "d" float, "s" str, "b" bool,
// "O" a list and "C" a callable (both objects for the interpreter). The parser checks the
// count, then the exact Python type name of each argument in order, then converts them with
// the interpreter's tuple parser:
//
//     ParsedArgs args;
//     pyParseArgs(args, tuple, "iLs");
//     if (!args.ok)
//         return nullptr;               // TypeError pending, nothing logged
//     session->messageText(args.i(0), args.L(1), args.s(2));
//
// The messages are the interface's own: "Argument count should be %1", "Type of %1th arg
// should be '%2'. Passed is '%3'", "Type of %1th arg should be one of 'list;method;function'.
// Passed is '%3'" and, when the tuple parser refuses a value that passed its type check
// (2**31 for an int, a str with a NUL), "Invalid arguments" after logging the parser's own
// error as a warning. All are TypeError.
//
// Texts and objects of a ParsedArgs are borrowed from the tuple: valid until the entry
// point returns. Everything here runs with the interpreter's lock held.
#pragma once

#include "pypython.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

constexpr int pyMaxArgs = 10;

struct ParsedArgs {
    bool ok = false;

    int i(int n) const { return zSlot[n].i; }
    long long L(int n) const { return zSlot[n].L; }
    double d(int n) const { return zSlot[n].d; }
    const char* s(int n) const { return zSlot[n].s; }
    bool b(int n) const { return zSlot[n].b != 0; }
    PyObject* O(int n) const { return zSlot[n].O; }
    // A list argument after conversion (pyListToVariantList).
    const QVariantList& list(int n) const { return zLists[n]; }
    QVariantList& list(int n) { return zLists[n]; }

    // The free-value functions: the event number and the value.
    int eventNumber = 0;
    QVariant value;

private:
    friend void pyParseArgs(ParsedArgs& record, PyObject* args, const char* signature);
    union Slot {
        int i;
        long long L;
        double d;
        const char* s;
        unsigned char b;
        PyObject* O;
    };
    Slot zSlot[pyMaxArgs] = {};
    QVariantList zLists[pyMaxArgs];
};

// Sets ok when `args` is a tuple of exactly `count` items; otherwise clears it and raises
// "Argument count should be %1".
void pyCheckArgCount(ParsedArgs& record, PyObject* args, int count);
// Whether the item at `position` (from 0) has the type name that the kind accepts; on false
// a TypeError is pending.
bool pyCheckArgType(PyObject* args, int position, char kind);
// Count, type checks and conversion; the outcome is in record.ok.
void pyParseArgs(ParsedArgs& record, PyObject* args, const char* signature);
// The tuple parser's format of a signature ("C" becomes "O").
QByteArray pyArgsFormat(const char* signature);

// The distinct formats that the built-in modules use.
const QList<QByteArray>& pyArgsFormats();

// The free-value functions take their whole tuple as values: true when it holds exactly two,
// with record.eventNumber (0 when the first has no integer reading) and record.value set.
// A value that does not convert leaves its TypeError pending either way.
bool pyParseFreeValues(ParsedArgs& record, PyObject* args);

// The test functions of the module py_pellora_test: parse with the signature, then log
// what arrived as "Arg '<code>' = <value>" lines under the function's name and return None.
PyObject* pyTestArgs(const char* name, const char* signature, PyObject* args);
