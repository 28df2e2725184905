// Number and boolean formatting: the format texts, integer digits, floating-point layouts.
//
// Floating-point digits come from std::to_chars, which is exact, thread-safe and never asks
// the C locale: the user's locale is set at start-up, and a decimal comma must never reach
// a stored or logged number. The layouts (grouping, padding, exponent form) are our own, so
// every symbol comes from the fixed record of locale().
#include <vimu/strnumber.h>

#include <vimu/error.h>
#include <vimu/string.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace Vimu {
namespace Internal {

Locale::Locale() noexcept
    : zero('0'), plus('+'), minus('-'), decimalPoint('.'), groupSeparator('\''), exponent('e'),
      listSeparator(';'), percent('%')
{
}

const Locale& locale() noexcept
{
    static const Locale record;
    return record;
}

const LatinConst& sTrue()
{
    static const LatinConst text(4, "true");
    return text;
}

const LatinConst& sFalse()
{
    static const LatinConst text(5, "false");
    return text;
}

namespace {

enum FormatFlag : unsigned {
    flagAlternate = 1,
    flagZeroFill = 2,
    flagLeft = 4,
    flagSpace = 8,
    flagPlus = 16,
    flagGroup = 32,
    flagUpper = 64
};

enum class Form { Exponent, Fixed, General };

struct FormatSpec {
    unsigned flags = 0;
    int width = 0;
    int precision = 0;
    bool precisionGiven = false;
    int base = 10;
    Form form = Form::General;
};

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits into an int; a value that does not fit gives `overflow`.
int readNumber(const char*& p, int overflow)
{
    long long v = 0;
    bool tooBig = false;
    while (isAsciiDigit(*p)) {
        if (!tooBig) {
            v = v * 10 + (*p - '0');
            tooBig = v > INT_MAX;
        }
        ++p;
    }
    return tooBig ? overflow : static_cast<int>(v);
}

// A format that breaks the rules leaves every default in place.
FormatSpec parseFormat(const char* format)
{
    FormatSpec spec;
    if (!format)
        return spec;
    FormatSpec read;
    const char* p = format;
    for (;; ++p) {
        switch (*p) {
        case '%': continue;
        case '#': read.flags |= flagAlternate; continue;
        case '0': read.flags |= flagZeroFill; continue;
        case '-': read.flags |= flagLeft; continue;
        case ' ': read.flags |= flagSpace; continue;
        case '+': read.flags |= flagPlus; continue;
        case '\'': read.flags |= flagGroup; continue;
        default: break;
        }
        break;
    }
    read.width = readNumber(p, 0);
    if (*p == '.') {
        ++p;
        if (isAsciiDigit(*p)) {
            // A precision too large for an int is no precision at all.
            const int precision = readNumber(p, -1);
            if (precision >= 0) {
                read.precision = precision;
                read.precisionGiven = true;
            }
        }
    }
    switch (*p) {
    case 'd': case 'i': read.base = 10; break;
    case 'o': read.base = 8; break;
    case 'X': read.flags |= flagUpper; [[fallthrough]];
    case 'x': read.base = 16; break;
    case 'E': read.flags |= flagUpper; [[fallthrough]];
    case 'e': read.form = Form::Exponent; break;
    case 'F': read.flags |= flagUpper; [[fallthrough]];
    case 'f': read.form = Form::Fixed; break;
    case 'G': read.flags |= flagUpper; [[fallthrough]];
    case 'g': read.form = Form::General; break;
    default: return spec;
    }
    if (p[1] != 0)
        return spec;
    return read;
}

// Text built right to left at the end of a buffer: on the stack for every usual number,
// on the heap only when a precision or width asks for more.
class Backwards {
public:
    explicit Backwards(std::size_t need)
    {
        // A String holds at most INT_MAX / 2 bytes; refuse before allocating for more.
        if (need > static_cast<std::size_t>(INT_MAX / 2))
            throw errMemAllocFailed("Number text too long");
        if (need > sizeof zLocal) {
            zHeap.resize(need);
            zEnd = zHeap.data() + need;
        } else {
            zEnd = zLocal + sizeof zLocal;
        }
        zPos = zEnd;
    }
    void put(char c) { *--zPos = c; }
    void put(char c, long long n)
    {
        for (; n > 0; --n)
            *--zPos = c;
    }
    void put(const char* s, int n)
    {
        zPos -= n;
        std::memcpy(zPos, s, static_cast<std::size_t>(n));
    }
    int length() const { return static_cast<int>(zEnd - zPos); }
    char first() const { return *zPos; }

