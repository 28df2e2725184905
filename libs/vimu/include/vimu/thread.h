// Vimu::Thread: the base of every long-lived thread of the system.
//
// A derived class supplies the body, the private main(), which returns the thread's exit
// code; a Vimu::Error escaping the body ends the thread with the error's code. The base
// owns the system thread: run() starts it (and returns once it runs), waitExit() waits for
// its end within a Timer, getExitCode() reads the result, and a thread whose body has
// ended may be run again.
//
// A thread cannot be killed safely (it may hold the reference lock, a storage-block lock
// or the heap's), so stopping is cooperative: the body watches stopEvent() - typically as
// the other event of its queue wait - and returns when it is set. requestStop() and
// terminate() set it.
//
//   class Worker : public Vimu::Thread {
//   public:
//       Worker() : Vimu::Thread("worker") {}
//       ~Worker() override { requestStop(); waitExit(Vimu::Timer(5.0)); }
//   private:
//       int main() override
//       {
//           Vimu::Queue::Msg msg;
//           while (zQueue.waitMsg(msg, stopEvent(), Vimu::Timer()) == 1)
//               handle(msg);
//           return 0;
//       }
//       Vimu::Queue zQueue{64};
//   };
//
// The derived class stops and waits for its body in its own destructor: by the time the
// base destructor runs, the derived members the body uses are gone. The base's own wait
// (one second) is only the last resort; a body that still runs after it is logged and
// left running, detached.
#pragma once

#include <vimu/global.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/timer.h>

#include <cstdint>

namespace Vimu {

class ThreadControl;

class VIMU_EXPORT Thread {
public:
    enum TPriorityShift : int {
        priorityIdle = -2,
        priorityBelowNormal = -1,
        priorityNormal = 0,
        priorityAboveNormal = 1,
        priorityTimeCritical = 2
    };

    // No thread is created yet. The name is what debuggers and ps show (the system keeps
    // its first 15 bytes); a stack size of 0 keeps the system default.
    explicit Thread(const String& name = String(), std::uint64_t stackSize = 0);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new thread and returns once that thread runs. Throws code 6006
    // "Thread already run" while a body runs.
    void run();
    bool isRunning() const;
    // Waits for the body's end, then for the system thread's; errTimeout "Thread::waitExit"
    // when the body does not end within the timer (it goes on running).
    void waitExit(const Timer& timer);
    // The exit code of the ended thread; -1 and code 6006 "Thread currently active" while a
    // body runs or before the first run.
    void getExitCode(int& exitCode) const;

    // Asks the body to end (sets stopEvent()); returns at once.
    void requestStop();
    // Asks the body to end, like requestStop(), and makes exitCode the thread's exit code
    // whatever the body returns. Nothing happens when no body runs.
    void terminate(int exitCode);
    // Set while the body is asked to end; cleared by run().
    const SyncEvent& stopEvent() const;
    bool isStopRequested() const;

    // On a running thread the change applies at once; otherwise it is kept for the next
    // run and applied before the body starts. Raising the priority without the right to
    // is logged and skipped. A shift outside -2..2 throws code 6005 "Bad shift value given".
    void setPriority(TPriorityShift shift);
    // Bit i allows CPU i; a mask that allows no usable CPU throws the system error.
    void setAffinity(std::uint32_t mask);

    // The system's id of the thread; 0 before the first run.
    std::uint32_t getID() const;
    bool inHomeThread() const;
    const String& threadName() const { return zName; }

    static std::uint32_t getCurrentID();
    // Sleeps for the timer's remaining time (whole milliseconds); an infinite timer never
    // returns.
    static void sleep(const Timer& timer);

private:
    // The body; its result is the exit code.
    virtual int main() = 0;

    static void threadProc(void* arg);

    std::uint64_t zStackSize;
    String zName;
    // What the system thread shares with this object; the thread holds its own reference,
    // so a thread left running after this object is gone still finds it.
    Ref<ThreadControl> zControl;
};

} // namespace Vimu
