// String comparison and search: order (null before empty), bounded and caseless
// comparison, prefix and suffix, forward and backward search, Boyer-Moore.
#include <vimu/strcompare.h>
#include <vimu/string.h>
#include <vimu/stringreader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using Vimu::Char;
using Vimu::StrCur;
using Vimu::String;
namespace Internal = Vimu::Internal;

namespace {

// nullptr stands for the null string in the tables.
String S(const char* utf8) { return utf8 ? String(utf8) : String(); }

int sign(int v) { return (v > 0) - (v < 0); }

// The position of character `chars` in `s` (negative stays {-1, -1}).
StrCur at(const String& s, int chars)
{
    if (chars < 0)
        return StrCur(-1);
    return StrCur(chars, s.constData(), s.size().bytes());
}

// Bytes through the checked constructor (broken sequences kept, read as "?").
String checked(const char* bytes)
{
    return String(reinterpret_cast<const unsigned char*>(bytes), static_cast<int>(std::strlen(bytes)));
}

// Bytes taken with the size given, as the unchecked constructor does.
String counted(const char* bytes, StrCur size) { return String(reinterpret_cast<const unsigned char*>(bytes), size); }

// Bytes counted one per character, whatever they are.
String latin(const char* bytes) { return String(Vimu::LatinConst(static_cast<int>(std::strlen(bytes)), bytes)); }

std::vector<unsigned int> codes(const String& s)
{
    std::vector<unsigned int> out;
    for (auto r = s.begin(); r.is(); ++r)
        out.push_back(r.get().ucs());
    return out;
}

} // namespace

TEST(StrCompare, ThreeWayTable)
{
    struct Row {
        const char* lhs;
        const char* rhs;
        int n;
        bool caseSensitive;
        int expected; // exact value, or its sign when `signOnly`
        bool signOnly;
    };
    const Row rows[] = {
        {nullptr, nullptr, -1, true, 0, false},
        {"", "", -1, true, 0, false},
        // The null string sorts before the empty one from either side.
        {nullptr, "", -1, true, -1, false},
        {"", nullptr, -1, true, 1, false},
        {nullptr, "", -1, false, -1, false},
        {"", nullptr, -1, false, 1, false},
        {nullptr, "a", 0, true, -1, false},
        {"a", "", -1, true, 1, false},
        {"", "a", -1, false, -1, false},
        {"ab", "abc", -1, true, -1, false},
        {"abc", "ab", -1, false, 1, false},
        {"abc", "abd", -1, true, -1, true},
        {"b", "a", -1, true, 1, true},
        {"e", "é", -1, true, -1, true},
        {"é", "ê", -1, true, -1, true},
        {"z", "é", -1, true, -1, true},
        {"abc", "ABC", -1, true, 1, true},
        {"abc", "ABC", -1, false, 0, false},
        {"ÄB", "äb", -1, false, 0, false},
        // One code point at a time: no multi-character folding.
        {"Straße", "STRASSE", -1, false, 1, true},
        {"abc", "ABD", 2, false, 0, false},
        {"abc", "abd", 2, true, 0, false},
        {"abc", "abd", 3, true, -1, true},
        {"ab", "abc", 5, true, -1, false},
        {"ab", "ab", 5, true, 0, false},
        {"éa", "éb", 1, true, 0, false},
        {"éa", "éb", 2, true, -1, true},
        {"éa", "ÉB", 1, false, 0, false},
        {"abc", "xyz", 0, true, 0, false},
        {"\u212Aelvin", "kelvin", -1, false, 0, false},
    };
    for (const Row& r : rows) {
        const String l = S(r.lhs), rr = S(r.rhs);
        const int got = r.caseSensitive
                            ? Internal::strcmp(l.constData(), l.size(), rr.constData(), rr.size(), r.n)
                            : Internal::stricmp(l.constData(), l.size(), rr.constData(), rr.size(), r.n);
        SCOPED_TRACE(testing::Message() << (r.lhs ? r.lhs : "<null>") << " vs " << (r.rhs ? r.rhs : "<null>")
                                        << " n=" << r.n << " cs=" << r.caseSensitive);
        if (r.signOnly) {
            EXPECT_EQ(sign(got), r.expected);
        }
        else
            EXPECT_EQ(got, r.expected);
        if (r.n < 0) {
            EXPECT_EQ(sign(l.compare(rr, r.caseSensitive)), sign(r.expected));
        }
    }
}

