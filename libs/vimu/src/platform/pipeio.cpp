// Pipes to and from child processes: creation, timed writes and the overlapped read.
#include "platform/pipeio.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/thread.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

int pollTimeout(const Timer& timer)
{
    const uint32_t ms = timer.restMiliSecs();
    if (ms == Timer::zMsInfinite)
        return -1;
    return ms > uint32_t(INT_MAX) ? INT_MAX : int(ms);
}

int setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return errno;
    return 0;
}

} // namespace

int makePipe(int& readEnd, int& writeEnd, bool nonBlockingRead, bool nonBlockingWrite)
{
    readEnd = writeEnd = -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    int code = 0;
    if (nonBlockingRead)
        code = setNonBlocking(ends[0]);
    if (!code && nonBlockingWrite)
        code = setNonBlocking(ends[1]);
    if (code) {
        close(ends[0]);
        close(ends[1]);
        return code;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    return 0;
}

int setPipeBuffer(int fd, int bytes)
{
    return fcntl(fd, F_SETPIPE_SZ, bytes) < 0 ? errno : 0;
}

int writeAllTimed(int fd, const void* data, std::size_t size, const Timer& timer)
{
    // The library ignores SIGPIPE once started, but a caller may write before that: the
    // signal is held back for this thread and taken away again if the write raised it.
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    const char* p = static_cast<const char*>(data);
    int code = 0;
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n >= 0) {
            p += n;
            size -= std::size_t(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            code = errno;
            break;
        }
        pollfd room{fd, POLLOUT, 0};
        const int ready = poll(&room, 1, pollTimeout(timer));
        if (ready == 0) {
            code = ETIMEDOUT;
            break;
        }
        if (ready < 0 && errno != EINTR) {
            code = errno;
            break;
        }
    }

    if (code == EPIPE && !wasPending) {
        const timespec none{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return code;
}

// ---- PipeReader ----

struct PipeReader::Shared {
    explicit Shared(int descriptor, const SyncEvent& readEvent) : fd(descriptor), event(readEvent) {}

    std::mutex lock;
    const int fd;
    SyncEvent event;
    // The worker's wake-up: an eventfd written for every new request and for the end.
    int wake = -1;
    // A read waits for bytes; the worker completes it.
    bool pending = false;
    // The read started last has completed (bytes and error hold its result).
    bool done = false;
    void* buffer = nullptr;
    std::size_t count = 0;
    std::size_t bytes = 0;
    int error = 0;
    bool quit = false;

    void complete_noLock(ssize_t n, int code)
    {
        pending = false;
        done = true;
        bytes = n > 0 ? std::size_t(n) : 0;
        error = n < 0 ? code : 0;
        event.set();
    }

    void poke()
    {
        const uint64_t one = 1;
        ssize_t ignored = write(wake, &one, sizeof one);
        (void)ignored;
    }
};

class PipeReader::Worker : public Vimu::Thread {
public:
    explicit Worker(std::shared_ptr<Shared> shared) : Vimu::Thread(String("vimu-pipe-read")), zShared(std::move(shared))
    {
    }
    ~Worker() override
    {
        {
            std::lock_guard<std::mutex> hold(zShared->lock);
            zShared->quit = true;
        }
        zShared->poke();
        requestStop();
        try {
            waitExit(Timer(30.0));
        } catch (const Error& error) {
            printError(error, String("Pipe reader"));
        }
    }

private:
    int main() override
    {
        Shared& s = *zShared;
        for (;;) {
            bool wanted;
            {
                std::lock_guard<std::mutex> hold(s.lock);
                if (s.quit)
                    return 0;
                wanted = s.pending;
            }
            // Without a request only the wake-up is watched: bytes wait in the pipe.
            pollfd watch[2] = {{s.wake, POLLIN, 0}, {wanted ? s.fd : -1, POLLIN, 0}};
            const int ready = poll(watch, 2, pollTimeout(Timer()));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                const int code = errno;
                std::lock_guard<std::mutex> hold(s.lock);
                if (s.pending)
                    s.complete_noLock(-1, code);
                return 1;
            }
            if (watch[0].revents & POLLIN) {
                uint64_t count;
                ssize_t ignored = read(s.wake, &count, sizeof count);
                (void)ignored;
            }
            if (!wanted || !watch[1].revents)
                continue;
            std::lock_guard<std::mutex> hold(s.lock);
            if (s.quit)
                return 0;
            if (!s.pending)
                continue;
            // Under the lock, so that cancel() returns only when no read can write any more.
            const ssize_t n = read(s.fd, s.buffer, s.count);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            s.complete_noLock(n, errno);
        }
    }

    std::shared_ptr<Shared> zShared;
};

PipeReader::PipeReader(int fd, const SyncEvent& event) : zShared(std::make_shared<Shared>(fd, event)) {}

PipeReader::~PipeReader()
{
    zWorker.reset();
    if (zShared->wake >= 0)
        close(zShared->wake);
}

PipeReader::StartResult PipeReader::start(void* buffer, std::size_t count, int& error)
{
    error = 0;
    Shared& s = *zShared;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.pending = false;
        s.done = false;
        s.event.reset();
        ssize_t n;
        do
            n = read(s.fd, buffer, count);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            s.complete_noLock(n, 0);
            return Started;
        }
        if (n == 0) {
            s.complete_noLock(0, 0);
            return Ended;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
            s.complete_noLock(-1, error);
            return Failed;
        }
        if (s.wake < 0) {
            s.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (s.wake < 0) {
                error = errno;
                s.complete_noLock(-1, error);
                return Failed;
            }
        }
        s.buffer = buffer;
        s.count = count;
        s.pending = true;
    }
    if (!zWorker) {
        try {
            auto worker = std::make_unique<Worker>(zShared);
            worker->run();
            zWorker = std::move(worker);
        } catch (...) {
            cancel();
            throw;
        }
    }
    s.poke();
    return Started;
}

PipeReader::State PipeReader::result(std::size_t& bytes, int& error) const
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    if (!zShared->done)
        return zShared->pending ? Pending : Idle;
    bytes = zShared->bytes;
    error = zShared->error;
    return Done;
}

void PipeReader::cancel()
{
    std::lock_guard<std::mutex> hold(zShared->lock);
    zShared->pending = false;
    zShared->done = false;
}

} // namespace Vimu::Platform
