// Number and boolean parsing: bases, bounds, whitespace, group separators, booleans, the
// ok flag and the conversion error, and independence from the process locale.
#include <vimu/error.h>
#include <vimu/string.h>
#include <vimu/strnumber.h>

#include "support/germanlocale.h"
#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

using Vimu::String;
using Vimu::StrCur;
namespace Internal = Vimu::Internal;

namespace {

constexpr auto& str = VimuTest::text;

// The result through the ok flag: empty when the conversion failed (and then gave 0).
template <typename T, typename F> std::optional<T> withOk(F convert)
{
    bool ok = true;
    const T v = convert(&ok);
    if (!ok) {
        EXPECT_EQ(v, T()) << "a failure gives 0";
        return std::nullopt;
    }
    return v;
}

// The error code and text thrown without an ok flag (code 0 when nothing was thrown).
template <typename F> Vimu::Error thrown(F convert)
{
    try {
        convert(nullptr);
    } catch (const Vimu::Error& e) {
        return e;
    }
    return Vimu::Error();
}

std::optional<long long> asLongLong(const String& s, int base = 10)
{
    return withOk<long long>([&](bool* ok) { return s.asLongLong(ok, base); });
}

TEST(StrParse, SignedIntegers)
{
    struct Case {
        const char* text;
        int base;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        {"42", 10, 42},
        {" 42 ", 10, 42},
        {"\t-42\n", 10, -42},
        {"+42", 10, 42},
        {"42abc", 10, std::nullopt},
        {"4 2", 10, std::nullopt},
        {"", 10, std::nullopt},
        {"   ", 10, std::nullopt},
        {"-", 10, std::nullopt},
        {"+", 10, std::nullopt},
        {"--1", 10, std::nullopt},
        {"1.0", 10, std::nullopt},
        {"0x1F", 16, 31},
        {"0X1f", 16, 31},
        {"1F", 16, 31},
        {"-0x1F", 16, -31},
        {"0x1F", 10, std::nullopt},
        {"0x1F", 0, 31},
        {"010", 0, 8},
        {"010", 10, 10},
        {"0", 0, 0},
        {"08", 0, std::nullopt},
        {"0x", 16, std::nullopt},
        {"0x", 0, std::nullopt},
        {"z", 36, 35},
        {"101", 2, 5},
        {"2", 2, std::nullopt},
        {"5", 1, std::nullopt},
        {"5", 37, std::nullopt},
        {"9223372036854775807", 10, LLONG_MAX},
        {"-9223372036854775808", 10, LLONG_MIN},
        {"9223372036854775808", 10, std::nullopt},
        {"-9223372036854775809", 10, std::nullopt},
        {"99999999999999999999999999", 10, std::nullopt},
        {"7fffffffffffffff", 16, LLONG_MAX},
        {"8000000000000000", 16, std::nullopt},
        {"1'234", 10, std::nullopt}, // group separators only when asked for
        {"1,234", 10, std::nullopt},
        {"\xC2\xA0" "12\xE3\x80\x80", 10, 12}, // any Unicode space around the number
        {"\xD9\xA1", 10, std::nullopt},          // other scripts' digits are not mapped
    };
    for (const Case& c : cases)
        EXPECT_EQ(asLongLong(String(c.text), c.base), c.expected) << "'" << c.text << "' base " << c.base;

    // Bytes that are no text are no number, with or without the ok flag's promise.
    const unsigned char bad[] = {'1', '2', ' ', 0xFF};
    bool ok = true;
    EXPECT_EQ(Internal::stringToLongLong(bad, StrCur(3, 4), 10, &ok, false), 0);
    EXPECT_FALSE(ok);
    const Vimu::Error e = thrown([&](bool* f) { Internal::stringToLongLong(bad, StrCur(3, 4), 10, f, false); });
    EXPECT_EQ(e.code(), 6008);
    EXPECT_EQ(str(e.msg()).rfind("numberToCLocale() : Convert to Long number failed : ", 0), 0u) << str(e.msg());
}

TEST(StrParse, NarrowIntegersAndTheirBounds)
{
    struct Case {
        const char* text;
        std::optional<long long> asInt, asShort, asUInt, asUShort;
    };
    const std::nullopt_t no = std::nullopt;
    const Case cases[] = {
        {"0", 0, 0, 0, 0},
        {"-1", -1, -1, no, no},
        {"+5", 5, 5, 5, 5},
        {"32767", 32767, 32767, 32767, 32767},
        {"32768", 32768, no, 32768, 32768},
        {"-32768", -32768, -32768, no, no},
        {"-32769", -32769, no, no, no},
        {"65535", 65535, no, 65535, 65535},
        {"65536", 65536, no, 65536, no},
        {"2147483647", 2147483647, no, 2147483647, no},
        {"2147483648", no, no, 2147483648LL, no},
        {"-2147483648", -2147483648LL, no, no, no},
        {"-2147483649", no, no, no, no},
        {"4294967295", no, no, 4294967295LL, no},
        {"4294967296", no, no, no, no},
        {"x", no, no, no, no},
    };
    for (const Case& c : cases) {
        const String s(c.text);
        EXPECT_EQ(withOk<int>([&](bool* ok) { return s.asInt(ok); }), c.asInt) << c.text;
        EXPECT_EQ(withOk<short>([&](bool* ok) { return s.asShort(ok); }), c.asShort) << c.text;
        EXPECT_EQ(withOk<unsigned>([&](bool* ok) { return s.asUInt(ok); }), c.asUInt) << c.text;
        EXPECT_EQ(withOk<unsigned short>([&](bool* ok) { return s.asUShort(ok); }), c.asUShort) << c.text;
    }
    EXPECT_EQ(String("ffff").asUShort(nullptr, 16), 65535);
    EXPECT_EQ(String("0x10").asInt(nullptr, 0), 16);
}

TEST(StrParse, UnsignedIntegers)
{
    const auto read = [](const char* text, int base = 10) {
        const String s(text);
        return withOk<unsigned long long>([&](bool* ok) { return s.asULongLong(ok, base); });
    };
    EXPECT_EQ(read("18446744073709551615"), ULLONG_MAX);
    EXPECT_EQ(read("18446744073709551616"), std::nullopt);
    EXPECT_EQ(read("ffffffffffffffff", 16), ULLONG_MAX);
    EXPECT_EQ(read("-1"), std::nullopt);
    EXPECT_EQ(read("-0"), std::nullopt);
    EXPECT_EQ(read("+5"), 5u);
    EXPECT_EQ(read(" 7 "), 7u);
}

TEST(StrParse, NullTextReadsAsZeroForSignedAndFloatingPoint)
{
    const String null;
    EXPECT_EQ(withOk<int>([&](bool* ok) { return null.asInt(ok); }), 0);
    EXPECT_EQ(withOk<long long>([&](bool* ok) { return null.asLongLong(ok); }), 0);
    EXPECT_EQ(withOk<double>([&](bool* ok) { return null.asDouble(ok); }), 0.0);
    EXPECT_EQ(withOk<unsigned long long>([&](bool* ok) { return null.asULongLong(ok); }), std::nullopt);
    EXPECT_EQ(withOk<unsigned>([&](bool* ok) { return null.asUInt(ok); }), std::nullopt);
    EXPECT_EQ(withOk<bool>([&](bool* ok) { return null.asBool(ok); }), std::nullopt);
    // The empty text is no number at all.
    const String empty("");
    EXPECT_EQ(withOk<int>([&](bool* ok) { return empty.asInt(ok); }), std::nullopt);
    EXPECT_EQ(withOk<double>([&](bool* ok) { return empty.asDouble(ok); }), std::nullopt);
}

TEST(StrParse, FloatingPoint)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"1e5", 100000.0},
        {" -2.5 ", -2.5},
        {"+2.5", 2.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1E-3", 0.001},
        {"0.1", 0.1},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e-310", 1e-310}, // subnormal results are numbers
        {"0e999", 0.0},
        {"0.000", 0.0},
        {"-0", -0.0},
        {"-INF", -inf},
        {"inf", inf},
        {"+Inf", inf},
        {"1e999", std::nullopt},  // overflow
        {"-1e999", std::nullopt},
        {"1e-999", std::nullopt}, // underflow of a text that is not zero
        {"1,5", std::nullopt},
        {"1'5", std::nullopt},
        {"infinity", std::nullopt},
        {"-nan", std::nullopt},
        {"nan(1)", std::nullopt},
        {"0x1p3", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e5x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const String s(c.text);
        const auto v = withOk<double>([&](bool* ok) { return s.asDouble(ok); });
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.text;
        if (v) {
            EXPECT_EQ(*v, *c.expected) << c.text;
            EXPECT_EQ(std::signbit(*v), std::signbit(*c.expected)) << c.text;
        }
    }
    for (const char* nan : {"nan", "NaN", " NAN "})
        EXPECT_TRUE(std::isnan(String(nan).asDouble())) << nan;
    EXPECT_EQ(String("0.1").asFloat(), 0.1f);
}