TEST(StrCompare, BoundedComparisonReadsNoBytePastEitherText)
{
    // Exactly sized heap copies: the sanitizer build catches any read behind them.
    const std::vector<unsigned char> ab{'a', 'b'}, abc{'a', 'b', 'c'};
    EXPECT_EQ(Internal::strcmp(ab.data(), StrCur(2), abc.data(), StrCur(3), 5), -1);
    EXPECT_EQ(Internal::stricmp(ab.data(), StrCur(2), abc.data(), StrCur(3), 5), -1);
    const std::vector<unsigned char> e{0xC3, 0xA9}, ex{0xC3, 0xA9, 'x'};
    EXPECT_EQ(Internal::strcmp(e.data(), StrCur(1, 2), ex.data(), StrCur(2, 3), 5), -1);
}

// Bytes that are not UTF-8 get into Strings: counted as given (the unchecked constructor),
// counted as one-byte text, or read leniently as "?" by the checked constructor. Each such
// byte is a character of its own: never the "?" it reads as, never a neighbour's byte.
TEST(StrCompare, BrokenBytesCompareAsThemselves)
{
    // Counted as two characters, but the last one is a lead byte without its continuation.
    const unsigned char broken[] = {'a', 0xC3};
    const unsigned char ab[] = {'a', 'b'};
    EXPECT_GT(Internal::stricmp(broken, StrCur(2, 2), ab, StrCur(2), -1), 0);
    EXPECT_LT(Internal::stricmp(ab, StrCur(2), broken, StrCur(2, 2), -1), 0);
    EXPECT_EQ(sign(Internal::strcmp(broken, StrCur(2, 2), ab, StrCur(2), 2)), 1);

    const String d9x = checked("\xD9x");
    ASSERT_EQ(d9x.size(), StrCur(2, 2));
    EXPECT_NE(d9x.compare(S("?x"), false), 0);
    EXPECT_NE(d9x.compare(checked("\xDAx"), false), 0);
    EXPECT_EQ(d9x.compare(checked("\xD9X"), false), 0);
    // What decodes around a broken byte still folds.
    EXPECT_EQ(checked("\xC3\x89\xD9x").compare(checked("\xC3\xA9\xD9X"), false), 0);
    // Caseless search confirms its candidates with the same comparison.
    const String text = checked("a\xD9xy");
    EXPECT_EQ(text.indexOf(S("?XY"), StrCur(), false).cur(), StrCur(-1));
    EXPECT_EQ(text.indexOf(checked("\xD9XY"), StrCur(), false).cur(), StrCur(1));
}

// Ordered maps need a strict weak order: irreflexive, antisymmetric, transitive, and with
// "neither sorts first" transitive too. Checked over valid texts mixed with every kind of
// broken one, for whole and bounded comparison, with and without case.
TEST(StrCompare, StrictWeakOrderOverAnyBytes)
{
    const std::vector<String> values = {
        String(), S(""), S("a"), S("A"), S("ab"), S("AB"), S("x"), S("?x"), S("é"), S("É"), S("éb"),
        S("\u212A"), S("k"), S("€"), S("Ѐ"), S("ѐ"),
        checked("\xD9x"), checked("\xD9X"), checked("\xDAx"), checked("\xC3\xA9\xD9x"),
        counted("\xD9", StrCur(1)), counted("\xC3", StrCur(1)), counted("a\xC3", StrCur(2)),
        counted("\xE2\x82", StrCur(1, 2)), counted("\x80", StrCur(1)), counted("\xF8", StrCur(1)),
        counted("\xED\xA0\x80", StrCur(1, 3)), counted("\xE0\x80\x80", StrCur(1, 3)),
        counted("\xD0\xC0", StrCur(2)),
        // The same bytes as UTF-8 text and as text counted one byte per character: under a
        // byte order that looked at the counts first these three went round in a circle.
        latin("\xC3\xA9\xC3\xA9"), S("ééb"), latin("\xC3\xA9\xC3\xA9" "a"), latin("\xC3\xA9"),
    };
    for (int n : {-1, 1, 2, 3}) {
        for (bool cs : {true, false}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " cs=" << cs);
            auto cmp = [&](const String& a, const String& b) {
                return cs ? Internal::strcmp(a.constData(), a.size(), b.constData(), b.size(), n)
                          : Internal::stricmp(a.constData(), a.size(), b.constData(), b.size(), n);
            };
            const std::size_t count = values.size();
            std::vector<int> table(count * count);
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t j = 0; j < count; ++j)
                    table[i * count + j] = sign(cmp(values[i], values[j]));
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(table[i * count + i], 0) << i;
                for (std::size_t j = 0; j < count; ++j) {
                    const int ij = table[i * count + j];
                    EXPECT_EQ(ij, -table[j * count + i]) << i << " vs " << j;
                    for (std::size_t k = 0; k < count; ++k) {
                        const int jk = table[j * count + k];
                        if (ij == jk && ij <= 0) {
                            EXPECT_EQ(table[i * count + k], ij) << i << ", " << j << ", " << k;
                        }
                    }
                }
            }
        }
    }
}

