#include <vimu/ref.h>

#include "support/finishes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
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

// Eight threads over a shared set of reference variables: each thread owns the writing of
// two of them (assigning, setting a new object, dropping) while every thread copies out of
// all of them, the use the reference lock is there for. Every object made must die exactly
// once: a copy that lost a count would free one too early (caught as a second death or by
// the sanitizers), one that kept a count too many would leave one alive at the end.
TEST(Ref, StressCopyAssignAndDropOverSharedVariables)
{
    constexpr int kThreads = 8;
    constexpr int kSlots = 2 * kThreads;
    constexpr int kSteps = 150000;
    constexpr int kMaxObjects = kThreads * kSteps + kSlots;
    struct Counted {
        Counted(std::vector<std::atomic<int>>* deaths, int id) : deaths(deaths), id(id) {}
        ~Counted() { (*deaths)[static_cast<size_t>(id)].fetch_add(1); }
        std::vector<std::atomic<int>>* deaths;
        int id;
    };
    std::vector<std::atomic<int>> deaths(kMaxObjects);
    std::atomic<int> made{0};
    auto make = [&] { return new Counted(&deaths, made.fetch_add(1)); };
    const long before = gLiveSmallBlocks;
    {
        std::vector<Ref<Counted>> slots(kSlots);
        for (auto& slot : slots)
            slot.set(make());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                unsigned seed = 2654435761u * static_cast<unsigned>(t + 1);
                Ref<Counted> local;
                for (int i = 0; i < kSteps; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    const int any = static_cast<int>((seed >> 8) % kSlots);
                    Ref<Counted>& own = slots[static_cast<size_t>(2 * t + ((seed >> 4) & 1))];
                    Ref<Counted> copy(slots[static_cast<size_t>(any)]);
                    if (~copy && (copy->id < 0 || copy->id >= made.load()))
                        ADD_FAILURE() << "a copy reached an object that was never made";
                    switch ((seed >> 16) % 8) {
                    case 0: own.set(make()); break;
                    case 1: own.drop(); break;
                    case 2: own = copy; break;
                    case 3: local = own; break;
                    case 4: own = local; break;
                    case 5: local.drop(); break;
                    default: {
                        ConstRef<Counted> view(copy);
                        local = copy;
                        break;
                    }
                    }
                }
            });
        for (auto& t : threads)
            t.join();
    }
    ASSERT_LE(made.load(), kMaxObjects);
    for (int id = 0; id < made.load(); ++id)
        ASSERT_EQ(deaths[static_cast<size_t>(id)].load(), 1) << "object " << id;
    EXPECT_EQ(gLiveSmallBlocks - before, 0);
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

// Pairs of lock words that live elsewhere (as in storage blocks), several threads on each.
// Each word's sleepers must be woken by that word's releases alone: with one event shared
// by all words, taking one word used to swallow the wake-up of another, and a sleeper of
// that word slept on with its word free.
TEST(FutexBase, WordsElsewhereWakeOnlyTheirOwnSleepers)
{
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
                Vimu::FutexBase::lockWords(b.waiters, b.word);
                ++b.value;
                Vimu::FutexBase::unlockWords(b.waiters, b.word);
            }
        });
    for (auto& t : threads)
        t.join();
    for (const Block& b : blocks) {
        EXPECT_EQ(b.value, 20000);
        EXPECT_EQ(b.word, 0);
        EXPECT_EQ(b.waiters, 0);
    }
}

