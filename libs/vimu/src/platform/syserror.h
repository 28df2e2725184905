// System error codes of the platform: the thread's last error, its description, and the
// Windows numbers that the library's callers compare (2 file not found, 5 access denied,
// 10061 connection refused ...).
#pragma once

namespace Vimu::Platform {

// The thread's last system error (errno) and setting it.
int lastSystemError() noexcept;
void setLastSystemError(int code) noexcept;

// The system's description of an errno value; null for a value the system does not know.
const char* systemErrorText(int errnoValue) noexcept;

// The Windows number of an errno value; values without one pass through unchanged.
int windowsErrorCode(int errnoValue) noexcept;

// The errno value behind one of the Windows numbers that windowsErrorCode gives for a
// value that is not an errno value itself (183 already exists, 10061 refused ...); 0 for
// none.
int errnoOfWindowsCode(int windowsCode) noexcept;

} // namespace Vimu::Platform
