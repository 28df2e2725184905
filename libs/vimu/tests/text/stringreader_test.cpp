// String readers and writers: stepping, state, pieces, searches from a position, writing.
#include <vimu/string.h>
#include <vimu/stringreader.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vimu::Char;
using Vimu::StrCur;
using Vimu::String;
using Vimu::StringReader;
using Vimu::StringWriter;

namespace {

constexpr auto& str = VimuTest::text;

// {bytes, chars} as the tables write them.
StrCur bc(int bytes, int chars) { return StrCur(chars, bytes); }

} // namespace

TEST(StringReader, BeginEndAndState)
{
    const String ab("ab");
    const StringReader b = ab.begin(), e = ab.end();
    EXPECT_TRUE(b.is());
    EXPECT_TRUE(~b);
    EXPECT_EQ(*b, Char('a'));
    EXPECT_FALSE(e.is());
    EXPECT_TRUE(!e);
    EXPECT_EQ(e.cur(), bc(2, 2));
    EXPECT_EQ(*(e - 1), Char('b'));
    EXPECT_EQ((b - 1).cur(), StrCur(-1));
    EXPECT_EQ(b.end(), e);
    EXPECT_EQ(e.begin(), b);
    EXPECT_EQ(&b.str(), &ab);

    const String null;
    EXPECT_EQ(null.begin().cur(), StrCur(-1));
    EXPECT_EQ(null.end().cur(), StrCur(-1));
    EXPECT_FALSE(null.begin().is());
    EXPECT_EQ((null.begin() + 1).cur(), StrCur(-1));
    EXPECT_EQ(String("").begin(), String("").end());
}