// The harder form: more words, more threads than cores, holders that pause inside the lock
// (so contenders really go to sleep) and rounds that end at a barrier. At the end of a
// round nobody releases anything any more, so a sleeper whose wake-up was lost stays asleep
// and the round never ends; hundreds of rounds give that many chances to lose one.
TEST(FutexBase, ManyWordsManyThreadsSleepingBetweenRounds)
{
    constexpr int kWords = 5;
    constexpr int kThreads = 16;
    constexpr int kRounds = 400;
    constexpr int kTakes = 6;
    struct Block {
        volatile int waiters = 0;
        volatile int word = 0;
        long value = 0;
        int inside = 0;
    };
    struct State {
        Block blocks[kWords];
        std::atomic<int> overlaps{0};
        std::barrier<> roundEnd{kThreads};
    };
    // Shared with the threads, so that a hang fails the test instead of freezing it.
    auto state = std::make_shared<State>();
    const bool finished = VimuTest::finishesWithin(
        [state] {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([state, t] {
                    unsigned seed = 2654435761u * static_cast<unsigned>(t + 1);
                    for (int round = 0; round < kRounds; ++round) {
                        for (int i = 0; i < kTakes; ++i) {
                            seed = seed * 1103515245u + 12345u;
                            Block& b = state->blocks[(seed >> 8) % kWords];
                            Vimu::FutexBase::lockWords(b.waiters, b.word);
                            if (++b.inside != 1)
                                state->overlaps.fetch_add(1);
                            ++b.value;
                            if ((seed >> 16) % 7 == 0)
                                std::this_thread::sleep_for(std::chrono::microseconds(20));
                            --b.inside;
                            Vimu::FutexBase::unlockWords(b.waiters, b.word);
                        }
                        if (round % 16 == t % 16)
                            std::this_thread::sleep_for(std::chrono::microseconds(100));
                        state->roundEnd.arrive_and_wait();
                    }
                });
            for (auto& t : threads)
                t.join();
        },
        120.0);
    ASSERT_TRUE(finished) << "a thread slept on with its lock word free";
    long total = 0;
    for (const Block& b : state->blocks) {
        total += b.value;
        EXPECT_EQ(b.word, 0);
        EXPECT_EQ(b.waiters, 0);
    }
    EXPECT_EQ(total, static_cast<long>(kThreads) * kRounds * kTakes);
    EXPECT_EQ(state->overlaps.load(), 0);
}

// The reference lock gives its word back with a plain store and no fence: the thread that
// goes to sleep for it makes the barrier. Holders here pause inside the lock, so that the
// others really sleep, while more threads copy and drop references through the same lock;
// rounds end at a barrier, where a sleeper whose wake-up was lost would stay asleep with
// the lock free and the round would never end.
TEST(FutexBase, ReferenceLockSleepersAreWokenRoundAfterRound)
{
    constexpr int kThreads = 12;
    constexpr int kRounds = 300;
    constexpr int kTakes = 6;
    struct State {
        LockPeek peek;
        long value = 0;
        int inside = 0;
        std::atomic<int> overlaps{0};
        std::atomic<int> deaths{0};
        Ref<Tracked> shared;
        std::barrier<> roundEnd{kThreads};
    };
    auto state = std::make_shared<State>();
    state->shared.set(new Tracked(&state->deaths));
    const bool finished = finishesWithin(
        [state] {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([state, t] {
                    unsigned seed = 2654435761u * static_cast<unsigned>(t + 1);
                    for (int round = 0; round < kRounds; ++round) {
                        for (int i = 0; i < kTakes; ++i) {
                            seed = seed * 1103515245u + 12345u;
                            if (t % 2 == 0) {
                                Vimu::FutexLocker hold(state->peek.referenceLock());
                                if (++state->inside != 1)
                                    state->overlaps.fetch_add(1);
                                ++state->value;
                                if ((seed >> 16) % 5 == 0)
                                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                                --state->inside;
                            } else {
                                Ref<Tracked> copy = state->shared;
                                ConstRef<Tracked> view = copy;
                                copy.drop();
                            }
                        }
                        if (round % 16 == t % 16)
                            std::this_thread::sleep_for(std::chrono::microseconds(100));
                        state->roundEnd.arrive_and_wait();
                    }
                });
            for (auto& t : threads)
                t.join();
        },
        120.0);
    ASSERT_TRUE(finished) << "a thread slept on with the reference lock free";
    EXPECT_EQ(state->value, static_cast<long>(kThreads / 2) * kRounds * kTakes);
    EXPECT_EQ(state->overlaps.load(), 0);
    EXPECT_FALSE(state->peek.referenceLock().isLocked());
    EXPECT_EQ(state->peek.referenceLock().contenders(), 0);
    EXPECT_EQ(state->shared.refCounter(), 1);
    state->shared.drop();
    EXPECT_EQ(state->deaths.load(), 1);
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
