#include <vimu/error.h>
#include <vimu/sync.h>

#include "support/finishes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

using Vimu::Timer;

namespace {

// The locker failures are errTimeout with a text naming the locker.
template <class Fn> void expectTimeout(Fn fn, const char* text)
{
    try {
        fn();
        ADD_FAILURE() << "no time-out, expected " << text;
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6004);
        EXPECT_EQ(std::string(e.msg().utf8()), text);
    }
}

using VimuTest::finishesWithin;

TEST(SyncEvent, CopiesShareOneEvent)
{
    auto first = std::make_unique<Vimu::SyncEvent>();
    Vimu::SyncEvent second = *first;
    EXPECT_EQ(second.refCounter(), 2);
    EXPECT_FALSE(second.wait(Timer(0.0)));
    first->set();
    EXPECT_TRUE(second.wait(Timer(0.0)));
    first.reset();
    EXPECT_EQ(second.refCounter(), 1);
    EXPECT_TRUE(second.wait(Timer(0.0)));
    second.reset();
    EXPECT_FALSE(second.wait(Timer(0.02)));

    // A moved-from handle keeps its reference.
    Vimu::SyncEvent moved = std::move(second);
    EXPECT_EQ(moved.WH(), second.WH());
    EXPECT_EQ(moved.refCounter(), 2);
}

TEST(SyncEvent, SetFromAnotherThreadAndBatchHandle)
{
    Vimu::SyncEvent stop, work(true);
    const Vimu::KHandle sources[] = {stop.WH(), work.WH()};
    Vimu::KHandle batch[2];
    unsigned count = 2, index = 0;
    Vimu::EventBatchInit(batch, count, sources, 2);
    EXPECT_EQ(Vimu::EventBatchWait(index, batch, count, Timer(0.0)), 1);
    EXPECT_EQ(index, 1u);
    std::thread t([stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop.set();
    });
    EXPECT_TRUE(stop.wait(Timer(60.0)));
    t.join();
    EXPECT_EQ(Vimu::EventBatchWait(index, batch, count, Timer(0.0)), 1);
    EXPECT_EQ(index, 0u);
}

TEST(SyncEvent, AssignmentSharesTheOtherEvent)
{
    Vimu::SyncEvent a, b(true);
    a = b;
    EXPECT_EQ(a.WH(), b.WH());
    EXPECT_TRUE(a.wait(Timer(0.0)));
}

TEST(SyncSimpleEvent, ForceCloseDropsOnlyThisHandle)
{
    Vimu::SyncSimpleEvent a;
    Vimu::SyncSimpleEvent b = a;
    a.forceClose();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(b.refCounter(), 1);
    a.forceClose(); // already dropped: nothing
    EXPECT_TRUE(a.isEmpty());
    b.set();
    EXPECT_TRUE(b.wait(Timer(0.0)));
}

TEST(MutexLocker, NoWaitFailsOnlyAgainstAnotherOwner)
{
    Vimu::Mutex m;
    {
        Vimu::MutexLocker hold(m);
        Vimu::MutexLocker again(m, false); // same thread: recursive
        std::thread([&] { expectTimeout([&] { Vimu::MutexLocker l(m, false); }, "MutexLocker.lock"); }).join();
    }
    bool free = false;
    std::thread([&] {
        Vimu::MutexLocker l(m, false);
        free = true;
    }).join();
    EXPECT_TRUE(free);
}

TEST(MutexLocker, CopyLocksOnceMore)
{
    Vimu::Mutex m;
    {
        auto first = std::make_unique<Vimu::MutexLocker>(m);
        Vimu::MutexLocker copy(*first);
        first.reset();
        std::thread([&] { expectTimeout([&] { Vimu::MutexLocker l(m, false); }, "MutexLocker.lock"); }).join();
    }
    EXPECT_TRUE(finishesWithin([m] { Vimu::MutexLocker l(m); }, 30.0));
}

