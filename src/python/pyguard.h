// PyGuard: the one way C++ enters the embedded interpreter.
//
// The interpreter lives on the GUI thread, but the GUI thread does not keep Python's global
// interpreter lock between calls: it lets it go after start-up, and PyQt6 lets it go inside
// exec() and every other blocking call. So C++ that runs from a nested event loop while a
// plug-in sits in a modal dialog (a timer, a triggered action, a callback) must take it
// again. Every entry from C++ into Python - hooks, actions, timers, callbacks, wrapping a
// widget, releasing references in a destructor, finalisation - holds a guard while it runs:
//
//     {
//         PyGuard guard;
//         PyObject* result = PyObject_CallNoArgs(hook);
//         ...
//     }
//
// Guards nest, and they count how deep calls into plug-in code are nested. Operations that
// would pull the session away from under running plug-in code (a restart, switching Python
// off) ask postponeWhileBusy and run once the outermost call has returned:
//
//     if (PyGuard::postponeWhileBusy(restartPython))
//         return;   // runs from the event loop after the call
//
// Pool jobs and other threads never touch Python.
#pragma once

#include "pypython.h"

#include <functional>

class PyGuard {
public:
    PyGuard();
    ~PyGuard();
    PyGuard(const PyGuard&) = delete;
    PyGuard& operator=(const PyGuard&) = delete;

    // How many guards the GUI thread holds now.
    static int depth();
    // False, doing nothing, when no guard is held. Otherwise keeps `operation` and returns
    // true; kept operations run in order from the event loop once no guard is held (at once
    // after the outermost guard when there is no event loop).
    static bool postponeWhileBusy(std::function<void()> operation);

private:
    PyGILState_STATE zState;
    bool zLocked;
};

// Start-up and finalisation hand the lock over: the thread that initialised the
// interpreter lets it go once start-up is done, and takes it back to finalise.
void pyReleaseAfterStart();
void pyReacquireForFinalize();
