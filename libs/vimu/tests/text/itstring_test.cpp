// The word and section iterators: blocks in order, their positions in bytes and
// characters, the end of the text, failures, reset and independent copies.
#include <vimu/error.h>
#include <vimu/itstringwords.h>
#include <vimu/string.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <string>
#include <vector>

using Vimu::ItStringBrackets;
using Vimu::ItStringWords;
using Vimu::StrCur;
using Vimu::String;
using VimuTest::text;

namespace {

constexpr int kInvalidArgument = 6005;

std::vector<std::string> allWords(const char* input, const char* brackets, bool withBrackets)
{
    std::vector<std::string> out;
    ItStringWords it(String(input), brackets);
    for (String w = it.next(withBrackets); !w.isNull(); w = it.next(withBrackets))
        out.push_back(text(w));
    return out;
}

std::vector<std::string> allSections(const char* input, char bracket)
{
    std::vector<std::string> out;
    ItStringBrackets it(String(input), bracket);
    for (String s = it.next(); !s.isNull(); s = it.next())
        out.push_back(text(s));
    return out;
}

} // namespace

TEST(ItStringWords, WordsInOrder)
{
    struct Case {
        const char* input;
        const char* brackets;
        bool withBrackets;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"  a  b ", nullptr, false, {"a", "b"}},
        {"say [hello world] x", "[", false, {"say", "hello world", "x"}},
        {"say [hello world] x", "[", true, {"say", "[hello world]", "x"}},
        {"ab[cd]ef", "[", false, {"ab", "cd", "ef"}},
        // Inside a bracketed word nothing nests and other brackets are plain characters.
        {"'a \"b' \"c 'd\"", "'\"", false, {"a \"b", "c 'd"}},
        {"x \"\" y", "\"", false, {"x", "", "y"}},
        {"", "[", false, {}},
        {" \t\n ", "[", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(allWords(c.input, c.brackets, c.withBrackets), c.words);
    }

    ItStringWords none(String(), "[");
    EXPECT_TRUE(none.next(false).isNull());
    EXPECT_EQ(none.curStart(false), StrCur(-1));
    EXPECT_EQ(none.curLength(true), StrCur(-1));
}

TEST(ItStringWords, PositionsOfTheCurrentWord)
{
    // "é" and "ü" are two bytes each: the counts differ from the second word on.
    ItStringWords it(String("\xC3\xA9 [\xC3\xBC x] y"), "[");
    EXPECT_EQ(text(it.next(false)), "\xC3\xA9");
    EXPECT_EQ(it.curStart(false), StrCur(0, 0));
    EXPECT_EQ(it.curLength(true), StrCur(1, 2));

    EXPECT_EQ(text(it.next(false)), "\xC3\xBC x");
    EXPECT_EQ(it.curStart(true), StrCur(2, 3));
    EXPECT_EQ(it.curLength(true), StrCur(5, 6));
    EXPECT_EQ(it.curStart(false), StrCur(3, 4));
    EXPECT_EQ(it.curLength(false), StrCur(3, 4));
    EXPECT_EQ(text(it.curBlock(true)), "[\xC3\xBC x]");

    // An unbracketed word is the same with or without brackets.
    EXPECT_EQ(text(it.next(true)), "y");
    EXPECT_EQ(it.curStart(false), it.curStart(true));
    EXPECT_EQ(it.curLength(false), StrCur(1, 1));

    // The end: no current word, and it stays so until reset.
    EXPECT_TRUE(it.next(false).isNull());
    EXPECT_TRUE(it.curBlock(false).isNull());
    EXPECT_EQ(it.curStart(true), StrCur(-1));
    EXPECT_EQ(it.curLength(false), StrCur(-1));
    EXPECT_TRUE(it.next(false).isNull());

    it.reset(StrCur(2, 3));
    EXPECT_TRUE(it.curBlock(true).isNull());
    EXPECT_EQ(text(it.next(true)), "[\xC3\xBC x]");
}

TEST(ItStringWords, EmptyBracketPair)
{
    ItStringWords it(String("\"\""), "\"");
    EXPECT_EQ(text(it.next(false)), "");
    EXPECT_EQ(it.curLength(false), StrCur(0));
    EXPECT_EQ(it.curStart(false), StrCur(1));
    EXPECT_EQ(text(it.curBlock(true)), "\"\"");

    using Words = std::list<String>;
    const String input("a \"\" b");
    const Words kept = ItStringWords::splitToWords(input, "\"", 0);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(text(*std::next(kept.begin())), "");
    EXPECT_EQ(ItStringWords::splitToWords(input, "\"", ItStringWords::SkipEmpty).size(), 2u);
    const Words quoted = ItStringWords::splitToWords(input, "\"", ItStringWords::KeepBrackets);
    ASSERT_EQ(quoted.size(), 3u);
    EXPECT_EQ(text(*std::next(quoted.begin())), "\"\"");
}

