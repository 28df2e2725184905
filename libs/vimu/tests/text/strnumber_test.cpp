// Number and boolean formatting: format texts, integer and floating-point layouts, the
// String members, and independence from the process locale.
#include <vimu/string.h>
#include <vimu/strnumber.h>

#include "support/germanlocale.h"
#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

using Vimu::String;
namespace Internal = Vimu::Internal;

namespace {

constexpr auto& str = VimuTest::text;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct IntCase {
    long long value;
    const char* format;
    const char* expected;
};

TEST(StrNumber, SignedIntegers)
{
    const IntCase cases[] = {
        // Grouping by three, never before the first digit.
        {1234567, "'d", "1'234'567"},
        {123456, "'d", "123'456"},
        {-123, "'d", "-123"},
        {-1234, "'d", "-1'234"},
        {LLONG_MIN, "'d", "-9'223'372'036'854'775'808"},
        {1234, "'.6d", "01'234"},   // separators count towards the precision
        {1234, "'08d", "0001'234"}, // and towards the width
        // Bases and the alternate form.
        {255, "x", "ff"},
        {255, "#x", "0xff"},
        {255, "#X", "0XFF"},
        {42, "X", "2A"},
        {0, "#x", "0"},
        {255, "%04x", "00ff"},
        {255, "%#06x", "0x00ff"},
        {8, "o", "10"},
        {8, "#o", "010"},
        {8, "#.3o", "010"},
        {0, "#o", "0"},
        {-1, "x", "ffffffffffffffff"},
        {-5, "+x", "fffffffffffffffb"}, // no sign outside base 10
        {-1, "o", "1777777777777777777777"},
        // Sign, zero fill and precision.
        {-5, "05d", "-0005"},
        {5, "+d", "+5"},
        {5, " d", " 5"},
        {5, "+05d", "+0005"},
        {-5, "% 05d", "-0005"},
        {5, "-05d", "5"}, // left adjustment only switches zero filling off
        {5, "5d", "5"},   // a width without the zero flag does nothing
        {42, ".5d", "00042"},
        {42, "08.3d", "042"}, // no zero fill once a precision is given
        {42, "%05i", "00042"},
        {0, "d", "0"},
        {0, ".0d", ""},
        {LLONG_MIN, "d", "-9223372036854775808"},
        {LLONG_MAX, "d", "9223372036854775807"},
        {LLONG_MIN, "x", "8000000000000000"},
        // Format texts that break the rules are ignored as a whole.
        {42, "5q", "42"},
        {42, "dx", "42"},
        {42, "ld", "42"},
        {42, "", "42"},
        {42, nullptr, "42"},
        {-42, "'5", "-42"},
        {42, "%%d", "42"},
        {7, "099999999999d", "7"}, // a width beyond int counts as 0
        {7, ".99999999999d", "7"}, // and so does such a precision
        {42, "f", "42"},           // integers ignore the floating-point form
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(str(Internal::longLongToString(c.value, c.format)), c.expected)
            << c.value << " with '" << (c.format ? c.format : "(null)") << "'";
}

TEST(StrNumber, UnsignedIntegers)
{
    struct Case {
        unsigned long long value;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {ULLONG_MAX, "d", "18446744073709551615"},
        {ULLONG_MAX, "x", "ffffffffffffffff"},
        {ULLONG_MAX, "'d", "18'446'744'073'709'551'615"},
        {4294967295ull, "'d", "4'294'967'295"},
        {5, "+d", "5"},      // no sign for unsigned values
        {5, " d", "5"},
        {5, "+05d", "00005"}, // and no room kept for one
        {8, "#o", "010"},
        {255, "#X", "0XFF"},
        {0, "#x", "0"},
        {0, ".0d", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(Internal::unsLongLongToString(c.value, c.format)), c.expected)
            << c.value << " with '" << c.format << "'";
}

TEST(StrNumber, FloatingPoint)
{
    struct Case {
        double value;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        // Fixed form.
        {3.14159, "%.2f", "3.14"},
        {3.14159, "%06.3f", "03.142"},
        {12345.678, "'.2f", "12'345.68"},
        {123456789.0, "'f", "123'456'789.000000"},
        {-3.5, "08.2f", "-0003.50"},
        {-0.0, "f", "0.000000"},
        {-1e-7, "f", "-0.000000"}, // only an exact zero loses its sign
        {0.05, ".1f", "0.1"},
        {1e-5, ".3f", "0.000"},
        {3.0, "#.0f", "3."},
        {0.0, ".0f", "0"},
        {1.5, ".0f", "2"},
        {1e22, "f", "10000000000000000000000.000000"},
        // Exponent form.
        {1e5, "e", "1.000000e+05"},
        {1e100, ".2e", "1.00e+100"},
        {1e5, "E", "1.000000E+05"},
        {1.5, "010.3e", "01.500e+00"},
        {100.0, "#.0e", "1.e+02"},
        {100.0, ".0e", "1e+02"},
        {0.0, "e", "0.000000e+00"},
        {-2.5e-10, "+.1e", "-2.5e-10"},
        {0.1, ".12e", "1.000000000000e-01"},
        // General form.
        {1234.5, ".6g", "1234.5"},
        {100.0, ".6g", "100"},
        {1234567.0, ".6g", "1.23457e+06"},
        {0.0001, ".6g", "0.0001"},
        {0.00001, ".6g", "1e-05"},
        {1.0, "#.3g", "1.00"},
        {1e10, "#.3g", "1.00e+10"},
        {1.0, "#g", "1.00000"},
        {0.0, "g", "0"},
        {0.0, "#g", "0.00000"},
        {999999.5, "g", "1e+06"},
        {123456.0, "g", "123456"},
        {1e15, "g", "1e+15"},
        {1e300, "g", "1e+300"},
        {1e-310, "g", "1e-310"}, // subnormal
        {DBL_MAX, ".17g", "1.7976931348623157e+308"},
        {0.1, ".17g", "0.10000000000000001"},
        {0.1, "%.24g", "0.100000000000000005551115"},
        {123.456, "+g", "+123.456"},
        {123.456, " g", " 123.456"},
        {1234.5, "'g", "1'234.5"},
        {1234567.0, "'.10g", "1'234'567"},
        {2.0, ".0g", "2"},
        {255.0, "x", "255"}, // floating point ignores the base
        {0.5, nullptr, "0.5"},
        {0.5, "5q", "0.5"},
        // Special values: no zero fill, but signs and upper case.
        {kInf, "f", "inf"},
        {-kInf, "f", "-inf"},
        {kNaN, "+f", "+nan"},
        {-kNaN, "f", "nan"},
        {kInf, "F", "INF"},
        {kNaN, "G", "NAN"},
        {kInf, "010f", "inf"},
        {kInf, " g", " inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(Internal::doubleToString(c.value, c.format)), c.expected)
            << c.value << " with '" << (c.format ? c.format : "(null)") << "'";
}

TEST(StrNumber, HugePrecisionsAreExact)
{
    // Digits beyond those of the double are zeros; nothing is cut or overrun.
    const std::string f = str(Internal::doubleToString(0.5, ".2000f"));
    ASSERT_EQ(f.size(), 2002u);
    EXPECT_EQ(f.substr(0, 3), "0.5");
    EXPECT_EQ(f.find_first_not_of('0', 3), std::string::npos);

    const std::string e = str(Internal::doubleToString(1.0 / 3.0, ".1500e"));
    ASSERT_EQ(e.size(), 1506u);
    EXPECT_EQ(e.substr(0, 20), "3.333333333333333148");
    EXPECT_EQ(e.substr(e.size() - 4), "e-01");

    EXPECT_EQ(str(Internal::doubleToString(DBL_MAX, "f")).size(), 309u + 7u);
    EXPECT_EQ(str(Internal::doubleToString(-DBL_MAX, "'f")).size(), 1u + 309u + 102u + 7u);
    EXPECT_EQ(str(Internal::longLongToString(7, ".300d")), std::string(299, '0') + "7");
    EXPECT_EQ(str(Internal::longLongToString(7, "0300d")), std::string(299, '0') + "7");
}

// The formats both we and printf understand alike, on many values of every magnitude.
// ("%#g" is not among them: below 1 the zeros after the point count towards its digits.)
TEST(StrNumber, MatchesPrintfOnCommonFormats)
{
    const char* const doubleFormats[] = {"%.6g", "%e", "%.3e", "%f", "%.2f", "%.3g", "%+.10g", "%012.4f",
                                         "%.17g", "%.0f", "%#.0e", "% g", "%G",   "%.1E",   "%08.3g"};
    std::mt19937_64 rng(20120);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-320, 300);
    std::vector<double> values = {0.0, 1.0, -1.0, 0.5, 0.125, 2.5, 1e-300, 5e-324, DBL_MAX, 123456789012345678.0};
    for (int i = 0; i < 400; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (int i = 0; i < 100; ++i)
        values.push_back(std::round(mantissa(rng) * 1e6) / 1000.0);
    char expected[2048];
    for (double v : values) {
        for (const char* f : doubleFormats) {
            std::snprintf(expected, sizeof expected, f, v);
            ASSERT_EQ(str(Internal::doubleToString(v, f)), expected) << v << " with " << f;
        }
    }

    const char* const intFormats[] = {"%d", "%05d", "%+d", "% d", "%x", "%#x", "%#o", "%.5d", "%X", "%#X", "%+08d"};
    std::vector<long long> ints = {0, 1, -1, 7, 8, 255, -255, LLONG_MIN, LLONG_MAX, 1234567};
    std::uniform_int_distribution<long long> any(LLONG_MIN, LLONG_MAX);
    for (int i = 0; i < 200; ++i)
        ints.push_back(any(rng) >> (i % 60));
    for (long long v : ints) {
        for (const char* f : intFormats) {
            std::string pf(f);
            pf.insert(pf.size() - 1, "ll");
            const char last = pf.back();
            if (last == 'd')
                std::snprintf(expected, sizeof expected, pf.c_str(), v);
            else
                std::snprintf(expected, sizeof expected, pf.c_str(), static_cast<unsigned long long>(v));
            ASSERT_EQ(str(Internal::longLongToString(v, f)), expected) << v << " with " << f;
        }
    }
}

TEST(StrNumber, StringMembers)
{
    EXPECT_EQ(str(String::number(-5, "05d")), "-0005");
    EXPECT_EQ(str(String::number(4000000000u)), "4000000000");
    EXPECT_EQ(str(String::number(static_cast<long>(-7))), "-7");
    EXPECT_EQ(str(String::number(static_cast<unsigned long>(7), "#x")), "0x7");
    EXPECT_EQ(str(String::number(LLONG_MIN)), "-9223372036854775808");
    EXPECT_EQ(str(String::number(ULLONG_MAX)), "18446744073709551615");
    EXPECT_EQ(str(String::number(3.14159, "%.2f")), "3.14");
    EXPECT_EQ(str(String::number(2.0 / 3.0)), "0.666667");
    EXPECT_EQ(str(String::number(true)), "true");
    EXPECT_EQ(str(String::number(false)), "false");
    EXPECT_EQ(str(String(Internal::sTrue())), "true");
    EXPECT_EQ(str(String(Internal::sFalse())), "false");
    EXPECT_EQ(&Internal::sTrue(), &Internal::sTrue());

    String s("n=");
    s << static_cast<short>(-3) << ' ' << static_cast<unsigned short>(65535) << ' ' << 42 << ' ' << 4000000000u << ' '
      << static_cast<long>(-1) << ' ' << static_cast<unsigned long>(1) << ' ' << LLONG_MIN << ' ' << ULLONG_MAX << ' '
      << 0.1f << ' ' << 1234567.0 << ' ' << true << ' ' << false;
    EXPECT_EQ(str(s), "n=-3 65535 42 4000000000 -1 1 -9223372036854775808 18446744073709551615 0.1 1.23457e+06 true false");

    // A null String becomes the number.
    String n;
    n << 5;
    EXPECT_EQ(str(n), "5");
}

TEST(StrNumber, LocaleRecord)
{
    const Internal::Locale& loc = Internal::locale();
    EXPECT_EQ(&loc, &Internal::locale());
    const char symbols[] = {loc.zero, loc.plus, loc.minus, loc.decimalPoint, loc.groupSeparator,
                            loc.exponent, loc.listSeparator, loc.percent, 0};
    EXPECT_STREQ(symbols, "0+-.'e;%");
    Internal::Locale copy;
    copy.decimalPoint = ',';
    copy = loc;
    EXPECT_EQ(copy.decimalPoint, '.');
}

// The user's locale is set at start-up; a decimal comma must never reach a number text.
TEST(StrNumber, TextsDoNotFollowTheProcessLocale)
{
    struct Case {
        double d;
        long long i;
        const char* format;
    };
    const Case cases[] = {{3.14159, 1234567, "'.2f"}, {1234567.0, -1234567, "'d"}, {0.5, 42, "g"}, {1e-5, 0, "e"}};
    std::vector<std::string> before;
    for (const Case& c : cases) {
        before.push_back(str(Internal::doubleToString(c.d, c.format)));
        before.push_back(str(Internal::longLongToString(c.i, c.format)));
    }
    std::string why;
    if (!VimuTest::setGermanLocale(why))
        GTEST_SKIP() << why;
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    std::vector<std::string> after;
    for (const Case& c : cases) {
        after.push_back(str(Internal::doubleToString(c.d, c.format)));
        after.push_back(str(Internal::longLongToString(c.i, c.format)));
    }
    String appended;
    appended << 0.25;
    VimuTest::resetLocale();
    EXPECT_STREQ(probe, "0,5") << "the German locale was not in force";
    EXPECT_EQ(after, before);
    EXPECT_EQ(before[0], "3.14");
    EXPECT_EQ(str(appended), "0.25");
}

} // namespace
