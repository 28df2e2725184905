#include <vimu/ref.h>

#include "support/finishes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

// Counts live 4-byte heap blocks of the whole process (the library's counters included), so
// a test can show that no reference counter is leaked. Sanitizer runtimes bring their own
// operator new; there the leak checker at exit does this job.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VIMU_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIMU_TEST_SANITIZED 1
#endif

namespace {
std::atomic<long> gLiveSmallBlocks{0};
} // namespace

#ifndef VIMU_TEST_SANITIZED
namespace {
constexpr size_t kHeader = 16;
} // namespace

void* operator new(size_t size)
{
    void* raw = std::malloc(size + kHeader);
    if (!raw)
        throw std::bad_alloc();
    *static_cast<size_t*>(raw) = size;
    if (size == sizeof(int))
        gLiveSmallBlocks.fetch_add(1);
    return static_cast<char*>(raw) + kHeader;
}

void operator delete(void* p) noexcept
{
    if (!p)
        return;
    void* raw = static_cast<char*>(p) - kHeader;
    if (*static_cast<size_t*>(raw) == sizeof(int))
        gLiveSmallBlocks.fetch_sub(1);
    std::free(raw);
}

void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}
#endif

namespace {

using Vimu::ConstRef;
using Vimu::ObjRef;
using Vimu::Ref;

struct Tracked {
    explicit Tracked(std::atomic<int>* deaths, int value = 0) : deaths(deaths), value(value) {}
    ~Tracked() { deaths->fetch_add(1); }
    std::atomic<int>* deaths;
    int value;
};

// Reaches the protected reference lock, to show which operations stay away from it.
struct LockPeek : Vimu::ParentRef {
    Vimu::FutexBase& referenceLock() const { return lock(); }
};

using VimuTest::finishesWithin;

TEST(Ref, NullPointerHasNoCounter)
{
    std::atomic<int> deaths{0};
    {
        Ref<Tracked> r(nullptr);
        EXPECT_TRUE(r.isEmpty());
        EXPECT_TRUE(!r);
        EXPECT_FALSE(~r);
        EXPECT_EQ(r.refCounter(), 0);
        Ref<Tracked> d;
        EXPECT_TRUE(d.isEmpty());
    }
    EXPECT_EQ(deaths, 0);
}

TEST(Ref, SetNullHoldsACounterWithoutObject)
{
    const long before = gLiveSmallBlocks;
    {
        Ref<Tracked> r;
        r.set(nullptr);
        EXPECT_FALSE(r.isEmpty());
        EXPECT_TRUE(!r);
        EXPECT_EQ(r.refCounter(), 1);
#ifndef VIMU_TEST_SANITIZED
        EXPECT_EQ(gLiveSmallBlocks - before, 1);
#endif
    }
    EXPECT_EQ(gLiveSmallBlocks - before, 0);
}

TEST(Ref, SharedObjectDiesWithTheLastHolder)
{
    std::atomic<int> deaths{0};
    Ref<Tracked> a(new Tracked(&deaths, 7));
    Ref<Tracked> b = a;
    ConstRef<Tracked> c = b;
    EXPECT_EQ(a.refCounter(), 3);
    EXPECT_EQ(c->value, 7);
    a.drop();
    b.drop();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(c.refCounter(), 1);
    EXPECT_EQ(deaths, 0);
    c.drop();
    EXPECT_EQ(deaths, 1);
    c.drop();
    EXPECT_EQ(deaths, 1);
}

TEST(Ref, AssignmentReleasesTheOldHolding)
{
    std::atomic<int> deathsA{0}, deathsB{0};
    Ref<Tracked> a(new Tracked(&deathsA));
    Ref<Tracked> b(new Tracked(&deathsB));
    Ref<Tracked> b2 = b;
    a = b;
    EXPECT_EQ(deathsA, 1);
    EXPECT_EQ(deathsB, 0);
    EXPECT_EQ(b.refCounter(), 3);
    EXPECT_EQ(a.obj(), b.obj());
    a = Ref<Tracked>();
    b = a;
    b2 = a;
    EXPECT_EQ(deathsB, 1);
}

// Self-assignment and assignment between holders of one counter change nothing and never
// touch the lock: done here while another thread holds it, they still finish.
TEST(Ref, AssignmentWithinOneCounterTakesNoLock)
{
    std::atomic<int> deaths{0};
    auto a = std::make_shared<Ref<Tracked>>(new Tracked(&deaths));
    auto b = std::make_shared<Ref<Tracked>>(*a);
    LockPeek peek;
    peek.referenceLock().lock();
    const bool finished = finishesWithin(
        [a, b] {
            *a = *a;
            *a = *b;
            *b = *a;
        },
        30.0);
    peek.referenceLock().unlock();
    EXPECT_TRUE(finished);
    EXPECT_EQ(a->refCounter(), 2);
    EXPECT_EQ(deaths, 0);
}

// Setting the object a reference already holds must not delete it first, nor give it a
// second counter (which would delete it twice later).
TEST(Ref, SetWithTheHeldObjectIsANoOp)
{
    std::atomic<int> deaths{0};
    const long before = gLiveSmallBlocks;
    {
        Tracked* raw = new Tracked(&deaths, 42);
        Ref<Tracked> only(raw);
        only.set(raw);
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(only->value, 42);
        EXPECT_EQ(only.refCounter(), 1);

        Ref<Tracked> other = only;
        other.set(raw);
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(only.refCounter(), 2);

        ConstRef<Tracked> viewer = only;
        viewer.set(raw);
        EXPECT_EQ(only.refCounter(), 3);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(gLiveSmallBlocks - before, 0);
}

TEST(Ref, SetReplacesTheHolding)
{
    std::atomic<int> deaths{0};
    Ref<Tracked> a(new Tracked(&deaths, 1));
    Ref<Tracked> b = a;
    a.set(new Tracked(&deaths, 2));
    EXPECT_EQ(deaths, 0); // b still holds the first
    EXPECT_EQ(a.refCounter(), 1);
    EXPECT_EQ(b.refCounter(), 1);
    b.set(nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(a->value, 2);
}

struct Holder {
    explicit Holder(std::atomic<int>* deaths, Ref<Tracked> inner) : inner(std::move(inner)), deaths(deaths) {}
    ~Holder()
    {
        // A destructor that copies and drops references of its own.
        Ref<Tracked> copy = inner;
        inner.drop();
        copy.drop();
        deaths->fetch_add(1);
    }
    Ref<Tracked> inner;
    std::atomic<int>* deaths;
};

TEST(Ref, DestructorMayUseReferences)
{
    std::atomic<int> deaths{0};
    auto ok = finishesWithin(
        [&deaths] {
            Ref<Holder> h(new Holder(&deaths, Ref<Tracked>(new Tracked(&deaths))));
            h.drop();
        },
        30.0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(deaths, 2);
}

TEST(Ref, ManyThreadsCopyAndDropOneObject)
{
    std::atomic<int> deaths{0};
    const long before = gLiveSmallBlocks;
    {
        Ref<Tracked> shared(new Tracked(&deaths));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&shared] {
                Ref<Tracked> local;
                for (int i = 0; i < 5000; ++i) {
                    Ref<Tracked> copy = shared;
                    local = copy;
                    ConstRef<Tracked> view = local;
                    if (i % 3 == 0)
                        local.drop();
                }
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(shared.refCounter(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(gLiveSmallBlocks - before, 0);
}

// The last holders race each other: exactly one of them deletes.
TEST(Ref, LastHoldersRacingDeleteOnce)
{
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> deaths{0};
        std::vector<Ref<Tracked>> holders(8);
        holders[0].set(new Tracked(&deaths));
        for (size_t i = 1; i < holders.size(); ++i)
            holders[i] = holders[0];
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (auto& h : holders)
            threads.emplace_back([&h, &go] {
                while (!go)
                    std::this_thread::yield();
                h.drop();
            });
        go = true;
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(deaths, 1);
    }
}

TEST(Ref, ConstnessOfAccess)
{
    static_assert(std::is_same_v<decltype(std::declval<const Ref<Tracked>&>().operator->()), Tracked*>);
    static_assert(std::is_same_v<decltype(*std::declval<const Ref<Tracked>&>()), Tracked&>);
    static_assert(std::is_same_v<decltype(std::declval<const ObjRef<Tracked>&>().operator->()), const Tracked*>);
    static_assert(std::is_same_v<decltype(*std::declval<const ObjRef<Tracked>&>()), const Tracked&>);
    static_assert(std::is_same_v<decltype(std::declval<ObjRef<Tracked>&>().operator->()), Tracked*>);
    static_assert(std::is_same_v<decltype(std::declval<const ConstRef<Tracked>&>().operator->()), const Tracked*>);
    // A ConstRef never turns into a Ref.
    static_assert(!std::is_constructible_v<Ref<Tracked>, const ConstRef<Tracked>&>);
    static_assert(!std::is_assignable_v<Ref<Tracked>&, const ConstRef<Tracked>&>);

    std::atomic<int> deaths{0};
    const Ref<Tracked> shallow(new Tracked(&deaths, 1));
    shallow->value = 5; // through a const Ref
    const ObjRef<Tracked> deep(shallow);
    EXPECT_EQ(deep->value, 5);
    EXPECT_EQ(shallow.refCounter(), 2);
    ObjRef<Tracked> mutableDeep = deep;
    mutableDeep->value = 6;
    EXPECT_EQ(deep->value, 6);
}

TEST(FutexBase, SerialisesContendingThreads)
{
    Vimu::FutexBase futex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                Vimu::FutexLocker hold(futex);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8 * 5000);
    EXPECT_FALSE(futex.isLocked());
    EXPECT_EQ(futex.contenders(), 0);
}

// Several pairs of lock words may sleep on one shared event.
TEST(FutexBase, WordsElsewhereShareOneEvent)
{
    Vimu::syncEventData event(false);
    struct Block {
        volatile int waiters = 0;
        volatile int word = 0;
        long value = 0;
    } blocks[3];
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            Block& b = blocks[t % 3];
            for (int i = 0; i < 10000; ++i) {
                Vimu::FutexBase::lockWords(b.waiters, b.word, event);
                ++b.value;
                Vimu::FutexBase::unlockWords(b.waiters, b.word, event);
            }
        });
    for (auto& t : threads)
        t.join();
    for (const Block& b : blocks) {
        EXPECT_EQ(b.value, 20000);
        EXPECT_EQ(b.word, 0);
    }
}

TEST(Interlocked, IncAndDecReturnTheNewValue)
{
    volatile int v = 0;
    EXPECT_EQ(Vimu::sInc(&v), 1);
    EXPECT_EQ(Vimu::sInc(&v), 2);
    EXPECT_EQ(Vimu::sDec(&v), 1);
    EXPECT_EQ(Vimu::sDec(&v), 0);
    EXPECT_EQ(Vimu::sDec(&v), -1);
}

} // namespace
