#include <vimu/error.h>
#include <vimu/sync.h>
#include <vimu/thread.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

using Vimu::Thread;
using Vimu::Timer;

namespace {

using VimuTest::expectError;

// A thread whose body is a function; it stops and waits for the body in its own
// destructor, as every derived class must.
class FnThread : public Thread {
public:
    explicit FnThread(std::function<int(FnThread&)> body, const Vimu::String& name = "fn-thread",
                      std::uint64_t stack = 0)
        : Thread(name, stack), zBody(std::move(body))
    {
    }
    ~FnThread() override
    {
        requestStop();
        try {
            waitExit(Timer(60.0));
        } catch (const Vimu::Error&) {
            ADD_FAILURE() << "body did not stop";
        }
    }

private:
    int main() override { return zBody(*this); }
    std::function<int(FnThread&)> zBody;
};

std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

TEST(Thread, ExitCodeNameAndIdentity)
{
    std::string seenName;
    bool home = false;
    std::uint32_t seenId = 0;
    FnThread t(
        [&](FnThread& self) {
            seenName = threadName();
            home = self.inHomeThread();
            seenId = Thread::getCurrentID();
            return 7;
        },
        "vimu-worker");

    EXPECT_EQ(t.getID(), 0u);
    EXPECT_FALSE(t.isRunning());
    int code = 99;
    expectError([&] { t.getExitCode(code); }, 6006, "Thread currently active");
    EXPECT_EQ(code, -1);

    t.run();
    t.waitExit(Timer(60.0));
    EXPECT_FALSE(t.isRunning());
    t.getExitCode(code);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(seenName, "vimu-worker");
    EXPECT_TRUE(home);
    EXPECT_EQ(seenId, t.getID());
    EXPECT_NE(t.getID(), 0u);
    EXPECT_NE(t.getID(), Thread::getCurrentID());
    EXPECT_FALSE(t.inHomeThread());
    EXPECT_EQ(std::string(t.threadName().utf8()), "vimu-worker");
}

TEST(Thread, LongNamesAreCutAtACharacterBoundary)
{
    // 14 ASCII bytes and a two-byte character: the system keeps 15 bytes, which would split it.
    std::string seen;
    FnThread t([&](FnThread&) {
        seen = threadName();
        return 0;
    }, Vimu::String("abcdefghijklmn\xC3\xA9xyz"));
    t.run();
    t.waitExit(Timer(60.0));
    EXPECT_EQ(seen, "abcdefghijklmn");
}

TEST(Thread, ErrorEscapingTheBodyBecomesTheExitCode)
{
    FnThread t([](FnThread&) -> int { throw Vimu::errTimeout(); });
    t.run();
    t.waitExit(Timer(60.0));
    int code = 0;
    t.getExitCode(code);
    EXPECT_EQ(code, 6004);
}

TEST(Thread, RunWhileRunningFailsAndAnEndedThreadRunsAgain)
{
    Vimu::SyncEvent release;
    std::atomic<int> runs{0};
    FnThread t([&](FnThread&) {
        int n = ++runs;
        release.wait(Timer(60.0));
        return 10 + n;
    });

    t.run();
    EXPECT_TRUE(t.isRunning());
    expectError([&] { t.run(); }, 6006, "Thread already run");
    expectError([&] { t.waitExit(Timer(0.0)); }, 6004, "Thread::waitExit");
    int code = 0;
    expectError([&] { t.getExitCode(code); }, 6006, "Thread currently active");
    EXPECT_TRUE(t.isRunning());

    release.set();
    t.waitExit(Timer(60.0));
    t.getExitCode(code);
    EXPECT_EQ(code, 11);

    t.run();
    t.waitExit(Timer(60.0));
    t.getExitCode(code);
    EXPECT_EQ(code, 12);
    EXPECT_EQ(runs.load(), 2);
}

// A thread is stopped by asking its body, never by killing it.
TEST(Thread, TerminateAsksTheBodyAndSetsTheExitCode)
{
    std::atomic<bool> sawStop{false};
    FnThread t([&](FnThread& self) {
        sawStop = self.stopEvent().wait(Timer(60.0));
        return 0;
    });
    t.terminate(5); // no body: nothing to ask
    t.run();
    EXPECT_FALSE(t.isStopRequested());
    t.terminate(3);
    t.waitExit(Timer(60.0));
    EXPECT_TRUE(sawStop.load());
    int code = 0;
    t.getExitCode(code);
    EXPECT_EQ(code, 3);

    // A rerun starts without the old request and reports its own result.
    t.run();
    t.requestStop();
    t.waitExit(Timer(60.0));
    t.getExitCode(code);
    EXPECT_EQ(code, 0);
}

// What the body of an abandoned thread still uses lives outside the thread object.
struct Abandoned {
    Vimu::SyncEvent entered;
    Vimu::SyncEvent release;
    Vimu::SyncEvent done;
};

class DeafThread : public Thread {
public:
    explicit DeafThread(std::shared_ptr<Abandoned> state) : Thread("deaf"), zState(std::move(state)) {}

private:
    int main() override
    {
        std::shared_ptr<Abandoned> state = zState; // the object may be gone after this
        state->entered.set();
        state->release.wait(Timer(120.0));
        state->done.set();
        return 0;
    }
    std::shared_ptr<Abandoned> zState;
};

TEST(Thread, DestroyingAThreadThatIgnoresStopLeavesItRunning)
{
    auto state = std::make_shared<Abandoned>();
    auto t = std::make_unique<DeafThread>(state);
    t->run();
    ASSERT_TRUE(state->entered.wait(Timer(60.0)));

    const auto start = std::chrono::steady_clock::now();
    t.reset(); // waits about a second, logs and detaches
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(state->done.wait(Timer(0.0)));

    // The abandoned body still finishes cleanly on the state it shares with the library.
    state->release.set();
    EXPECT_TRUE(state->done.wait(Timer(60.0)));
}

TEST(Thread, DestroyingAThreadThatWatchesStopEndsIt)
{
    auto state = std::make_shared<Abandoned>();
    class Polite : public Thread {
    public:
        explicit Polite(std::shared_ptr<Abandoned> s) : Thread("polite"), zState(std::move(s)) {}

    private:
        int main() override
        {
            std::shared_ptr<Abandoned> state = zState;
            state->entered.set();
            stopEvent().wait(Timer(120.0));
            state->done.set();
            return 0;
        }
        std::shared_ptr<Abandoned> zState;
    };
    auto t = std::make_unique<Polite>(state);
    t->run();
    ASSERT_TRUE(state->entered.wait(Timer(60.0)));
    t.reset();
    EXPECT_TRUE(state->done.wait(Timer(0.0)));
}

int niceOf(std::uint32_t tid)
{
    errno = 0;
    return getpriority(PRIO_PROCESS, tid);
}

TEST(Thread, Priority)
{
    expectError([] {
        FnThread t([](FnThread&) { return 0; });
        t.setPriority(static_cast<Thread::TPriorityShift>(3));
    }, 6005, "Bad shift value given");

    // Set before the run: applied by the new thread before its body starts.
    std::atomic<int> niceAtStart{-100};
    Vimu::SyncEvent ready, go;
    FnThread t([&](FnThread&) {
        niceAtStart = niceOf(Thread::getCurrentID());
        ready.set();
        go.wait(Timer(60.0));
        return 0;
    });
    t.setPriority(Thread::priorityBelowNormal);
    t.run();
    ASSERT_TRUE(ready.wait(Timer(60.0)));
    const int base = niceOf(Thread::getCurrentID());
    EXPECT_EQ(niceAtStart.load(), std::min(base + 5, 19));

    t.setPriority(Thread::priorityIdle);
    EXPECT_EQ(niceOf(t.getID()), 19);
    // Raising needs a right this process may lack: then it is logged, not thrown.
    EXPECT_NO_THROW(t.setPriority(Thread::priorityTimeCritical));
    const int raised = niceOf(t.getID());
    EXPECT_TRUE(raised == -20 || raised == 19) << raised;
    go.set();
}

TEST(Thread, AffinityAndStackSize)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int cpu = 0;
    while (cpu < 32 && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    ASSERT_LT(cpu, 32);
    const std::uint32_t mask = 1u << cpu;

    auto affinityOfThisThread = [] {
        cpu_set_t set;
        pthread_getaffinity_np(pthread_self(), sizeof(set), &set);
        std::uint32_t bits = 0;
        for (int i = 0; i < 32; ++i)
            if (CPU_ISSET(i, &set))
                bits |= 1u << i;
        return bits;
    };

    std::atomic<std::uint32_t> atStart{0}, later{0};
    std::atomic<std::size_t> stack{0};
    Vimu::SyncEvent ready, changed, checked;
    FnThread t(
        [&](FnThread&) {
            atStart = affinityOfThisThread();
            pthread_attr_t attr;
            pthread_getattr_np(pthread_self(), &attr);
            std::size_t size = 0;
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
            stack = size;
            ready.set();
            changed.wait(Timer(60.0));
            later = affinityOfThisThread();
            checked.set();
            return 0;
        },
        "affinity", 4u << 20);

    t.setAffinity(mask);
    t.run();
    ASSERT_TRUE(ready.wait(Timer(60.0)));
    EXPECT_EQ(atStart.load(), mask);
    EXPECT_GE(stack.load(), std::size_t(4u << 20));

    // Back to every allowed CPU while it runs.
    std::uint32_t all = 0;
    for (int i = 0; i < 32; ++i)
        if (CPU_ISSET(i, &allowed))
            all |= 1u << i;
    t.setAffinity(all);
    changed.set();
    ASSERT_TRUE(checked.wait(Timer(60.0)));
    EXPECT_EQ(later.load(), all);

    EXPECT_THROW(t.setAffinity(0), Vimu::Error);
}

TEST(Thread, SleepLastsAtLeastTheTimer)
{
    const auto start = std::chrono::steady_clock::now();
    Thread::sleep(Timer(0.05));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    Thread::sleep(Timer(0.0));
}

} // namespace
