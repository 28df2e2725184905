// Splitting, joining, sections, bracketed sections and words.
#include <vimu/error.h>
#include <vimu/itstringwords.h>
#include <vimu/strsplit.h>
#include <vimu/string.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using Vimu::Char;
using Vimu::Error;
using Vimu::LatinConst;
using Vimu::StrCur;
using Vimu::String;

namespace {

constexpr auto& str = VimuTest::text;

std::vector<std::string> strs(const std::list<String>& list)
{
    std::vector<std::string> out;
    for (const String& s : list)
        out.push_back(str(s));
    return out;
}

std::list<String> list(std::initializer_list<const char*> items)
{
    std::list<String> out;
    for (const char* s : items)
        out.push_back(s ? String(s) : String());
    return out;
}

using VimuTest::thrown;

using Words = std::vector<std::string>;

} // namespace

TEST(StrSplit, SplitAtACharacter)
{
    struct Case {
        const char* text;
        unsigned int sep;
        unsigned int flags;
        bool caseSensitive;
        Words parts;
    };
    const std::vector<Case> cases = {
        {"a,,b", ',', 0, true, {"a", "", "b"}},
        {"a,,b", ',', String::SkipEmptyParts, true, {"a", "b"}},
        {",a,", ',', 0, true, {"", "a", ""}},
        {",a,", ',', String::SkipEmptyParts, true, {"a"}},
        {"aXbxc", 'x', 0, false, {"a", "b", "c"}},
        {"aXbxc", 'x', 0, true, {"aXb", "c"}},
        {"abc", ',', 0, true, {"abc"}},
        {"", ',', 0, true, {""}},
        {"", ',', String::SkipEmptyParts, true, {}},
        {"\xC3\xA9\xE2\x82\xAC" "b\xE2\x82\xAC", 0x20AC, 0, true, {"\xC3\xA9", "b", ""}},
        // Caseless: the capital matches the small separator, whatever its own length.
        {"a\xC3\x89" "b\xC3\xA9" "c", 0xE9, 0, false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strs(String(c.text).split(Char(c.sep), c.flags, c.caseSensitive)), c.parts);
    }
    // Parts are never null, even when empty.
    for (const String& part : String(",").split(','))
        EXPECT_FALSE(part.isNull());
}

TEST(StrSplit, SplitAtAText)
{
    struct Case {
        const char* text;
        const char* sep;
        unsigned int flags;
        bool caseSensitive;
        Words parts;
    };
    const std::vector<Case> cases = {
        {"a,b", ",", String::SkipEmptyParts, true, {"a", "b"}},
        {"ab", "abc", String::SkipEmptyParts, true, {"ab"}},
        {"a::b::::c", "::", 0, true, {"a", "b", "", "c"}},
        {"a::b::::c::", "::", String::SkipEmptyParts, true, {"a", "b", "c"}},
        {"aXYbxyc", "xy", 0, false, {"a", "b", "c"}},
        {"aXYbxyc", "xy", 0, true, {"aXYb", "c"}},
        {"\xC3\xA9--\xC3\xBC--", "--", 0, true, {"\xC3\xA9", "\xC3\xBC", ""}},
        {"a\xE2\x82\xAC\xE2\x82\xAC" "b", "\xE2\x82\xAC\xE2\x82\xAC", 0, true, {"a", "b"}},
        {"abc", "", 0, true, {}},
        {"abc", nullptr, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strs(String(c.text).split(String(c.sep), c.flags, c.caseSensitive)), c.parts);
    }
}

TEST(StrSplit, PartsShareTheSourceStorage)
{
    String text;
    for (int i = 0; i < 40; ++i)
        text << "word" << ',';
    ASSERT_TRUE(text.isDynamic());
    const std::list<String> parts = text.split(',', String::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 40u);
    EXPECT_TRUE(parts.front().isShared());
    EXPECT_EQ(parts.back().constData(), text.constData() + 39 * 5);
}

