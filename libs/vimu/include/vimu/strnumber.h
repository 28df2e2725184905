// Numbers and booleans as text, and the %N placeholders of message texts.
//
// These are the raw workers behind String::number, the number operator<<, the as*()
// readers and the a() family of Vimu::String; call the String members unless you hold raw
// UTF-8 already.
//
// Formatting takes a short printf-like format: flags "#0- +'" (a '%' is skipped among
// them), a width, a precision ".N" and one conversion letter of "diouxXeEfFgG". A format
// that breaks these rules is ignored as a whole and the defaults apply ("%d" for integers,
// "%g" with 6 digits for floating point). The symbols come from one fixed record, never
// from the process locale, so a number text reads the same whatever the user's locale:
//
//     Internal::longLongToString(1234567, "'d");     // "1'234'567"
//     Internal::doubleToString(3.14159, "%.2f");     // "3.14"
//
// Parsing reads the whole text (whitespace around it allowed) or fails; with an ok flag a
// failure sets it false and gives 0, without one it throws Vimu::Error 6008:
//
//     bool ok;
//     int port = Internal::toInt(text, size, 10, &ok, false);
//
// Placeholders are a '%' followed by decimal digits; each fill-in replaces every occurrence
// of the lowest number still in the text (see String::a).
#pragma once

#include <vimu/char.h>
#include <vimu/global.h>
#include <vimu/strcur.h>

namespace Vimu {

class String;

namespace Internal {

// The symbols that number texts are written and read with.
struct VIMU_EXPORT Locale {
    Locale() noexcept;
    Locale(const Locale&) noexcept = default;
    Locale(Locale&&) noexcept = default;
    Locale& operator=(const Locale&) noexcept = default;
    Locale& operator=(Locale&&) noexcept = default;

    char zero;
    char plus;
    char minus;
    char decimalPoint;
    char groupSeparator;
    char exponent;
    char listSeparator;
    char percent;
};

// The one process-wide record; nothing changes it.
VIMU_EXPORT const Locale& locale() noexcept;

// ---- Formatting ----
// A width or precision that asks for more text than a String holds throws
// errMemAllocFailed; nothing else fails.

VIMU_EXPORT String longLongToString(long long value, const char* format);
VIMU_EXPORT String unsLongLongToString(unsigned long long value, const char* format);
VIMU_EXPORT String doubleToString(double value, const char* format);
// The same conversions with every format through the format parser and the layouts of
// our own, never the shortcut for the plain forms; the reference that tests and the fuzz
// target hold the shortcut against.
VIMU_EXPORT String longLongToStringGeneral(long long value, const char* format);
VIMU_EXPORT String unsLongLongToStringGeneral(unsigned long long value, const char* format);
VIMU_EXPORT String doubleToStringGeneral(double value, const char* format);
// "true" and "false".
VIMU_EXPORT const LatinConst& sTrue();
VIMU_EXPORT const LatinConst& sFalse();

// ---- Parsing ----
// `data` may be null for the null text: the signed and floating-point readers then give 0
// with success, the unsigned and boolean readers fail. With groupSeparators the integer
// part may be grouped by three with the group separator (1'234'567); without, a separator
// makes the text invalid.

VIMU_EXPORT long long stringToLongLong(const unsigned char* data, const StrCur& size, int base, bool* ok,
                                       bool groupSeparators);
VIMU_EXPORT unsigned long long stringToUnsLongLong(const unsigned char* data, const StrCur& size, int base,
                                                   bool* ok, bool groupSeparators);
VIMU_EXPORT double stringToDouble(const unsigned char* data, const StrCur& size, bool* ok, bool groupSeparators);
// The same readers without the shortcut for plain texts (decimal digits with at most a
// leading minus, nothing around them), for tests and the fuzz target.
VIMU_EXPORT long long stringToLongLongGeneral(const unsigned char* data, const StrCur& size, int base, bool* ok,
                                              bool groupSeparators);
VIMU_EXPORT unsigned long long stringToUnsLongLongGeneral(const unsigned char* data, const StrCur& size, int base,
                                                          bool* ok, bool groupSeparators);
VIMU_EXPORT double stringToDoubleGeneral(const unsigned char* data, const StrCur& size, bool* ok,
                                         bool groupSeparators);
// The narrow readers fail (and without an ok flag throw 6008) when the value does not fit.
VIMU_EXPORT int toInt(const unsigned char* data, const StrCur& size, int base, bool* ok, bool groupSeparators);
VIMU_EXPORT short toShort(const unsigned char* data, const StrCur& size, int base, bool* ok, bool groupSeparators);
VIMU_EXPORT unsigned int toUInt(const unsigned char* data, const StrCur& size, int base, bool* ok,
                                bool groupSeparators);
VIMU_EXPORT unsigned short toUShort(const unsigned char* data, const StrCur& size, int base, bool* ok,
                                    bool groupSeparators);
// "true", "on", "1", "t" / "false", "off", "0", "f" in any case, else an unsigned decimal
// number (not 0 is true).
VIMU_EXPORT bool toBool(const unsigned char* data, const StrCur& size, bool* ok);

// ---- Placeholders ----

// What a scan of a text found about its lowest-numbered placeholder.
struct VIMU_EXPORT ArgEscapeData {
    // The lowest number; 2147483647 when the text has none.
    int lowest = 2147483647;
    // Occurrences of that number.
    int count = 0;
    // Total length of those occurrences, '%' and digits.
    int bytes = 0;
    int chars = 0;

    // The size of the text once every occurrence holds the argument's field (the argument
    // padded with `fill` to |width| characters). Throws errOutOfRange when it would not fit
    // a String.
    StrCur resultLen(const StrCur& textSize, int width, Char fill, const StrCur& argSize) const;
};

// Scans the text from `start` to `size`; throws 6001 on bytes that cannot be UTF-8.
VIMU_EXPORT ArgEscapeData findArgEscapes(const unsigned char* data, StrCur start, const StrCur& size);
// Writes the text with every occurrence of scan.lowest replaced by the argument's field,
// and a 0 byte after it; dst holds resultLen().bytes + 1 bytes.
VIMU_EXPORT void replaceArgEscapes(unsigned char* dst, const unsigned char* src, StrCur start, const StrCur& size,
                                   const ArgEscapeData& scan, int width, const unsigned char* argData,
                                   StrCur argSize, Char fill);

} // namespace Internal

} // namespace Vimu