TEST(ItStringWords, FailuresAndRecovery)
{
    struct Bad {
        const char* input;
        const char* brackets;
        const char* message;
    };
    const std::vector<Bad> bad = {
        {"x [never closed", "[", "Closing bracket missed["},
        {"ab)", "(", "Closing bracket is found before opening one: )"},
        {"word", ")", "Invalid bracket )"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.input);
        EXPECT_VIMU_ERROR(allWords(b.input, b.brackets, false), kInvalidArgument, b.message);
    }

    // Brackets do not nest in a word: the first ")" ends it and the second one is stray.
    ItStringWords it(String("(a (b) c)"), "(");
    EXPECT_EQ(text(it.next(false)), "a (b");
    EXPECT_VIMU_ERROR(it.next(false), kInvalidArgument, "Closing bracket is found before opening one: )");
    // Usable again after reset.
    it.reset(StrCur());
    EXPECT_EQ(text(it.next(true)), "(a (b)");
}

TEST(ItStringWords, CopiesAreIndependent)
{
    String source("one two three");
    ItStringWords first(source, nullptr);
    EXPECT_EQ(text(first.next(false)), "one");
    ItStringWords second(first);
    // The iterator holds its own copy of the text.
    source = String("changed");
    EXPECT_EQ(text(first.next(false)), "two");
    EXPECT_EQ(text(first.next(false)), "three");
    EXPECT_EQ(text(second.curBlock(false)), "one");
    EXPECT_EQ(text(second.next(false)), "two");
}

TEST(ItStringBrackets, SectionsInOrder)
{
    struct Case {
        const char* input;
        char bracket;
        std::vector<std::string> sections;
    };
    const std::vector<Case> cases = {
        {"f(a(b)c) g(d)", '(', {"a(b)c", "d"}},
        {"say \"a b\" and \"c\"", '"', {"a b", "c"}},
        {"%A% and %B%", '%', {"A", "B"}},
        {"x{} y{[z]}", '{', {"", "[z]"}},
        {"no sections", '(', {}},
        {"", '(', {}},
        // A stray closing bracket that the next opening one balances: nothing is found.
        {")(", '(', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(allSections(c.input, c.bracket), c.sections);
    }
}

TEST(ItStringBrackets, PositionsResetAndFailures)
{
    ItStringBrackets it(String("\xC3\xA9(\xC3\xBC(b)) (c"), '(');
    EXPECT_EQ(it.curStart(), StrCur(-1));
    EXPECT_TRUE(it.curBlock().isNull());
    EXPECT_EQ(text(it.next()), "\xC3\xBC(b)");
    EXPECT_EQ(it.curStart(), StrCur(2, 3));
    EXPECT_EQ(it.curLength(), StrCur(4, 5));
    // The second section is never closed.
    EXPECT_VIMU_ERROR(it.next(), kInvalidArgument, "Closing bracket missed : )");
    EXPECT_TRUE(it.curBlock().isNull());

    it.reset(StrCur());
    EXPECT_EQ(text(it.next()), "\xC3\xBC(b)");
    ItStringBrackets copy(it);
    EXPECT_EQ(text(copy.curBlock()), "\xC3\xBC(b)");
    // A cursor behind the open one: no section left, and the end stays the end.
    it.reset(StrCur(9, 11));
    EXPECT_TRUE(it.next().isNull());
    EXPECT_EQ(it.curLength(), StrCur(-1));
    EXPECT_TRUE(it.next().isNull());
    EXPECT_EQ(text(copy.curBlock()), "\xC3\xBC(b)");

    // Quotes do not nest, so an odd count fails at the end of the text.
    EXPECT_VIMU_ERROR(allSections("\"a\" \"b", '"'), kInvalidArgument, "Closing bracket missed : \"");
    // A closing bracket before any opening one hides the pair behind it.
    EXPECT_VIMU_ERROR(allSections(") (x)", '('), kInvalidArgument, "Closing bracket missed : )");
    // The bracket is checked when scanning, even over an empty text.
    ItStringBrackets invalid(String(), ')');
    EXPECT_VIMU_ERROR(invalid.next(), kInvalidArgument, "Invalid bracket )");
}