TEST(StringReader, MovesTable)
{
    // 'a', U+00E9 (2 bytes), 'b': positions {0,0} {1,1} {3,2} and the end {4,3}.
    const String s("aéb");
    struct Row {
        StrCur start;
        char op; // '+', '-', 'i' (++), 'd' (--)
        int n;
        StrCur expected;
    };
    const Row rows[] = {
        {bc(0, 0), '+', 2, bc(3, 2)},  {bc(0, 0), '+', 3, bc(4, 3)},  {bc(0, 0), '+', 4, StrCur(-1)},
        {bc(3, 2), '+', -2, bc(0, 0)}, {bc(3, 2), '-', -1, bc(4, 3)}, {bc(3, 2), '-', 2, bc(0, 0)},
        {bc(3, 2), '-', 3, StrCur(-1)}, {bc(4, 3), '-', 1, bc(3, 2)}, {bc(4, 3), '+', 0, StrCur(-1)},
        {bc(1, 1), '+', 0, bc(1, 1)},  {bc(3, 2), 'i', 0, bc(4, 3)},  {bc(4, 3), 'i', 0, StrCur(-1)},
        {bc(1, 1), 'd', 0, bc(0, 0)},  {bc(0, 0), 'd', 0, StrCur(-1)}, {StrCur(-1), '+', 1, StrCur(-1)},
        {StrCur(-1), '-', 1, StrCur(-1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "{" << r.start.bytes() << "," << r.start.chars() << "} " << r.op << " "
                                        << r.n);
        StringReader reader(s, r.start);
        StringReader moved = reader;
        switch (r.op) {
        case '+':
            moved = reader + r.n;
            reader += r.n;
            break;
        case '-':
            moved = reader - r.n;
            reader -= r.n;
            break;
        case 'i':
            moved = reader;
            ++moved;
            reader++;
            break;
        default:
            moved = reader;
            --moved;
            reader--;
            break;
        }
        EXPECT_EQ(moved.cur(), r.expected);
        EXPECT_EQ(reader.cur(), r.expected);
    }
    StringReader r(s, bc(3, 2));
    EXPECT_EQ(r.bytes(), 3);
    EXPECT_EQ(r.chars(), 2);
    r -= bc(2, 1);
    EXPECT_EQ(r.cur(), bc(1, 1));
    r += bc(2, 1);
    EXPECT_EQ(r.cur(), bc(3, 2));
}

TEST(StringReader, ReadsCharactersAndTheirLengths)
{
    const String s("aé€\U0001F600");
    std::vector<unsigned int> seen;
    std::vector<int> lengths;
    for (StringReader r = s.begin(); r.is(); ++r) {
        seen.push_back(r->ucs());
        lengths.push_back(r.chnum());
    }
    EXPECT_EQ(seen, (std::vector<unsigned int>{'a', 0xE9, 0x20AC, 0x1F600}));
    EXPECT_EQ(lengths, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s.end().chnum(), 0);
    EXPECT_EQ(StringReader(s, StrCur(-1)).chnum(), 0);

    // Range-for runs from begin() to end().
    std::vector<unsigned int> ranged;
    for (Char c : s)
        ranged.push_back(c.ucs());
    EXPECT_EQ(ranged, seen);

    // A reader is a position wherever one is wanted.
    const StringReader euro = s.indexOf(Char(0x20AC));
    EXPECT_EQ(s[euro], Char(0x20AC));
    EXPECT_EQ(str(s.part(euro, bc(3, 1))), "€");
    const StrCur pos = euro;
    EXPECT_EQ(pos, bc(3, 2));
}

TEST(StringReader, BrokenSequencesOfAOneBytePerCharacterText)
{
    // A lead byte followed by a byte that is no continuation byte counts as one "?" of one
    // byte, so the text has as many bytes as characters; reading it must not refuse that
    // byte (file names off a disk come this way).
    const String s = String::fromUtf8("x\xF4sh");
    ASSERT_EQ(s.size(), bc(4, 4));
    std::string forward;
    for (StringReader r = s.begin(); r.is(); ++r)
        forward += static_cast<char>(r->ucs());
    EXPECT_EQ(forward, "x?sh");
    std::string backward;
    for (StringReader r = s.end(); (--r).is();)
        backward += static_cast<char>(r->ucs());
    EXPECT_EQ(backward, "hs?x");
    EXPECT_EQ(str(s.part(s.indexOf(Char('s')), bc(2, 2))), "sh");
}

TEST(StringReader, ComparisonUsesCharactersForOrderAndBothFieldsForEquality)
{
    const String s("aéb");
    const StringReader x(s, bc(1, 1)), y(s, bc(3, 1));
    EXPECT_FALSE(x < y);
    EXPECT_FALSE(x == y);
    EXPECT_TRUE(x != y);
    EXPECT_TRUE(x <= y);
    EXPECT_TRUE(x >= y);
    EXPECT_TRUE(x < bc(3, 2));
    EXPECT_TRUE(x == bc(1, 1));
    EXPECT_TRUE(bc(1, 1) == x);
    EXPECT_TRUE(s.end() > x);
}

TEST(StringReader, PiecesTable)
{
    const String s("aéb");
    struct Row {
        StrCur pos;
        char piece; // 'l' left, 'r' right
        StrCur n;
        const char* expected; // nullptr: the null string
    };
    const Row rows[] = {
        {bc(3, 2), 'l', bc(2, 1), "é"},   {bc(3, 2), 'l', StrCur(-1), "aé"}, {bc(3, 2), 'l', bc(9, 9), "aé"},
        {bc(4, 3), 'l', StrCur(-1), "aéb"}, {bc(1, 1), 'r', bc(5, 5), "éb"}, {bc(1, 1), 'r', bc(2, 1), "é"},
        {bc(1, 1), 'r', StrCur(-1), "éb"}, {StrCur(-1), 'r', StrCur(-1), nullptr}, {StrCur(-1), 'l', StrCur(-1), nullptr},
        {bc(4, 3), 'r', StrCur(-1), nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "{" << r.pos.bytes() << "," << r.pos.chars() << "} " << r.piece);
        const StringReader reader(s, r.pos);
        const String got = r.piece == 'l' ? reader.left(r.n) : reader.right(r.n);
        EXPECT_EQ(str(got), r.expected ? r.expected : "<null>");
    }
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        const String e = empty ? String(empty) : String();
        EXPECT_TRUE(e.begin().left(StrCur(-1)).isNull());
        EXPECT_TRUE(e.begin().right(StrCur(-1)).isNull());
    }

    const StringReader b = s.begin(), onB(s, bc(3, 2));
    EXPECT_TRUE(b.between(s.end()).isNull());
    EXPECT_EQ(str(b.between(onB)), "aé");
    EXPECT_EQ(str((b + 1).between(onB)), "é");
    EXPECT_EQ(str(b.between(b)), "");
    EXPECT_TRUE(onB.between(b).isNull());
    EXPECT_TRUE(StringReader(s, StrCur(-1)).between(onB).isNull());

    EXPECT_EQ(b.sizeLeft(), bc(4, 3));
    EXPECT_EQ(onB.sizeLeft(), bc(1, 1));
    EXPECT_EQ(s.end().sizeLeft(), bc(0, 0));
    EXPECT_EQ(StringReader(s, StrCur(-1)).sizeLeft(), StrCur(-1));
}