TEST(StrParse, FormattedNumbersReadBack)
{
    for (double v : {0.1, 1.0 / 3.0, 6.02214076e23, -1.602176634e-19, 5e-324, 1.7976931348623157e308}) {
        const String text = String::number(v, ".17g");
        EXPECT_EQ(text.asDouble(), v) << str(text);
    }
    for (long long v : {LLONG_MIN, -1LL, 0LL, LLONG_MAX}) {
        EXPECT_EQ(String::number(v).asLongLong(), v);
        EXPECT_EQ(String::number(v, "x").asULongLong(nullptr, 16), static_cast<unsigned long long>(v));
    }
}

TEST(StrParse, GroupSeparators)
{
    struct Case {
        const char* text;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        {"1'234'567", 1234567},
        {"-123'456", -123456},
        {"123'456", 123456},
        {" 1'000 ", 1000},
        {"999", 999},
        {"1234'567", std::nullopt},
        {"12'34", std::nullopt},
        {"1'2345", std::nullopt},
        {"+123'456", std::nullopt},
        {"'123", std::nullopt},
        {"123'", std::nullopt},
        {"1''234", std::nullopt},
        {"1,234", std::nullopt}, // only the locale's separator
    };
    for (const Case& c : cases) {
        const String s(c.text);
        const auto v = withOk<long long>(
            [&](bool* ok) { return Internal::stringToLongLong(s.constData(), s.size(), 10, ok, true); });
        EXPECT_EQ(v, c.expected) << c.text;
    }

    const auto asDouble = [](const char* text) {
        const String s(text);
        return withOk<double>([&](bool* ok) { return Internal::stringToDouble(s.constData(), s.size(), ok, true); });
    };
    EXPECT_EQ(asDouble("12'345.68"), 12345.68);
    EXPECT_EQ(asDouble("1'234e2"), 123400.0);
    EXPECT_EQ(asDouble("1.234'5"), std::nullopt); // none after the point
    EXPECT_EQ(asDouble("1'2.5"), std::nullopt);
    EXPECT_EQ(asDouble("1'234.5.6"), std::nullopt);

    const String grouped("4'294'967'295");
    bool ok = false;
    EXPECT_EQ(Internal::toUInt(grouped.constData(), grouped.size(), 10, &ok, true), 4294967295u);
    EXPECT_TRUE(ok);
}