    String take(bool upper)
    {
        if (upper)
            for (char* c = zPos; c != zEnd; ++c)
                if (*c >= 'a' && *c <= 'z')
                    *c = static_cast<char>(*c - 'a' + 'A');
        return String(reinterpret_cast<const unsigned char*>(zPos), StrCur(length()));
    }

private:
    char zLocal[128];
    std::vector<char> zHeap;
    char* zEnd;
    char* zPos;
};

// The shared steps of signed and unsigned integers; `negative` only for signed base 10.
String formatInteger(unsigned long long magnitude, bool negative, bool signedValue, const FormatSpec& spec)
{
    const Locale& loc = locale();
    unsigned flags = spec.flags;
    if (spec.base != 10 || !signedValue)
        flags &= ~(flagSpace | flagPlus);
    const int precision = spec.precisionGiven ? spec.precision : 1;
    const bool grouping = spec.base == 10 && (flags & flagGroup);

    // Digits with separators (at most 22 + 7), then precision, prefix and fill zeros.
    const std::size_t need = 40 + static_cast<std::size_t>(std::max(precision, spec.width));
    Backwards out(need);

    static const char digitChars[] = "0123456789abcdef";
    if (spec.base == 10) {
        // A constant divisor: the compiler multiplies instead of dividing.
        int digits = 0;
        for (unsigned long long v = magnitude; v != 0; v /= 10) {
            if (grouping && digits > 0 && digits % 3 == 0)
                out.put(loc.groupSeparator);
            out.put(static_cast<char>(loc.zero + static_cast<int>(v % 10)));
            ++digits;
        }
    } else {
        const int shift = spec.base == 16 ? 4 : 3;
        const unsigned long long mask = static_cast<unsigned long long>(spec.base) - 1;
        for (unsigned long long v = magnitude; v != 0; v >>= shift)
            out.put(digitChars[v & mask]);
    }
    const char zeroChar = spec.base == 10 ? loc.zero : '0';
    out.put(zeroChar, static_cast<long long>(precision) - out.length());
    if (spec.base == 8 && (flags & flagAlternate) && (out.length() == 0 || out.first() != '0'))
        out.put('0');

    const bool hexPrefix = spec.base == 16 && (flags & flagAlternate) && magnitude != 0;
    if ((flags & flagZeroFill) && !(flags & flagLeft) && !spec.precisionGiven) {
        long long fill = static_cast<long long>(spec.width) - out.length();
        if (negative || (flags & (flagPlus | flagSpace)))
            --fill;
        if (hexPrefix)
            fill -= 2;
        out.put(zeroChar, fill);
    }
    if (hexPrefix)
        out.put("0x", 2);
    if (negative)
        out.put(loc.minus);
    else if (flags & flagPlus)
        out.put(loc.plus);
    else if (flags & flagSpace)
        out.put(' ');
    return out.take(flags & flagUpper);
}

// A double has at most 767 significant decimal digits and 1074 places after the point;
// digits asked beyond those are zeros, which the layouts add themselves.
constexpr int maxSignificant = 780;
constexpr int maxPlaces = 1100;

// The digits D (no sign, no point) and the point position P of |value| = 0.D * 10^P, as
// the classic ecvt/fcvt pair gives them. `count` significant digits, or (fixed) `count`
// places after the point.
struct Digits {
    char text[maxPlaces + 330];
    int length = 0;
    int point = 0;
};

void significantDigits(double magnitude, int count, Digits& d)
{
    count = std::clamp(count, 1, maxSignificant);
    char buf[maxSignificant + 16];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, count - 1);
    const char* p = buf;
    const char* end = r.ptr;
    while (p != end && *p != 'e') {
        if (*p != '.')
            d.text[d.length++] = *p;
        ++p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    // Zero comes out as 0.0e+00: point 1, so it lays out as "0" and "0e+00".
    d.point = exponent + 1;
}

void fixedDigits(double magnitude, int places, Digits& d)
{
    places = std::min(places, maxPlaces);
    char buf[sizeof d.text + 8];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, places);
    const char* p = buf;
    const char* end = r.ptr;
    // A zero integer part gives no digits: 0.05 to two places is D "05" with P 0, as
    // fcvt has it.
    if (*p == '0')
        ++p;
    for (; p != end && *p != '.'; ++p)
        d.text[d.length++] = *p;
    d.point = d.length;
    if (p != end)
        for (++p; p != end; ++p)
            d.text[d.length++] = *p;
}

enum class Mode { DecimalPlaces, Significant, Trimmed };

} // namespace

