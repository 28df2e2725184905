#include <vimu/error.h>
#include <vimu/syncdata.h>

#include "support/finishes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using Vimu::Timer;

namespace {

// Runs fn on a thread of its own after a short pause, so the caller is already waiting.
class Later {
public:
    template <class Fn> explicit Later(Fn fn, double pause = 0.05)
        : zThread([fn, pause] {
              std::this_thread::sleep_for(std::chrono::duration<double>(pause));
              fn();
          })
    {
    }
    ~Later() { zThread.join(); }

private:
    std::thread zThread;
};

TEST(syncEventData, SignalledEventLetsEveryWaitPassUntilReset)
{
    Vimu::syncEventData e(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(e.Wait(Timer(0.0)));
    e.Reset();
    EXPECT_FALSE(e.Wait(Timer(0.0)));
    e.Set();
    EXPECT_TRUE(e.Wait(Timer()));
}

TEST(syncEventData, ExpiredTimerOnlyPolls)
{
    Vimu::syncEventData e(false);
    Timer expired(30.0, false);
    const Timer clock;
    EXPECT_FALSE(e.Wait(expired));
    EXPECT_LT(clock.elapsedSec(), 10.0);
}

TEST(syncEventData, SetFromAnotherThreadWakesTheWaiter)
{
    Vimu::syncEventData e(false);
    Later set([&e] { e.Set(); });
    EXPECT_TRUE(e.Wait(Timer(60.0)));
}

TEST(syncEventData, ShortTimeoutExpires)
{
    Vimu::syncEventData e(false);
    const Timer clock;
    EXPECT_FALSE(e.Wait(Timer(0.05)));
    EXPECT_GE(clock.elapsedSec(), 0.04);
}

// A finite time-out of 2^32 + 5 ms must not turn into a 5 ms wait.
TEST(syncEventData, LongFiniteTimeoutDoesNotWrapIntoAShortWait)
{
    Vimu::syncEventData e(false);
    Later set([&e] { e.Set(); }, 0.3);
    EXPECT_TRUE(e.Wait(Timer(4294967.301)));
}

// Two threads hand a turn back and forth through two events, each resetting its own
// event before it passes the turn on, so sets and resets race the waits all the time. One
// side waits on its event alone, the other in a batch beside an event nobody sets: a set
// that a wait of either kind missed would leave both threads waiting for ever.
TEST(syncEventData, HandOverThroughTwoEventsNeverLosesASet)
{
    constexpr int kRounds = 20000;
    struct Shared {
        Vimu::syncEventData ping{false}, pong{false}, never{false};
        std::atomic<int> failures{0};
    };
    auto shared = std::make_shared<Shared>();
    const bool finished = VimuTest::finishesWithin(
        [shared] {
            std::thread other([shared] {
                for (int i = 0; i < kRounds; ++i) {
                    if (!shared->ping.Wait(Timer(-1)))
                        ++shared->failures;
                    shared->ping.Reset();
                    shared->pong.Set();
                }
            });
            Vimu::KHandle batch[2];
            unsigned count = 2;
            const Vimu::KHandle sources[] = {shared->never.handle(), shared->pong.handle()};
            Vimu::EventBatchInit(batch, count, sources, 2);
            for (int i = 0; i < kRounds; ++i) {
                shared->ping.Set();
                unsigned index = 0;
                if (Vimu::EventBatchWait(index, batch, count, Timer(-1)) != 1 || index != 1)
                    ++shared->failures;
                shared->pong.Reset();
            }
            Vimu::EventBatchCleanup(batch, count);
            other.join();
        },
        120.0);
    ASSERT_TRUE(finished) << "a set was lost and both sides wait";
    EXPECT_EQ(shared->failures.load(), 0);
}

TEST(syncMutexData, RecursiveForTheOwnerBusyForOthers)
{
    Vimu::syncMutexData m;
    m.Lock();
    EXPECT_TRUE(m.TryLock());
    bool otherGot = true;
    std::thread([&] { otherGot = m.TryLock(); }).join();
    EXPECT_FALSE(otherGot);
    m.Unlock();
    std::thread([&] { otherGot = m.TryLock(); }).join();
    EXPECT_FALSE(otherGot); // one level still held
    m.Unlock();
    // The other thread got it and ended while holding it: abandoned, which still counts
    // as acquired for the next one.
    std::thread([&] { otherGot = m.TryLock(); }).join();
    EXPECT_TRUE(otherGot);
    EXPECT_TRUE(m.TryLock());
    m.Lock();
    m.Unlock();
    m.Unlock();
}

TEST(syncMutexData, LockWaitsForTheOwner)
{
    Vimu::syncMutexData m;
    m.Lock();
    std::atomic<bool> inside{false};
    std::thread t([&] {
        m.Lock();
        inside = true;
        m.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(inside);
    m.Unlock();
    t.join();
    EXPECT_TRUE(inside);
}

TEST(syncMutexData, OwnerThreadEndingAbandonsTheMutex)
{
    Vimu::syncMutexData m;
    std::thread([&] { m.Lock(); }).join();
    std::thread([&] {
        // Abandoned counts as acquired for Lock.
        m.Lock();
        m.Unlock();
    }).join();
    EXPECT_TRUE(m.TryLock());
    m.Unlock();
}

TEST(syncRWLockData, ReadersShareWritersWaitForThem)
{
    Vimu::syncRWLockData rw;
    ASSERT_TRUE(rw.GetShareAccess(Timer(5.0)));
    bool otherRead = false;
    std::thread([&] {
        otherRead = rw.GetShareAccess(Timer(5.0));
    }).join();
    EXPECT_TRUE(otherRead);
    EXPECT_EQ(rw.readers(), 2);
    EXPECT_FALSE(rw.GetExclusiveAccess(Timer(0.0)));
    rw.FreeShareAccess();
    EXPECT_FALSE(rw.GetExclusiveAccess(Timer(0.0)));
    rw.FreeShareAccess();
    ASSERT_TRUE(rw.GetExclusiveAccess(Timer(0.0)));
    // The writer may read too (the mutex is recursive).
    EXPECT_TRUE(rw.GetShareAccess(Timer(0.0)));
    rw.FreeShareAccess();
    bool readDuringWrite = true;
    std::thread([&] { readDuringWrite = rw.GetShareAccess(Timer(0.05)); }).join();
    EXPECT_FALSE(readDuringWrite);
    rw.FreeExclusiveAccess();
    EXPECT_EQ(rw.readers(), 0);
}

TEST(syncRWLockData, ReaderAskingForWriteRunsIntoItsTimer)
{
    Vimu::syncRWLockData rw;
    ASSERT_TRUE(rw.GetShareAccess(Timer(0.0)));
    EXPECT_FALSE(rw.GetExclusiveAccess(Timer(0.05)));
    rw.FreeShareAccess();
    EXPECT_TRUE(rw.GetExclusiveAccess(Timer(0.0)));
    rw.FreeExclusiveAccess();
}

// The writer's wait for "no readers and the mutex" at once ends as soon as the last reader
// leaves, woken from another thread.
TEST(syncRWLockData, WriterWakesWhenTheLastReaderLeaves)
{
    Vimu::syncRWLockData rw;
    ASSERT_TRUE(rw.GetShareAccess(Timer(0.0)));
    Later leave([&rw] { rw.FreeShareAccess(); });
    EXPECT_TRUE(rw.GetExclusiveAccess(Timer(60.0)));
    rw.FreeExclusiveAccess();
}

// A copy names the same kernel objects and holds its own handles to them: both records
// can go in any order.
TEST(syncRWLockData, CopyNamesTheSameObjects)
{
    auto original = std::make_unique<Vimu::syncRWLockData>();
    ASSERT_TRUE(original->GetExclusiveAccess(Timer(0.0)));
    Vimu::syncRWLockData copy(*original);
    bool otherGot = true;
    std::thread([&] { otherGot = copy.GetExclusiveAccess(Timer(0.0)); }).join();
    EXPECT_FALSE(otherGot);
    original->FreeExclusiveAccess();
    original.reset();
    EXPECT_TRUE(copy.GetExclusiveAccess(Timer(0.0)));
    copy.FreeExclusiveAccess();
}

TEST(syncSemaData, UnitsComeAndGo)
{
    Vimu::syncSemaData s(0);
    EXPECT_FALSE(s.Get(Timer(0.02)));
    s.Release();
    EXPECT_TRUE(s.Get(Timer(0.0)));
    EXPECT_FALSE(s.Get(Timer(0.0)));
    Vimu::syncSemaData two(2);
    EXPECT_TRUE(two.Get(Timer(0.0)));
    EXPECT_TRUE(two.Get(Timer(0.0)));
    EXPECT_FALSE(two.Get(Timer(0.0)));
    Later release([&two] { two.Release(); });
    EXPECT_TRUE(two.Get(Timer(60.0)));
}

TEST(syncCriticalSectionData, ReentersForItsOwner)
{
    Vimu::syncCriticalSectionData cs;
    cs.Lock();
    cs.Lock();
    cs.Unlock();
    std::atomic<bool> inside{false};
    std::thread t([&] {
        cs.Lock();
        inside = true;
        cs.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(inside);
    cs.Unlock();
    t.join();
    EXPECT_TRUE(inside);
}

TEST(EventBatch, InitChecksCapacityAndSources)
{
    Vimu::syncEventData a(false), b(false), c(false), d(false);
    Vimu::KHandle batch[3];
    unsigned count = 3;
    const Vimu::KHandle four[] = {a.handle(), b.handle(), c.handle(), d.handle()};
    try {
        Vimu::EventBatchInit(batch, count, four, 4);
        FAIL() << "a batch of 3 took 4 objects";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6002);
    }
    for (Vimu::KHandle h : batch)
        EXPECT_EQ(h, nullptr);

    const Vimu::KHandle withNull[] = {a.handle(), nullptr, c.handle()};
    count = 3;
    try {
        Vimu::EventBatchInit(batch, count, withNull, 3);
        FAIL() << "a null source was taken";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6000);
        EXPECT_STREQ(e.msg().utf8(), "EventBatchInit: can't init one or more objects");
    }
    EXPECT_EQ(count, 0u);
    for (Vimu::KHandle h : batch)
        EXPECT_EQ(h, nullptr);

    count = 3;
    Vimu::EventBatchInit(batch, count, four, 2);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(batch[0], a.handle());
    EXPECT_EQ(batch[1], b.handle());
    EXPECT_EQ(batch[2], nullptr);
    Vimu::EventBatchCleanup(batch, count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(batch[0], nullptr);
}

TEST(EventBatch, LowestSignalledPositionWins)
{
    std::vector<std::unique_ptr<Vimu::syncEventData>> events;
    std::vector<Vimu::KHandle> sources;
    // More objects than the old 64-handle limit of the platform.
    for (int i = 0; i < 100; ++i) {
        events.push_back(std::make_unique<Vimu::syncEventData>(false));
        sources.push_back(events.back()->handle());
    }
    std::vector<Vimu::KHandle> batch(100);
    unsigned count = 100;
    Vimu::EventBatchInit(batch.data(), count, sources.data(), 100);

    unsigned index = 12345;
    EXPECT_EQ(Vimu::EventBatchWait(index, batch.data(), count, Timer(0.02)), 0);
    EXPECT_EQ(index, 258u);

    events[97]->Set();
    events[40]->Set();
    EXPECT_EQ(Vimu::EventBatchWait(index, batch.data(), count, Timer(0.0)), 1);
    EXPECT_EQ(index, 40u);
    events[40]->Reset();
    EXPECT_EQ(Vimu::EventBatchWait(index, batch.data(), count, Timer(0.0)), 1);
    EXPECT_EQ(index, 97u);
    events[97]->Reset();

    Later set([&] { events[63]->Set(); });
    EXPECT_EQ(Vimu::EventBatchWait(index, batch.data(), count, Timer(60.0)), 1);
    EXPECT_EQ(index, 63u);
    Vimu::EventBatchCleanup(batch.data(), count);
}

TEST(EventBatch, AbandonedMutexThrows)
{
    Vimu::syncEventData e(false);
    Vimu::syncMutexData m;
    std::thread([&] { m.Lock(); }).join();
    Vimu::KHandle batch[2];
    unsigned count = 2;
    const Vimu::KHandle sources[] = {e.handle(), m.handle()};
    Vimu::EventBatchInit(batch, count, sources, 2);
    unsigned index = 0;
    EXPECT_THROW(Vimu::EventBatchWait(index, batch, count, Timer(1.0)), Vimu::Error);
    EXPECT_EQ(index, 129u);
    // The wait took the mutex all the same; its next wait is a plain acquisition.
    EXPECT_EQ(Vimu::EventBatchWait(index, batch, count, Timer(0.0)), 1);
    EXPECT_EQ(index, 1u);
    m.Unlock();
    m.Unlock();
}

} // namespace

TEST(EventFdWait, ObjectsBeforeDescriptors)
{
    Vimu::syncEventData stop(false), queue(false);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const Vimu::KHandle objects[] = {stop.handle(), queue.handle()};
    Vimu::EventFdWait wait;

    unsigned index = 0;
    EXPECT_EQ(wait.wait(index, objects, 2, pipeEnds, 1, Timer(0.02)), 0);
    EXPECT_EQ(index, 258u);

    // A readable descriptor wakes the wait; an object set as well is reported first.
    Later write([&] { ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1); });
    EXPECT_EQ(wait.wait(index, objects, 2, pipeEnds, 1, Timer(60.0)), 1);
    EXPECT_EQ(index, 2u);
    queue.Set();
    EXPECT_EQ(wait.wait(index, objects, 2, pipeEnds, 1, Timer(0.0)), 1);
    EXPECT_EQ(index, 1u);
    stop.Set();
    EXPECT_EQ(wait.wait(index, objects, 2, pipeEnds, 1, Timer(0.0)), 1);
    EXPECT_EQ(index, 0u);

    // An object set while the wait sleeps wakes it too.
    stop.Reset();
    queue.Reset();
    char byte;
    ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1);
    Later set([&] { queue.Set(); });
    EXPECT_EQ(wait.wait(index, objects, 2, pipeEnds, 1, Timer(60.0)), 1);
    EXPECT_EQ(index, 1u);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}
