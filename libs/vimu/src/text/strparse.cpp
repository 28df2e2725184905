// Number and boolean parsing: the text is first mapped to plain ASCII on the stack
// through the fixed symbol record, then read whole.
//
// Floating point is read with std::from_chars (correctly rounded, and blind to the C
// locale the user's session sets), integers by our own reader. Nothing here allocates on
// the way to a successful result; only a failure builds its error text.
#include <vimu/strnumber.h>

#include <vimu/error.h>
#include <vimu/strcompare.h>
#include <vimu/string.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Vimu {
namespace Internal {

namespace {

// At most 255 mapped characters and the terminating 0.
struct Normalised {
    char text[256];
    int length = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What each 7-bit character maps to; 0 when it ends the number. Built once from the
// symbol record, which nothing changes.
struct MapTable {
    char map[128] = {};

    MapTable()
    {
        const Locale& loc = locale();
        for (int d = 0; d < 10; ++d)
            set(loc.zero + d, static_cast<char>('0' + d));
        for (int c = 'a'; c <= 'z'; ++c) {
            set(c, static_cast<char>(c));
            set(c - 'a' + 'A', static_cast<char>(c));
        }
        set(loc.plus, '+');
        set(loc.minus, '-');
        set(loc.decimalPoint, '.');
        set(loc.groupSeparator, ',');
        set(loc.exponent, 'e');
        set(loc.listSeparator, ';');
        set(loc.percent, '%');
    }
    void set(int c, char to)
    {
        if (c > 0 && c < 128)
            map[c] = to;
    }
};

const MapTable& mapTable()
{
    static const MapTable table;
    return table;
}

// The character at byte offset `at`; `at` moves behind it. 7-bit bytes are taken as they
// are, anything else is decoded (and throws when it cannot be text).
inline Char charAt(const unsigned char* data, int& at, int length, bool latin)
{
    if (at >= length)
        return Char(Char::EndOfString);
    if (latin || data[at] < 0x80)
        return Char(static_cast<unsigned int>(data[at++]));
    StrCur pos(0, at);
    const Char c = pos.next(data, length, false);
    at = pos.bytes();
    return c;
}

// The integer part must be grouped by exactly three digits, counted from the decimal point;
// the separators are removed.
bool removeGroupSeparators(Normalised& n)
{
    char* s = n.text;
    int len = n.length;
    int separators = 0;
    int points = 0;
    for (int i = 0; i < len; ++i) {
        if (s[i] == ',') {
            if (i == 0 || i == len - 1 || !isDigit(s[i - 1]) || !isDigit(s[i + 1]))
                return false;
            ++separators;
        } else if (s[i] == '.') {
            ++points;
        }
    }
    if (points > 1)
        return false;
    if (separators == 0)
        return true;
    const char* point = static_cast<const char*>(std::memchr(s, '.', static_cast<std::size_t>(len)));
    if (!point)
        point = static_cast<const char*>(std::memchr(s, 'e', static_cast<std::size_t>(len)));
    int decimal = point ? static_cast<int>(point - s) : len;
    for (int i = 0; i < len && separators > 0;) {
        const int distance = decimal - i;
        const bool groupPlace = distance > 0 && distance % 4 == 0;
        if (s[i] == ',') {
            if (!groupPlace)
                return false;
            std::memmove(s + i, s + i + 1, static_cast<std::size_t>(len - i)); // with the 0
            --len;
            --decimal;
            --separators;
            continue;
        }
        if (groupPlace && !(i == 0 && s[i] == '-'))
            return false;
        ++i;
    }
    n.length = len;
    return true;
}

// Skips whitespace, maps the number's characters and checks that only whitespace follows.
// A null text passes as the empty text.
bool normalise(const unsigned char* data, const StrCur& size, bool groupSeparators, Normalised& n)
{
    n.length = 0;
    n.text[0] = 0;
    if (!data)
        return true;
    const int length = size.bytes();
    if (length <= 0)
        return false;
    const bool latin = size.bytes() == size.chars();
    const char* const map = mapTable().map;
    try {
        int at = 0;
        Char c = charAt(data, at, length, latin);
        while (c != Char::EndOfString && c.isSpace())
            c = charAt(data, at, length, latin);
        if (c == Char::EndOfString)
            return false;
        for (; c.ucs() < 128; c = charAt(data, at, length, latin)) {
            const char mapped = map[c.ucs()];
            if (!mapped)
                break;
            if (n.length == static_cast<int>(sizeof n.text) - 1)
                return false;
            n.text[n.length++] = mapped;
        }
        n.text[n.length] = 0;
        for (; c != Char::EndOfString; c = charAt(data, at, length, latin))
            if (!c.isSpace())
                return false;
    } catch (const Error&) {
        // Bytes that are no text are no number either.
        return false;
    }
    return !groupSeparators || removeGroupSeparators(n);
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    return 99;
}

// The strtoull-style reader over a normalised text. The magnitude must not pass `limit`
// (which depends on the sign for the signed reader).
bool readInteger(const Normalised& n, int base, bool unsignedReader, unsigned long long& magnitude, bool& negative)
{
    magnitude = 0;
    negative = false;
    if (n.length == 0)
        return !unsignedReader;
    const char* s = n.text;
    const char* end = s + n.length;
    while (s != end && (*s == ' ' || (*s >= '\t' && *s <= '\r')))
        ++s;
    if (s != end && (*s == '+' || *s == '-')) {
        if (*s == '-') {
            if (unsignedReader)
                return false;
            negative = true;
        }
        ++s;
    }
    const bool hexPrefix = end - s >= 2 && s[0] == '0' && s[1] == 'x';
    if (base == 0)
        base = hexPrefix ? 16 : (s != end && *s == '0') ? 8 : 10;
    if (base < 2 || base > 36)
        return false;
    if (base == 16 && hexPrefix)
        s += 2;
    unsigned long long limit = std::numeric_limits<unsigned long long>::max();
    if (!unsignedReader)
        limit = negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
    const unsigned long long b = static_cast<unsigned long long>(base);
    bool overflow = false;
    int digits = 0;
    for (; s != end; ++s) {
        const int d = digitValue(*s);
        if (d >= base)
            break;
        ++digits;
        unsigned long long next;
        if (!overflow && (__builtin_mul_overflow(magnitude, b, &next)
                          || __builtin_add_overflow(next, static_cast<unsigned long long>(d), &next) || next > limit))
            overflow = true;
        if (!overflow)
            magnitude = next;
    }
    if (s != end || digits == 0 || overflow) {
        magnitude = 0;
        negative = false;
        return false;
    }
    return true;
}

// A failure: false through `ok`, or the conversion error with the input text.
template <typename T> T fail(bool* ok, const char* prefix, const unsigned char* data, const StrCur& size)
{
    if (ok) {
        *ok = false;
        return T();
    }
    const Error plain(Error::codeFormatError, prefix);
    Error e = plain;
    try {
        e << String(data, size);
    } catch (const Error&) {
        // Bytes that are no text cannot be shown as text: the error carries them in hex.
        e = plain;
        e << dumpBuffer(reinterpret_cast<const char*>(data), size.bytes());
    }
    throw e;
}

template <typename T> T succeed(bool* ok, T value)
{
    if (ok)
        *ok = true;
    return value;
}

const char* const kLongNormalise = "numberToCLocale() : Convert to Long number failed : ";
const char* const kLongParse = "bytearrayToDouble() : Convert to Long number failed : ";
const char* const kULongNormalise = "numberToCLocale() : Convert to Unsigned Long number failed : ";
const char* const kULongParse = "bytearrayToDouble() : Convert to Unsigned Long number failed : ";
const char* const kDoubleNormalise = "numberToCLocale() : Convert to Double number failed : ";
const char* const kDoubleParse = "bytearrayToDouble() : Convert to Double number failed : ";
const char* const kBool = "Convert to Bool failed : ";

template <typename T, long long Low, unsigned long long High>
T narrowSigned(const char* what, const unsigned char* data, const StrCur& size, int base, bool* ok, bool groups)
{
    const long long v = stringToLongLong(data, size, base, ok, groups);
    if (ok && !*ok)
        return 0;
    if (v < Low || v > static_cast<long long>(High))
        return fail<T>(ok, what, data, size);
    return static_cast<T>(v);
}

template <typename T, unsigned long long High>
T narrowUnsigned(const char* what, const unsigned char* data, const StrCur& size, int base, bool* ok, bool groups)
{
    const unsigned long long v = stringToUnsLongLong(data, size, base, ok, groups);
    if (ok && !*ok)
        return 0;
    if (v > High)
        return fail<T>(ok, what, data, size);
    return static_cast<T>(v);
}

// The caseless whole-text comparison with one of the 7-bit words.
bool equalsWord(const unsigned char* data, const StrCur& size, const char* word)
{
    const int length = static_cast<int>(std::strlen(word));
    return stricmp(data, size, reinterpret_cast<const unsigned char*>(word), StrCur(length)) == 0;
}

} // namespace

long long stringToLongLongGeneral(const unsigned char* data, const StrCur& size, int base, bool* ok,
                                  bool groupSeparators)
{
    Normalised n;
    if (!normalise(data, size, groupSeparators, n))
        return fail<long long>(ok, kLongNormalise, data, size);
    unsigned long long magnitude;
    bool negative;
    if (!readInteger(n, base, false, magnitude, negative))
        return fail<long long>(ok, kLongParse, data, size);
    // Negated in unsigned arithmetic: -2^63 has no positive counterpart.
    return succeed(ok, static_cast<long long>(negative ? 0ull - magnitude : magnitude));
}

unsigned long long stringToUnsLongLongGeneral(const unsigned char* data, const StrCur& size, int base, bool* ok,
                                              bool groupSeparators)
{
    Normalised n;
    if (!normalise(data, size, groupSeparators, n))
        return fail<unsigned long long>(ok, kULongNormalise, data, size);
    unsigned long long magnitude;
    bool negative;
    if (!readInteger(n, base, true, magnitude, negative))
        return fail<unsigned long long>(ok, kULongParse, data, size);
    return succeed(ok, magnitude);
}

double stringToDoubleGeneral(const unsigned char* data, const StrCur& size, bool* ok, bool groupSeparators)
{
    Normalised n;
    if (!normalise(data, size, groupSeparators, n))
        return fail<double>(ok, kDoubleNormalise, data, size);
    const char* s = n.text;
    if (n.length == 0)
        return succeed(ok, 0.0);
    if (std::strcmp(s, "nan") == 0)
        return succeed(ok, std::numeric_limits<double>::quiet_NaN());
    if (std::strcmp(s, "inf") == 0 || std::strcmp(s, "+inf") == 0)
        return succeed(ok, std::numeric_limits<double>::infinity());
    if (std::strcmp(s, "-inf") == 0)
        return succeed(ok, -std::numeric_limits<double>::infinity());

    const char* end = s + n.length;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    // Only digits with a fraction and an exponent: from_chars alone would also take
    // "infinity" and "nan(...)".
    if (s == end || !(isDigit(*s) || *s == '.'))
        return fail<double>(ok, kDoubleParse, data, size);
    double value = 0;
    const auto r = std::from_chars(s, end, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument || r.ptr != end)
        return fail<double>(ok, kDoubleParse, data, size);
    if (r.ec == std::errc::result_out_of_range || std::isinf(value))
        return fail<double>(ok, kDoubleParse, data, size);
    if (value == 0) {
        // Underflow to zero from a text that is not zero.
        for (const char* p = s; p != end && *p != 'e'; ++p)
            if (*p >= '1' && *p <= '9')
                return fail<double>(ok, kDoubleParse, data, size);
    }
    return succeed(ok, negative ? -value : value);
}

// ---- Plain texts ----
// Most number texts are bare decimal digits, perhaps after a minus: written by
// String::number, read back from files and the server. Those std::from_chars reads straight
// from the string's bytes, with the result the general reader gives. Anything else (a plus,
// whitespace, separators, another base, a value out of range, a text longer than the
// general reader takes) goes the general way, which also builds the failures.

namespace {

// What the general reader takes at most; a longer text fails there and must fail here.
constexpr int kPlainLimit = static_cast<int>(sizeof(Normalised::text)) - 1;

bool plainStart(const unsigned char* data, int length, bool minusAllowed)
{
    if (length <= 0 || length > kPlainLimit)
        return false;
    const unsigned char c = data[0];
    if (isDigit(static_cast<char>(c)))
        return true;
    return minusAllowed && c == '-' && length > 1 && isDigit(static_cast<char>(data[1]));
}

template <typename T> bool readPlainInteger(const unsigned char* data, const StrCur& size, int base, bool groups, T& v)
{
    if (base != 10 || groups || !data || !plainStart(data, size.bytes(), std::is_signed_v<T>))
        return false;
    const char* begin = reinterpret_cast<const char*>(data);
    const char* end = begin + size.bytes();
    const auto r = std::from_chars(begin, end, v);
    return r.ec == std::errc() && r.ptr == end;
}

} // namespace

long long stringToLongLong(const unsigned char* data, const StrCur& size, int base, bool* ok, bool groupSeparators)
{
    long long v;
    if (readPlainInteger(data, size, base, groupSeparators, v))
        return succeed(ok, v);
    return stringToLongLongGeneral(data, size, base, ok, groupSeparators);
}

unsigned long long stringToUnsLongLong(const unsigned char* data, const StrCur& size, int base, bool* ok,
                                       bool groupSeparators)
{
    unsigned long long v;
    if (readPlainInteger(data, size, base, groupSeparators, v))
        return succeed(ok, v);
    return stringToUnsLongLongGeneral(data, size, base, ok, groupSeparators);
}

double stringToDouble(const unsigned char* data, const StrCur& size, bool* ok, bool groupSeparators)
{
    // Digits, a point and an exponent only: from_chars alone would also take "infinity"
    // and "nan(...)", which the general reader refuses.
    if (!groupSeparators && data && plainStart(data, size.bytes(), true)) {
        const char* begin = reinterpret_cast<const char*>(data);
        const char* end = begin + size.bytes();
        double v;
        const auto r = std::from_chars(begin, end, v, std::chars_format::general);
        // A zero may be an underflow, which the general reader refuses: it looks again.
        if (r.ec == std::errc() && r.ptr == end && std::isfinite(v) && v != 0)
            return succeed(ok, v);
    }
    return stringToDoubleGeneral(data, size, ok, groupSeparators);
}

int toInt(const unsigned char* data, const StrCur& size, int base, bool* ok, bool groupSeparators)
{
    return narrowSigned<int, -2147483648LL, 2147483647ull>("toInt() : Number is out of range : ", data, size, base, ok,
                                                          groupSeparators);
}

short toShort(const unsigned char* data, const StrCur& size, int base, bool* ok, bool groupSeparators)
{
    return narrowSigned<short, -32768LL, 32767ull>("toShort() : Number is out of range : ", data, size, base, ok,
                                                  groupSeparators);
}

unsigned int toUInt(const unsigned char* data, const StrCur& size, int base, bool* ok, bool groupSeparators)
{
    return narrowUnsigned<unsigned int, 4294967295ull>("toUInt() : Number is out of range : ", data, size, base, ok,
                                                       groupSeparators);
}

unsigned short toUShort(const unsigned char* data, const StrCur& size, int base, bool* ok, bool groupSeparators)
{
    return narrowUnsigned<unsigned short, 65535ull>("toUShort() : Number is out of range : ", data, size, base, ok,
                                                    groupSeparators);
}

bool toBool(const unsigned char* data, const StrCur& size, bool* ok)
{
    if (!data)
        return fail<bool>(ok, kBool, data, size);
    static const char* const trueWords[] = {"true", "on", "1", "t"};
    static const char* const falseWords[] = {"false", "off", "0", "f"};
    try {
        for (const char* w : trueWords)
            if (equalsWord(data, size, w))
                return succeed(ok, true);
        for (const char* w : falseWords)
            if (equalsWord(data, size, w))
                return succeed(ok, false);
    } catch (const Error&) {
        return fail<bool>(ok, kBool, data, size);
    }
    bool parsed = false;
    const unsigned long long v = stringToUnsLongLong(data, size, 10, &parsed, false);
    if (!parsed || v > 4294967295ull)
        return fail<bool>(ok, kBool, data, size);
    return succeed(ok, v != 0);
}

} // namespace Internal

// ---- String members ----

bool String::asBool(bool* ok) const { return Internal::toBool(constData(), zSize, ok); }

int String::asInt(bool* ok, int base) const { return Internal::toInt(constData(), zSize, base, ok, false); }

unsigned int String::asUInt(bool* ok, int base) const
{
    return Internal::toUInt(constData(), zSize, base, ok, false);
}

short String::asShort(bool* ok, int base) const { return Internal::toShort(constData(), zSize, base, ok, false); }

unsigned short String::asUShort(bool* ok, int base) const
{
    return Internal::toUShort(constData(), zSize, base, ok, false);
}

long long String::asLongLong(bool* ok, int base) const
{
    return Internal::stringToLongLong(constData(), zSize, base, ok, false);
}

unsigned long long String::asULongLong(bool* ok, int base) const
{
    return Internal::stringToUnsLongLong(constData(), zSize, base, ok, false);
}

double String::asDouble(bool* ok) const { return Internal::stringToDouble(constData(), zSize, ok, false); }

float String::asFloat(bool* ok) const { return static_cast<float>(asDouble(ok)); }

} // namespace Vimu