TEST(StrCompare, CaselessMapKeepsOneEntryPerDistinctKey)
{
    // Pairs that are the same key without regard to case, then keys of their own.
    const std::vector<std::pair<String, String>> same = {
        {S("Content-Length"), S("content-LENGTH")},
        {checked("\xD9x"), checked("\xD9X")},
        {checked("\xC3\x89\xD9x"), checked("\xC3\xA9\xD9X")},
    };
    const std::vector<String> single = {S("?x"), checked("\xDAx"), counted("\xD9", StrCur(1)),
                                        counted("a\xC3", StrCur(2)), S("ab"), counted("\x80", StrCur(1))};
    std::map<String, int, Vimu::CaselessCmpPredicate> fields;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < same.size(); ++i)
            fields[round ? same[i].second : same[i].first] = static_cast<int>(i) + 10 * round;
        for (std::size_t i = 0; i < single.size(); ++i)
            fields[single[i]] = 100 + static_cast<int>(i);
    }
    ASSERT_EQ(fields.size(), same.size() + single.size());
    for (std::size_t i = 0; i < same.size(); ++i) {
        EXPECT_EQ(fields.at(same[i].first), static_cast<int>(i) + 10);
        EXPECT_EQ(fields.count(same[i].second), 1u);
    }
    for (std::size_t i = 0; i < single.size(); ++i)
        EXPECT_EQ(fields.at(single[i]), 100 + static_cast<int>(i));
    for (const String& key : single)
        EXPECT_EQ(fields.erase(key), 1u);
    for (const auto& pair : same)
        EXPECT_EQ(fields.erase(pair.second), 1u);
    EXPECT_TRUE(fields.empty());
}

TEST(StrCompare, OrderIsTotalWithNullAndEmpty)
{
    const std::vector<String> values = {S(nullptr), S(""), S("a"), S("A"), S("ab"), S("é"), S("É"),
                                        S("b"),     S("€"), S(" "), S("ab "), S("\u212A")};
    for (bool cs : {true, false}) {
        for (const String& a : values) {
            for (const String& b : values) {
                const int ab = a.compare(b, cs), ba = b.compare(a, cs);
                EXPECT_EQ(sign(ab), -sign(ba)) << "cs=" << cs;
                for (const String& c : values) {
                    if (ab < 0 && b.compare(c, cs) < 0) {
                        EXPECT_LT(a.compare(c, cs), 0);
                    }
                }
            }
        }
    }
    std::map<String, int> byText;
    byText[String()] = 1;
    byText[S("")] = 2;
    byText[S("a")] = 3;
    ASSERT_EQ(byText.size(), 3u);
    EXPECT_EQ(byText.begin()->second, 1);
    EXPECT_EQ(byText[String()], 1);
    EXPECT_EQ(byText[S("")], 2);
}

