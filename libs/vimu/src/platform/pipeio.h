// Pipes to and from child processes: creation, timed writes, and the overlapped read of
// the child-process pipes.
//
// Every pipe end is close-on-exec: the launcher puts the child's ends at 0, 1 and 2 of the
// child (dup2 clears the flag there), so no other child started meanwhile inherits an end
// and keeps a pipe open after its own child has gone.
//
// A PipeReader gives a non-blocking read end the form of an overlapped read: start() reads
// at once when bytes are waiting, otherwise a reader thread completes the read when they
// come; either way the event is set when the read has completed, so the owner can wait for
// it in an event batch together with other objects.
#pragma once

#include <vimu/sync.h>
#include <vimu/timer.h>

#include <cstddef>
#include <memory>

namespace Vimu::Platform {

// pipe2 with O_CLOEXEC; the ends named non-blocking get O_NONBLOCK. 0 or errno.
int makePipe(int& readEnd, int& writeEnd, bool nonBlockingRead, bool nonBlockingWrite);
// Asks for a pipe buffer of `bytes`; the kernel may round it up.
int setPipeBuffer(int fd, int bytes);
// Writes every byte to a non-blocking descriptor, waiting for room within the timer;
// ETIMEDOUT when it runs out. A reader that has gone gives EPIPE, never SIGPIPE.
int writeAllTimed(int fd, const void* data, std::size_t size, const Timer& timer);

class PipeReader {
public:
    // `fd` is a non-blocking read end that stays open while the reader exists.
    PipeReader(int fd, const SyncEvent& event);
    // Ends the reader thread; a read still pending is dropped.
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    enum StartResult {
        // Completed at once or pending; the event is set on completion.
        Started,
        // The writers have all gone (end of stream); the event is set.
        Ended,
        // The read failed (error has errno); the event is set.
        Failed
    };
    // Resets the event and reads into `buffer` (count > 0), which must stay valid until
    // the read has completed or was cancelled.
    StartResult start(void* buffer, std::size_t count, int& error);
    enum State {
        // No read was started, or it was cancelled.
        Idle,
        Pending,
        // bytes read (0: end of stream) and error (errno, 0 on success) hold the result.
        Done
    };
    State result(std::size_t& bytes, int& error) const;
    // Drops a pending read: after the call nothing is written into its buffer any more.
    void cancel();

private:
    struct Shared;
    class Worker;
    std::shared_ptr<Shared> zShared;
    std::unique_ptr<Worker> zWorker;
};

} // namespace Vimu::Platform
