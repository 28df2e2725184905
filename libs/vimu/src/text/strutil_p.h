// Small string internals shared by the text layer's source files, and the conversions
// between Vimu::String and std::string for the code that hands texts to the platform layer
// and the standard library (file names, environment values, lines of text).
#pragma once

#include <vimu/error.h>
#include <vimu/string.h>

#include <climits>
#include <string>

namespace Vimu::Internal {

// A UTF-8 continuation byte (10xxxxxx): never the start of a character.
inline bool isCont(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Characters that start in bytes [from, to) of UTF-8 known to be well formed: every byte
// that is not a continuation byte, counted sixteen at a time.
int countChars(const unsigned char* p, int from, int to) noexcept;

// Byte counts stay well inside int, with room for the terminator and the growth rule; a
// larger count throws errMemAllocFailed with `message` (each caller names itself in it).
inline int checkedBytes(long long n, const char* message)
{
    if (n < 0 || n > INT_MAX / 2)
        throw errMemAllocFailed(message);
    return static_cast<int>(n);
}

// Where String::mid(from, count) of a text of `size` bytes and characters at `data` begins
// and how long it is: a start before 0 is 0, a count past the end or negative takes the
// rest. False when `from` lies at or past the end, where mid gives the null text.
inline bool midRange(const unsigned char* data, const StrCur& size, int from, int count, StrCur& start,
                     StrCur& length)
{
    if (from < 0)
        from = 0;
    if (from >= size.chars())
        return false;
    const bool latin = size.chars() == size.bytes();
    start = latin ? StrCur(from) : StrCur(from, data, size.bytes());
    length = size - start;
    if (count >= 0 && count < size.chars() - from) {
        const StrCur end = start.winded(data, count, size.bytes(), latin);
        if (~end)
            length = end - start;
    }
    return true;
}

// A part of `text` where an empty part is the empty text, never the null one.
inline String nonNullPart(const String& text, const StrCur& from, const StrCur& count)
{
    if (count.chars() <= 0)
        return String("");
    return text.part(from, count);
}

// Both sides hold UTF-8; a null or empty String gives an empty std::string, and embedded
// zero bytes pass through.
inline std::string toStdString(const String& text)
{
    return text.isEmpty() ? std::string()
                          : std::string(reinterpret_cast<const char*>(text.constData()),
                                        static_cast<std::size_t>(text.size().bytes()));
}

inline String fromStdString(const std::string& text)
{
    return String::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace Vimu::Internal
