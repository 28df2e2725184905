// UTF-16, UTF-32 and the local code page to and from String: surrogates, room limits,
// refused input, and the local encoding both as UTF-8 (this process) and as other code
// sets (child processes under locales built for the test).
#include <vimu/error.h>
#include <vimu/strencoding.h>
#include <vimu/string.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using Vimu::Error;
using Vimu::StrCur;
using Vimu::String;

namespace {

constexpr auto& str = VimuTest::text;

const unsigned char* u8(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// A String over bytes taken as they are, without the checks of counting.
String raw(const char* bytes, StrCur size) { return String(u8(bytes), size); }

using VimuTest::thrown;

std::vector<char16_t> units(const Vimu::Buffer<char16_t, 256>& b) { return std::vector<char16_t>(b.constData(), b.constData() + b.length()); }

} // namespace

TEST(StrEncoding, FromUtf16)
{
    struct Case {
        std::vector<char16_t> in;
        std::string bytes;
        StrCur size;
    };
    const std::vector<Case> cases = {
        {{u'a', u'b'}, "ab", StrCur(2)},
        {{0x00E9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC", StrCur(2, 5)},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", StrCur(1, 4)},
        {{u'x', 0xDBFF, 0xDFFF, u'y'}, "x\xF4\x8F\xBF\xBFy", StrCur(3, 6)},
        // With a count, a zero unit is a character like any other.
        {{u'a', 0, u'b'}, std::string("a\0b", 3), StrCur(3)},
    };
    for (const Case& c : cases) {
        const String s = String::fromUtf16(c.in.data(), static_cast<int>(c.in.size()));
        EXPECT_EQ(str(s), c.bytes);
        EXPECT_EQ(s.size(), c.size);
        EXPECT_EQ(Vimu::Internal::sizeFromUtf16(c.in.data(), static_cast<int>(c.in.size())), c.size);
    }
    // Zero-terminated forms stop at the zero unit.
    EXPECT_EQ(str(String::fromUtf16(u"h\u00E9llo")), "h\xC3\xA9llo");
    EXPECT_EQ(Vimu::Internal::sizeFromUtf16(u"\U0001F600!", -1), StrCur(2, 5));
    // A long text goes to the heap; the sizes still match the bytes.
    std::u16string longText;
    for (int i = 0; i < 200; ++i)
        longText += u"a\u00E9\u20AC\U0001F600";
    const String big = String::fromUtf16(longText.c_str());
    EXPECT_EQ(big.size(), StrCur(800, 2000));
}

TEST(StrEncoding, NullAndEmptyInputs)
{
    EXPECT_TRUE(String::fromUtf16(nullptr).isNull());
    EXPECT_TRUE(String::fromUtf16(u"abc", 0).isNull());
    const String e16 = String::fromUtf16(u"");
    EXPECT_FALSE(e16.isNull());
    EXPECT_EQ(e16.size(), StrCur(0));

    EXPECT_TRUE(String(static_cast<const wchar_t*>(nullptr), 3).isNull());
    const String w0(L"abc", 0);
    EXPECT_FALSE(w0.isNull());
    EXPECT_TRUE(w0.isEmpty());
    EXPECT_FALSE(String(L"", -1).isNull());
    EXPECT_TRUE(String(L"", -1).isEmpty());

    const unsigned int codes[] = {0x41, 0x20AC, 0};
    EXPECT_TRUE(String::fromUtf32(nullptr, 2).isNull());
    EXPECT_TRUE(String::fromUtf32(codes, 0).isNull());
    EXPECT_EQ(String::fromUtf32(codes, 2).size(), StrCur(2, 4));
    EXPECT_EQ(str(String::fromUtf32(codes)), "A\xE2\x82\xAC");

    EXPECT_TRUE(String::fromLocalMultiByte(nullptr).isNull());
    EXPECT_TRUE(String::fromLocalMultiByte("abc", 0).isNull());
}

TEST(StrEncoding, WideTextIsUtf32)
{
    const String s(L"\U0001F600x", -1);
    EXPECT_EQ(s.size(), StrCur(2, 5));
    EXPECT_EQ(str(s), "\xF0\x9F\x98\x80x");
    EXPECT_EQ(str(String::fromWChar_t(L"\u00E9t\u00E9")), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(str(String(L"abcdef", 3)), "abc");

    wchar_t out[4];
    int written = 0;
    EXPECT_EQ(s.toWChar_t(out, 4, &written), 2);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(out[0], static_cast<wchar_t>(0x1F600));
    EXPECT_EQ(out[1], L'x');
    EXPECT_EQ(out[2], L'\0');
}

TEST(StrEncoding, BadUtf16IsRefusedWithADump)
{
    const Error lone = thrown([] {
        const char16_t u[] = {0xDE00};
        String::fromUtf16(u, 1);
    });
    EXPECT_EQ(lone.code(), 6001);
    EXPECT_NE(str(lone.msg()).find("getUcsFromUtf16(). dump:"), std::string::npos) << str(lone.msg());
    EXPECT_NE(str(lone.msg()).find("00DE"), std::string::npos) << str(lone.msg());

    const std::vector<std::vector<char16_t>> bad = {
        {0xD83D},              // high surrogate at the end
        {0xD83D, u'a'},        // followed by something else
        {0xD83D, 0xD83D, 0xDE00},
        {u'a', 0xDC00, u'b'},  // low surrogate on its own
    };
    for (const auto& in : bad) {
        EXPECT_EQ(thrown([&] { String::fromUtf16(in.data(), static_cast<int>(in.size())); }).code(), 6001);
        EXPECT_EQ(thrown([&] { Vimu::Internal::sizeFromUtf16(in.data(), static_cast<int>(in.size())); }).code(), 6001);
    }
    // Zero-terminated: the terminator is not a low surrogate either.
    EXPECT_EQ(thrown([] { String::fromUtf16(u"a\xD83D"); }).code(), 6001);
    EXPECT_EQ(thrown([] { Vimu::Internal::sizeFromUtf16(u"a\xD83D", -1); }).code(), 6001);
}

// Codes that UTF-8 stepping refuses to read back never get into a String.
TEST(StrEncoding, Utf32RefusesWhatStepsCannotRead)
{
    for (unsigned int code : {0xD800u, 0xDFFFu, 0x110000u, 0x1FFFFFu, 0x200000u}) {
        const unsigned int codes[] = {0x41, code};
        EXPECT_EQ(thrown([&] { String::fromUtf32(codes, 2); }).code(), 6001) << std::hex << code;
        const wchar_t wide[] = {L'A', static_cast<wchar_t>(code), 0};
        EXPECT_EQ(thrown([&] { String(wide, -1); }).code(), 6001) << std::hex << code;
    }
    const unsigned int top[] = {0x10FFFF};
    EXPECT_EQ(String::fromUtf32(top, 1).size(), StrCur(1, 4));
}

TEST(StrEncoding, ToUtf16AndUtf32IntoCallerRoom)
{
    const String smiley = String::fromUtf8("\xF0\x9F\x98\x80");
    const String mixed = String::fromUtf8("a\xF0\x9F\x98\x80" "b");
    struct Case {
        const String* text;
        int capacity;
        std::vector<char16_t> out; // what was written, the zero unit included
        int chars;
    };
    const std::vector<Case> cases = {
        {&smiley, 8, {0xD83D, 0xDE00, 0}, 1},
        {&smiley, 2, {0xD83D, 0xDE00}, 1},
        // Half a pair is no character: only the zero unit fits.
        {&smiley, 1, {0}, 0},
        {&mixed, 2, {u'a', 0}, 1},
        {&mixed, 3, {u'a', 0xD83D, 0xDE00}, 2},
        {&mixed, 5, {u'a', 0xD83D, 0xDE00, u'b', 0}, 3},
        {&mixed, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        std::vector<char16_t> out(8, 0x7777);
        int written = -1;
        EXPECT_EQ(Vimu::Internal::toUtf16(out.data(), c.capacity, &written, c.text->constData(), c.text->size()), c.chars);
        ASSERT_EQ(written, static_cast<int>(c.out.size()));
        EXPECT_EQ(std::vector<char16_t>(out.begin(), out.begin() + written), c.out);
        EXPECT_EQ(out[written], 0x7777);
    }
    // A null `written` is allowed; a null String converts nothing.
    char16_t one[4];
    EXPECT_EQ(Vimu::Internal::toUtf16(one, 4, nullptr, smiley.constData(), smiley.size()), 1);
    int written = -1;
    EXPECT_EQ(Vimu::Internal::toUtf16(one, 4, &written, nullptr, StrCur(-1)), 0);
    EXPECT_EQ(written, 0);

    unsigned int codes[4];
    EXPECT_EQ(mixed.toUtf32(codes, 4, &written), 3);
    EXPECT_EQ(written, 4);
    EXPECT_EQ(codes[1], 0x1F600u);
    EXPECT_EQ(codes[3], 0u);
    // Exactly full: no zero code.
    EXPECT_EQ(mixed.toUtf32(codes, 3, &written), 3);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(mixed.toUtf32(codes, 2, &written), 2);
    EXPECT_EQ(written, 2);
}

TEST(StrEncoding, ToUtf16BufferHoldsTheWholeTextAndItsTerminator)
{
    EXPECT_EQ(units(String::fromUtf8("\xF0\x9F\x98\x80").toUtf16()), (std::vector<char16_t>{0xD83D, 0xDE00, 0}));
    EXPECT_EQ(String().toUtf16().length(), 0);
    EXPECT_EQ(units(String("").toUtf16()), std::vector<char16_t>{0});

    // Lengths around the inline room and the block sizes, plain and with pairs (which need
    // the second run).
    for (int n : {1, 254, 255, 256, 511, 512, 600}) {
        for (bool astral : {false, true}) {
            std::u16string text;
            for (int i = 0; i < n; ++i)
                text += (astral && i % 7 == 3) ? u"\U0001F600" : u"\u00E9";
            const String s = String::fromUtf16(text.data(), static_cast<int>(text.size()));
            Vimu::Buffer<char16_t, 256> out;
            out.append(u"stale", 5);
            s.toUtf16(out);
            ASSERT_EQ(out.length(), static_cast<int>(text.size()) + 1) << n << astral;
            EXPECT_EQ(std::u16string(out.constData(), text.size()), text);
            EXPECT_EQ(out.constData()[text.size()], 0);
        }
    }
}

TEST(StrEncoding, RandomTextsRoundTrip)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<unsigned int> codes(rng() % 40);
        for (unsigned int& c : codes) {
            switch (rng() % 4) {
            case 0: c = 1 + rng() % 0x7F; break;
            case 1: c = 0x80 + rng() % 0x780; break;
            case 2: c = 0x800 + rng() % (0x10000 - 0x800); break;
            default: c = 0x10000 + rng() % 0x100000; break;
            }
            if (Vimu::Char::isSurrogate(c))
                c = 0xFFFD;
        }
        const String s = String::fromUtf32(codes.data(), static_cast<int>(codes.size()));
        if (codes.empty()) {
            EXPECT_TRUE(s.isNull());
            continue;
        }
        const auto utf16 = s.toUtf16();
        const String back = String::fromUtf16(utf16.constData(), utf16.length() - 1);
        EXPECT_EQ(str(back), str(s));
        EXPECT_EQ(back.size(), s.size());
        std::vector<unsigned int> out(codes.size() + 1);
        int written = 0;
        EXPECT_EQ(s.toUtf32(out.data(), static_cast<int>(out.size()), &written), static_cast<int>(codes.size()));
        out.pop_back();
        EXPECT_EQ(out, codes);
    }
}

// Overlong forms and encoded surrogates are not text: no conversion passes them on.
TEST(StrEncoding, MalformedUtf8IsRefusedByEveryConversion)
{
    const char* bad[] = {"a\xC0\xAF", "a\xE0\x80\xAF", "a\xED\xA0\x80", "a\xF4\x90\x80\x80", "a\xFFz"};
    for (const char* bytes : bad) {
        SCOPED_TRACE(bytes);
        const int n = static_cast<int>(std::strlen(bytes));
        // Two characters claimed: 'a' and one more, as a careless writer would have counted.
        const String s = raw(bytes, StrCur(2, n));
        char16_t u16[8];
        unsigned int u32[8];
        EXPECT_EQ(thrown([&] { Vimu::Internal::toUtf16(u16, 8, nullptr, s.constData(), s.size()); }).code(), 6001);
        EXPECT_EQ(thrown([&] { s.toUtf32(u32, 8); }).code(), 6001);
        const Error e = thrown([&] { String::fromLocalMultiByte(bytes); });
        EXPECT_EQ(e.code(), 6001);
        EXPECT_NE(str(e.msg()).find("fromLocalMultiByte() -> dump:"), std::string::npos) << str(e.msg());
    }
}

TEST(StrEncoding, LocalCodePageOfThisProcessIsUtf8)
{
    // Tests run in the "C" locale, which counts as UTF-8.
    EXPECT_TRUE(Vimu::Internal::multiByteIsUTF8());

    const String abc = String::fromLocalMultiByte("abc\0", 4);
    EXPECT_EQ(abc.size(), StrCur(3));
    EXPECT_EQ(str(abc), "abc");
    const String text = String::fromLocalMultiByte("\xC3\xA9t\xE2\x82\xAC");
    EXPECT_EQ(str(text), "\xC3\xA9t\xE2\x82\xAC");
    EXPECT_EQ(text.size(), StrCur(3, 6));
    // A sequence cut short in the middle reads as "?", and the String holds just that.
    const String broken = String::fromLocalMultiByte("a\xC3z");
    EXPECT_EQ(str(broken), "a?z");
    EXPECT_EQ(broken.size(), StrCur(3));

    const auto out = text.toLocalMultiByte();
    EXPECT_EQ(std::string(out.constData(), out.length()), std::string("\xC3\xA9t\xE2\x82\xAC", 7));
    EXPECT_EQ(String().toLocalMultiByte().length(), 0);
    // Long texts too: the buffer always has room for the text and its 0 byte.
    String big;
    for (int i = 0; i < 300; ++i)
        big << Vimu::Char(0x20AC);
    const auto bigOut = big.toLocalMultiByte();
    EXPECT_EQ(bigOut.length(), 901);
    EXPECT_EQ(bigOut.constData()[900], 0);
}

// Room that ends inside a character gets the characters before it, and the count says so.
TEST(StrEncoding, LocalCodePageCutsAtCharacterBoundaries)
{
    const String s = String::fromUtf8("a\xC3\xA9\xE2\x82\xAC"); // a, e-acute, euro: 1 + 2 + 3 bytes
    struct Case {
        int capacity;
        std::string out; // the 0 byte included when written
        int chars;
    };
    const std::vector<Case> cases = {
        {1, std::string("a"), 1},
        {2, std::string("a\0", 2), 1},
        {3, std::string("a\xC3\xA9"), 2},
        {4, std::string("a\xC3\xA9\0", 4), 2},
        {5, std::string("a\xC3\xA9\0", 4), 2},
        {6, std::string("a\xC3\xA9\xE2\x82\xAC"), 3},
        {7, std::string("a\xC3\xA9\xE2\x82\xAC\0", 7), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        char out[16];
        std::memset(out, '#', sizeof out);
        int written = -1;
        EXPECT_EQ(Vimu::Internal::toLocalMultiByte(out, c.capacity, &written, s.constData(), s.size()), c.chars);
        EXPECT_EQ(std::string(out, written), c.out);
        EXPECT_EQ(out[written], '#');
    }
}

namespace {

// A locale built from the system's sources into a folder of the test's own (LOCPATH), so
// that no installed locale is needed; false when the sources or localedef are missing.
bool buildLocale(const std::string& root, const std::string& name, const char* source, const char* charmap)
{
    const std::string command = "localedef -i " + std::string(source) + " -f " + charmap + " " + root + "/" + name
                                + " >/dev/null 2>&1";
    std::system(command.c_str());
    struct stat st;
    return stat((root + "/" + name).c_str(), &st) == 0;
}

// Child-side checks: report and leave with 1 at the first mismatch.
#define CHILD_CHECK(cond)                                                                  \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "failed: %s (line %d)\n", #cond, __LINE__);               \
            std::_Exit(1);                                                                 \
        }                                                                                  \
    } while (0)

void checkLatin1()
{
    CHILD_CHECK(!Vimu::Internal::multiByteIsUTF8());
    const String cafe = String::fromLocalMultiByte("caf\xE9");
    CHILD_CHECK(str(cafe) == "caf\xC3\xA9");
    CHILD_CHECK(cafe.size() == StrCur(4, 5));
    // 7-bit text is taken as it is.
    CHILD_CHECK(String::fromLocalMultiByte("abc\0", 4).size() == StrCur(3));

    const auto out = cafe.toLocalMultiByte();
    CHILD_CHECK(std::string(out.constData(), out.length()) == std::string("caf\xE9\0", 5));
    // The euro sign has no Latin-1 form: the text ends before it.
    const String euro = String::fromUtf8("\xC3\xA9\xE2\x82\xAC" "x");
    const auto cut = euro.toLocalMultiByte();
    CHILD_CHECK(std::string(cut.constData(), cut.length()) == std::string("\xE9\0", 2));
    char buf[8];
    int written = 0;
    CHILD_CHECK(Vimu::Internal::toLocalMultiByte(buf, 8, &written, euro.constData(), euro.size()) == 1);
    CHILD_CHECK(written == 2);
    std::_Exit(0);
}

void checkEucJp()
{
    CHILD_CHECK(!Vimu::Internal::multiByteIsUTF8());
    const String a = String::fromLocalMultiByte("\xA4\xA2\xA4\xA4");   // hiragana a, i
    CHILD_CHECK(str(a) == "\xE3\x81\x82\xE3\x81\x84");
    CHILD_CHECK(a.size() == StrCur(2, 6));
    // Bytes the encoding rejects read as "?" and the rest goes on.
    const String bad = String::fromLocalMultiByte("x\xFF\xA4\xA2");
    CHILD_CHECK(str(bad) == "x?\xE3\x81\x82");

    // Two-byte characters near the end of the room go in whole or not at all.
    struct Case {
        int capacity;
        std::string out;
        int chars;
    };
    const Case cases[] = {
        {1, std::string("\0", 1), 0},
        {2, std::string("\xA4\xA2"), 1},
        {3, std::string("\xA4\xA2\0", 3), 1},
        {4, std::string("\xA4\xA2\xA4\xA4"), 2},
        {5, std::string("\xA4\xA2\xA4\xA4\0", 5), 2},
    };
    for (const Case& c : cases) {
        char buf[8];
        std::memset(buf, '#', sizeof buf);
        int written = -1;
        CHILD_CHECK(Vimu::Internal::toLocalMultiByte(buf, c.capacity, &written, a.constData(), a.size()) == c.chars);
        CHILD_CHECK(std::string(buf, written) == c.out);
        CHILD_CHECK(buf[written] == '#');
    }

    // Here a 2-byte UTF-8 character takes 3 bytes: the buffer form still gets all of them.
    String wide;
    for (int i = 0; i < 300; ++i)
        wide << Vimu::Char(0xC0);
    const auto out = wide.toLocalMultiByte();
    CHILD_CHECK(out.length() == 901);
    CHILD_CHECK(std::memcmp(out.constData() + 897, "\x8F\xAA\xA2\0", 4) == 0);
    CHILD_CHECK(str(String::fromLocalMultiByte(out.constData())) == str(wide));
    std::_Exit(0);
}

void runUnderLocale(const char* source, const char* charmap, void (*check)())
{
    // The child is a fresh run of this program, so its local code page is decided there,
    // after the locale is set. The parent builds the locale and hands it down through the
    // environment; the child finds it there and builds nothing.
    const std::string name = std::string(source) + "." + charmap;
    std::string root;
    if (!std::getenv("VIMU_TEST_LOCPATH")) {
        char dir[] = "/tmp/vimu_locale_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        if (!buildLocale(root, name, source, charmap)) {
            std::filesystem::remove_all(root);
            GTEST_SKIP() << "cannot build the " << name << " locale here";
        }
        setenv("VIMU_TEST_LOCPATH", root.c_str(), 1);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LOCPATH", std::getenv("VIMU_TEST_LOCPATH"), 1);
            if (!std::setlocale(LC_CTYPE, name.c_str())) {
                std::fprintf(stderr, "setlocale failed\n");
                std::_Exit(2);
            }
            check();
        },
        testing::ExitedWithCode(0), "");
    if (!root.empty()) {
        unsetenv("VIMU_TEST_LOCPATH");
        std::filesystem::remove_all(root);
    }
}

} // namespace

TEST(StrEncodingLocale, Latin1CodePage) { runUnderLocale("en_US", "ISO-8859-1", checkLatin1); }

TEST(StrEncodingLocale, EucJpCodePage) { runUnderLocale("ja_JP", "EUC-JP", checkEucJp); }
