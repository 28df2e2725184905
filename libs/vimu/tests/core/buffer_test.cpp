#include <vimu/binbase.h>
#include <vimu/cowbuffer.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Buf = Vimu::Buffer<char, 512>;

std::string bytes(const Buf& b)
{
    return b.isEmpty() ? std::string() : std::string(b.constCharPtr(), static_cast<std::size_t>(b.size()));
}

Buf filled(int count)
{
    Buf b(count);
    for (int i = 0; i < count; ++i)
        b[i] = static_cast<char>('a' + i % 26);
    return b;
}

TEST(ByteBufferTest, ContentUpTo511BytesStaysInlineLongerGoesToASharedBlock)
{
    const std::string inlineText(511, 'x');
    Buf small(inlineText.data(), 511);
    EXPECT_FALSE(small.isDynamic());
    // The inline room counts the terminating zero's place as well.
    EXPECT_EQ(small.capacity(), 512);

    const std::string longText(512, 'y');
    Buf big(longText.data(), 512);
    EXPECT_TRUE(big.isDynamic());
    EXPECT_GE(big.capacity(), 512);

    Buf copy = big;
    EXPECT_TRUE(big.isShared());
    EXPECT_EQ(copy.constData(), big.constData());

    copy.data()[0] = 'z';
    EXPECT_FALSE(big.isShared());
    EXPECT_FALSE(copy.isShared());
    EXPECT_NE(copy.constData(), big.constData());
    EXPECT_EQ(bytes(big), longText);
    EXPECT_EQ(copy[0], 'z');
    EXPECT_EQ(bytes(copy).substr(1), longText.substr(1));
}

TEST(ByteBufferTest, ConstructionForms)
{
    EXPECT_EQ(bytes(Buf("ab\0cd", -1)), "ab");
    EXPECT_EQ(bytes(Buf("ab\0cd", 5)), std::string("ab\0cd", 5));
    EXPECT_EQ(bytes(Buf('q', 3)), "qqq");
    EXPECT_TRUE(Buf('q', 600).isDynamic());
    EXPECT_EQ(Buf(40).size(), 40);
    EXPECT_TRUE(Buf(512).isDynamic());

    Buf empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(!empty);
    EXPECT_EQ(empty.constData(), nullptr);
    EXPECT_TRUE(~Buf("a", 1));
}

TEST(ByteBufferTest, SubRangesShareBlocksAndClampTheirRange)
{
    const Buf ten("0123456789", 10);
    EXPECT_EQ(bytes(ten.right(3)), "789");
    EXPECT_TRUE(ten.mid(10).isEmpty());
    EXPECT_EQ(bytes(ten.mid(7)), "789");
    EXPECT_EQ(bytes(ten.mid(-5, 2)), "01");
    EXPECT_EQ(bytes(ten.left(4)), "0123");
    EXPECT_EQ(bytes(ten.left(40)), "0123456789");
    EXPECT_EQ(bytes(ten.right(40)), "0123456789");
    EXPECT_EQ(bytes(ten.part(8, -1, true)), "89");

    const Buf big = filled(1000);
    const Buf tail = big.mid(990);
    EXPECT_TRUE(tail.isDynamic());
    EXPECT_EQ(tail.constData(), big.constData() + 990);
    EXPECT_EQ(tail.size(), 10);
}

TEST(ByteBufferTest, ErasingTheFrontOfABlockOnlyMovesTheWindow)
{
    Buf big = filled(1000);
    const char* before = big.constData();
    const Buf keep = big;
    big.erase(0, 4);
    EXPECT_TRUE(big.isDynamic());
    EXPECT_EQ(big.size(), 996);
    EXPECT_EQ(big.constData(), before + 4);
    EXPECT_EQ(bytes(keep).substr(4), bytes(big));

    Buf text("0123456789", 10);
    text.erase(8, 5); // the end: only the length changes
    EXPECT_EQ(bytes(text), "01234567");
    text.erase(2, 3);
    EXPECT_EQ(bytes(text), "01567");
    text.erase(-1, 1);
    EXPECT_EQ(bytes(text), "1567");
    text.erase(4, 1);
    EXPECT_EQ(bytes(text), "1567");
    text.erase(1, -1);
    EXPECT_EQ(bytes(text), "1");
}

TEST(ByteBufferTest, InsertionAtEveryPlaceAndAcrossTheInlineLimit)
{
    Buf b("ce", 2);
    b.insert(1, 'd').push_front('b').push_back("fg", -1).insert(99, Buf("h", 1)).insert(-3, "a", 1);
    EXPECT_EQ(bytes(b), "abcdefgh");

    Buf grow(std::string(510, 'x').data(), 510);
    grow.push_back('y');
    EXPECT_FALSE(grow.isDynamic());
    grow.push_back('z');
    EXPECT_TRUE(grow.isDynamic());
    EXPECT_EQ(grow.size(), 512);
    EXPECT_EQ(grow[510], 'y');
    EXPECT_EQ(grow[511], 'z');

    Buf appended(std::string(511, 'x').data(), 511);
    appended.append('y');
    EXPECT_TRUE(appended.isDynamic());
}

TEST(ByteBufferTest, InsertingItsOwnBytesIsSafe)
{
    Buf small("abc", 3);
    small.push_back(small);
    EXPECT_EQ(bytes(small), "abcabc");
    small.push_front(small.constData() + 1, 2);
    EXPECT_EQ(bytes(small), "bcabcabc");

    Buf big = filled(600);
    const std::string expected = bytes(big) + bytes(big);
    big.push_back(big);
    EXPECT_EQ(bytes(big), expected);
    big.insert(0, big.constData() + 1, 599);
    EXPECT_EQ(bytes(big).substr(599), expected);
    EXPECT_EQ(bytes(big).substr(0, 599), expected.substr(1, 599));
}