TEST(StrCompare, OperatorsAndCaselessPredicate)
{
    EXPECT_TRUE(S("abc") == S("abc"));
    EXPECT_TRUE(S("abc") == "abc");
    EXPECT_FALSE(S("") == String());
    EXPECT_TRUE(String() == String());
    EXPECT_TRUE(S("abc") != S("abC"));
    EXPECT_TRUE(S("ab") < S("abc"));
    EXPECT_TRUE(S("abc") <= S("abc"));
    EXPECT_TRUE(S("b") > S("abc"));
    EXPECT_TRUE(S("é") >= S("e"));
    EXPECT_TRUE(String() < S(""));

    std::map<String, int, Vimu::CaselessCmpPredicate> caseless;
    caseless[S("Content-Length")] = 1;
    caseless[S("CONTENT-length")] = 2;
    caseless[S("Äpfel")] = 3;
    EXPECT_EQ(caseless.size(), 2u);
    EXPECT_EQ(caseless[S("content-length")], 2);
    EXPECT_EQ(caseless[S("äPFEL")], 3);
}

TEST(StrCompare, PrefixAndSuffixTable)
{
    struct Row {
        const char* text;
        const char* affix;
        bool caseSensitive;
        bool starts;
        bool ends;
    };
    const Row rows[] = {
        {"abc", "", true, false, true},
        {"", "", true, true, true},
        {"", "", false, true, true},
        {nullptr, nullptr, true, true, true},
        {nullptr, "", true, true, false},
        {"", nullptr, true, true, false},
        {"abc", nullptr, true, false, false},
        {"abc", "ab", true, true, false},
        {"abc", "bc", true, false, true},
        {"abc", "abc", true, true, true},
        {"abc", "abcd", true, false, false},
        {"abc", "ABC", true, false, false},
        {"abc", "AB", false, true, false},
        {"abc", "BC", false, false, true},
        {"abc", "é", true, false, false},
        {"éa", "é", true, true, false},
        {"aé", "É", false, false, true},
        {"ÄbÖ", "äB", false, true, false},
        {"ÄbÖ", "Bö", false, false, true},
        // More bytes than the text has, in fewer characters.
        {"abé", "€€", true, false, false},
        {"abé", "€€", false, false, false},
    };
    for (const Row& r : rows) {
        const String t = S(r.text), a = S(r.affix);
        SCOPED_TRACE(testing::Message() << (r.text ? r.text : "<null>") << " / " << (r.affix ? r.affix : "<null>")
                                        << " cs=" << r.caseSensitive);
        EXPECT_EQ(t.startsWith(a, r.caseSensitive), r.starts);
        EXPECT_EQ(t.endsWith(a, r.caseSensitive), r.ends);
    }
}

TEST(StrSearch, ForwardTable)
{
    struct Row {
        const char* text;
        const char* pattern;
        int from;
        bool caseSensitive;
        int chars; // -1: not found
        int bytes;
    };
    const Row rows[] = {
        {"abc", "", 0, true, -1, -1},
        {"abc", nullptr, 0, true, -1, -1},
        {"", "a", 0, true, -1, -1},
        {nullptr, "a", 0, true, -1, -1},
        // A single-byte text never holds a multi-byte pattern.
        {"abc", "é", 0, true, -1, -1},
        {"hello world", "o", 0, true, 4, 4},
        {"hello world", "o", 5, true, 7, 7},
        {"hello world", "o", 8, true, -1, -1},
        {"hello world", "world", 0, true, 6, 6},
        {"hello world", "World", 0, true, -1, -1},
        {"hello world", "WORLD", 0, false, 6, 6},
        {"héllo wörld", "wö", 0, true, 6, 7},
        {"héllo wörld", "WÖR", 2, false, 6, 7},
        {"héllo wörld", "ö", 0, true, 7, 8},
        {"héllo wörld", "Ö", 0, false, 7, 8},
        {"héllo wörld", "l", 4, true, 9, 11},
        {"abcabc", "abc", 1, true, 3, 3},
        {"abcabc", "ABC", 1, false, 3, 3},
        {"abcabc", "abc", 4, true, -1, -1},
        {"ab", "abc", 0, true, -1, -1},
        {"aXbXc", "xb", 0, false, 1, 1},
        {"€€x€", "x€", 0, true, 2, 6},
        {"€€x€", "X€", 0, false, 2, 6},
        {"\u212Aelvin", "k", 0, false, 0, 0},
        {"\u212Aelvin", "KEL", 0, false, 0, 0},
        {"a\u212A", "k", 0, true, -1, -1},
    };
    for (const Row& r : rows) {
        const String t = S(r.text), p = S(r.pattern);
        SCOPED_TRACE(testing::Message() << (r.text ? r.text : "<null>") << " / " << (r.pattern ? r.pattern : "<null>")
                                        << " from " << r.from << " cs=" << r.caseSensitive);
        const auto found = t.indexOf(p, at(t, r.from), r.caseSensitive);
        EXPECT_EQ(found.cur(), StrCur(r.chars, r.bytes));
        if (r.from == 0) {
            EXPECT_EQ(t.contains(p, r.caseSensitive), r.chars >= 0);
        }
    }
}

