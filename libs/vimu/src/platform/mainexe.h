// Exports of the process's main executable (GetModuleHandle(NULL) + GetProcAddress).
//
// A plain dlsym over the global scope also finds the library's own definition of the same
// name, so a symbol counts only when its address lies inside the executable's own loaded
// segments.
#pragma once

namespace Vimu::Platform {

// False when the main executable cannot be reached at all. Otherwise true, with `symbol`
// the executable's own export of `name` or null when it has none.
bool mainExecutableSymbol(const char* name, void*& symbol);

} // namespace Vimu::Platform
