// What the crypto primitives need from the operating system: random bytes from the kernel
// and a wipe of key material that the compiler may not drop as a dead store.
//
// The functions never throw: they return 0 or an errno value.
#pragma once

#include <cstddef>

namespace Vimu::Platform {

// Fills `length` bytes from the kernel's random source (getrandom(2)); blocks only while
// the kernel pool is not yet seeded, which ends early in boot.
int randomBytes(void* out, std::size_t length) noexcept;

// Overwrites `length` bytes with zeros even when nothing reads them afterwards.
void secureZero(void* data, std::size_t length) noexcept;

} // namespace Vimu::Platform
