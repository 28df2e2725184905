// Text positions and UTF-8 stepping: counting, decoding, refusing what is not text.
#include <vimu/error.h>
#include <vimu/strcur.h>
#include <vimu/string.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Vimu::Char;
using Vimu::Error;
using Vimu::StrCur;

namespace {

const unsigned char* u(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

constexpr auto& str = VimuTest::text;

// The code of the error a call throws; -1 when it throws nothing.
template <typename F> int thrownCode(F f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.code();
    }
    return -1;
}

constexpr unsigned kEnd = Char::EndOfString;

} // namespace

TEST(StrCur, FieldsOrderAndValidity)
{
    const StrCur a(3, 5);
    EXPECT_EQ(a.bytes(), 5);
    EXPECT_EQ(a.chars(), 3);
    EXPECT_EQ(StrCur(4), StrCur(4, 4));
    // The order looks at characters only; equality at both counts.
    EXPECT_TRUE(StrCur(3, 5) < StrCur(4, 4));
    EXPECT_FALSE(StrCur(3, 5) == StrCur(3, 3));
    EXPECT_TRUE(StrCur(3, 5) <= StrCur(3, 3));
    EXPECT_EQ(StrCur(3, 5) + StrCur(1, 2), StrCur(4, 7));
    EXPECT_EQ(StrCur(3, 5) - StrCur(1, 2), StrCur(2, 3));
    EXPECT_TRUE(!StrCur(-1));
    EXPECT_TRUE(~StrCur(0));
}

