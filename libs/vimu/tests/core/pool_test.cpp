// Memory pools: slot reuse, growth and chunk accounting of the segregated pool (alone and
// under several threads), the container allocator, and first fit with joining in MemPool.
#include <vimu/pool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using IntPool = Vimu::SegregatedPool<std::int64_t>;

// Runs `body` and returns the code and text of the Vimu::Error it throws.
template <class F> std::pair<int, std::string> errorOf(F body)
{
    try {
        body();
    } catch (const Vimu::Error& e) {
        const Vimu::String& text = e.msg();
        return {e.code(), text.isNull() ? std::string() : std::string(text.utf8())};
    }
    return {0, "no error"};
}

// Counts the chunk memory it hands out and can be told to refuse it.
class CountingPool : public IntPool {
public:
    CountingPool(std::size_t items, bool accounting, bool locked, std::atomic<int>& live)
        : IntPool(items, accounting, locked), zLive(live)
    {
    }
    ~CountingPool() override { freeAllChunks(); }

    bool refuse = false;

protected:
    char* allocChunkMemory(std::size_t bytes) override
    {
        if (refuse)
            return nullptr;
        ++zLive;
        return IntPool::allocChunkMemory(bytes);
    }
    void freeChunkMemory(char* memory) override
    {
        --zLive;
        IntPool::freeChunkMemory(memory);
    }

private:
    std::atomic<int>& zLive;
};

struct Record20 {
    std::int32_t v[5];
};

} // namespace

TEST(SegregatedPool, SizesOfSlotsAndChunks)
{
    Vimu::SegregatedPool<char> bytes(4, false, false);
    EXPECT_EQ(bytes.slotSize(), 16u);
    EXPECT_EQ(bytes.chunkBytes(), 64u);
    Vimu::SegregatedPool<Record20> records(10, true, true);
    // Rounded to whole pointers so that a free slot's links stay aligned.
    EXPECT_EQ(records.slotSize(), 24u);
    EXPECT_EQ(records.chunkBytes(), 240u);
    EXPECT_TRUE(records.isLocked());
    EXPECT_TRUE(records.hasChunkAccounting());
    EXPECT_EQ(records.chunkCount(), 0u);
    EXPECT_EQ(errorOf([] { Vimu::SegregatedPool<char> none(0, false, false); }).first,
              Vimu::Error::codeInvalidArgument);
}

TEST(SegregatedPool, GrowsByChunksAndReusesTheLastReleasedSlot)
{
    IntPool pool(4, false, false);
    std::vector<std::int64_t*> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(pool.allocate(sizeof(std::int64_t)));
    EXPECT_EQ(pool.chunkCount(), 1u);
    // The slots of a chunk go out in address order.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(reinterpret_cast<char*>(items[i]) - reinterpret_cast<char*>(items[i - 1]), 16);
    items.push_back(pool.allocate(sizeof(std::int64_t)));
    EXPECT_EQ(pool.chunkCount(), 2u);

    std::int64_t* fifth = items.back();
    pool.deallocate(fifth, sizeof(std::int64_t));
    EXPECT_EQ(pool.allocate(sizeof(std::int64_t)), fifth);
    pool.deallocate(items[1], sizeof(std::int64_t));
    pool.deallocate(items[2], sizeof(std::int64_t));
    EXPECT_EQ(pool.allocate(sizeof(std::int64_t)), items[2]);
    EXPECT_EQ(pool.allocate(sizeof(std::int64_t)), items[1]);
    pool.deallocate(nullptr, 8);
    EXPECT_EQ(pool.chunkCount(), 2u);
    pool.grow();
    EXPECT_EQ(pool.chunkCount(), 3u);
}

TEST(SegregatedPool, WrongSizesAreRefused)
{
    IntPool pool(4, false, false);
    EXPECT_EQ(errorOf([&] { pool.allocate(4); }),
              std::make_pair(int(Vimu::Error::codeMemAllocFailed), std::string("SegregatedPool<T>::allocate() wrong 'n'")));
    std::int64_t* item = pool.allocate(8);
    EXPECT_EQ(errorOf([&] { pool.deallocate(item, 17); }),
              std::make_pair(int(Vimu::Error::codeInvalidArgument),
                             std::string("SegregatedPool<T>::deallocate() wrong 'n'")));
    // Up to the slot size is accepted.
    pool.deallocate(item, 16);
}