String longLongToStringGeneral(long long value, const char* format)
{
    const FormatSpec spec = parseFormat(format);
    if (spec.base != 10)
        return formatInteger(static_cast<unsigned long long>(value), false, true, spec);
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the most negative value exact.
    const unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value);
    return formatInteger(magnitude, negative, true, spec);
}

String unsLongLongToStringGeneral(unsigned long long value, const char* format)
{
    return formatInteger(value, false, false, parseFormat(format));
}

String doubleToStringGeneral(double value, const char* format)
{
    const Locale& loc = locale();
    FormatSpec spec = parseFormat(format);
    if (!spec.precisionGiven)
        spec.precision = 6;
    const unsigned flags = spec.flags;
    const int precision = spec.precision;
    const bool showPoint = flags & flagAlternate;
    const bool grouping = flags & flagGroup;

    auto finish = [&](Backwards& out, bool negative) {
        if (negative)
            out.put(loc.minus);
        else if (flags & flagPlus)
            out.put(loc.plus);
        else if (flags & flagSpace)
            out.put(' ');
        return out.take(flags & flagUpper);
    };

    if (std::isnan(value)) {
        Backwards out(8);
        out.put("nan", 3);
        return finish(out, false);
    }
    if (std::isinf(value)) {
        Backwards out(8);
        out.put("inf", 3);
        return finish(out, value < 0);
    }

    const bool negative = std::signbit(value) && value != 0;
    const double magnitude = std::fabs(value);
    Digits d;
    Mode mode = Mode::DecimalPlaces;
    bool exponentLayout = false;
    switch (spec.form) {
    case Form::Fixed:
        fixedDigits(magnitude, precision, d);
        break;
    case Form::Exponent:
        significantDigits(magnitude, precision >= INT_MAX ? INT_MAX : precision + 1, d);
        exponentLayout = true;
        break;
    case Form::General:
        significantDigits(magnitude, precision == 0 ? 1 : precision, d);
        mode = showPoint ? Mode::Significant : Mode::Trimmed;
        break;
    }
    if (spec.form != Form::Fixed)
        while (d.length > 1 && d.text[d.length - 1] == '0')
            --d.length;
    if (spec.form == Form::General)
        exponentLayout = !(d.point == d.length || (d.point > -4 && d.point <= precision));

    // Room: the digits, the zeros that P or the precision add, separators, point, sign,
    // exponent and the zero fill.
    const long long zeros = static_cast<long long>(std::abs(d.point)) + precision + 2;
    const std::size_t need = static_cast<std::size_t>(d.length + zeros + zeros / 3 + 16)
                             + static_cast<std::size_t>(spec.width);
    Backwards out(need);

    if (!exponentLayout) {
        int point = d.point;
        long long leading = 0;
        if (point < 0) {
            leading = -static_cast<long long>(point);
            point = 0;
        }
        // The digit run: the leading zeros, D, zeros up to P, then the zeros the mode asks for.
        long long length = leading + d.length;
        long long trailing = std::max(0LL, point - length);
        length += trailing;
        if (mode == Mode::DecimalPlaces)
            trailing += std::max(0LL, point + precision - length);
        else if (mode == Mode::Significant)
            trailing += std::max(0LL, static_cast<long long>(precision) - length);
        length = leading + d.length + trailing;

        // The digit run is `leading` zeros, D, then `trailing` zeros; the point goes after
        // `point` of them. Written from the right.
        const long long ownEnd = leading + d.length;
        auto digitAt = [&](long long i) -> char {
            return i >= leading && i < ownEnd ? d.text[i - leading] : loc.zero;
        };
        const long long tailFrom = std::max(static_cast<long long>(point), ownEnd);
        out.put(loc.zero, length - tailFrom);
        for (long long i = std::min(length, tailFrom) - 1; i >= point; --i)
            out.put(digitAt(i));
        if (showPoint || point < length)
            out.put(loc.decimalPoint);
        for (long long i = point - 1, n = 0; i >= 0; --i, ++n) {
            if (grouping && n > 0 && n % 3 == 0)
                out.put(loc.groupSeparator);
            out.put(digitAt(i));
        }
        if (point == 0)
            out.put(loc.zero);
    } else {
        long long length = d.length;
        if (mode == Mode::DecimalPlaces)
            length = std::max(length, static_cast<long long>(precision) + 1);
        else if (mode == Mode::Significant)
            length = std::max(length, static_cast<long long>(precision));
        const String exponent = longLongToString(static_cast<long long>(d.point) - 1, "+10.2d");
        out.put(reinterpret_cast<const char*>(exponent.constData()), exponent.size().bytes());
        out.put(loc.exponent);
        out.put(loc.zero, length - d.length);
        out.put(d.text + 1, d.length - 1);
        if (showPoint || length > 1)
            out.put(loc.decimalPoint);
        out.put(d.text[0]);
    }

    if ((flags & flagZeroFill) && !(flags & flagLeft)) {
        long long fill = static_cast<long long>(spec.width) - out.length();
        if (negative || (flags & (flagPlus | flagSpace)))
            --fill;
        out.put(loc.zero, fill);
    }
    return finish(out, negative);
}


