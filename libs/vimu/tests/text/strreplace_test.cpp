// String editing: replace-all, one-character and range replacement, case conversion,
// trimming, justification and the shell, HTML and JSON escapes.
#include <vimu/strcompare.h>
#include <vimu/string.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using Vimu::Char;
using Vimu::StrCur;
using Vimu::String;

namespace {

String S(const char* utf8) { return utf8 ? String(utf8) : String(); }

constexpr auto& str = VimuTest::text;

// Text that may hold NUL characters, which the counting constructors stop at.
String raw(const std::string& bytes)
{
    int chars = 0;
    for (unsigned char b : bytes)
        chars += (b & 0xC0) != 0x80;
    return String(reinterpret_cast<const unsigned char*>(bytes.data()), StrCur(chars, static_cast<int>(bytes.size())));
}

// The size a String of these bytes must have: every byte that is not a continuation byte
// starts a character.
StrCur measured(const std::string& bytes)
{
    int chars = 0;
    for (unsigned char b : bytes)
        chars += (b & 0xC0) != 0x80;
    return StrCur(chars, static_cast<int>(bytes.size()));
}

std::string replaceAllPlain(std::string text, const std::string& what, const std::string& with)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(what, pos)) != std::string::npos; pos = hit + what.size())
        out.append(text, pos, hit - pos).append(with);
    return out.append(text, pos, std::string::npos);
}

std::string readAll(FILE* f)
{
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        out.append(buf, n);
    return out;
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

TEST(StrReplace, ReplaceAllTable)
{
    struct Row {
        const char* text;
        const char* what;
        const char* with;
        bool caseSensitive;
        const char* expected;
    };
    const Row rows[] = {
        {"aaaa", "aaa", "b", true, "ba"},
        {"aaa", "aa", "b", true, "ba"},
        {"abca", "a", "A", false, "AbcA"},
        {"ABCA", "a", "x", false, "xBCx"},
        {"xéy", "é", "ab", true, "xaby"},
        {"xaby", "ab", "é", true, "xéy"},
        {"a-b-c", "-", "", true, "abc"},
        {"a-b-c", "-", nullptr, true, "abc"},
        {"a-b-c", "-", "--", true, "a--b--c"},
        {"a-b-c", "", "x", true, "a-b-c"},
        {"a-b-c", nullptr, "x", true, "a-b-c"},
        {"", "a", "b", true, ""},
        {nullptr, "a", "b", true, nullptr},
        {"abc", "x", "y", true, "abc"},
        {"Ärger ärger", "ÄRGER", "Ü", false, "Ü Ü"},
        {"€€€", "€", "e", true, "eee"},
        {"eee", "e", "€", true, "€€€"},
        {"straße", "SS", "x", false, "straße"},
        {"abcABC", "bc", "€", false, "a€A€"},
        {"\u212Aelvin", "k", "K", false, "Kelvin"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.text ? r.text : "<null>") << " : " << (r.what ? r.what : "<null>")
                                        << " -> " << (r.with ? r.with : "<null>"));
        String s = S(r.text);
        s.replace(S(r.what), S(r.with), r.caseSensitive);
        EXPECT_EQ(str(s), r.expected ? r.expected : "<null>");
        if (r.expected) {
            EXPECT_EQ(s.size(), measured(r.expected));
        }
    }
    // Same byte length, fewer characters after.
    String s("xéy");
    s.replace(S("é"), S("ab"));
    EXPECT_EQ(s.size(), StrCur(4, 4));
}

TEST(StrReplace, ManyOccurrencesGoInBatches)
{
    // Past one batch of 128, growing, shrinking and keeping the length, both case modes.
    std::string commas;
    for (int i = 0; i < 300; ++i)
        commas += "x" + std::to_string(i) + ",";
    struct Row {
        std::string what, with;
    };
    const Row rows[] = {{",", "; "}, {",", ""}, {",", "|"}, {",", "→→"}, {"x1", "y"}, {"x", "€uro"}};
    for (const Row& r : rows) {
        for (bool cs : {true, false}) {
            String s(commas.c_str());
            s.replace(String(r.what.c_str()), String(r.with.c_str()), cs);
            const std::string expected = replaceAllPlain(commas, r.what, r.with);
            ASSERT_EQ(str(s), expected) << r.what << " -> " << r.with;
            EXPECT_EQ(s.size(), measured(expected));
            EXPECT_STREQ(s.utf8(), expected.c_str());
        }
    }
}