TEST(SegregatedPool, ChunkAccountingFreesEmptyChunksButKeepsTheLast)
{
    std::atomic<int> live{0};
    {
        CountingPool pool(4, true, false, live);
        std::vector<std::int64_t*> items;
        for (int i = 0; i < 8; ++i)
            items.push_back(pool.allocate(8));
        EXPECT_EQ(live.load(), 2);

        // One slot of the first chunk goes home before the whole second chunk does, so the
        // free list holds slots of both chunks when the second one is freed.
        pool.deallocate(items[0], 8);
        for (int i = 4; i < 8; ++i)
            pool.deallocate(items[i], 8);
        EXPECT_EQ(pool.chunkCount(), 1u);
        EXPECT_EQ(live.load(), 1);
        // Only the first chunk's slot is left to hand out; the next one needs a new chunk.
        EXPECT_EQ(pool.allocate(8), items[0]);
        EXPECT_EQ(pool.chunkCount(), 1u);
        std::int64_t* fresh = pool.allocate(8);
        EXPECT_EQ(pool.chunkCount(), 2u);
        pool.deallocate(fresh, 8);
        EXPECT_EQ(pool.chunkCount(), 1u);

        for (int i = 0; i < 4; ++i)
            pool.deallocate(items[i], 8);
        EXPECT_EQ(pool.chunkCount(), 1u);
        EXPECT_EQ(live.load(), 1);
        EXPECT_EQ(pool.allocate(8), items[3]);
    }
    EXPECT_EQ(live.load(), 0);
}

TEST(SegregatedPool, ForeignPointersAreRefusedByTheListAndByTheIndex)
{
    for (int chunks : {3, 31}) {
        IntPool pool(2, true, false);
        std::vector<std::int64_t*> items;
        for (int i = 0; i < 2 * chunks; ++i)
            items.push_back(pool.allocate(8));
        ASSERT_EQ(pool.chunkCount(), static_cast<std::size_t>(chunks));
        std::int64_t outside = 0;
        const auto expected = std::make_pair(int(Vimu::Error::codeInvalidArgument),
                                             std::string("SegregatedPool<T>::findChunk() Invalid Ptr"));
        EXPECT_EQ(errorOf([&] { pool.deallocate(&outside, 8); }), expected) << chunks;
        // Just behind the last slot of a chunk is outside it.
        char* behind = reinterpret_cast<char*>(items[1]) + 16;
        if (std::find(items.begin(), items.end(), reinterpret_cast<std::int64_t*>(behind)) == items.end()) {
            EXPECT_EQ(errorOf([&] { pool.deallocate(behind, 8); }), expected) << chunks;
        }

        // Every slot still finds its chunk, and all chunks but one go.
        for (std::int64_t* item : items)
            pool.deallocate(item, 8);
        EXPECT_EQ(pool.chunkCount(), 1u) << chunks;
    }
}

TEST(SegregatedPool, RefusedChunkMemoryThrowsAndReleasesTheLock)
{
    std::atomic<int> live{0};
    CountingPool pool(4, false, true, live);
    pool.refuse = true;
    EXPECT_EQ(errorOf([&] { pool.allocate(8); }),
              std::make_pair(int(Vimu::Error::codeMemAllocFailed), std::string("SegregatedPool<T>::grow(). new_head")));
    EXPECT_EQ(pool.chunkCount(), 0u);
    pool.refuse = false;
    // Would wait forever if the failed step had kept the pool's lock.
    EXPECT_NE(pool.allocate(8), nullptr);
    EXPECT_EQ(live.load(), 1);
}

