#include <vimu/thread.h>

#include <vimu/error.h>
#include <vimu/log.h>

#include "platform/osthread.h"

#include <atomic>
#include <cerrno>
#include <mutex>

namespace Vimu {

// The state a system thread and its Thread object share. The thread takes its own counted
// reference before anything else, so the record outlives an owner that gave up waiting.
class ThreadControl {
public:
    // Guards every field below except the events, which carry their own state.
    std::mutex lock;
    // Set whenever no body runs.
    SyncSimpleEvent finished{true};
    // Set by the new thread once it runs; releases run().
    SyncSimpleEvent started{false};
    SyncEvent stop{false};

    Thread* owner = nullptr;
    String name;
    std::atomic<std::uint32_t> id{0};

    bool running = false;      // a body runs or is about to (run() has passed its check)
    std::atomic<bool> alive{false}; // the system thread is between its start and its end
    bool hasThread = false;    // os holds a thread that is neither joined nor detached
    OsThread os;

    bool hasExitCode = false;
    int exitCode = -1;
    bool forced = false;       // terminate() chose the exit code
    int forcedCode = 0;

    bool pendingPriority = false;
    int priority = 0;
    bool pendingAffinity = false;
    std::uint32_t affinity = 0;

    // Waits for the end of the system thread of the last run; the caller holds lock. The
    // body has already ended (running is false), so only the thread's return is left.
    void join_noLock()
    {
        if (!hasThread)
            return;
        osThreadJoin(os);
        hasThread = false;
    }
};

namespace {

String describe(const char* what, const String& name)
{
    String text(what);
    text << " \"";
    text.append(name.isNull() ? String("") : name);
    text << "\"";
    return text;
}

bool lacksRights(int err)
{
    return err == EPERM || err == EACCES;
}

// Applies what was set while no thread ran, on the new thread itself.
void applyPending_noLock(ThreadControl& c)
{
    if (c.pendingPriority) {
        c.pendingPriority = false;
        const int err = osThreadSetPriority(c.id.load(), c.priority);
        if (err != 0)
            printWarning(Error::lastSysErr("", err), describe("Thread::setPriority failed for", c.name));
    }
    if (c.pendingAffinity) {
        c.pendingAffinity = false;
        const int err = osThreadSetAffinity(osCurrentThread(), c.affinity);
        if (err != 0)
            printWarning(Error::lastSysErr("", err), describe("Thread::setAffinity failed for", c.name));
    }
}

} // namespace

Thread::Thread(const String& name, std::uint64_t stackSize)
    : zStackSize(stackSize), zName(name), zControl(new ThreadControl)
{
    zControl->name = name;
}

Thread::~Thread()
{
    ThreadControl& c = *zControl;
    if (!c.finished.wait(Timer(0.0))) {
        // The derived class should have stopped its body; ask once more, then give up
        // rather than kill a thread that may hold a lock every other thread needs.
        terminate(2);
        if (!c.finished.wait(Timer(1.0))) {
            {
                std::lock_guard<std::mutex> l(c.lock);
                if (c.hasThread) {
                    osThreadDetach(c.os);
                    c.hasThread = false;
                }
            }
            printError(describe("Thread did not end within 1 s and is left running:", zName));
            return;
        }
    }
    std::lock_guard<std::mutex> l(c.lock);
    c.join_noLock();
}

void Thread::run()
{
    ThreadControl& c = *zControl;
    {
        std::lock_guard<std::mutex> l(c.lock);
        if (c.running)
            throw Error(Error::codeObjectIsOpened, "Thread already run");
        // The previous body has ended; only its system thread may still be returning.
        c.join_noLock();
        c.running = true;
        c.forced = false;
        c.hasExitCode = false;
        c.exitCode = -1;
        c.owner = this;
        c.stop.reset();
        c.started.reset();
        c.finished.reset();
        auto* arg = new Ref<ThreadControl>(zControl);
        const int err = osThreadCreate(c.os, zStackSize, &Thread::threadProc, arg);
        if (err != 0) {
            delete arg;
            c.running = false;
            c.id = 0;
            c.finished.set();
            throw Error::lastSysErr("Create thread failed", err);
        }
        c.hasThread = true;
    }
    c.started.wait(Timer());
}

void Thread::threadProc(void* arg)
{
    Ref<ThreadControl> control = *static_cast<Ref<ThreadControl>*>(arg);
    delete static_cast<Ref<ThreadControl>*>(arg);
    ThreadControl& c = *control;

    Thread* owner;
    {
        std::lock_guard<std::mutex> l(c.lock);
        c.id = osCurrentThreadId();
        c.alive = true;
        if (!c.name.isEmpty())
            osThreadSetName(c.name.utf8(), c.name.size().bytes());
        applyPending_noLock(c);
        owner = c.owner;
    }
    c.started.set();

    int result;
    try {
        result = owner->main();
    } catch (const Error& e) {
        result = e.code();
    }

    std::lock_guard<std::mutex> l(c.lock);
    c.alive = false;
    c.exitCode = c.forced ? c.forcedCode : result;
    c.hasExitCode = true;
    c.running = false;
    // The last touch of the shared state: whoever waits for it may join right away.
    c.finished.set();
}

bool Thread::isRunning() const
{
    return !zControl->finished.wait(Timer(0.0));
}

void Thread::waitExit(const Timer& timer)
{
    ThreadControl& c = *zControl;
    if (!c.finished.wait(timer))
        throw errTimeout("Thread::waitExit");
    std::lock_guard<std::mutex> l(c.lock);
    if (!c.running)
        c.join_noLock();
}

void Thread::getExitCode(int& exitCode) const
{
    ThreadControl& c = *zControl;
    std::lock_guard<std::mutex> l(c.lock);
    if (c.running || !c.hasExitCode) {
        exitCode = -1;
        throw Error(Error::codeObjectIsOpened, "Thread currently active");
    }
    c.join_noLock();
    exitCode = c.exitCode;
}

void Thread::requestStop()
{
    zControl->stop.set();
}

void Thread::terminate(int exitCode)
{
    ThreadControl& c = *zControl;
    {
        std::lock_guard<std::mutex> l(c.lock);
        if (!c.running)
            return;
        c.forced = true;
        c.forcedCode = exitCode;
    }
    c.stop.set();
}

const SyncEvent& Thread::stopEvent() const
{
    return zControl->stop;
}

bool Thread::isStopRequested() const
{
    return zControl->stop.wait(Timer(0.0));
}

void Thread::setPriority(TPriorityShift shift)
{
    if (shift < priorityIdle || shift > priorityTimeCritical)
        throw Error(Error::codeInvalidArgument, "Bad shift value given");
    ThreadControl& c = *zControl;
    std::lock_guard<std::mutex> l(c.lock);
    if (!c.alive) {
        c.pendingPriority = true;
        c.priority = shift;
        return;
    }
    // alive under the lock: the thread id still names this thread, not a recycled one.
    const int err = osThreadSetPriority(c.id.load(), shift);
    if (err == 0)
        return;
    if (lacksRights(err)) {
        printWarning(describe("Thread::setPriority: no right to raise the priority of", zName));
        return;
    }
    throw Error::lastSysErr("", err);
}

void Thread::setAffinity(std::uint32_t mask)
{
    if (mask == 0)
        throw Error::lastSysErr("", EINVAL);
    ThreadControl& c = *zControl;
    std::lock_guard<std::mutex> l(c.lock);
    if (!c.alive) {
        c.pendingAffinity = true;
        c.affinity = mask;
        return;
    }
    const int err = osThreadSetAffinity(c.os, mask);
    if (err != 0)
        throw Error::lastSysErr("", err);
}

std::uint32_t Thread::getID() const
{
    return zControl->id.load();
}

bool Thread::inHomeThread() const
{
    // A thread id is recycled once its thread has ended, so only a live thread counts.
    const ThreadControl& c = *zControl;
    return c.alive.load() && c.id.load() == osCurrentThreadId();
}

std::uint32_t Thread::getCurrentID()
{
    return osCurrentThreadId();
}

void Thread::sleep(const Timer& timer)
{
    osSleep(timer.restMiliSecs());
}

} // namespace Vimu
