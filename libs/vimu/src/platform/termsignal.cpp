// Signals turned into console control events on a thread of their own.
#include "platform/termsignal.h"

#include <vimu/sync.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
// Written into the pipe by removeTermSignals to end the thread.
constexpr unsigned char kStopByte = 0xFF;

struct Catcher {
    std::mutex guard;
    bool installed = false;
    std::atomic<TermSignalCallback> callback{nullptr};
    struct sigaction previous[kSignalCount];
    std::thread thread;
    SyncEvent exited;
};

Catcher& catcher()
{
    static Catcher* instance = new Catcher; // outlives every static destructor
    return *instance;
}

// The pipe between the handler and the thread. Made once and never closed: a handler
// that runs late on another thread must never write into a descriptor number that has
// been closed and reused meanwhile.
std::atomic<int> gPipeWrite{-1};
int gPipeRead = -1;

void onSignal(int sig)
{
    const int saved = errno;
    const int fd = gPipeWrite.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(sig);
        // A full pipe already holds enough unread signals; losing one changes nothing.
        [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
    }
    errno = saved;
}

int ctrlTypeOf(int sig)
{
    switch (sig) {
    case SIGINT:
        return ctrlC;
    case SIGQUIT:
        return ctrlBreak;
    case SIGHUP:
        return ctrlClose;
    case SIGTERM:
        return ctrlShutdown;
    default:
        return -1;
    }
}

void signalLoop(int readFd, Catcher* c)
{
    pthread_setname_np(pthread_self(), "vimu-signals");
    pollfd pfd = {readFd, POLLIN, 0};
    for (;;) {
        // The stop byte bounds this wait: removeTermSignals writes it before it waits.
        if (poll(&pfd, 1, -1) < 0 && errno != EINTR)
            break;
        unsigned char byte;
        const ssize_t got = read(readFd, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got != 1 || byte == kStopByte)
            break;
        if (TermSignalCallback cb = c->callback.load())
            cb(ctrlTypeOf(byte));
    }
    c->exited.set();
}

bool ensurePipe()
{
    if (gPipeRead >= 0)
        return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    gPipeRead = fds[0];
    gPipeWrite = fds[1];
    return true;
}

} // namespace

bool installTermSignals(TermSignalCallback callback)
{
    Catcher& c = catcher();
    std::lock_guard<std::mutex> hold(c.guard);
    c.callback = callback;
    if (c.installed)
        return true;
    if (!ensurePipe())
        return false;
    // Signals that came after an earlier removal belong to nobody now.
    unsigned char stale[64];
    while (read(gPipeRead, stale, sizeof stale) > 0) {
    }
    c.exited.reset();
    try {
        c.thread = std::thread(signalLoop, gPipeRead, &c);
    } catch (const std::system_error&) {
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &c.previous[i]);
    c.installed = true;
    return true;
}

void removeTermSignals()
{
    Catcher& c = catcher();
    std::lock_guard<std::mutex> hold(c.guard);
    if (!c.installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &c.previous[i], nullptr);
    const unsigned char stop = kStopByte;
    while (write(gPipeWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    if (c.exited.wait(Timer(10.0)))
        c.thread.join();
    else
        // Its state is the process-wide catcher, which is never freed.
        c.thread.detach();
    c.callback = nullptr;
    c.installed = false;
}

void ignoreSigPipe()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace Vimu::Platform
