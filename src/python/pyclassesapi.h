// The implementations of the plug-in API functions of py_pellora_classes and
// py_pellora_durna, by Python name. The module tables (pymodules.cpp) use them for the rows
// that carry no implementation of their own:
//
//     if (PyImplementation impl = pyApiImplementation("task_data"))
//         return impl(session, parsed);
#pragma once

#include "pymodules.h"

// The implementation of the function, or null when it has none.
PyImplementation pyApiImplementation(const char* name);