TEST(StringReader, PiecesShareTheStorage)
{
    const String s(std::string(100, 'x').append("/tail").c_str());
    ASSERT_TRUE(s.isDynamic());
    const StringReader slash = s.lastIndexOf(Char('/'));
    const String tail = (slash + 1).right(StrCur(-1));
    EXPECT_EQ(str(tail), "tail");
    EXPECT_TRUE(tail.isShared());
    EXPECT_EQ(tail.constData(), s.constData() + 101);
}

TEST(StringReader, SearchesFromThePosition)
{
    const String s("a/b/c/d");
    const StringReader first = s.indexOf(Char('/'));
    EXPECT_EQ(first.chars(), 1);
    EXPECT_EQ((first + 1).indexOf(Char('/')).chars(), 3);
    EXPECT_EQ((first + 1).indexOf(String("/C"), false).chars(), 3);
    EXPECT_EQ((s.end() - 1).lastIndexOf(Char('/')).chars(), 5);
    EXPECT_EQ((s.end() - 3).lastIndexOf(Char('/')).chars(), 3);
    EXPECT_EQ((s.end() - 1).lastIndexOf(String("b/"), true).chars(), 2);
    EXPECT_EQ(s.begin().lastIndexOf(Char('/')).chars(), -1);
    // A failed search stays failed when searched on from.
    const StringReader none = s.indexOf(Char('x'));
    EXPECT_FALSE(none.is());
    EXPECT_FALSE(none.indexOf(Char('/')).is());
    EXPECT_FALSE(none.lastIndexOf(Char('/')).is());
    EXPECT_FALSE(none.lastIndexOf(String("/")).is());
}

TEST(StringWriter, ReplacesTheCharacterAtItsPosition)
{
    String s("aéb");
    StringWriter w(s, bc(1, 1));
    w = Char('x');
    EXPECT_EQ(str(s), "axb");
    EXPECT_EQ(s.size(), bc(3, 3));
    StringWriter end = s.writeEnd();
    EXPECT_FALSE(end.is());
    end = s.writeBegin();
    EXPECT_EQ(end.cur(), bc(0, 0));
    end = Char(0x20AC);
    EXPECT_EQ(str(s), "€xb");
    EXPECT_EQ(s.size(), bc(5, 3));
    String null;
    EXPECT_EQ(null.writeBegin().cur(), StrCur(-1));
    EXPECT_EQ(null.writeEnd().cur(), StrCur(-1));

    // Writing through a writer leaves other holders of shared storage alone.
    String shared(std::string(80, 'q').c_str());
    const String other(shared);
    shared.writeBegin() = Char('Q');
    EXPECT_EQ(str(shared).substr(0, 2), "Qq");
    EXPECT_EQ(str(other).substr(0, 2), "qq");
}
