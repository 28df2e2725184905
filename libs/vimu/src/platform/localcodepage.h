// The local multi-byte code page: the code set of the process locale's LC_CTYPE category
// and one-character conversions to and from it.
//
// The conversions keep their shift state on the caller's stack (a LocalCodeState), so two
// threads converting at once never share one; the locale itself is only read.
#pragma once

#include <cwchar>

namespace Vimu {
namespace Platform {

// The code set name of LC_CTYPE as the C library reports it ("UTF-8", "ISO-8859-1",
// "ANSI_X3.4-1968" for the C locale).
const char* localCodeSetName();
// True for the names of the "C" and "POSIX" locales, which this system treats as UTF-8.
bool localCodeSetIsPlain(const char* name);

struct LocalCodeState {
    std::mbstate_t state{};
};

// The most bytes one character takes in the local encoding.
int localMaxCharBytes();
// Reads one character of at most `length` bytes: the bytes taken (0 for a 0 byte), or -1
// for a sequence the encoding rejects or that is cut off (the state is reset then).
int localToCode(LocalCodeState& state, const char* text, int length, unsigned int& code);
// Writes one character (room: localMaxCharBytes()); the bytes written, or -1 when the
// encoding has no form for it.
int codeToLocal(LocalCodeState& state, unsigned int code, char* out);

} // namespace Platform
} // namespace Vimu
