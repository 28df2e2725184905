// Copy-on-write storage blocks and the counted buffers on them.
#include <vimu/cowbuffer.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Block = Vimu::CowBuffer<unsigned char>;

namespace {

Block* blockWith(const char* text)
{
    Block* block = Block::create(std::strlen(text) + 1);
    std::memcpy(block->data(), text, std::strlen(text) + 1);
    return block;
}

std::string textOf(const unsigned char* p, int n) { return std::string(reinterpret_cast<const char*>(p), n); }

} // namespace

TEST(CowBuffer, CreationAndReserveFollowTheCapacityRules)
{
    const std::pair<std::uint64_t, std::uint64_t> created[] = {
        {1, 256}, {256, 256}, {257, 512}, {511, 512}, {512, 512}, {1000, 1000},
    };
    for (const auto& [n, capacity] : created) {
        Block* block = Block::create(n);
        EXPECT_EQ(block->capacity(), capacity) << n;
        EXPECT_NE(block->data(), nullptr);
        EXPECT_EQ(block->references(), 1);
        Block::release(block);
    }

    struct Reserve {
        std::uint64_t n;
        bool grow;
        std::uint64_t capacity;
    };
    const Reserve reserved[] = {{600, true, 1200}, {600, false, 600}, {300, true, 512}, {300, false, 512}, {512, true, 1024}};
    for (const Reserve& r : reserved) {
        Block* block = blockWith("kept");
        block->reserve(r.n, r.grow);
        EXPECT_EQ(block->capacity(), r.capacity) << r.n << " " << r.grow;
        EXPECT_STREQ(reinterpret_cast<const char*>(block->data()), "kept");
        Block::release(block);
    }

    Block* block = blockWith("gone");
    block->reserve(0, true);
    EXPECT_EQ(block->capacity(), 0u);
    EXPECT_EQ(block->data(), nullptr);
    Block::release(block);
}

TEST(CowBuffer, ReleaseReportsTheLastHolder)
{
    Block* first = blockWith("x");
    Block* second = first;
    second->share();
    EXPECT_EQ(first->references(), 2);
    EXPECT_FALSE(Block::release(second));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(first->references(), 1);
    EXPECT_TRUE(Block::release(first));
    EXPECT_EQ(first, nullptr);
    EXPECT_FALSE(Block::release(first));
}

TEST(CowBuffer, AloneHolderWritesInPlace)
{
    Block* block = blockWith("hello world");
    Block* const before = block;
    int offset = 6;
    unsigned char* p = Block::makePrivate(block, nullptr, 0, offset, 5);
    EXPECT_EQ(block, before);
    EXPECT_EQ(p, block->data() + 6);
    EXPECT_EQ(offset, 6);
    EXPECT_EQ(block->references(), 1);
    Block* same = Block::makePrivateWithRoom(block, offset, 5);
    EXPECT_EQ(same, before);
    Block::release(block);
}

TEST(CowBuffer, WritingThroughASharedHolderCopies)
{
    Block* original = blockWith("hello world");
    Block* writer = original;
    writer->share();
    int offset = 6;
    unsigned char* p = Block::makePrivate(writer, nullptr, 0, offset, 5);
    ASSERT_NE(writer, original);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(p, writer->data());
    EXPECT_EQ(writer->capacity(), 256u);
    p[0] = 'W';
    EXPECT_EQ(textOf(writer->data(), 5), "World");
    EXPECT_STREQ(reinterpret_cast<const char*>(original->data()), "hello world");
    EXPECT_EQ(original->references(), 1);
    EXPECT_EQ(writer->references(), 1);
    Block::release(writer);
    Block::release(original);
}

TEST(CowBuffer, SharedHolderWhoseDataFitsMovesInline)
{
    Block* original = blockWith("hello world");
    Block* writer = original;
    writer->share();
    unsigned char inlineArea[8];
    int offset = 0;
    unsigned char* p = Block::makePrivate(writer, inlineArea, sizeof inlineArea, offset, 5);
    EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(p, inlineArea);
    EXPECT_EQ(textOf(inlineArea, 5), "hello");
    EXPECT_EQ(original->references(), 1);
    Block::release(original);
}

TEST(CowBuffer, PrivateWithRoomCopiesTheHoldersUnits)
{
    Block* original = blockWith("abcdefgh");
    Block* writer = original;
    writer->share();
    int offset = 2;
    Block* copy = Block::makePrivateWithRoom(writer, offset, 3);
    ASSERT_NE(copy, original);
    EXPECT_EQ(copy, writer);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(copy->capacity(), 256u);
    EXPECT_EQ(textOf(copy->data(), 3), "cde");
    EXPECT_EQ(original->references(), 1);
    Block::release(writer);
    Block::release(original);
}

TEST(CowBuffer, CopiesNeverReadPastTheArray)
{
    // A window that ends exactly at the end of the array: the unit after it does not exist.
    Block* original = Block::create(256);
    std::memset(original->data(), 'z', 256);
    Block* writer = original;
    writer->share();
    int offset = 250;
    unsigned char* p = Block::makePrivate(writer, nullptr, 0, offset, 6);
    EXPECT_EQ(textOf(p, 6), "zzzzzz");
    Block::release(writer);

    writer = original;
    writer->share();
    offset = 250;
    Block::makePrivateWithRoom(writer, offset, 100);
    EXPECT_EQ(textOf(writer->data(), 6), "zzzzzz");
    Block::release(writer);
    Block::release(original);
}