TEST(ByteBufferTest, StorageChangesKeepTheBytes)
{
    Buf b("abc", 3);
    b.resize(5, '-');
    EXPECT_EQ(bytes(b), "abc--");
    b.resize(700, '+');
    EXPECT_TRUE(b.isDynamic());
    EXPECT_EQ(bytes(b).substr(0, 6), "abc--+");
    EXPECT_EQ(bytes(b).back(), '+');
    b.resize(2);
    EXPECT_EQ(bytes(b), "ab");
    b.fill('k');
    EXPECT_EQ(bytes(b), "kk");

    // A window near the end of a big block has little room: growing it to a size that fits
    // inline gives the block up and leaves the other holder alone.
    const Buf big = filled(1000);
    Buf tail = big.right(5);
    EXPECT_TRUE(tail.isDynamic());
    tail.reserve(100);
    EXPECT_FALSE(tail.isDynamic());
    EXPECT_GE(tail.capacity(), 100);
    EXPECT_EQ(bytes(tail), bytes(big).substr(995));
    EXPECT_EQ(big.size(), 1000);

    Buf window = big.mid(10, 600);
    window.compact();
    EXPECT_FALSE(window.isShared());
    EXPECT_EQ(bytes(window), bytes(big).substr(10, 600));

    Buf moved("xyz", 3);
    moved.castToDynamic();
    EXPECT_TRUE(moved.isDynamic());
    const Buf sharer = moved;
    EXPECT_TRUE(moved.isShared());
    EXPECT_EQ(bytes(sharer), "xyz");

    Buf zeroCut("ab\0cd", 5);
    EXPECT_EQ(zeroCut.strlen(), 2);
    zeroCut.fitToData();
    EXPECT_EQ(bytes(zeroCut), "ab");
    zeroCut.clear();
    EXPECT_TRUE(zeroCut.isEmpty());
}

TEST(ByteBufferTest, ByteSearch)
{
    const Buf b("abcabc", 6);
    struct Case {
        char byte;
        int start;
        int expected;
    };
    const Case cases[] = {
        {'a', 0, 0}, {'a', 1, 3}, {'c', -1, 5}, {'a', -1, -1}, {'b', -2, 4},
        {'a', -100, 0}, {'a', 6, -1}, {'z', 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.indexOf(c.byte, c.start), c.expected) << c.byte << " from " << c.start;
}

TEST(ByteBufferTest, SequenceSearchFindsMatchesThatOverlapAPartialOne)
{
    const Buf b("aaab-abab", 9);
    EXPECT_EQ(b.indexOf("aab", 3), 1);
    EXPECT_EQ(b.indexOf("abab", 4), 5);
    EXPECT_EQ(b.indexOf("ab", 2, 3), 5);
    EXPECT_EQ(b.indexOf("ab", 2, -2), 7);
    EXPECT_EQ(b.indexOf("abx", 3), -1);
    EXPECT_EQ(b.indexOf("b-abab!", 7), -1);
    EXPECT_EQ(b.indexOf(nullptr, 2), -1);
    EXPECT_EQ(b.indexOf("a", -1), -1);
}

TEST(ByteBufferTest, ComparisonOrdersPrefixesAndEmptyBuffersFirst)
{
    const Buf empty;
    const Buf ab("ab", 2), abc("abc", 3), abd("abd", 3), high("\xff", 1);
    EXPECT_LT(ab.compare(abc), 0);
    EXPECT_GT(abc.compare(ab), 0);
    EXPECT_LT(empty.compare(ab), 0);
    EXPECT_GT(ab.compare(empty), 0);
    EXPECT_EQ(empty.compare(Buf()), 0);
    EXPECT_EQ(abc.compare(abd, 2), 0);
    EXPECT_LT(abc.compare(abd, 3), 0);
    EXPECT_EQ(abc.compare(abd, 0), 0);
    EXPECT_GT(high.compare(abc), 0); // bytes compare unsigned
    EXPECT_TRUE(ab < abc);
    EXPECT_TRUE(abc <= abc);
    EXPECT_TRUE(abd > abc);
    EXPECT_TRUE(abc == Buf("abc", 3));
    EXPECT_TRUE(abc != abd);
    const Buf big = filled(700);
    EXPECT_TRUE(big == Buf(big));
    EXPECT_TRUE(big.left(699) < big);
}

TEST(ByteBufferTest, TextForms)
{
    const unsigned char raw[] = {0x00, 0x01, 0xAB, 0xFF};
    const Buf b(reinterpret_cast<const char*>(raw), 4);
    EXPECT_EQ(VimuTest::text(b.asStr(Vimu::Base16)), "0001ABFF");
    EXPECT_EQ(VimuTest::text(b.asStr(Vimu::Base64)), "AAGr/w==");
    EXPECT_EQ(VimuTest::text(b.asStr(Vimu::Base64Alt)), "AAGr_w~~");
    EXPECT_TRUE(Buf().asStr(Vimu::Base16).isEmpty());
}

TEST(ByteBufferTest, StaticStrlenHonoursItsLimit)
{
    EXPECT_EQ(Buf::strlen("abc", -1), 3);
    EXPECT_EQ(Buf::strlen("abc", 2), 2);
    EXPECT_EQ(Buf::strlen("a\0c", 3), 1);
    EXPECT_EQ(Buf::strlen(nullptr, 5), 0);
}

} // namespace