TEST(StrSearch, BackwardTable)
{
    struct Row {
        const char* text;
        const char* pattern;
        int from; // -1: from the last character
        bool caseSensitive;
        int chars;
        int bytes;
    };
    const Row rows[] = {
        {"abcXb", "ab", -1, true, 0, 0},
        {"abab", "ab", 1, true, 0, 0},
        {"abab", "ab", 2, true, 2, 2},
        {"abab", "ab", -1, true, 2, 2},
        {"abab", "AB", 3, false, 2, 2},
        {"ab", "aB", -1, true, -1, -1},
        {"ab", "aB", -1, false, 0, 0},
        {"ab", "", -1, true, -1, -1},
        {"", "a", -1, true, -1, -1},
        {"a", "ab", -1, true, -1, -1},
        {"abc", "é", -1, true, -1, -1},
        {"a/b/c", "/", -1, true, 3, 3},
        {"a/b/c", "/", 2, true, 1, 1},
        {"a/b/c", "/", 0, true, -1, -1},
        {"é/ö/ü", "/", -1, true, 3, 5},
        {"é/ö/ü", "ö/", -1, true, 2, 3},
        {"é/Ö/ü", "ö/", -1, false, 2, 3},
        {"ÉéÉ", "é", -1, false, 2, 4},
        {"ÉéÉ", "é", -1, true, 1, 2},
        {"xx€yy€", "€y", -1, true, 2, 2},
    };
    for (const Row& r : rows) {
        const String t = S(r.text), p = S(r.pattern);
        SCOPED_TRACE(testing::Message() << r.text << " / " << r.pattern << " from " << r.from
                                        << " cs=" << r.caseSensitive);
        const StrCur from = r.from < 0 ? StrCur(-1) : at(t, r.from);
        EXPECT_EQ(t.lastIndexOf(p, from, r.caseSensitive).cur(), StrCur(r.chars, r.bytes));
    }
}

TEST(StrSearch, CharacterSearchBothWays)
{
    const String t("aÄbäcA€");
    struct Row {
        unsigned int c;
        int from;
        bool caseSensitive;
        bool forward;
        int chars;
        int bytes;
    };
    const Row rows[] = {
        {'A', 0, true, true, 5, 7},     {'a', 1, false, true, 5, 7},  {0xE4, 0, false, true, 1, 1},
        {0xE4, 2, false, true, 3, 4},   {0x20AC, 0, true, true, 6, 8}, {'z', 0, true, true, -1, -1},
        {'A', -1, true, false, 5, 7},   {'a', 4, false, false, 0, 0}, {0xC4, -1, false, false, 3, 4},
        {0x20AC, -1, true, false, 6, 8}, {'a', 4, true, false, 0, 0},   {'c', 3, true, false, -1, -1},
        {'A', 6, false, true, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << r.c << std::dec << " from " << r.from
                                        << " cs=" << r.caseSensitive << " fwd=" << r.forward);
        const StrCur from = r.from < 0 ? StrCur(-1) : at(t, r.from);
        const auto found = r.forward ? t.indexOf(Char(r.c), from, r.caseSensitive)
                                     : t.lastIndexOf(Char(r.c), from, r.caseSensitive);
        EXPECT_EQ(found.cur(), StrCur(r.chars, r.bytes));
    }
    // Searching from the last character finds a match in that very character.
    EXPECT_EQ(String("abc").lastIndexOf(Char('c')).chars(), 2);
    EXPECT_EQ(String("abc").indexOf(Char('c'), StrCur(2)).chars(), 2);
    EXPECT_FALSE(String().indexOf(Char('a')).is());
    EXPECT_FALSE(String("").lastIndexOf(Char('a')).is());
    EXPECT_TRUE(t.contains(Char(0x20AC)));
    EXPECT_TRUE(t.contains(Char('C'), false));
    EXPECT_FALSE(t.contains(Char('C')));
}