TEST(CowBuffer, ConcurrentWritersEachEndWithTheirOwnCopy)
{
    // Every thread holds a share of one block and writes at the same moment: each must end
    // with its own bytes, the block must go exactly once, and nothing may touch it after
    // it went (the sanitizer build is the real check).
    constexpr int kThreads = 8;
    for (int round = 0; round < 200; ++round) {
        Block* original = blockWith("shared text of the round");
        std::vector<Block*> holders(kThreads, original);
        for (int i = 0; i < kThreads; ++i)
            original->share();
        std::atomic<int> ready{0};
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                pthread_setname_np(pthread_self(), "cow-writer");
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                int offset = 0;
                unsigned char* p = Block::makePrivate(holders[i], nullptr, 0, offset, 24);
                p[0] = static_cast<unsigned char>('A' + i);
                if (textOf(holders[i]->data(), 24) != std::string(1, char('A' + i)) + "hared text of the round")
                    mismatches.fetch_add(1);
                Block::release(holders[i]);
            });
        }
        // The creator lets go while the writers run.
        Block::release(original);
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(mismatches.load(), 0);
    }
}

TEST(Buffer, ShortContentsStayInline)
{
    Vimu::Buffer<char, 16> buffer;
    buffer.append("abc", 3);
    EXPECT_FALSE(buffer.isDynamic());
    EXPECT_EQ(buffer.length(), 3);
    EXPECT_EQ(buffer.capacity(), 16);
    Vimu::Buffer<char, 16> copy = buffer;
    EXPECT_FALSE(copy.isDynamic());
    copy.data()[0] = 'X';
    EXPECT_EQ(std::string(buffer.constData(), 3), "abc");
    EXPECT_EQ(std::string(copy.constData(), 3), "Xbc");
}

TEST(Buffer, CopiesShareTheBlockUntilOneWrites)
{
    Vimu::Buffer<char, 16> buffer;
    const std::string text(40, 'q');
    buffer.append(text.data(), 40);
    ASSERT_TRUE(buffer.isDynamic());
    Vimu::Buffer<char, 16> copy = buffer;
    EXPECT_TRUE(copy.isShared());
    EXPECT_EQ(copy.constData(), buffer.constData());
    copy.append('!');
    EXPECT_FALSE(copy.isShared());
    EXPECT_FALSE(buffer.isShared());
    EXPECT_EQ(std::string(buffer.constData(), buffer.length()), text);
    EXPECT_EQ(std::string(copy.constData(), copy.length()), text + "!");

    // A part shares the block; writing to it takes its own bytes only.
    Vimu::Buffer<char, 16> part = buffer.mid(30, 5);
    EXPECT_TRUE(part.isShared());
    EXPECT_EQ(part.length(), 5);
    part.data()[0] = 'P';
    EXPECT_FALSE(part.isDynamic()); // 5 + 1 units fit inline
    EXPECT_EQ(std::string(part.constData(), 5), "Pqqqq");
    EXPECT_EQ(std::string(buffer.constData(), buffer.length()), text);
}

TEST(Buffer, SharedContentsThatFitMoveInlineOnTheFirstWrite)
{
    Vimu::Buffer<char, 16> buffer;
    buffer.append("0123456789", 10);
    buffer.reserve(10, true); // a block, although the contents fit inline
    ASSERT_TRUE(buffer.isDynamic());
    Vimu::Buffer<char, 16> copy = buffer;
    ASSERT_TRUE(buffer.isShared());
    copy.data()[0] = '#';
    EXPECT_FALSE(copy.isDynamic());
    EXPECT_FALSE(buffer.isShared());
    EXPECT_EQ(std::string(copy.constData(), 10), "#123456789");
    EXPECT_EQ(std::string(buffer.constData(), 10), "0123456789");

    // Room that fits inline brings the contents home and lets the block go.
    buffer.reserve(12);
    EXPECT_FALSE(buffer.isDynamic());
    EXPECT_EQ(std::string(buffer.constData(), 10), "0123456789");
}

TEST(Buffer, AssignmentAndMoves)
{
    Vimu::Buffer<char16_t, 4> wide;
    const char16_t units[] = u"wide text";
    wide.append(units, 9);
    ASSERT_TRUE(wide.isDynamic());
    Vimu::Buffer<char16_t, 4> other(u"ab", 2);
    other = wide;
    EXPECT_TRUE(other.isShared());
    Vimu::Buffer<char16_t, 4>& alias = other;
    other = alias;
    EXPECT_EQ(std::u16string(other.constData(), other.length()), u"wide text");
    Vimu::Buffer<char16_t, 4> moved(std::move(other));
    EXPECT_EQ(other.length(), 0);
    EXPECT_FALSE(other.isDynamic());
    EXPECT_EQ(std::u16string(moved.constData(), moved.length()), u"wide text");
    wide = Vimu::Buffer<char16_t, 4>(u"xy", 2);
    EXPECT_FALSE(wide.isDynamic());
    EXPECT_FALSE(moved.isShared());
    EXPECT_EQ(std::u16string(wide.constData(), wide.length()), u"xy");
}