TEST(StrReplace, AgreesWithPlainReplacementOnRandomTexts)
{
    const std::vector<std::string> alphabet = {"a", "b", "é", "€", ","};
    std::mt19937 rng(99);
    auto pick = [&](int maxLen) {
        std::string s;
        const int n = std::uniform_int_distribution<int>(0, maxLen)(rng);
        for (int i = 0; i < n; ++i)
            s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string text = pick(round % 10 == 0 ? 400 : 30), what = pick(3), with = pick(4);
        if (what.empty())
            continue;
        String s(text.c_str());
        s.replace(String(what.c_str()), String(with.c_str()));
        const std::string expected = replaceAllPlain(text, what, with);
        ASSERT_EQ(str(s), expected) << text << " : " << what << " -> " << with;
        ASSERT_EQ(s.size(), measured(expected));
    }
}

TEST(StrReplace, StorageRules)
{
    // No occurrence: nothing is copied, a shared block stays shared.
    const String source(std::string(100, 'a').c_str());
    String copy(source);
    copy.replace(S("x"), S("y"));
    EXPECT_TRUE(copy.isShared());
    EXPECT_EQ(copy.constData(), source.constData());

    // A write leaves the other holder's text as it was.
    copy.replace(S("a"), S("bb"));
    EXPECT_EQ(str(copy), std::string(200, 'b'));
    EXPECT_EQ(str(source), std::string(100, 'a'));

    // A window into a shared block: only the window's text is edited.
    const String window = source.mid(10, 5);
    String edited(window);
    edited.replace(S("a"), S("c"));
    EXPECT_EQ(str(edited), "ccccc");
    EXPECT_EQ(str(window), "aaaaa");
    EXPECT_EQ(str(source), std::string(100, 'a'));

    // The arguments may be the String itself.
    String self("ab");
    self.replace(S("b"), self);
    EXPECT_EQ(str(self), "aab");
    String selfPattern("abab");
    selfPattern.replace(selfPattern, S("x"));
    EXPECT_EQ(str(selfPattern), "x");

    // Replacing an empty text leaves an empty string empty, not null.
    String empty("");
    empty.replace(S(""), S("x"));
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
}

TEST(StrReplace, RangeAndCharacter)
{
    struct Row {
        const char* text;
        int startChars, startBytes, lengthChars, lengthBytes;
        const char* with;
        const char* expected;
    };
    const Row rows[] = {
        {"hello world", 0, 0, 5, 5, "bye", "bye world"},
        {"hello world", 6, 6, 5, 5, "€", "hello €"},
        {"aéb", 1, 1, 1, 2, "xyz", "axyzb"},
        {"aéb", 1, 1, 0, 0, "€", "a€éb"},
        {"aéb", 3, 4, 0, 0, "!", "aéb!"},
        {"abc", 1, 1, 1, 1, nullptr, "ac"},
    };
    for (const Row& r : rows) {
        String s(r.text);
        s.replace(StrCur(r.startChars, r.startBytes), StrCur(r.lengthChars, r.lengthBytes), S(r.with));
        EXPECT_EQ(str(s), r.expected) << r.text;
        EXPECT_EQ(s.size(), measured(r.expected)) << r.text;
    }

    String one("aéb");
    one.replace(StrCur(1, 1), Char('e'));
    EXPECT_EQ(str(one), "aeb");
    EXPECT_EQ(one.size(), StrCur(3, 3));
    one.replace(StrCur(1, 1), Char(0x1F600));
    EXPECT_EQ(str(one), "a\U0001F600b");
    EXPECT_EQ(one.size(), StrCur(3, 6));
    one.replace(StrCur(2, 5), Char(0x20AC));
    EXPECT_EQ(str(one), "a\U0001F600€");
    EXPECT_EQ(one.size(), StrCur(3, 8));
}