TEST(StrSearch, LongPatternFoundBothWays)
{
    // From 32 characters on, the outgoing character's weight is 2^31 and then vanishes
    // modulo 2^32.
    for (const char* unit : {"pattern-", "mötörhéäd"}) {
        for (int length : {31, 32, 33, 40}) {
            std::string pattern;
            while (pattern.size() < 100)
                pattern += unit;
            const String p = String(pattern.c_str()).left(length);
            ASSERT_EQ(p.size().chars(), length);
            const String head("0123456789");
            const String t = head + p + String("-tail-that-is-long-enough-to-slide-on");
            for (bool cs : {true, false}) {
                SCOPED_TRACE(testing::Message() << unit << " length " << length << " cs=" << cs);
                const String q = cs ? p : p.asUpper();
                EXPECT_EQ(t.indexOf(q, StrCur(), cs).chars(), 10);
                EXPECT_EQ(t.lastIndexOf(q, StrCur(-1), cs).chars(), 10);
                EXPECT_EQ(t.indexOf(q, StrCur(11), cs).chars(), -1);
                EXPECT_EQ(t.lastIndexOf(q, at(t, 9), cs).chars(), -1);
            }
        }
    }
}

// Positions carry the character index: a match far into multi-byte text counts every
// character before it, forwards and backwards.
TEST(StrSearch, MatchFarIntoLongTextKnowsItsCharacterIndex)
{
    std::string middle;
    for (int i = 0; i < 5000; ++i)
        middle += i % 3 ? "é" : "€";
    const String haystack(("x" + middle + "needle").c_str());
    const StrCur needleAt(5001, 1 + static_cast<int>(middle.size()));
    EXPECT_EQ(haystack.indexOf(S("needle")).cur(), needleAt);
    EXPECT_EQ(haystack.indexOf(S("needle"), at(haystack, 2)).cur(), needleAt);
    EXPECT_EQ(haystack.indexOf(Char('n')).cur(), needleAt);
    EXPECT_EQ(haystack.indexOf(S("€n")).cur(), StrCur(-1));
    EXPECT_EQ(haystack.indexOf(S("éneedle")).cur(), needleAt - StrCur(1, 2));
    EXPECT_EQ(haystack.lastIndexOf(Char('x')).cur(), StrCur(0));
}

// Every search agrees with a plain code-point search over random texts.
TEST(StrSearch, AgreesWithPlainSearchOnRandomTexts)
{
    const std::vector<std::string> alphabet = {"a", "b", "A", "B", "é", "É", "€", "\U0001F600", "k", "\u212A"};
    std::mt19937 rng(12345);
    auto randomText = [&](int maxLen) {
        std::string s;
        const int n = std::uniform_int_distribution<int>(0, maxLen)(rng);
        for (int i = 0; i < n; ++i)
            s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        return String(s.c_str());
    };
    auto folded = [](const std::vector<unsigned int>& v, bool cs) {
        std::vector<unsigned int> out;
        for (unsigned int c : v)
            out.push_back(cs ? c : Char(c).lower().ucs());
        return out;
    };
    for (int round = 0; round < 3000; ++round) {
        const String t = randomText(14), p = randomText(round % 7 == 0 ? 40 : 4);
        const bool cs = round % 2 == 0;
        const auto tc = folded(codes(t), cs), pc = folded(codes(p), cs);
        const int n = static_cast<int>(tc.size()), m = static_cast<int>(pc.size());
        const bool skip = m == 0 || (t.isLatin() && !p.isLatin());
        const int from = n ? std::uniform_int_distribution<int>(0, n)(rng) : 0;
        int first = -1, last = -1;
        for (int i = 0; !skip && i + m <= n; ++i) {
            if (std::equal(pc.begin(), pc.end(), tc.begin() + i)) {
                if (first < 0 && i >= from)
                    first = i;
                if (i <= from)
                    last = i;
            }
        }
        SCOPED_TRACE(testing::Message() << "text " << t.utf8() << " pattern " << (p.isNull() ? "<null>" : p.utf8())
                                        << " from " << from << " cs=" << cs);
        const StrCur start = n ? at(t, from) : StrCur();
        const auto f = t.indexOf(p, start, cs);
        ASSERT_EQ(f.chars(), first);
        if (first >= 0) {
            ASSERT_EQ(f.cur(), at(t, first));
        }
        const auto l = t.lastIndexOf(p, n ? start : StrCur(-1), cs);
        ASSERT_EQ(l.chars(), last);
        if (last >= 0) {
            ASSERT_EQ(l.cur(), at(t, last));
        }
    }
}

