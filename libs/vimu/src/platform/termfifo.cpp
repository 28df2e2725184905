// Termination FIFOs: one per process, watched by one thread.
#include "platform/termfifo.h"

#include "platform/privatedir.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

std::string runtimeDir()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) {
        std::string path(xdg);
        if (path.back() != '/')
            path += '/';
        return path + "vimu";
    }
    return perUserDirName(tempDir(), "vimu");
}

std::string errnoText(const char* step, int code)
{
    std::string text(step);
    text += ": ";
    text += std::strerror(code);
    return text;
}

// The live FIFO, for a process that ends without stopping the library: removed at exit so
// the folder does not fill up with entries of long-gone processes. A fixed buffer, since
// exit handlers may run after static strings are gone; the pid keeps a forked child that
// exits from removing its parent's FIFO.
char gLivePath[PATH_MAX];
std::atomic<pid_t> gLiveOwner{0};

void removeLiveFifo()
{
    if (gLiveOwner.load() == getpid())
        unlink(gLivePath);
}

void setLiveFifo(const std::string& path)
{
    static const bool registered = std::atexit(removeLiveFifo) == 0;
    (void)registered;
    if (path.size() >= sizeof gLivePath)
        return;
    gLiveOwner.store(0);
    std::memcpy(gLivePath, path.c_str(), path.size() + 1);
    gLiveOwner.store(getpid());
}

void clearLiveFifo()
{
    gLiveOwner.store(0);
}

} // namespace

std::string termFifoDir()
{
    const std::string dir = runtimeDir();
    return ensurePrivateDir(dir) ? dir : std::string();
}

std::string termFifoPath(int pid)
{
    const std::string dir = termFifoDir();
    if (dir.empty())
        return dir;
    return dir + "/" + std::to_string(pid) + "_te";
}

bool setTermEventOf(int pid)
{
    const std::string path = termFifoPath(pid);
    if (path.empty())
        return false;
    // Non-blocking: a FIFO nobody reads fails with ENXIO instead of hanging the caller.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == geteuid();
    if (ok) {
        const char byte = 1;
        ssize_t written;
        do
            written = write(fd, &byte, 1);
        while (written < 0 && errno == EINTR);
        // A full pipe already holds a request: the watcher will see it.
        ok = written == 1 || (written < 0 && errno == EAGAIN);
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

struct TermFifo::State {
    SyncEvent event;
    SyncEvent exited;
    int fifo = -1;
    int stopRead = -1;
    int stopWrite = -1;
    std::thread thread;

    explicit State(const SyncEvent& target) : event(target) {}
    ~State()
    {
        for (int fd : {fifo, stopRead, stopWrite})
            if (fd >= 0)
                close(fd);
    }

    void watch()
    {
        pthread_setname_np(pthread_self(), "vimu-termfifo");
        pollfd fds[2] = {{fifo, POLLIN, 0}, {stopRead, POLLIN, 0}};
        for (;;) {
            // The stop pipe bounds this wait: the owner writes it before it lets go.
            const int ready = poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents)
                break;
            if (fds[0].revents & POLLIN) {
                char buf[64];
                while (read(fifo, buf, sizeof buf) > 0) {
                }
                event.set();
            } else if (fds[0].revents) {
                break;
            }
        }
        exited.set();
    }
};

TermFifo::TermFifo(const SyncEvent& event)
{
    auto fail = [this](const char* step) {
        zErrno = errno;
        zError = errnoText(step, zErrno);
        if (!zPath.empty() && zState)
            unlink(zPath.c_str());
        zState.reset();
    };
    const std::string dir = termFifoDir();
    if (dir.empty()) {
        zPath = runtimeDir();
        fail("termination FIFO folder");
        zPath.clear();
        return;
    }
    zPath = dir + "/" + std::to_string(getpid()) + "_te";
    // An entry of an earlier process with the same pid is stale by definition.
    if (unlink(zPath.c_str()) != 0 && errno != ENOENT) {
        fail("remove stale FIFO");
        return;
    }
    if (mkfifo(zPath.c_str(), 0600) != 0) {
        fail("mkfifo");
        return;
    }
    auto state = std::make_shared<State>(event);
    zState = state;
    // Read and write: the FIFO never reports end-of-file when a writer closes, so the
    // watcher sleeps until the next byte instead of spinning.
    state->fifo = open(zPath.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (state->fifo < 0) {
        fail("open FIFO");
        return;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        fail("pipe2");
        return;
    }
    state->stopRead = pipeFds[0];
    state->stopWrite = pipeFds[1];
    try {
        state->thread = std::thread([state] { state->watch(); });
    } catch (const std::system_error& e) {
        errno = e.code().value();
        fail("watcher thread");
        return;
    }
    zOwner = getpid();
    setLiveFifo(zPath);
}

TermFifo::~TermFifo()
{
    if (!zState)
        return;
    if (zOwner != getpid()) {
        // A forked child: the watcher, its stop pipe and the FIFO belong to the parent.
        std::shared_ptr<State> state = std::move(zState);
        state->thread.detach();
        return;
    }
    const char byte = 0;
    while (write(zState->stopWrite, &byte, 1) < 0 && errno == EINTR) {
    }
    if (zState->exited.wait(Timer(10.0)))
        zState->thread.join();
    else
        // The watcher keeps its own share of the state, so leaving it is safe.
        zState->thread.detach();
    clearLiveFifo();
    unlink(zPath.c_str());
}

} // namespace Vimu::Platform