// Each thread stamps its slots and checks the stamp before giving them back: a slot handed
// out twice, or a free list broken by a race, shows up as a foreign stamp.
TEST(SegregatedPool, LockedPoolServesManyThreads)
{
    for (bool accounting : {false, true}) {
        std::atomic<int> live{0};
        CountingPool pool(16, accounting, true, live);
        constexpr int kThreads = 4;
        std::atomic<int> clashes{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::vector<std::int64_t*> held;
                for (int round = 0; round < 20000; ++round) {
                    if (held.size() < 40 && (round % 3 != 2 || held.empty())) {
                        std::int64_t* p = pool.allocate(8);
                        *p = t * 1000000 + round;
                        held.push_back(p);
                    } else {
                        std::int64_t* p = held[round % held.size()];
                        held[round % held.size()] = held.back();
                        held.pop_back();
                        if (*p / 1000000 != t)
                            ++clashes;
                        pool.deallocate(p, 8);
                    }
                }
                for (std::int64_t* p : held) {
                    if (*p / 1000000 != t)
                        ++clashes;
                    pool.deallocate(p, 8);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(clashes.load(), 0) << accounting;
        if (accounting) {
            EXPECT_EQ(pool.chunkCount(), 1u);
        }
        EXPECT_EQ(static_cast<std::size_t>(live.load()), pool.chunkCount());
    }
}

TEST(SegregatedPool, ContainersTakeTheirNodesFromPools)
{
    std::map<int, std::string, std::less<int>, Vimu::Allocator<std::pair<const int, std::string>>> names;
    std::list<int, Vimu::Allocator<int>> order;
    for (int i = 0; i < 1000; ++i) {
        names[i] = std::to_string(i);
        order.push_back(i);
    }
    for (int i = 0; i < 1000; i += 2)
        names.erase(i);
    order.remove_if([](int v) { return v % 3 == 0; });
    EXPECT_EQ(names.size(), 500u);
    EXPECT_EQ(names.at(999), "999");
    EXPECT_EQ(order.size(), 666u);
    EXPECT_EQ(order.back(), 998);

    // One pool per node type, shared by every container of that type.
    struct Node {
        void* links[3];
    };
    Vimu::SegregatedPool<Node>& pool = Vimu::DefaultPoolGetter::pool<Node>();
    EXPECT_EQ(&pool, &Vimu::DefaultPoolGetter::pool<Node>());
    EXPECT_EQ(pool.itemsPerChunk(), 65535u);
    EXPECT_TRUE(pool.isLocked());
    EXPECT_FALSE(pool.hasChunkAccounting());
    // A container asks for one node at a time; a run of them is not what the pool is for.
    Vimu::Allocator<Node> nodes;
    EXPECT_EQ(errorOf([&] { nodes.allocate(2); }).first, Vimu::Error::codeMemAllocFailed);
}

namespace {

// The counter pool is reached through the references' root.
struct CounterPoolAccess : Vimu::ParentRef {
    using Vimu::ParentRef::pool;
};

} // namespace

TEST(SegregatedPool, CounterPoolOfTheReferences)
{
    Vimu::SegregatedPool<volatile int>& pool = CounterPoolAccess::pool();
    EXPECT_EQ(&pool, &CounterPoolAccess::pool());
    EXPECT_EQ(pool.itemsPerChunk(), 65535u);
    EXPECT_EQ(pool.slotSize(), 16u);
    EXPECT_FALSE(pool.isLocked());
    EXPECT_FALSE(pool.hasChunkAccounting());
    volatile int* counter = pool.allocate(sizeof(int));
    *counter = 1;
    pool.deallocate(counter, sizeof(int));
    EXPECT_EQ(pool.allocate(sizeof(int)), counter);
    pool.deallocate(counter, sizeof(int));
}

TEST(MemPool, ChunkSizeBelow47IsRefused)
{
    for (std::size_t size : {0, 31, 46}) {
        EXPECT_EQ(errorOf([&] { Vimu::MemPool pool(size); }),
                  std::make_pair(6005, std::string("Initial MemPool size too small")))
            << size;
    }
    Vimu::MemPool smallest(47);
    EXPECT_NE(smallest.allocate(15), nullptr);
    EXPECT_EQ(errorOf([&] { smallest.allocate(16); }).first, Vimu::Error::codeMemAllocFailed);
    EXPECT_EQ(Vimu::MemPool().chunkSize(), 1048575u);
}

TEST(MemPool, RequestsUpToOneChunkFit)
{
    Vimu::MemPool pool(1024);
    EXPECT_EQ(errorOf([&] { pool.allocate(993); }).first, Vimu::Error::codeMemAllocFailed);
    void* whole = pool.allocate(992);
    EXPECT_EQ(pool.chunkCount(), 1u);
    // Nothing is left in the first chunk.
    void* next = pool.allocate(1);
    EXPECT_EQ(pool.chunkCount(), 2u);
    std::memset(whole, 0xAB, 992);
    std::memset(next, 0xCD, 1);
    pool.deallocate(whole, 992);
    EXPECT_EQ(pool.allocate(992), whole);
    EXPECT_EQ(pool.chunkCount(), 2u);
}

TEST(MemPool, ReleasedBlocksJoinTheirFreeNeighbours)
{
    Vimu::MemPool pool(1024);
    void* a = pool.allocate(100);
    void* b = pool.allocate(200);
    void* c = pool.allocate(100);
    for (void* p : {a, b, c})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    std::memset(a, 1, 100);
    std::memset(b, 2, 200);
    std::memset(c, 3, 100);

    // a alone is too small for 150 bytes: passed over, the free rest behind c serves it.
    pool.deallocate(a);
    void* d = pool.allocate(150);
    EXPECT_GT(d, c);
    pool.deallocate(d);
    // Too big for the first chunk's free blocks: a second chunk serves it.
    void* e = pool.allocate(700);
    EXPECT_EQ(pool.chunkCount(), 2u);
    pool.deallocate(e);

    // c joins the free rest behind it, then b joins both of its neighbours: one free block.
    pool.deallocate(c);
    pool.deallocate(b);
    EXPECT_EQ(pool.allocate(992), a);
    EXPECT_EQ(pool.chunkCount(), 2u);
    pool.deallocate(nullptr);
}

TEST(MemPool, SplitBlockJoinsBackWithoutGrowing)
{
    Vimu::MemPool pool(4096);
    void* small = pool.allocate(100);
    pool.deallocate(small, 100);
    void* whole = pool.allocate(4096 - 32);
    EXPECT_EQ(whole, small);
    EXPECT_EQ(pool.chunkCount(), 1u);
}
