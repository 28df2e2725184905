// The raw conversions between UTF-8 and the other encodings the library meets at its
// edges: UTF-16 (char16_t units), UTF-32 (code points; wchar_t is one here) and the byte
// text of the process locale.
//
// Vimu::String's fromUtf16/toUtf16, fromUtf32/toUtf32 and fromLocalMultiByte/
// toLocalMultiByte are built on these; code that converts into or out of its own buffers
// calls them directly. Every function counts characters while it converts, so a text comes
// out with its exact StrCur size. Functions with a `written` argument accept a null pointer.
//
//     char16_t units[64];
//     int written = 0;
//     int chars = Vimu::Internal::toUtf16(units, 64, &written, s.constData(), s.size());
//
// The local encoding is the LC_CTYPE code set of the process (nl_langinfo(CODESET)); the
// "C" and "POSIX" locales count as UTF-8, and a UTF-8 locale converts by copying.
#pragma once

#include <vimu/global.h>
#include <vimu/strcur.h>

namespace Vimu {
namespace Internal {

// The size of the UTF-8 form of `count` units (a negative count: up to the first zero
// unit). A surrogate without its partner throws 6001.
VIMU_EXPORT StrCur sizeFromUtf16(const char16_t* units, int count);
// Writes the UTF-8 form of `count` units and returns its size; `out` needs the room that
// sizeFromUtf16 gave, or 4 bytes a unit.
VIMU_EXPORT StrCur fromUtf16(unsigned char* out, const char16_t* units, int count);
// The size of the UTF-8 form of `count` codes (a negative count: up to the first zero code).
// Surrogates and codes above U+10FFFF throw 6001: no String may hold what its own
// stepping refuses to read.
VIMU_EXPORT StrCur sizeFromUtf32(const unsigned int* codes, int count);
VIMU_EXPORT StrCur fromUtf32(unsigned char* out, const unsigned int* codes, int count);

// Converts the `size` text into at most `capacity` units and returns the characters
// converted. A character that needs a surrogate pair with one unit of room left is not
// converted; a zero unit follows when there is room, and counts in `written`.
VIMU_EXPORT int toUtf16(char16_t* out, int capacity, int* written, const unsigned char* text, StrCur size);
// As toUtf32: wchar_t is a whole code point here.
VIMU_EXPORT int toWChar_t(wchar_t* out, int capacity, int* written, const unsigned char* text, StrCur size);
// One code a character; a zero code follows when there is room, and counts in `written`.
VIMU_EXPORT int toUtf32(unsigned int* out, int capacity, int* written, const unsigned char* text, StrCur size);

// Writes the UTF-8 form of `length` local bytes and returns its size; `out` needs room for
// `length` bytes when the local encoding is UTF-8, else 4 bytes a source byte.
VIMU_EXPORT StrCur fromLocalMultiByte(unsigned char* out, const char* text, int length);
// Converts whole characters into at most `capacity` bytes and returns how many were
// converted: a character that does not fit, or that the local encoding lacks, ends the text.
// A 0 byte follows when there is room, and counts in `written`.
VIMU_EXPORT int toLocalMultiByte(char* out, int capacity, int* written, const unsigned char* text, StrCur size);
// True when the local encoding is UTF-8; decided on the first call and kept.
VIMU_EXPORT bool multiByteIsUTF8();

} // namespace Internal
} // namespace Vimu