// ---- The plain forms ----
// Most numbers are written without flags or width: integers in decimal, doubles in "%.Ng"
// or "%.Nf". Those texts are exactly what std::to_chars writes, so they skip the format
// parser and the layout engine. The symbols of locale() are the C ones, which to_chars
// uses; the general path stays the reference (the fuzz target holds the two together).

namespace {

// Whether a format asks for the default integer form ("%d" or none at all).
bool plainIntegerFormat(const char* format)
{
    return !format || (format[0] == '%' && format[1] == 'd' && format[2] == 0);
}

// "%.Ng" or "%.Nf" with N of one or two digits: the precision, and fixed or general.
// Anything else (flags, width, other letters) gives false.
bool plainDoubleFormat(const char* format, int& precision, bool& fixed)
{
    if (!format) {
        precision = 6;
        fixed = false;
        return true;
    }
    if (format[0] != '%' || format[1] != '.' || !isAsciiDigit(format[2]))
        return false;
    const char* p = format + 2;
    precision = *p++ - '0';
    if (isAsciiDigit(*p))
        precision = precision * 10 + (*p++ - '0');
    if ((*p != 'g' && *p != 'f') || p[1] != 0)
        return false;
    fixed = *p == 'f';
    return true;
}

String plainText(const char* text, const char* end)
{
    const int n = static_cast<int>(end - text);
    return String(reinterpret_cast<const unsigned char*>(text), StrCur(n));
}

} // namespace