TEST(MutexLocker, WaitingLockerGetsTheMutexWhenFreed)
{
    Vimu::Mutex m;
    std::atomic<bool> inside{false};
    std::thread t;
    {
        Vimu::MutexLocker hold(m);
        t = std::thread([&] {
            Vimu::MutexLocker l(m);
            inside = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(inside);
    }
    t.join();
    EXPECT_TRUE(inside);
}

TEST(RWLock, WriteLockerTimesOutWhileAReaderHolds)
{
    Vimu::RWLock rw;
    {
        Vimu::ReadLocker read(rw, Timer(1.0));
        expectTimeout([&] { Vimu::WriteLocker w(rw, Timer(0.05)); }, "WriteLocker.lock");
        {
            // A copy takes a further share, so the lock stays read-held after it goes.
            Vimu::ReadLocker copy(read);
        }
        expectTimeout([&] { Vimu::WriteLocker w(rw, Timer(0.0)); }, "WriteLocker.lock");
    }
    Vimu::WriteLocker w(rw, Timer(0.0));
    std::thread([rw] { expectTimeout([&] { Vimu::ReadLocker r(rw, Timer(0.05)); }, "ReadLocker.lock"); }).join();
}

TEST(RWLock, HandleOperations)
{
    Vimu::RWLock rw;
    Vimu::RWLock copy = rw;
    EXPECT_TRUE(rw.getRead(Timer(0.0)));
    EXPECT_TRUE(copy.getRead(Timer(0.0)));
    EXPECT_FALSE(copy.getWrite(Timer(0.0)));
    rw.freeRead();
    copy.freeRead();
    EXPECT_TRUE(copy.getWrite(Timer(0.0)));
    bool otherRead = true;
    std::thread([&] { otherRead = rw.getRead(Timer(0.0)); }).join();
    EXPECT_FALSE(otherRead);
    copy.freeWrite();
    std::thread([&] {
        otherRead = rw.getRead(Timer(0.0));
        rw.freeRead();
    }).join();
    EXPECT_TRUE(otherRead);
}

TEST(RecuLocker, ReentersAndCopiesEnterOnceMore)
{
    Vimu::RecuSpin spin;
    EXPECT_TRUE(spin.lock());
    {
        Vimu::RecuLocker a(spin);
        Vimu::RecuLocker b(a);
    }
    spin.unlock();
    std::atomic<bool> inside{false};
    EXPECT_TRUE(finishesWithin(
        [spin, &inside] {
            Vimu::RecuLocker l(spin);
            inside = true;
        },
        30.0));
    EXPECT_TRUE(inside);
}

TEST(SemaLocker, TakesAndGivesBackOneUnit)
{
    Vimu::Semaphore s(1);
    {
        Vimu::SemaLocker l(s, Timer(0.0));
        expectTimeout([&] { Vimu::SemaLocker l2(s, Timer(0.02)); }, "SemaLock.lock");
    }
    EXPECT_TRUE(s.get(Timer(0.0)));
    EXPECT_FALSE(s.get(Timer(0.0)));
    // Any thread may give a unit back.
    std::thread([s] { s.release(); }).join();
    EXPECT_TRUE(s.get(Timer(0.0)));
}

TEST(SemaMultiLocker, SharedDeadlineAndReleaseOnTimeout)
{
    Vimu::Semaphore one(1), two(1), none(0);
    const Timer clock;
    {
        Vimu::SemaMultiLocker gates(Timer(0.1));
        gates.get(one);
        gates.get(two);
        EXPECT_FALSE(one.get(Timer(0.0)));
        expectTimeout([&] { gates.get(none); }, "SemaMultiLock.lock");
        // The deadline is shared: once it has passed, nothing more is taken.
        expectTimeout([&] { gates.get(none); }, "SemaMultiLock.lock");
    }
    EXPECT_LT(clock.elapsedSec(), 30.0);
    EXPECT_TRUE(one.get(Timer(0.0)));
    EXPECT_TRUE(two.get(Timer(0.0)));
}

TEST(SemaMultiLocker, ReleasesEveryUnitItTook)
{
    Vimu::Semaphore s(3);
    {
        Vimu::SemaMultiLocker gates(Timer(1.0));
        gates.get(s);
        gates.get(s);
        EXPECT_TRUE(s.get(Timer(0.0)));
        EXPECT_FALSE(s.get(Timer(0.0)));
        s.release();
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s.get(Timer(0.0)));
}

} // namespace
