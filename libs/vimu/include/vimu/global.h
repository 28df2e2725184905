// Build-wide macros of the base library: the export mark of its public surface.
//
// The library is compiled with hidden visibility; only classes and functions marked
// VIMU_EXPORT are visible to the program and the storage agent.
#pragma once

#if defined(VIMU_BUILDING_LIBRARY)
#define VIMU_EXPORT __attribute__((visibility("default")))
#else
#define VIMU_EXPORT __attribute__((visibility("default")))
#endif

// Plain-name functions of the module handshake are looked up by name at run time.
#define VIMU_EXTERN_C extern "C" VIMU_EXPORT