// The integer forms are written by the String members below, which reach the local area.
String longLongToString(long long value, const char* format) { return String::number(value, format); }
String unsLongLongToString(unsigned long long value, const char* format) { return String::number(value, format); }

String doubleToString(double value, const char* format)
{
    int precision;
    bool fixed;
    // NaN and infinity have texts of their own, and a negative zero is written without
    // its sign: both are left to the general path.
    if (!plainDoubleFormat(format, precision, fixed) || !std::isfinite(value) || value == 0)
        return doubleToStringGeneral(value, format);
    // %g with precision 0 means one digit, as printf has it.
    const std::chars_format form = fixed ? std::chars_format::fixed : std::chars_format::general;
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, form, fixed || precision ? precision : 1);
    // A fixed form of a large value needs more room: the general path has it.
    if (r.ec != std::errc())
        return doubleToStringGeneral(value, format);
    return plainText(text, r.ptr);
}

} // namespace Internal

// ---- String members ----

String String::number(int value, const char* format) { return number(static_cast<long long>(value), format); }
String String::number(unsigned int value, const char* format)
{
    return number(static_cast<unsigned long long>(value), format);
}
String String::number(long value, const char* format) { return number(static_cast<long long>(value), format); }
String String::number(unsigned long value, const char* format)
{
    return number(static_cast<unsigned long long>(value), format);
}
// A plain decimal integer is written by std::to_chars straight into the local area of the
// String returned (twenty digits and a sign fit it): no copy of the digits.
String String::number(long long value, const char* format)
{
    if (!Internal::plainIntegerFormat(format))
        return Internal::longLongToStringGeneral(value, format);
    return [value] {
        String text;
        char* at = reinterpret_cast<char*>(text.zLocal);
        const int n = static_cast<int>(std::to_chars(at, at + cacheSize - 1, value).ptr - at);
        text.zLocal[n] = 0;
        text.zSize = StrCur(n);
        return text;
    }();
}
String String::number(unsigned long long value, const char* format)
{
    if (!Internal::plainIntegerFormat(format))
        return Internal::unsLongLongToStringGeneral(value, format);
    // Within the signed range the plain forms write the same text.
    if (value <= static_cast<unsigned long long>(LLONG_MAX))
        return number(static_cast<long long>(value), nullptr);
    char text[24];
    return Internal::plainText(text, std::to_chars(text, text + sizeof text, value).ptr);
}
String String::number(double value, const char* format) { return Internal::doubleToString(value, format); }
String String::number(bool value) { return String(value ? Internal::sTrue() : Internal::sFalse()); }

String& String::operator<<(short value) { return append(Internal::longLongToString(value, "%d")); }
String& String::operator<<(unsigned short value) { return append(Internal::unsLongLongToString(value, "%d")); }
String& String::operator<<(int value) { return append(Internal::longLongToString(value, "%d")); }
String& String::operator<<(unsigned int value) { return append(Internal::unsLongLongToString(value, "%d")); }
String& String::operator<<(long value) { return append(Internal::longLongToString(value, "%d")); }
String& String::operator<<(unsigned long value) { return append(Internal::unsLongLongToString(value, "%d")); }
String& String::operator<<(long long value) { return append(Internal::longLongToString(value, "%d")); }
String& String::operator<<(unsigned long long value) { return append(Internal::unsLongLongToString(value, "%d")); }
String& String::operator<<(float value) { return append(Internal::doubleToString(value, "%.6g")); }
String& String::operator<<(double value) { return append(Internal::doubleToString(value, "%.6g")); }
String& String::operator<<(bool value) { return *this << (value ? Internal::sTrue() : Internal::sFalse()); }

} // namespace Vimu
