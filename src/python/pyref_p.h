// PyRef: one strong reference to a Python object, released when the holder goes (under the
// interpreter's lock, as every use of the object).
//
//     PyRef event(PyObject_CallFunction(type, "ii", kind, number));   // owned: new reference
//     PyRef hook = PyRef::borrowed(function);                           // a reference of its own
//     if (!event)
//         ...;
#pragma once

#include "pypython.h"

#include <utility>

class PyRef {
public:
    PyRef() = default;
    // Takes over a new reference (null allowed).
    explicit PyRef(PyObject* owned) : zObject(owned) {}
    static PyRef borrowed(PyObject* object)
    {
        Py_XINCREF(object);
        return PyRef(object);
    }
    ~PyRef() { Py_XDECREF(zObject); }
    PyRef(PyRef&& other) noexcept : zObject(std::exchange(other.zObject, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept
    {
        if (this != &other) {
            Py_XDECREF(zObject);
            zObject = std::exchange(other.zObject, nullptr);
        }
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;

    PyObject* get() const { return zObject; }
    explicit operator bool() const { return zObject != nullptr; }
    // Gives the reference up to the caller.
    PyObject* release() { return std::exchange(zObject, nullptr); }

private:
    PyObject* zObject = nullptr;
};
