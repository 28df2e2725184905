// Argument placeholders: which %N is filled, field widths and fills, the scan record,
// numbers as arguments, long digit runs and shared storage.
#include <vimu/error.h>
#include <vimu/string.h>
#include <vimu/strnumber.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using Vimu::Char;
using Vimu::String;
using Vimu::StrCur;
namespace Internal = Vimu::Internal;

namespace {

constexpr auto& str = VimuTest::text;

// The text after a() with each argument in turn; the size must match a fresh count.
std::string fill(const char* text, std::vector<const char*> args)
{
    String s(text);
    for (const char* arg : args) {
        s = s.a(String(arg));
        EXPECT_EQ(s.size(), StrCur::size(s.constData(), s.size().bytes())) << text;
    }
    return str(s);
}

TEST(StrArgs, WhichPlaceholderIsFilled)
{
    struct Case {
        const char* text;
        std::vector<const char*> args;
        const char* expected;
    };
    const Case cases[] = {
        {"File %1 of %2", {"3", "7"}, "File 3 of 7"},
        {"File %2 of %1", {"3", "7"}, "File 7 of 3"}, // the lowest number, wherever it stands
        {"%1 and %1", {"x"}, "x and x"},
        {"%2 %10 %3", {"x"}, "x %10 %3"},
        {"%2 %10 %3", {"x", "y"}, "x %10 y"},
        {"%2 %10 %3", {"x", "y", "z"}, "x z y"},
        {"%0 %1", {"x"}, "x %1"},
        {"%01 %1 %001", {"x"}, "x x x"}, // leading zeros
        {"%00%0", {"x"}, "xx"},
        {"100%", {"x"}, "100%"},
        {"%x", {"x"}, "%x"},
        {"%", {"x"}, "%"},
        {"%%1", {"x"}, "%x"},
        {"%1%", {"x"}, "x%"},
        {"%1 %2", {"50%1", "y"}, "50y %2"}, // the second call sees the inserted %1
        {"%1%1%1", {"ab"}, "ababab"},
        {"%1x", {""}, "x"},
        {"no placeholders", {"x", "y"}, "no placeholders"},
        {"%1 \xC3\xA9 %2", {"\xE2\x82\xAC", "b"}, "\xE2\x82\xAC \xC3\xA9 b"},
        {"%\xD9\xA1 %2", {"x"}, "x %2"}, // digits of any script: U+0661 ARABIC-INDIC ONE
        {"", {"x"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill(c.text, c.args), c.expected) << c.text;
}

TEST(StrArgs, LongDigitRunsStayText)
{
    // A number beyond an int is no placeholder: it is kept as text, never wrapped around.
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"%99999999999999999999 %1", "%99999999999999999999 x"},
        {"%4294967297 %2", "%4294967297 x"}, // 2^32 + 1 must not read as 1
        {"%2147483648 %5", "%2147483648 x"},
        {"%2147483647 only", "x only"}, // the largest int still is one
        {"%99999999999999999999", "%99999999999999999999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill(c.text, {"x"}), c.expected) << c.text;

    const std::string huge = "%" + std::string(5000, '9') + " %3";
    EXPECT_EQ(fill(huge.c_str(), {"x"}), "%" + std::string(5000, '9') + " x");
}

TEST(StrArgs, FieldWidthAndFill)
{
    struct Case {
        const char* text;
        const char* arg; // nullptr: the null string
        int width;
        Char fill;
        const char* expected;
    };
    const Case cases[] = {
        {"[%1]", "ab", 5, Char('.'), "[...ab]"},
        {"[%1]", "ab", -5, Char('.'), "[ab...]"},
        {"[%1]", "ab", 1, Char('.'), "[ab]"},
        {"[%1]", "ab", 2, Char('.'), "[ab]"},
        {"[%1]", "ab", 0, Char('.'), "[ab]"},
        {"[%1]", "\xC3\xA9", 3, Char(0xB7), "[\xC2\xB7\xC2\xB7\xC3\xA9]"}, // counted in characters
        {"[%1]", "x", -3, Char(0x20AC), "[x\xE2\x82\xAC\xE2\x82\xAC]"},
        {"[%1]", "x", 3, Char(0x1F600), "[\xF0\x9F\x98\x80\xF0\x9F\x98\x80x]"},
        {"[%1]", nullptr, 2, Char('-'), "[--]"},
        {"[%1]", "", 2, Char('-'), "[--]"},
        {"[%1]", nullptr, 0, Char('-'), "[]"},
        {"%1|%1", "a", 3, Char('0'), "00a|00a"},
        {"[%1]", "ab", INT_MIN, Char(' '), nullptr}, // |INT_MIN| does not fit an int: refused
    };
    for (const Case& c : cases) {
        const String text(c.text);
        const String arg = c.arg ? String(c.arg) : String();
        if (!c.expected) {
            EXPECT_THROW(text.a(arg, c.width, c.fill), Vimu::Error);
            continue;
        }
        const String r = text.a(arg, c.width, c.fill);
        EXPECT_EQ(str(r), c.expected) << c.text << " width " << c.width;
        EXPECT_EQ(r.size(), StrCur::size(r.constData(), r.size().bytes())) << c.text << " width " << c.width;
    }
}

TEST(StrArgs, NumberBoolAndCharArguments)
{
    const String t("<%1>");
    EXPECT_EQ(str(t.a(true)), "<true>");
    EXPECT_EQ(str(t.a(false)), "<false>");
    EXPECT_EQ(str(t.a(-5, "d")), "<-5>");
    EXPECT_EQ(str(t.a(255, "%04x")), "<00ff>");
    EXPECT_EQ(str(t.a(42)), "<42>");
    EXPECT_EQ(str(t.a(4000000000u)), "<4000000000>");
    EXPECT_EQ(str(t.a(-7L, "05d")), "<-0007>");
    EXPECT_EQ(str(t.a(7UL, "#o")), "<07>");
    EXPECT_EQ(str(t.a(LLONG_MIN)), "<-9223372036854775808>");
    EXPECT_EQ(str(t.a(ULLONG_MAX, "X")), "<FFFFFFFFFFFFFFFF>");
    EXPECT_EQ(str(t.a(3.14159, "%.2f")), "<3.14>");
    EXPECT_EQ(str(t.a(1234567.0, ".6g")), "<1.23457e+06>");
    EXPECT_EQ(str(t.a(reinterpret_cast<const void*>(0xbeef), "#x")), "<0xbeef>");
    EXPECT_EQ(str(t.a(Char(0x20AC))), "<\xE2\x82\xAC>");
    EXPECT_EQ(str(t.a(Char('x'), 3, Char('_'))), "<__x>");
    EXPECT_EQ(str(t.a(L"w\u00e9", -4, Char('.'))), "<w\xC3\xA9..>");
    EXPECT_EQ(str(String("%1 of %2").a(3).a(7)), "3 of 7");
}

TEST(StrArgs, ScanRecordAndResultLength)
{
    const String s("a %2 \xC3\xA9%\xD9\xA2 %3 %2");
    const Internal::ArgEscapeData scan = Internal::findArgEscapes(s.constData(), StrCur(), s.size());
    EXPECT_EQ(scan.lowest, 2);
    EXPECT_EQ(scan.count, 3);
    EXPECT_EQ(scan.bytes, 2 + 3 + 2); // the Arabic-Indic two takes two bytes
    EXPECT_EQ(scan.chars, 6);

    const StrCur len = scan.resultLen(s.size(), -3, Char(0xB7), StrCur(1, 2));
    // Each field: 3 characters, 2 + 2 * 2 bytes.
    EXPECT_EQ(len, StrCur(s.size().chars() + 3 * 3 - 6, s.size().bytes() + 3 * 6 - 7));

    // A scan from a later start sees only what follows it.
    const StrCur from(8, 10); // just behind the Arabic-Indic two
    const Internal::ArgEscapeData tail = Internal::findArgEscapes(s.constData(), from, s.size());
    EXPECT_EQ(tail.lowest, 2);
    EXPECT_EQ(tail.count, 1);

    const Internal::ArgEscapeData none = Internal::findArgEscapes(s.constData(), s.size(), s.size());
    EXPECT_EQ(none.lowest, 2147483647);
    EXPECT_EQ(none.count, 0);
    const Internal::ArgEscapeData null = Internal::findArgEscapes(nullptr, StrCur(), StrCur(-1, -1));
    EXPECT_EQ(null.count, 0);

    // A result that a String cannot hold is refused before anything is allocated.
    Internal::ArgEscapeData many;
    many.lowest = 1;
    many.count = 1 << 20;
    many.bytes = many.chars = 2 << 20;
    EXPECT_THROW(many.resultLen(StrCur(2 << 20), 0, Char(' '), StrCur(1 << 12)), Vimu::Error);
}

TEST(StrArgs, ReplaceWritesExactlyTheResult)
{
    const String s("x%1y%2%1");
    const Internal::ArgEscapeData scan = Internal::findArgEscapes(s.constData(), StrCur(), s.size());
    const String arg("AB");
    const StrCur len = scan.resultLen(s.size(), 4, Char('.'), arg.size());
    std::vector<unsigned char> out(static_cast<std::size_t>(len.bytes()) + 8, 0xEE);
    Internal::replaceArgEscapes(out.data(), s.constData(), StrCur(), s.size(), scan, 4, arg.constData(), arg.size(),
                                Char('.'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data())), "x..ABy%2..AB");
    EXPECT_EQ(out[static_cast<std::size_t>(len.bytes())], 0);
    EXPECT_EQ(out[static_cast<std::size_t>(len.bytes()) + 1], 0xEE); // nothing past the terminator
}

TEST(StrArgs, StorageAndSourceText)
{
    // Without placeholders the result shares the text's block.
    const String longText(std::string(100, 'a').c_str());
    ASSERT_TRUE(longText.isDynamic());
    const String same = longText.a(String("x"));
    EXPECT_TRUE(same.isShared());
    EXPECT_EQ(same.constData(), longText.constData());

    // The source stays as it was; a window into shared storage is filled like any text.
    const String whole(("a;x %1 " + std::string(80, 'b')).c_str());
    const String piece = whole.mid(2);
    ASSERT_TRUE(piece.isShared());
    const String filled = piece.a(String("y"));
    EXPECT_EQ(str(filled), "x y " + std::string(80, 'b'));
    EXPECT_EQ(str(piece), "x %1 " + std::string(80, 'b'));
    EXPECT_EQ(str(whole), "a;x %1 " + std::string(80, 'b'));

    // Null and empty texts have nothing to fill.
    EXPECT_TRUE(String().a(String("x")).isNull());
    EXPECT_EQ(str(String("").a(String("x"))), "");

    // A text filled with itself.
    const String self("<%1>");
    EXPECT_EQ(str(self.a(self)), "<<%1>>");

    // Results past the local buffer, and a result that becomes empty.
    EXPECT_EQ(str(String("%1").a(String(std::string(300, 'z').c_str()))), std::string(300, 'z'));
    const String empty = String("%1").a(String(""));
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
}

TEST(StrArgs, MalformedTextRaisesTheBadCharacterError)
{
    const unsigned char bytes[] = {'%', '1', ' ', 0xFF, 0};
    const String bad(bytes, StrCur(3, 4)); // taken as given, without a check
    try {
        (void)bad.a(String("x"));
        FAIL() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6001);
    }
}

} // namespace
