// The termination event as other processes see it: a FIFO per process,
// "<runtime folder>/<pid>_te", that another process of the same user opens by the pid and
// writes one byte into. A watcher thread turns that byte into the in-process event.
//
// The runtime folder is $XDG_RUNTIME_DIR/vimu, or <tmp>/vimu-<uid> without it; either is
// made 0700 and used only when it is a real folder owned by this user with no access for
// others, so no other user can plant or reach a FIFO there.
#pragma once

#include <vimu/sync.h>

#include <memory>
#include <string>

namespace Vimu::Platform {

// The folder of this user's termination FIFOs, made when missing. Empty (errno set) when it
// cannot be made or is not safe to use.
std::string termFifoDir();

// The FIFO path of process `pid`; empty when the folder is not usable.
std::string termFifoPath(int pid);

// Asks process `pid` to end: one byte into its FIFO, never blocking. False when the process
// has no FIFO of this user or nobody reads it.
bool setTermEventOf(int pid);

class TermFifo {
public:
    // Replaces a stale FIFO of this pid, makes a fresh one and starts the watcher thread,
    // which sets `event` whenever a byte arrives. On failure the object stays inactive and
    // error() says why.
    explicit TermFifo(const SyncEvent& event);
    // Stops the watcher and removes the FIFO; in a forked child it leaves both to the parent.
    ~TermFifo();
    TermFifo(const TermFifo&) = delete;
    TermFifo& operator=(const TermFifo&) = delete;

    bool isActive() const { return zState != nullptr; }
    const std::string& path() const { return zPath; }
    // errno of the failed step and its description; 0 and empty while active.
    int errorCode() const { return zErrno; }
    const std::string& error() const { return zError; }

private:
    struct State;
    std::shared_ptr<State> zState;
    std::string zPath;
    int zOwner = 0;
    int zErrno = 0;
    std::string zError;
};

} // namespace Vimu::Platform