TEST(StrCase, LowerAndUpperTable)
{
    struct Row {
        const char* text;
        const char* lower;
        const char* upper;
    };
    const Row rows[] = {
        {"ÀBC", "àbc", "ÀBC"},
        {"abc", "abc", "ABC"},
        {"Hello, World 42!", "hello, world 42!", "HELLO, WORLD 42!"},
        {"ÄöÜ", "äöü", "ÄÖÜ"},
        // U+023A lowers to U+2C65: the UTF-8 length changes from 2 to 3 and back.
        {"xȺy", "xⱥy", "XȺY"},
        {"xⱥy", "xⱥy", "XȺY"},
        // U+1E9E lowers to U+00DF (3 to 2 bytes); U+00DF has no one-character upper form.
        {"ẞa", "ßa", "ẞA"},
        {"ß", "ß", "ß"},
        {"ΣΑΣ", "σασ", "ΣΑΣ"},
        {"", "", ""},
        {nullptr, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        const String s = S(r.text);
        SCOPED_TRACE(r.text ? r.text : "<null>");
        const String lo = s.asLower(), up = s.asUpper();
        EXPECT_EQ(str(lo), r.lower ? r.lower : "<null>");
        EXPECT_EQ(str(up), r.upper ? r.upper : "<null>");
        if (r.lower) {
            EXPECT_EQ(lo.size(), measured(r.lower));
            EXPECT_EQ(up.size(), measured(r.upper));
        }
        EXPECT_EQ(str(s), r.text ? r.text : "<null>");
    }
    const String dynamic(std::string(100, 'a').c_str());
    const String lowered = dynamic.asLower();
    EXPECT_TRUE(lowered.isShared());
    EXPECT_EQ(lowered.constData(), dynamic.constData());
    const String uppered = dynamic.asUpper();
    EXPECT_EQ(str(uppered), std::string(100, 'A'));
    EXPECT_EQ(str(dynamic), std::string(100, 'a'));
}

TEST(StrTrim, TrimTable)
{
    struct Row {
        const char* text;
        const char* trimmed;
        const char* trimmedEOL;
    };
    const Row rows[] = {
        {"   ", "", "   "},
        {"  a b  ", "a b", "  a b  "},
        {"\u00A0x\u0085", "x", "\u00A0x\u0085"},
        {"\t\r\nx y\r\n", "x y", "\t\r\nx y"},
        {"a\r\n\r", "a", "a"},
        {"\r\n", "", ""},
        {"\u3000é\u3000", "é", "\u3000é\u3000"},
        {"é \n", "é", "é "},
        {"x", "x", "x"},
        {"", "", ""},
        {nullptr, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "<null>");
        String a = S(r.text), b = S(r.text);
        a.trim();
        b.trimEOL();
        EXPECT_EQ(str(a), r.trimmed ? r.trimmed : "<null>");
        EXPECT_EQ(str(b), r.trimmedEOL ? r.trimmedEOL : "<null>");
        EXPECT_EQ(str(S(r.text).trimmed()), r.trimmed ? r.trimmed : "<null>");
        if (r.trimmed) {
            EXPECT_FALSE(a.isNull());
            EXPECT_EQ(a.size(), measured(r.trimmed));
            EXPECT_EQ(b.size(), measured(r.trimmedEOL));
            EXPECT_STREQ(a.utf8(), r.trimmed);
        }
    }
    const String source(" keep ");
    const String copy = source.trimmed();
    EXPECT_EQ(str(source), " keep ");
    EXPECT_EQ(str(copy), "keep");
}

TEST(StrTrim, BlockTextIsNotMoved)
{
    const std::string body(100, 'z');
    String s(("   " + body + "  ").c_str());
    ASSERT_TRUE(s.isDynamic());
    const unsigned char* before = s.constData();
    s.trim();
    EXPECT_EQ(s.constData(), before + 3);
    EXPECT_EQ(str(s), body);

    // Trimming a window of a shared block touches none of the other holder's bytes.
    const String other(("  " + body + "  tail").c_str());
    String window(other);
    window.truncate(StrCur(104));
    window.trim();
    EXPECT_EQ(str(window), body);
    EXPECT_EQ(str(other), "  " + body + "  tail");
    String spaces = other.mid(102, 2);
    spaces.trim();
    EXPECT_TRUE(spaces.isEmpty());
    EXPECT_FALSE(spaces.isNull());
    EXPECT_EQ(str(other), "  " + body + "  tail");
}

TEST(StrJustify, Table)
{
    struct Row {
        const char* text;
        int width;
        unsigned int fill;
        bool truncate;
        const char* left;
        const char* right;
    };
    const Row rows[] = {
        {"ab", 5, '.', false, "ab...", "...ab"},
        {"abcdef", 3, ' ', true, "abc", "def"},
        {"abcdef", 3, ' ', false, "abcdef", "abcdef"},
        {"abc", 3, '.', true, "abc", "abc"},
        {"é", 3, 0x20AC, false, "é€€", "€€é"},
        {"aéb€c", 2, ' ', true, "aé", "€c"},
        {"ab", 0, ' ', true, "", ""},
        {"ab", -1, ' ', true, "ab", "ab"},
        {nullptr, 3, '-', false, "---", "---"},
        {nullptr, 0, '-', false, nullptr, nullptr},
        {"", 2, '0', false, "00", "00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.text ? r.text : "<null>") << " width " << r.width);
        String l = S(r.text), rr = S(r.text);
        l.leftJustify(r.width, Char(r.fill), r.truncate);
        rr.rightJustify(r.width, Char(r.fill), r.truncate);
        EXPECT_EQ(str(l), r.left ? r.left : "<null>");
        EXPECT_EQ(str(rr), r.right ? r.right : "<null>");
        if (r.left) {
            EXPECT_EQ(l.size(), measured(r.left));
            EXPECT_EQ(rr.size(), measured(r.right));
        }
    }
    String chained("7");
    EXPECT_EQ(str(chained.rightJustify(3, Char('0')).leftJustify(5)), "007  ");
}

TEST(StrQuote, HtmlTable)
{
    struct Row {
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        {"a<b & c", "a&lt;b &amp; c"},
        {"\"quoted\" 'text'", "\"quoted\" 'text'"},
        {"<a href=\"x\">&amp;</a>", "&lt;a href=\"x\"&gt;&amp;amp;&lt;/a&gt;"},
        {"é<€>", "é&lt;€&gt;"},
        // NUL has no character reference in XML: it is dropped.
        {std::string("a\0b", 3), "ab"},
        {std::string("\0", 1), ""},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Row& r : rows) {
        String s = raw(r.text);
        s.quoteHTML();
        EXPECT_EQ(str(s), r.expected) << hex(r.text);
        EXPECT_EQ(s.size(), measured(r.expected));
    }
    String null;
    EXPECT_TRUE(null.quoteHTML().isNull());
}

TEST(StrQuote, JsonTable)
{
    struct Row {
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        {std::string("\0\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
        {"\x7f/é€", "\x7f/é€"},
        {"\\n", "\\\\n"},
        {"", ""},
    };
    for (const Row& r : rows) {
        String s = raw(r.text);
        s.quoteJSON();
        EXPECT_EQ(str(s), r.expected) << hex(r.text);
        EXPECT_EQ(s.size(), measured(r.expected));
    }
}

// Every control character, and texts around them, come back unchanged through a JSON parser.
TEST(StrQuote, JsonIsReadBackByPython)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    std::vector<std::string> texts;
    for (int c = 0; c < 0x20; ++c)
        texts.push_back(std::string(1, static_cast<char>(c)));
    texts.push_back("back\\slash \"quote\" tab\there é€\U0001F600 \x7f");
    std::string all;
    for (int c = 0; c < 0x80; ++c)
        all += static_cast<char>(c);
    texts.push_back(all);

    char path[] = "/tmp/vimu-json-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string json = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        String s = raw(texts[i]);
        s.quoteJSON();
        json += (i ? ",\"" : "\"") + str(s) + "\"";
    }
    json += "]";
    ASSERT_EQ(write(fd, json.data(), json.size()), static_cast<ssize_t>(json.size()));
    close(fd);

    const std::string command = std::string("/usr/bin/python3 -c 'import json,sys\n"
                                            "for t in json.load(open(sys.argv[1], encoding=\"utf-8\")):\n"
                                            "    print(t.encode(\"utf-8\").hex())' ")
                                + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const std::string out = readAll(pipe);
    EXPECT_EQ(pclose(pipe), 0);
    unlink(path);
    std::string expected;
    for (const std::string& t : texts)
        expected += hex(t) + "\n";
    EXPECT_EQ(out, expected);
}

TEST(StrQuote, BashQuotesOneWord)
{
    struct Row {
        const char* text;
        int flags;
        const char* expected;
    };
    const Row rows[] = {
        {"a'b", 3, "'a'\\''b'"},
        {"\\", 1, "'\\'"},
        {"plain", 0, "'plain'"},
        {"$(x) `y` *", 16, "'$(x) `y` *'"},
        {"", 2, "''"},
        {nullptr, 2, "''"},
        {"''", 2, "''\\'''\\'''"},
    };
    for (const Row& r : rows) {
        String s = S(r.text);
        s.quoteBash(r.flags);
        EXPECT_EQ(str(s), r.expected) << (r.text ? r.text : "<null>");
        EXPECT_EQ(s.size(), measured(r.expected));
    }
}

// Whatever the text and the flags, the shell reads the quoted word back as the text.
TEST(StrQuote, BashSurvivesTheShell)
{
    if (access("/bin/sh", X_OK) != 0)
        GTEST_SKIP() << "no /bin/sh";
    const char* marker = "/tmp/vimu-quote-bash-must-not-exist";
    unlink(marker);
    const std::vector<std::string> texts = {
        "$(touch /tmp/vimu-quote-bash-must-not-exist)",
        "`touch /tmp/vimu-quote-bash-must-not-exist`",
        "it's; touch /tmp/vimu-quote-bash-must-not-exist",
        "'; touch /tmp/vimu-quote-bash-must-not-exist; echo '",
        "\"double\" and 'single' and \\backslash\\",
        "line one\nline two\n",
        "* ? [a-z] ~ {a,b} | > < & # ! %",
        "$HOME ${PATH} $1 $$",
        "-n",
        "é€\U0001F600\t",
        "'",
        "\\'",
        "",
    };
    for (const std::string& text : texts) {
        for (int flags : {0, 2, 31}) {
            String quoted = raw(text);
            quoted.quoteBash(flags);
            const std::string command = "printf %s " + str(quoted);
            FILE* pipe = popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            const std::string out = readAll(pipe);
            EXPECT_EQ(pclose(pipe), 0) << command;
            EXPECT_EQ(out, text) << command;
        }
    }
    EXPECT_NE(access(marker, F_OK), 0) << "the shell ran text that was quoted";
    unlink(marker);
}
