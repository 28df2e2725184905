// Python's C interface, for every source of the plug-in runtime.
//
// Include this instead of <Python.h>: it asks for the size-type arguments the runtime uses
// and keeps Qt's "slots" macro from clashing with the member of that name in Python's
// headers, whichever of the two comes first.
#pragma once

#define PY_SSIZE_T_CLEAN
#pragma push_macro("slots")
#undef slots
#include <Python.h>
#pragma pop_macro("slots")