TEST(StrSplit, Join)
{
    struct Case {
        std::list<String> items;
        const char* sep;
        std::string result;
    };
    const std::vector<Case> cases = {
        {list({"a", "b", "c"}), ", ", "a, b, c"},
        {{}, ",", "<null>"},
        {list({""}), ",", "<null>"},
        {list({nullptr}), ",", "<null>"},
        {list({"", ""}), ",", ","},
        {list({"a", "", "b"}), ",", "a,,b"},
        {list({"a", nullptr, "b"}), ",", "a,,b"},
        {list({"a", "b"}), "", "ab"},
        {list({"\xC3\xA9", "\xE2\x82\xAC"}), " \xE2\x80\x94 ", "\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(String::join(c.items, String(c.sep))), c.result) << c.result;

    // The char form takes a Latin-1 character.
    const String joined = String::join(list({"a", "b"}), '\xE9');
    EXPECT_EQ(str(joined), "a\xC3\xA9" "b");
    EXPECT_EQ(joined.size(), StrCur(3, 4));
    EXPECT_EQ(str(String::join(list({"x", "y", "z"}), '/')), "x/y/z");
    // Split and join give the text back.
    const String text("a,,b,");
    EXPECT_EQ(str(String::join(text.split(','), ',')), "a,,b,");
}

TEST(StrSplit, Section)
{
    struct Case {
        const char* text;
        const char* sep;
        int start;
        int end;
        unsigned int flags;
        std::string result;
    };
    const unsigned lead = String::SectionIncludeLeadingSep;
    const unsigned trail = String::SectionIncludeTrailingSep;
    const unsigned skip = String::SectionSkipEmpty;
    const std::vector<Case> cases = {
        {"a/b/c/d", "/", 1, 2, 0, "b/c"},
        {"a/b/c/d", "/", -1, -1, 0, "d"},
        {"a/b/c/d", "/", 1, 2, lead | trail, "/b/c/"},
        {"a/b/c/d", "/", 0, 0, lead | trail, "a/"},
        {"a/b/c/d", "/", 3, 3, lead | trail, "/d"},
        {"a/b/c/d", "/", 2, -1, 0, "c/d"},
        {"a/b/c/d", "/", 0, 10, 0, "a/b/c/d"},
        {"a//b", "/", 1, 1, 0, "<null>"},
        {"a//b", "/", 1, 1, skip, "b"},
        {"a//b", "/", 1, 1, lead | trail, "//"},
        {"a//b", "/", -1, -1, skip, "b"},
        {"a/b", "/", 5, 5, 0, "<null>"},
        {"a/b", "/", 5, 5, lead, "<null>"},
        {"a/b", "/", 0, -3, 0, "<null>"},
        // A start before the first section takes the text from its start: nothing to lead.
        {"a/b/c", "/", -10, 0, lead, "a"},
        {"a/b/c", "/", -10, 1, 0, "a/b"},
        {"a::b::c", "::", 1, 1, lead, "::b"},
        // Caseless unless asked otherwise.
        {"aXbxc", "x", 1, 1, 0, "b"},
        {"aXbxc", "x", 1, 1, String::SectionCaseSensitiveSeps, "c"},
        {"abc", "", 0, 0, 0, "<null>"},
        {"\xC3\xA9|\xC3\xBC|x", "|", 1, 2, 0, "\xC3\xBC|x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.start) + ".." + std::to_string(c.end));
        EXPECT_EQ(str(String(c.text).section(String(c.sep), c.start, c.end, c.flags)), c.result);
    }
    EXPECT_EQ(str(String("a/b/c/d").section('/', 1, 2)), "b/c");
    EXPECT_EQ(str(String("k=v").section('=', 1)), "v");
}

TEST(StrSplit, BracketSections)
{
    struct Case {
        const char* text;
        char opening;
        StrCur from;
        StrCur result;
        StrCur pos; // after the call
    };
    const std::vector<Case> cases = {
        {"x(a(b)c)y", '(', StrCur(0), StrCur(1), StrCur(8)},
        {"xyz", '(', StrCur(0), StrCur(-1), StrCur(0)},
        {"a\"b\"c\"d\"", '"', StrCur(0), StrCur(1), StrCur(4)},
        {"a\"b\"c\"d\"", '"', StrCur(4), StrCur(5), StrCur(8)},
        {"f(a(b)c) g(d)", '(', StrCur(8), StrCur(10), StrCur(13)},
        {"\xC3\xA9<\xC3\xBC>", '<', StrCur(0), StrCur(1, 2), StrCur(4, 6)},
        {"<a>", '{', StrCur(0), StrCur(-1), StrCur(0)},
        // A stray closing bracket hides what follows; the depth happens to end at 0 here.
        {")(", '(', StrCur(0), StrCur(-1), StrCur(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const String text(c.text);
        StrCur pos = c.from;
        EXPECT_EQ(Vimu::Internal::bracketSect(text.constData(), text.size(), pos, c.opening), c.result);
        EXPECT_EQ(pos, c.pos);
    }

    struct Bad {
        const char* text;
        char opening;
        std::string message;
    };
    const std::vector<Bad> bad = {
        {"x(a", '(', "Closing bracket missed : )"},
        {")(a)", '(', "Closing bracket missed : )"},
        {"a\"b", '"', "Closing bracket missed : \""},
        {"abc", 'a', "Invalid bracket"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        const String text(b.text);
        StrCur pos;
        const Error e = thrown([&] { Vimu::Internal::bracketSect(text.constData(), text.size(), pos, b.opening); });
        EXPECT_EQ(e.code(), 6005);
        EXPECT_EQ(str(e.msg()).rfind(b.message, 0), 0u) << str(e.msg());
    }
}

TEST(StrSplit, LookForBracket)
{
    const LatinConst paren("(", -1);
    EXPECT_EQ(Vimu::Internal::lookForBracket(Char(')'), paren), -1);
    EXPECT_EQ(Vimu::Internal::lookForBracket(Char('('), paren), 1);
    EXPECT_EQ(Vimu::Internal::lookForBracket(Char('x'), paren), 0);
    EXPECT_EQ(Vimu::Internal::lookForBracket(Char('"'), LatinConst("\"", -1)), 1);
    EXPECT_EQ(Vimu::Internal::lookForBracket(Char(')'), LatinConst(nullptr, -1)), 0);
    // Read from the last character: the hit on "(" comes before the invalid "a".
    EXPECT_EQ(Vimu::Internal::lookForBracket(Char(')'), LatinConst("a(", -1)), -1);
    const Error e = thrown([] { Vimu::Internal::lookForBracket(Char(')'), LatinConst("a", -1)); });
    EXPECT_EQ(e.code(), 6005);
    EXPECT_EQ(str(e.msg()).rfind("Invalid bracket", 0), 0u);
    EXPECT_EQ(str(e.msg()).back(), 'a');
}

TEST(StrSplit, SplitToWords)
{
    using It = Vimu::ItStringWords;
    struct Case {
        const char* text;
        const char* brackets;
        unsigned int flags;
        Words words;
    };
    const std::vector<Case> cases = {
        {"a (b c) d", "(", 0, {"a", "b c", "d"}},
        {"a (b c) d", "(", It::KeepBrackets, {"a", "(b c)", "d"}},
        {"x() y", "(", It::SkipEmpty, {"x", "y"}},
        {"x() y", "(", 0, {"x", "", "y"}},
        {"x() y", "(", It::SkipEmpty | It::KeepBrackets, {"x", "()", "y"}},
        {"  a  b ", nullptr, 0, {"a", "b"}},
        {"ab[cd]ef", "[", 0, {"ab", "cd", "ef"}},
        {"say [hello world] x", "[", 0, {"say", "hello world", "x"}},
        {"run \"my file\" 'it''s'", "\"'", 0, {"run", "my file", "it", "s"}},
        {"(a (b) c", "(", 0, {"a (b", "c"}},
        // Whitespace is Unicode's: tab, no-break space, ideographic space.
        {"\xC3\xA9\t\xC3\xBC\xC2\xA0x\xE3\x80\x80y", "", 0, {"\xC3\xA9", "\xC3\xBC", "x", "y"}},
        {"", "(", 0, {}},
        {" \t ", "(", 0, {}},
        {"a)", nullptr, 0, {"a)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strs(It::splitToWords(String(c.text), c.brackets, c.flags)), c.words);
    }
    EXPECT_TRUE(It::splitToWords(String(), "(", 0).empty());

    struct Bad {
        const char* text;
        const char* brackets;
        std::string message;
    };
    const std::vector<Bad> bad = {
        {"(b", "(", "Closing bracket missed("},
        {"x \"open", "'\"", "Closing bracket missed'\""},
        {"a )", "(", "Closing bracket is found before opening one: )"},
        // Also inside a plain word: the closing bracket has no opening one there either.
        {"ab)", "(", "Closing bracket is found before opening one: )"},
        {"abc", ")", "Invalid bracket )"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        const Error e = thrown([&] { It::splitToWords(String(b.text), b.brackets, 0); });
        EXPECT_EQ(e.code(), 6005);
        EXPECT_EQ(str(e.msg()), b.message);
    }
}

TEST(StrSplit, WordIteratorAndReader)
{
    // Brackets do not nest inside a word: the first ")" closes it, the second is stray.
    Vimu::ItStringWords it(String("(a (b) c)"), "(");
    EXPECT_EQ(str(it.next(true)), "(a (b)");
    EXPECT_EQ(str(it.curBlock(false)), "a (b");
    EXPECT_EQ(thrown([&] { it.next(true); }).code(), 6005);

    Vimu::ItStringWords plain(String("  a  b "), nullptr);
    EXPECT_EQ(str(plain.next(false)), "a");
    EXPECT_EQ(str(plain.next(false)), "b");
    EXPECT_TRUE(plain.next(false).isNull());
    EXPECT_TRUE(plain.curBlock(true).isNull());
    EXPECT_TRUE(plain.next(false).isNull());

    // The reader itself: positions in bytes and characters, pos at the word's end.
    const String text("\xC3\xA9t\xC3\xA9 [x y]z");
    const LatinConst brackets("[", -1);
    StrCur pos;
    bool bracketed = true;
    EXPECT_EQ(Vimu::Internal::nextWord(text.constData(), text.size(), pos, brackets, bracketed), StrCur(0));
    EXPECT_FALSE(bracketed);
    EXPECT_EQ(pos, StrCur(3, 5));
    EXPECT_EQ(Vimu::Internal::nextWord(text.constData(), text.size(), pos, brackets, bracketed), StrCur(4, 6));
    EXPECT_TRUE(bracketed);
    EXPECT_EQ(pos, StrCur(9, 11));
    EXPECT_EQ(Vimu::Internal::nextWord(text.constData(), text.size(), pos, brackets, bracketed), StrCur(9, 11));
    EXPECT_FALSE(bracketed);
    EXPECT_EQ(pos, StrCur(10, 12));
    EXPECT_EQ(Vimu::Internal::nextWord(text.constData(), text.size(), pos, brackets, bracketed), StrCur(-1));
}
