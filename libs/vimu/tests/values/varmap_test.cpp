// Named value maps: filling from name=value texts, exact and caseless lookup, reference
// expansion with its error and loop rules, and the written forms (UTF-8 text and
// zero-separated blocks with their run pointers).
#include <vimu/error.h>
#include <vimu/varmap.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vimu::Char;
using Vimu::String;
using Vimu::VarMap;
using VimuTest::text;

namespace {

constexpr int kInvalidArgument = 6005;

// The map written with ";" after every entry.
std::string written(const VarMap& map)
{
    String out;
    map.toUtf8(out, nullptr, Char(';'));
    return text(out);
}

// A small map for the lookup and expansion cases.
VarMap sample()
{
    VarMap map;
    map.add("HOME", "/h");
    map.add("A", "x");
    map.add("EMPTY", "");
    return map;
}

} // namespace

TEST(VarMap, FillingFromText)
{
    VarMap map(String("a=1;B=2;A=3"), Char(';'));
    // Names equal but for case are separate entries, written in caseless order.
    EXPECT_EQ(written(map), "A=3;a=1;B=2;");
    EXPECT_EQ(text(map.value("a")), "1");
    EXPECT_EQ(text(map.value("A")), "3");
    EXPECT_EQ(text(map.value("b")), "2"); // no exact match: the caseless one
    map.appendFromStrings("a=4", 0, Char(';'));
    EXPECT_EQ(written(map), "A=3;a=4;B=2;");

    VarMap pieces;
    pieces.appendFromStrings(" x = y ;;=ignored; k=b=c ;e=;", 0, Char(';'));
    EXPECT_EQ(text(pieces.value("x ")), " y"); // blanks beside "=" stay
    EXPECT_FALSE(pieces.hasVar("x"));
    EXPECT_EQ(text(pieces.value("k")), "b=c");
    EXPECT_EQ(text(pieces.value("e")), ""); // empty, not absent
    EXPECT_TRUE(pieces.hasVar("e"));
    EXPECT_EQ(written(pieces), "e=;k=b=c;x = y;");

    // A piece without "=" stops the filling; what came before it stays.
    VarMap partial;
    EXPECT_VIMU_ERROR(partial.appendFromStrings("p=1;novalue;q=2", 0, Char(';')), kInvalidArgument,
                      "Var Map string is invalid : novalue");
    EXPECT_EQ(written(partial), "p=1;");

    // The environment-block layout: zero separators.
    const char block[] = "PATH=/bin\0HOME=/root\0=C:=C:\\\0";
    VarMap env;
    env.appendFromStrings(String(reinterpret_cast<const unsigned char*>(block), Vimu::StrCur(int(sizeof(block) - 1))),
                          0, Char(0u));
    EXPECT_EQ(written(env), "HOME=/root;PATH=/bin;");

    VarMap none(String(), Char(';'));
    EXPECT_EQ(written(none), "<null>");
    EXPECT_VIMU_ERROR(none.add("", "v"), kInvalidArgument, "Variable name is empty");
    EXPECT_VIMU_ERROR(none.add(String(), "v"), kInvalidArgument, "Variable name is empty");
}

TEST(VarMap, ExactMatchWinsOverCaseless)
{
    VarMap env;
    env.add("http_proxy", "lower");
    env.add("HTTP_PROXY", "upper");
    EXPECT_EQ(text(env.value("http_proxy")), "lower");
    EXPECT_EQ(text(env.value("HTTP_PROXY")), "upper");
    EXPECT_TRUE(env.hasVar("Http_Proxy"));
    EXPECT_EQ(text(env.substitute("%http_proxy% %HTTP_PROXY%", VarMap::substPercent)), "lower upper");

    // var() and value() agree on which entry a name means.
    env.var("TEMP") = "/tmp";
    env.var("Temp") << "/x";
    EXPECT_EQ(text(env.value("TEMP")), "/tmp/x");
    EXPECT_FALSE(env.hasVar("TMP"));
    EXPECT_TRUE(env["tmp"].isNull());
}