TEST(StrCur, SizeCountsBytesAndCharacters)
{
    struct Case {
        std::string bytes;
        int length;
        int maxChars;
        StrCur expected;
    };
    const std::vector<Case> cases = {
        {"abc", 3, -1, StrCur(3, 3)},
        {std::string("a\0b", 3), 3, -1, StrCur(1, 1)},          // stops at the 0 byte
        {"\xC3", 1, -1, StrCur(0, 0)},                           // incomplete last sequence
        {"\xC3\x28", 2, -1, StrCur(2, 2)},                       // broken: lead reads as "?"
        {"h\xC3\xA9llo", -1, -1, StrCur(5, 6)},                  // no bound: up to the 0
        {"h\xC3\xA9llo", -1, 2, StrCur(2, 3)},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", 7, -1, StrCur(2, 7)},  // euro sign, emoji
        {"abc", 0, -1, StrCur(0, 0)},
        {"ab\xE2\x82", 4, -1, StrCur(2, 2)},
        // A broken lead byte counts as one "?" whatever lies past the bound ...
        {"\xF5\xD8\x8F\xF5", 4, -1, StrCur(2, 3)},
        // ... but not as the last character: in the counted bytes alone it would be an
        // incomplete sequence, so counting them again would give less.
        {"a\xE2\xC3", 3, -1, StrCur(1, 1)},
        {std::string("a\xE2\0", 3), 3, -1, StrCur(1, 1)},
        {"a\xE2(", 3, 2, StrCur(2, 2)},
        {"a\xE0\xEE\xF5", 4, -1, StrCur(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(StrCur::size(u(c.bytes.c_str()), c.length, c.maxChars), c.expected);
    }
}

// Long 7-bit runs are counted a word at a time: the count must not depend on where the
// words end, on a 0 byte or another kind of byte inside one, or on a bound inside one.
TEST(StrCur, SizeOfLongTextsAgreesAtEveryWordBoundary)
{
    const std::string ascii = "abcdefghijklmnopqrstuvwx";
    struct Case {
        std::string bytes;
        int length;
        int maxChars;
        StrCur expected;
    };
    const std::vector<Case> cases = {
        {ascii, 24, -1, StrCur(24, 24)},
        {ascii, 20, -1, StrCur(20, 20)},
        {ascii, -1, -1, StrCur(24, 24)},
        {ascii, 24, 7, StrCur(7, 7)},
        {ascii, 24, 8, StrCur(8, 8)},
        {ascii, 24, 9, StrCur(9, 9)},
        {ascii, 24, 16, StrCur(16, 16)},
        {std::string("abcdefghij\0lmnop", 16), 16, -1, StrCur(10, 10)},
        {"abcdefghij\xC3\xA9klmnopqrstuvw", 23, -1, StrCur(22, 23)},
        {"abcdefgh\xC3\xA9ijklmnop", 18, 9, StrCur(9, 10)},
        {"abcdefgh\xC3\xA9ijklmnop", 18, 17, StrCur(17, 18)},
        {"abcdefghijklmnop\xC3", 17, -1, StrCur(16, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(StrCur::size(u(c.bytes.c_str()), c.length, c.maxChars), c.expected);
    }
    // The dump of an error shows the bytes counted before it, word runs included.
    try {
        StrCur::size(u("abcdefghij\x80"), 11);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(str(e.msg()), "_chnum(), char= 128: utf8.size().dump: 6162636465666768696A");
    }
}

TEST(StrCur, BadLeadByteRaisesTheBaseErrorWithTheDump)
{
    for (unsigned lead : {0x80u, 0xBFu, 0xF8u, 0xFFu}) {
        SCOPED_TRACE(lead);
        // The lead-byte error is an Error with code 6001, not the errBadCharacter subclass.
        try {
            StrCur::chnum(static_cast<unsigned char>(lead));
            ADD_FAILURE() << "no error";
        } catch (const Vimu::errBadCharacter&) {
            ADD_FAILURE() << "caught as the subclass";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 6001);
            EXPECT_EQ(str(e.msg()), "_chnum(), char= " + std::to_string(lead));
        }
    }
    try {
        StrCur::size(u("ab\x80"), 3);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6001);
        EXPECT_EQ(str(e.msg()), "_chnum(), char= 128: utf8.size().dump: 6162");
    }
    for (unsigned lead : {0xC0u, 0xDFu, 0xE0u, 0xEFu, 0xF0u, 0xF7u, 0x00u, 0x7Fu})
        EXPECT_NO_THROW(StrCur::chnum(static_cast<unsigned char>(lead))) << lead;
    EXPECT_EQ(StrCur::chnum(0xC3), 2);
    EXPECT_EQ(StrCur::chnum(0xE2), 3);
    EXPECT_EQ(StrCur::chnum(0xF4), 4);
}

TEST(StrCur, DecodesEveryLengthAtItsBoundaries)
{
    struct Case {
        const char* bytes;
        unsigned code;
    };
    const Case cases[] = {
        {"\x7F", 0x7F},
        {"\xC2\x80", 0x80},
        {"\xDF\xBF", 0x7FF},
        {"\xE0\xA0\x80", 0x800},
        {"\xED\x9F\xBF", 0xD7FF},
        {"\xEE\x80\x80", 0xE000},
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int n = static_cast<int>(std::strlen(c.bytes));
        StrCur pos;
        EXPECT_EQ(pos.next(u(c.bytes), n, false).ucs(), c.code);
        EXPECT_EQ(pos, StrCur(1, n));
        EXPECT_EQ(StrCur().get(u(c.bytes)).ucs(), c.code);
        EXPECT_EQ(pos.prev(u(c.bytes), 0, false).ucs(), c.code);
        EXPECT_EQ(pos, StrCur(0, 0));
        EXPECT_TRUE(Vimu::Internal::checkUTf8(u(c.bytes), n));
    }
}

TEST(StrCur, RefusesOverlongSurrogateAndOutOfRangeSequences)
{
    const char* cases[] = {
        "\xC0\x80",         // overlong NUL
        "\xC1\xBF",         // overlong 0x7F
        "\xE0\x80\xAF",     // overlong '/'
        "\xE0\x9F\xBF",     // overlong 0x7FF
        "\xED\xA0\x80",     // surrogate U+D800
        "\xED\xBF\xBF",     // surrogate U+DFFF
        "\xF0\x80\x80\xAF", // overlong '/'
        "\xF0\x8F\xBF\xBF", // overlong 0xFFFF
        "\xF4\x90\x80\x80", // 0x110000
        "\xF7\xBF\xBF\xBF", // 0x1FFFFF
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const int n = static_cast<int>(std::strlen(bytes));
        EXPECT_EQ(thrownCode([&] { StrCur pos; pos.next(u(bytes), n, false); }), 6001);
        EXPECT_EQ(thrownCode([&] { StrCur().get(u(bytes)); }), 6001);
        EXPECT_EQ(thrownCode([&] { StrCur pos(1, n); pos.prev(u(bytes), 0, false); }), 6001);
        EXPECT_EQ(thrownCode([&] { StrCur::size(u(bytes), n); }), 6001);
        EXPECT_EQ(thrownCode([&] { StrCur(5, u(bytes), n); }), 6001);
        EXPECT_EQ(thrownCode([&] { Vimu::String(u(bytes), n); }), 6001);
        EXPECT_FALSE(Vimu::Internal::checkUTf8(u(bytes), n));
    }
}

TEST(StrCur, NextReadsBrokenSequencesAsQuestionMarks)
{
    const unsigned char* text = u("\xC3\x28z");
    StrCur pos;
    EXPECT_EQ(pos.next(text, 3, false).ucs(), unsigned('?'));
    EXPECT_EQ(pos, StrCur(1, 1));
    EXPECT_EQ(pos.next(text, 3, false).ucs(), unsigned('('));
    EXPECT_EQ(pos.next(text, 3, false).ucs(), unsigned('z'));
    // At the end: the end marker, and the position stays.
    EXPECT_EQ(pos.next(text, 3, false).ucs(), kEnd);
    EXPECT_EQ(pos, StrCur(3, 3));

    // An incomplete last sequence is not read.
    StrCur cut(1, 1);
    EXPECT_EQ(cut.next(u("a\xE2\x82"), 3, false).ucs(), kEnd);
    EXPECT_EQ(cut, StrCur(1, 1));

    // A lead byte followed by a byte that is no continuation byte reads as "?" even where its
    // sequence would run past the end.
    StrCur broken;
    EXPECT_EQ(broken.next(u("\xF0" "a"), 2, false).ucs(), unsigned('?'));
    EXPECT_EQ(broken, StrCur(1, 1));

    // Latin stepping takes bytes as they are and refuses bytes of 0x80 and above.
    StrCur latin;
    EXPECT_EQ(latin.next(u("ab"), 2, true).ucs(), unsigned('a'));
    StrCur high;
    EXPECT_EQ(thrownCode([&] { high.next(u("\xC3\xA9"), 2, true); }), 6001);
}

TEST(StrCur, PrevStepsBackAndStopsBeforeTheStart)
{
    const unsigned char* euro = u("\xE2\x82\xAC");
    StrCur pos(1, 3);
    EXPECT_EQ(pos.prev(euro, 0, false).ucs(), 0x20ACu);
    EXPECT_EQ(pos, StrCur(0, 0));
    EXPECT_EQ(pos.prev(euro, 0, false).ucs(), kEnd);
    EXPECT_EQ(pos, StrCur(-1));
    // An invalid position stays invalid.
    EXPECT_EQ(pos.prev(euro, 0, false).ucs(), kEnd);

    // Not below `lowest`.
    StrCur bounded(2, 2);
    EXPECT_EQ(bounded.prev(u("ab"), 1, false).ucs(), unsigned('b'));
    EXPECT_EQ(bounded.prev(u("ab"), 1, false).ucs(), kEnd);
    EXPECT_EQ(bounded, StrCur(-1));

    // Four continuation bytes in a row are not text.
    StrCur four(1, 5);
    try {
        four.prev(u("a\x80\x80\x80\x80"), 0, false);
        ADD_FAILURE() << "no error";
    } catch (const Vimu::errBadCharacter& e) {
        EXPECT_EQ(str(e.msg()), "Invalid character");
    }

    // Malformed: continuation bytes behind an ASCII byte step back to it.
    StrCur stray(2, 3);
    EXPECT_EQ(stray.prev(u("a\x82\xAC"), 0, false).ucs(), unsigned('a'));
    EXPECT_EQ(stray, StrCur(1, 0));
}

TEST(StrCur, ForwardAndBackwardAgreeOnMixedScriptText)
{
    // Latin, Cyrillic, CJK, an emoji and Arabic in one text.
    const std::string text = "Hi \xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85!";
    const unsigned char* p = u(text.c_str());
    const int n = static_cast<int>(text.size());
    std::vector<unsigned> forward;
    std::vector<StrCur> positions;
    StrCur pos;
    for (;;) {
        positions.push_back(pos);
        const Char c = pos.next(p, n, false);
        if (c.ucs() == kEnd)
            break;
        forward.push_back(c.ucs());
    }
    EXPECT_EQ(pos, StrCur::size(p, n));
    EXPECT_EQ(forward.size(), 17u);
    std::vector<unsigned> backward;
    for (StrCur back = pos;;) {
        const Char c = back.prev(p, 0, false);
        if (c.ucs() == kEnd)
            break;
        backward.insert(backward.begin(), c.ucs());
        // Each step back lands where the forward walk stood.
        EXPECT_EQ(back, positions[forward.size() - backward.size()]);
    }
    EXPECT_EQ(backward, forward);
    // The walking constructor and winding reach the same positions.
    for (int i = 0; i <= static_cast<int>(forward.size()); ++i) {
        EXPECT_EQ(StrCur(i, p, n), positions[i]) << i;
        EXPECT_EQ(StrCur().winded(p, i, n, false), positions[i]) << i;
        EXPECT_EQ(pos.unwinded(p, static_cast<int>(forward.size()) - i, false), positions[i]) << i;
    }
}

TEST(StrCur, WindingStaysInsideTheLimit)
{
    const unsigned char* ab = u("ab");
    EXPECT_EQ(StrCur(2).winded(ab, 0, 2, false), StrCur(-1)); // at the limit, even by 0
    EXPECT_EQ(StrCur().winded(ab, 2, 2, false), StrCur(2));    // ending at the limit is fine
    EXPECT_EQ(StrCur().winded(ab, 3, 2, false), StrCur(-1));
    EXPECT_EQ(StrCur().winded(ab, 3, 2, true), StrCur(-1));
    EXPECT_EQ(StrCur().winded(ab, 2, 2, true), StrCur(2));
    EXPECT_EQ(StrCur(-1).winded(ab, 1, 2, false), StrCur(-1));
    // A multi-byte character that would cross the limit.
    EXPECT_EQ(StrCur().winded(u("\xE2\x82\xAC"), 1, 2, false), StrCur(-1));
    EXPECT_EQ(StrCur().winded(u("\xE2\x82\xAC"), 1, 3, false), StrCur(1, 3));
    // A broken sequence winds as next() reads it: one "?" of one byte.
    EXPECT_EQ(StrCur().winded(u("\xC3\x28z"), 2, 3, false), StrCur(2, 2));
    EXPECT_EQ(StrCur().winded(u("\xC3\x28z"), 3, 3, false), StrCur(3, 3));

    EXPECT_EQ(StrCur(2).unwinded(ab, 2, false), StrCur(0));
    EXPECT_EQ(StrCur(2).unwinded(ab, 3, false), StrCur(-1));
    EXPECT_EQ(StrCur(2).unwinded(ab, 3, true), StrCur(-1));
    EXPECT_EQ(StrCur(2).unwinded(ab, 1, true), StrCur(1));
    EXPECT_EQ(StrCur(1, 3).unwinded(u("\xE2\x82\xAC"), 1, false), StrCur(0));

    // The walking constructor: negative counts walk to the end; the bound holds.
    EXPECT_EQ(StrCur(-1, u("h\xC3\xA9!"), 4), StrCur(3, 4));
    EXPECT_EQ(StrCur(-1, u("h\xC3\xA9!"), -1), StrCur(3, 4));
    EXPECT_EQ(StrCur(9, u("h\xC3\xA9!"), 2), StrCur(1, 1));
    EXPECT_EQ(StrCur(1, u("\xC3\x28"), 2), StrCur(1, 1));
}

TEST(StrCur, CheckUtf8)
{
    EXPECT_TRUE(Vimu::Internal::checkUTf8(u("abc"), 3));
    EXPECT_TRUE(Vimu::Internal::checkUTf8(u("x"), 0));
    EXPECT_TRUE(Vimu::Internal::checkUTf8(u("h\xC3\xA9"), 3));
    EXPECT_FALSE(Vimu::Internal::checkUTf8(u("\xC3"), 1));
    EXPECT_FALSE(Vimu::Internal::checkUTf8(u("\xC3\x28"), 2));
    EXPECT_EQ(thrownCode([] { Vimu::Internal::checkUTf8(u("\xFF"), 1); }), 6001);
}

TEST(StrCur, WordScansAtEveryAlignment)
{
    // A buffer walked at every offset so that the word loop meets the terminator and the
    // high bytes in every lane.
    alignas(16) char buffer[64];
    for (int offset = 0; offset < 8; ++offset) {
        for (int length = 0; length < 40; ++length) {
            for (int high = -1; high < length; high += 7) {
                std::memset(buffer, 'x', sizeof buffer);
                char* text = buffer + offset;
                text[length] = 0;
                if (high >= 0)
                    text[high] = static_cast<char>(0xC3);
                bool latin = false;
                ASSERT_EQ(Vimu::Internal::strlen(text, latin), length) << offset << " " << length;
                EXPECT_EQ(latin, high < 0) << offset << " " << length << " " << high;
                EXPECT_EQ(Vimu::Internal::isStrLatin(text, length), high < 0) << offset << " " << length;
            }
        }
    }
    bool latin = false;
    EXPECT_EQ(Vimu::Internal::strlen(nullptr, latin), 0);
}

TEST(StrCur, FillAndDump)
{
    unsigned char out[16] = {};
    Vimu::Internal::fill(out, 3, 0x20AC);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 9), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    Vimu::Internal::fill(out, 2, 'z');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "zz");

    EXPECT_EQ(str(Vimu::Internal::dumpBuffer("\x00\xAB\xFF", 3)), "00ABFF");
    EXPECT_EQ(str(Vimu::Internal::dumpBuffer("ab", -1)), "6162");
    EXPECT_TRUE(Vimu::Internal::dumpBuffer(nullptr, 3).isNull());
}
