// Argument placeholders: %N in message texts, filled in lowest number first.
//
// One scan finds the lowest number and how much text its occurrences take, so the result
// is allocated once at its exact size before a byte is copied.
#include <vimu/strnumber.h>

#include <vimu/error.h>
#include <vimu/string.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Vimu {
namespace Internal {

namespace {

constexpr unsigned int kPercent = 0x25;

// Reads the digit run behind a '%' (pos is just after it) and leaves pos behind the run.
// Returns the number, -1 without digits, or -2 for a run too long for an int: such a
// placeholder is left as text.
int readPlaceholder(const unsigned char* data, StrCur& pos, int length, bool latin)
{
    long long value = 0;
    bool any = false;
    bool tooBig = false;
    for (;;) {
        const StrCur before = pos;
        const Char c = pos.next(data, length, latin);
        const int digit = c == Char::EndOfString ? -1 : c.digitValue();
        if (digit < 0 || digit > 9) {
            pos = before;
            break;
        }
        any = true;
        if (!tooBig) {
            value = value * 10 + digit;
            tooBig = value > INT_MAX;
        }
    }
    if (!any)
        return -1;
    return tooBig ? -2 : static_cast<int>(value);
}

// Byte and character length of the argument's field.
void fieldSize(int width, Char fill, const StrCur& argSize, long long& bytes, long long& chars)
{
    const long long argBytes = argSize.bytes() > 0 ? argSize.bytes() : 0;
    const long long argChars = argSize.chars() > 0 ? argSize.chars() : 0;
    const long long w = std::llabs(static_cast<long long>(width));
    const long long pad = w > argChars ? w - argChars : 0;
    bytes = argBytes + pad * fill.chnum();
    chars = argChars + pad;
}

} // namespace

StrCur ArgEscapeData::resultLen(const StrCur& textSize, int width, Char fill, const StrCur& argSize) const
{
    long long fieldBytes, fieldChars;
    fieldSize(width, fill, argSize, fieldBytes, fieldChars);
    const long long resultBytes = static_cast<long long>(textSize.bytes()) + count * fieldBytes - bytes;
    const long long resultChars = static_cast<long long>(textSize.chars()) + count * fieldChars - chars;
    // Many occurrences of a long argument can pass what a String holds; the size must never
    // wrap around into a buffer too small for the copy.
    if (resultBytes > INT_MAX / 2)
        throw errOutOfRange("String::a: result text too long");
    return StrCur(static_cast<int>(resultChars), static_cast<int>(resultBytes));
}

ArgEscapeData findArgEscapes(const unsigned char* data, StrCur start, const StrCur& size)
{
    ArgEscapeData scan;
    if (start.chars() >= size.chars())
        return scan;
    const int length = size.bytes();
    const bool latin = size.bytes() == size.chars();
    StrCur pos = start;
    for (;;) {
        const StrCur at = pos;
        const Char c = pos.next(data, length, latin);
        if (c == Char::EndOfString)
            break;
        if (c.ucs() != kPercent)
            continue;
        const int number = readPlaceholder(data, pos, length, latin);
        if (number < 0)
            continue;
        const StrCur taken = pos - at;
        if (number < scan.lowest) {
            scan.lowest = number;
            scan.count = 1;
            scan.bytes = taken.bytes();
            scan.chars = taken.chars();
        } else if (number == scan.lowest) {
            ++scan.count;
            scan.bytes += taken.bytes();
            scan.chars += taken.chars();
        }
    }
    return scan;
}

void replaceArgEscapes(unsigned char* dst, const unsigned char* src, StrCur start, const StrCur& size,
                       const ArgEscapeData& scan, int width, const unsigned char* argData, StrCur argSize,
                       Char fill)
{
    const int length = size.bytes();
    const bool latin = size.bytes() == size.chars();
    const int argBytes = argData && argSize.bytes() > 0 ? argSize.bytes() : 0;
    const int argChars = argBytes > 0 ? argSize.chars() : 0;
    const long long w = std::llabs(static_cast<long long>(width));
    const long long pad = w > argChars ? w - argChars : 0;
    unsigned char fillBytes[4] = {};
    const int fillLength = pad > 0 ? fill.utf8(fillBytes) : 0;

    auto writeFill = [&]() {
        if (fillLength == 1) {
            std::memset(dst, fillBytes[0], static_cast<std::size_t>(pad));
            dst += pad;
        } else {
            for (long long i = 0; i < pad; ++i, dst += fillLength)
                std::memcpy(dst, fillBytes, static_cast<std::size_t>(fillLength));
        }
    };

    StrCur copied = start;
    StrCur pos = start;
    int left = start.chars() < size.chars() ? scan.count : 0;
    while (left > 0) {
        const StrCur at = pos;
        const Char c = pos.next(src, length, latin);
        if (c == Char::EndOfString)
            break;
        if (c.ucs() != kPercent)
            continue;
        if (readPlaceholder(src, pos, length, latin) != scan.lowest)
            continue;
        // Text up to here, other placeholders included, goes over in one piece.
        const int run = at.bytes() - copied.bytes();
        std::memcpy(dst, src + copied.bytes(), static_cast<std::size_t>(run));
        dst += run;
        if (width > 0)
            writeFill();
        if (argBytes > 0) {
            std::memcpy(dst, argData, static_cast<std::size_t>(argBytes));
            dst += argBytes;
        }
        if (width < 0)
            writeFill();
        copied = pos;
        --left;
    }
    const int rest = length - copied.bytes();
    if (rest > 0) {
        std::memcpy(dst, src + copied.bytes(), static_cast<std::size_t>(rest));
        dst += rest;
    }
    *dst = 0;
}

} // namespace Internal

// ---- String members ----

String String::a(const String& text, int width, Char fill) const
{
    const unsigned char* src = constData();
    const Internal::ArgEscapeData scan = Internal::findArgEscapes(src, StrCur(), zSize);
    if (scan.count == 0)
        return *this;
    const StrCur length = scan.resultLen(zSize, width, fill, text.size());
    if (length.bytes() == 0)
        return String(LatinConst(0, ""));
    // A reservation of the exact size; its character count is set once it is written.
    String result(Char(Char::EndOfString), length.bytes());
    Internal::replaceArgEscapes(result.data(), src, StrCur(), zSize, scan, width, text.constData(), text.size(), fill);
    result.zSize = length;
    return result;
}

String String::a(const wchar_t* text, int width, Char fill) const
{
    return a(String::fromWChar_t(text, -1), width, fill);
}

String String::a(Char ch, int width, Char fill) const { return a(String(ch, 1), width, fill); }

String String::a(int value, const char* format) const { return a(Internal::longLongToString(value, format)); }

String String::a(unsigned int value, const char* format) const
{
    return a(Internal::unsLongLongToString(value, format));
}

String String::a(long value, const char* format) const { return a(Internal::longLongToString(value, format)); }

String String::a(unsigned long value, const char* format) const
{
    return a(Internal::unsLongLongToString(value, format));
}

String String::a(long long value, const char* format) const { return a(Internal::longLongToString(value, format)); }

String String::a(unsigned long long value, const char* format) const
{
    return a(Internal::unsLongLongToString(value, format));
}

String String::a(const void* pointer, const char* format) const
{
    return a(Internal::unsLongLongToString(reinterpret_cast<std::uintptr_t>(pointer), format));
}

String String::a(double value, const char* format) const { return a(Internal::doubleToString(value, format)); }

String String::a(bool value) const { return a(String(value ? Internal::sTrue() : Internal::sFalse())); }

String String::a(const char*, int, Char) const { return String(); }

} // namespace Vimu
