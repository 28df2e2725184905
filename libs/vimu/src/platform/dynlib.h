// Run-time libraries of the platform (LoadLibrary, GetProcAddress, FreeLibrary and the
// module of the main executable): dlopen, dlsym and dlclose.
//
// Libraries are loaded with every symbol bound at once (a missing dependency fails the
// load, as it does on the system this code came from) and kept local, so that two
// libraries with equal symbol names do not bind to each other.
#pragma once

#include <string>

namespace Vimu::Platform {

// The loaded library, or null with the loader's description in `error`.
void* libraryLoad(const char* path, std::string& error);
// The main executable with every library loaded into the global scope.
void* libraryMainProgram(std::string& error);
void libraryFree(void* handle);
// The address of the export, or null when the library has none.
void* librarySymbol(void* handle, const char* name);
// The file the system loader takes for a bare file name ("libssl.so.3"): its full path, or
// empty when the loader finds none. The library is loaded to ask and freed again.
std::string librarySystemPath(const char* fileName);

} // namespace Vimu::Platform