TEST(StrParse, Booleans)
{
    struct Case {
        const char* text;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"TRUE", true},       {"true", true},   {"On", true},         {"t", true},      {"1", true},
        {"7", true},          {" 7 ", true},    {"4294967295", true}, {"+1", true},     {"false", false},
        {"off", false},       {"0", false},     {"00", false},        {"F", false},     {"FaLsE", false},
        {" true", std::nullopt}, {"true ", std::nullopt}, {"-1", std::nullopt}, {"4294967296", std::nullopt},
        {"yes", std::nullopt}, {"", std::nullopt}, {"tr", std::nullopt}, {"0x1", std::nullopt},
    };
    for (const Case& c : cases) {
        const String s(c.text);
        EXPECT_EQ(withOk<bool>([&](bool* ok) { return s.asBool(ok); }), c.expected) << "'" << c.text << "'";
    }
}

TEST(StrParse, FailuresWithoutOkFlagThrowTheConversionError)
{
    struct Case {
        const char* what;
        String text;
        std::function<void(bool*)> convert;
        const char* prefix;
    };
    const String bad("12#");
    const String big("9223372036854775808");
    const String spaces("1#");
    const Case cases[] = {
        {"signed parse", big, [&](bool* ok) { big.asLongLong(ok); },
         "bytearrayToDouble() : Convert to Long number failed : "},
        {"signed normalise", bad, [&](bool* ok) { bad.asLongLong(ok); },
         "numberToCLocale() : Convert to Long number failed : "},
        {"unsigned parse", String("-1"), [](bool* ok) { String("-1").asULongLong(ok); },
         "bytearrayToDouble() : Convert to Unsigned Long number failed : "},
        {"unsigned normalise", spaces, [&](bool* ok) { spaces.asULongLong(ok); },
         "numberToCLocale() : Convert to Unsigned Long number failed : "},
        {"double parse", String("1e999"), [](bool* ok) { String("1e999").asDouble(ok); },
         "bytearrayToDouble() : Convert to Double number failed : "},
        {"double normalise", String("1,5"), [](bool* ok) { String("1,5").asDouble(ok); },
         "numberToCLocale() : Convert to Double number failed : "},
        {"bool", String("yes"), [](bool* ok) { String("yes").asBool(ok); }, "Convert to Bool failed : "},
        // A value out of the narrow range is a failure too, never a silent 0.
        {"int range", String("2147483648"), [](bool* ok) { String("2147483648").asInt(ok); },
         "toInt() : Number is out of range : "},
        {"short range", String("-32769"), [](bool* ok) { String("-32769").asShort(ok); },
         "toShort() : Number is out of range : "},
        {"uint range", String("4294967296"), [](bool* ok) { String("4294967296").asUInt(ok); },
         "toUInt() : Number is out of range : "},
        {"ushort range", String("65536"), [](bool* ok) { String("65536").asUShort(ok); },
         "toUShort() : Number is out of range : "},
        {"int parse", String("abc"), [](bool* ok) { String("abc").asInt(ok, 10); },
         "bytearrayToDouble() : Convert to Long number failed : "},
    };
    for (const Case& c : cases) {
        const Vimu::Error e = thrown(c.convert);
        EXPECT_EQ(e.code(), 6008) << c.what;
        EXPECT_EQ(str(e.msg()), std::string(c.prefix) + str(c.text)) << c.what;
        bool ok = true;
        c.convert(&ok); // with the flag: no exception
        EXPECT_FALSE(ok) << c.what;
    }
    // Success sets the flag.
    bool ok = false;
    EXPECT_EQ(String("5").asInt(&ok), 5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(String("5").asInt(), 5);
}

TEST(StrParse, LongTextsFailWithoutOverrun)
{
    // The mapped copy holds 255 characters; a longer number is refused, not cut.
    const std::string digits255 = "1" + std::string(254, '0');
    bool ok = true;
    const String ok255(("0." + std::string(252, '0') + "1").c_str());
    EXPECT_GT(ok255.asDouble(&ok), 0.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(String(digits255.c_str()).asLongLong(&ok), 0);
    EXPECT_FALSE(ok); // 255 digits: read, but far out of range
    const String long256(("0." + std::string(254, '0')).c_str());
    EXPECT_EQ(long256.asDouble(&ok), 0.0);
    EXPECT_FALSE(ok);
    const String padded((std::string(1000, ' ') + "42" + std::string(1000, ' ')).c_str());
    EXPECT_EQ(padded.asInt(&ok), 42);
    EXPECT_TRUE(ok);
}

TEST(StrParse, TextsDoNotFollowTheProcessLocale)
{
    std::string why;
    if (!VimuTest::setGermanLocale(why))
        GTEST_SKIP() << why;
    bool okPoint = false, okComma = true;
    const double point = String("2.5").asDouble(&okPoint);
    String("2,5").asDouble(&okComma);
    const double exp = String("1.5e3").asDouble();
    VimuTest::resetLocale();
    EXPECT_TRUE(okPoint);
    EXPECT_EQ(point, 2.5);
    EXPECT_FALSE(okComma);
    EXPECT_EQ(exp, 1500.0);
}

} // namespace