TEST(VarMap, ValuesAndDefaults)
{
    VarMap map = sample();
    EXPECT_TRUE(map.value("missing").isNull());
    EXPECT_EQ(text(map.varDefault("missing", "def")), "def");
    EXPECT_EQ(text(map.varDefault("home", "def")), "/h");
    EXPECT_EQ(text(map.varDefault("EMPTY", "def")), "");

    // var() of an absent name stores it with the null value, which then wins over a default.
    String& fresh = map.var("NEW");
    EXPECT_TRUE(fresh.isNull());
    EXPECT_TRUE(map.hasVar("new"));
    EXPECT_TRUE(map.varDefault("NEW", "def").isNull());
    EXPECT_EQ(written(map), "A=x;EMPTY=;HOME=/h;NEW=;");

    VarMap copy(map);
    VarMap assigned;
    assigned.add("gone", "1");
    assigned = map;
    map.clear();
    EXPECT_EQ(written(map), "<null>");
    EXPECT_EQ(written(copy), "A=x;EMPTY=;HOME=/h;NEW=;");
    EXPECT_EQ(written(assigned), written(copy));
    const VarMap& self = assigned;
    assigned = self;
    EXPECT_EQ(written(assigned), written(copy));
}

TEST(VarMap, Substitution)
{
    VarMap map = sample();
    map.add("B", "z");
    map.add("REF", "%B%");
    map.add("NEST", "[%REF%]");
    map.add("SPLIT", "%", 0);

    struct Case {
        const char* text;
        int flags;
        const char* expected;
    };
    const Case cases[] = {
        {"%home%/x", 2, "/h/x"},
        {"%home%/x", 1, "%home%/x"},
        {"%home%/x", 0, "%home%/x"},
        {"100%", 2, "100%"},
        {"%%", 2, "%%"},
        {"100%% %A%", 2, "100%% x"},
        {"%missing%!", 2, "!"},
        {"$(A)/b", 1, "x/b"},
        {"$(A)/b", 2, "$(A)/b"},
        {"$A/b", 1, ""},      // the name runs to the next blank: "A/b"
        {"$A b", 1, "x b"},
        {"$ A", 1, "x"},      // blanks after "$" are skipped and replaced
        {"\\$A", 1, "\\$A"},  // an escaped "$" stays with its backslash
        {"$", 1, "$"},
        {"$()", 1, "$()"},
        {"$(A", 1, "$(A"},
        {"$((A))", 1, ""},    // nested brackets: the name "(A)" is absent
        {"%REF%", 2, "z"},
        {"<%NEST%>", 2, "<[z]>"},
        {"%A%$(B)", 3, "xz"},
        {"%SPLIT%A%", 2, "x"}, // a replacement's text is scanned again: "%A%"
        {"%SPLIT%A%%", 2, "x%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(map.substitute(c.text, c.flags)), c.expected) << c.text << " flags " << c.flags;
    EXPECT_TRUE(map.substitute(String(), 3).isNull());
    EXPECT_EQ(text(map.substitute("", 3)), "");
}

TEST(VarMap, SubstitutionErrors)
{
    VarMap map = sample();
    const int strict = VarMap::substStrict;
    const int required = VarMap::substRequireDefined;
    EXPECT_VIMU_ERROR(map.substitute("100%", 2 | strict), kInvalidArgument, "Closing bracket missed : %");
    EXPECT_VIMU_ERROR(map.substitute("a$()b", 1 | strict), kInvalidArgument, "Bracket missed : a$()b");
    EXPECT_VIMU_ERROR(map.substitute("a$(b", 1 | strict), kInvalidArgument, nullptr);
    EXPECT_VIMU_ERROR(map.substitute("cost $", 1 | strict), kInvalidArgument,
                      "Variable name can not be extracted : cost $");
    EXPECT_VIMU_ERROR(map.substitute("cost $ ", 1 | strict), kInvalidArgument, nullptr);
    EXPECT_VIMU_ERROR(map.substitute("$A/b", 1 | required), kInvalidArgument,
                      "VarMapment variable has not been defined: A/b");
    EXPECT_VIMU_ERROR(map.substitute("%nope%", 2 | strict | required), kInvalidArgument,
                      "VarMapment variable has not been defined: nope");
    // Strict and required together are what path expansion uses: a good text still expands.
    EXPECT_EQ(text(map.substitute("%HOME%/%A%", 2 | strict | required)), "/h/x");
}

TEST(VarMap, LoopsAreCaught)
{
    VarMap map;
    map.add("SELF", "%SELF%");
    map.add("P", "%Q%");
    map.add("Q", "-%P%-");
    EXPECT_VIMU_ERROR(map.substitute("x%SELF%", 2), kInvalidArgument, "Infinity loop detected : x%SELF%");
    EXPECT_VIMU_ERROR(map.substitute("%P%", 2), kInvalidArgument, "Infinity loop detected : %P%");
    // A failed add leaves the map as it was.
    EXPECT_VIMU_ERROR(map.add("SELF", "again %SELF%", 2), kInvalidArgument, nullptr);
    EXPECT_EQ(text(map.value("SELF")), "%SELF%");

    // Exactly 1000 replacements are allowed.
    VarMap counted;
    counted.add("E", "");
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += "%E%";
    EXPECT_EQ(text(counted.substitute(String(thousand.c_str()), 2)), "");
    EXPECT_VIMU_ERROR(counted.substitute(String((thousand + "%E%").c_str()), 2), kInvalidArgument, nullptr);
}

TEST(VarMap, AddExpandsAgainstTheOldValue)
{
    VarMap map;
    map.add("PATH", "/bin");
    map.add("PATH", "%PATH%:/opt/bin", VarMap::substPercent);
    EXPECT_EQ(text(map.value("PATH")), "/bin:/opt/bin");
    map.appendFromStrings("LIB=$(PATH)/lib;RAW=$(PATH)", VarMap::substDollar, Char(';'));
    EXPECT_EQ(text(map.value("LIB")), "/bin:/opt/bin/lib");
    VarMap plain(String("RAW=$(PATH)"), Char(';'));
    EXPECT_EQ(text(plain.value("RAW")), "$(PATH)");
}

TEST(VarMap, WrittenForms)
{
    VarMap map;
    map.add("b", "2");
    map.add("A", "1");

    String out;
    const unsigned char* runs[4] = {};
    map.toUtf8(out, runs, Char(';'));
    EXPECT_EQ(text(out), "A=1;b=2;");
    EXPECT_EQ(runs[0], out.constData());
    EXPECT_EQ(runs[1], out.constData() + 4);
    EXPECT_EQ(runs[2], nullptr);

    Vimu::Buffer<char16_t, 256> wide;
    const char16_t* wideRuns[4] = {};
    map.toUtf16(wide, wideRuns, Char(0u));
    const std::u16string expected(u"A=1\0b=2\0\0", 9);
    EXPECT_EQ(std::u16string(wide.constData(), wide.length()), expected);
    EXPECT_EQ(wideRuns[0], wide.constData());
    EXPECT_EQ(wideRuns[1], wide.constData() + 4);
    EXPECT_EQ(wideRuns[2], wide.constData() + 8); // the empty run before the terminator

    Vimu::Buffer<char, 256> local;
    const char* localRuns[4] = {};
    map.toLocalMultiByte(local, localRuns, Char(';'));
    EXPECT_EQ(std::string(local.constData(), local.length()), std::string("A=1;b=2;\0", 9));
    EXPECT_EQ(localRuns[0], local.constData());
    EXPECT_EQ(localRuns[1], nullptr);

    // Non-ASCII text and an empty map.
    VarMap accents;
    accents.add("NAME", "Jürgen €");
    accents.toUtf16(wide, wideRuns, Char(0u));
    EXPECT_EQ(std::u16string(wide.constData(), wide.length()), std::u16string(u"NAME=Jürgen €\0\0", 15));
    const VarMap empty;
    empty.toUtf16(wide, wideRuns, Char(0u));
    EXPECT_EQ(wide.length(), 0);
    EXPECT_EQ(wideRuns[0], nullptr);
    runs[0] = out.constData();
    empty.toUtf8(out, runs, Char(';'));
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(runs[0], nullptr);
}