TEST(StrSearch, ContainsSpaces)
{
    struct Row {
        const char* text;
        bool expected;
    };
    const Row rows[] = {{nullptr, false},   {"", false},         {"abc", false}, {"a b", true},
                        {"a\tb", true},     {"é\u00A0", true},    {"x\u3000", true}, {"€\u0085", true},
                        {"é€\U0001F600", false}};
    for (const Row& r : rows)
        EXPECT_EQ(S(r.text).containsSpaces(), r.expected) << (r.text ? r.text : "<null>");
}

TEST(StrBoyerMoore, Table)
{
    struct Row {
        std::string text;
        std::string pattern;
        int expected;
    };
    const Row rows[] = {
        {"xbba", "aba", -1},
        {"abacaba", "aba", 0},
        {"xxabacabaxx", "caba", 5},
        {"here is a simple example", "example", 17},
        {"ANPANMAN-ANPANMAN", "ANPANMAN", 0},
        {"AANPANMA-ANPANMAN", "ANPANMAN", 9},
        {std::string("a\0b\0c", 5), std::string("\0c", 2), 3},
        {"short", "longer than text", -1},
        {"aaaaaaaaab", "aab", 7},
        {"x", "x", 0},
    };
    for (const Row& r : rows) {
        std::vector<int> goodSuffix;
        int badChar[256];
        const auto* pat = reinterpret_cast<const unsigned char*>(r.pattern.data());
        const auto* txt = reinterpret_cast<const unsigned char*>(r.text.data());
        const int len = static_cast<int>(r.pattern.size());
        Internal::subStr_buildTable(pat, len, goodSuffix, badChar);
        ASSERT_EQ(goodSuffix.size(), r.pattern.size());
        const unsigned char* hit =
            Internal::subStr_Find(txt, static_cast<int>(r.text.size()), pat, len, goodSuffix, badChar);
        EXPECT_EQ(hit ? static_cast<int>(hit - txt) : -1, r.expected) << r.pattern;
    }
}

TEST(StrBoyerMoore, TablesBuiltOnceServeManyBuffers)
{
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> byte(0, 2);
    for (int round = 0; round < 300; ++round) {
        std::string pattern;
        const int len = 1 + round % 9;
        for (int i = 0; i < len; ++i)
            pattern += static_cast<char>('a' + byte(rng));
        std::vector<int> goodSuffix;
        int badChar[256];
        const auto* pat = reinterpret_cast<const unsigned char*>(pattern.data());
        Internal::subStr_buildTable(pat, len, goodSuffix, badChar);
        for (int buffer = 0; buffer < 20; ++buffer) {
            std::string text;
            const int n = buffer * 3;
            for (int i = 0; i < n; ++i)
                text += static_cast<char>('a' + byte(rng));
            const auto* txt = reinterpret_cast<const unsigned char*>(text.data());
            const unsigned char* hit = Internal::subStr_Find(txt, n, pat, len, goodSuffix, badChar);
            const auto expected = text.find(pattern);
            ASSERT_EQ(hit ? static_cast<std::size_t>(hit - txt) : std::string::npos, expected)
                << "pattern " << pattern << " text " << text;
        }
    }
}
