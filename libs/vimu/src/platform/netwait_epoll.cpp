#include "platform/netwait.h"

#include "platform/kobject.h"

#include <vimu/error.h>
#include <vimu/timer.h>

#include <algorithm>
#include <cerrno>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

constexpr std::uint64_t kWakeMarker = ~std::uint64_t(0);

// Wakes the loop's epoll_wait when a watched object changes.
class EventFdWaiter final : public KWaiter {
public:
    explicit EventFdWaiter(int fd) : zFd(fd) {}
    void wake() override
    {
        const std::uint64_t one = 1;
        // A full counter already means "woken"; nothing else can fail here.
        [[maybe_unused]] const ssize_t written = ::write(zFd, &one, sizeof(one));
    }

private:
    int zFd;
};

} // namespace

NetWaitSet::NetWaitSet() : zEpoll(epoll_create1(EPOLL_CLOEXEC)), zWakeFd(-1)
{
    if (zEpoll < 0)
        throw Error::lastSysErr("epoll_create1");
    zWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (zWakeFd < 0) {
        const Error e = Error::lastSysErr("eventfd");
        ::close(zEpoll);
        throw e;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeMarker;
    if (epoll_ctl(zEpoll, EPOLL_CTL_ADD, zWakeFd, &ev) < 0) {
        const Error e = Error::lastSysErr("epoll_ctl");
        ::close(zWakeFd);
        ::close(zEpoll);
        throw e;
    }
}

NetWaitSet::~NetWaitSet()
{
    ::close(zWakeFd);
    ::close(zEpoll);
}

namespace {

std::uint32_t epollEvents(unsigned events)
{
    std::uint32_t mask = 0;
    if (events & NetWaitSet::readable)
        mask |= EPOLLIN | EPOLLRDHUP;
    if (events & NetWaitSet::writable)
        mask |= EPOLLOUT;
    return mask;
}

} // namespace

void NetWaitSet::update(const std::vector<Entry>& entries)
{
    for (auto& [fd, registration] : zRegistered)
        registration.seen = false;
    for (const Entry& e : entries) {
        if (e.fd < 0)
            continue;
        epoll_event ev{};
        ev.events = epollEvents(e.events);
        ev.data.u64 = static_cast<std::uint64_t>(e.fd);
        auto it = zRegistered.find(e.fd);
        if (it != zRegistered.end() && it->second.key == e.key) {
            it->second.seen = true;
            if (it->second.events != e.events) {
                epoll_ctl(zEpoll, EPOLL_CTL_MOD, e.fd, &ev);
                it->second.events = e.events;
            }
            continue;
        }
        // A number that comes back for another socket is registered afresh.
        if (it != zRegistered.end())
            epoll_ctl(zEpoll, EPOLL_CTL_DEL, e.fd, nullptr);
        if (epoll_ctl(zEpoll, EPOLL_CTL_ADD, e.fd, &ev) < 0 && errno == EEXIST)
            epoll_ctl(zEpoll, EPOLL_CTL_MOD, e.fd, &ev);
        zRegistered[e.fd] = Registration{e.key, e.events, true};
    }
    for (auto it = zRegistered.begin(); it != zRegistered.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        epoll_ctl(zEpoll, EPOLL_CTL_DEL, it->first, nullptr);
        it = zRegistered.erase(it);
    }
}

int NetWaitSet::collect(int ms, std::vector<int>& readyFds)
{
    epoll_event events[64];
    const int n = epoll_wait(zEpoll, events, 64, ms);
    if (n < 0)
        return -1;
    for (int i = 0; i < n; ++i) {
        if (events[i].data.u64 == kWakeMarker) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t got = ::read(zWakeFd, &count, sizeof(count));
            continue;
        }
        readyFds.push_back(static_cast<int>(events[i].data.u64));
    }
    return n;
}

void NetWaitSet::findSignalled(const std::vector<Entry>& entries, std::vector<int>& readyFds,
                               std::vector<int>& signalled) const
{
    std::sort(readyFds.begin(), readyFds.end());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.object) {
            // Only events take part here; testing an event takes nothing from it.
            if (kTryWait(e.object) == kWaitObject0)
                signalled.push_back(static_cast<int>(i));
        } else if (e.fd >= 0 && std::binary_search(readyFds.begin(), readyFds.end(), e.fd)) {
            signalled.push_back(static_cast<int>(i));
        }
    }
}

int NetWaitSet::wait(const std::vector<Entry>& entries, std::uint32_t ms, std::vector<int>& signalled)
{
    signalled.clear();
    EventFdWaiter waiter(zWakeFd);
    std::vector<KHandle> watched;
    for (const Entry& e : entries)
        if (e.object) {
            e.object->retain();
            e.object->addWaiter(&waiter);
            watched.push_back(e.object);
        }

    const Timer deadline(ms == kInfinite ? Infinity : ms / 1000.0);
    std::vector<int> ready;
    // Registered first, then looked at: a change after the look still wakes the wait.
    if (collect(0, ready) >= 0)
        findSignalled(entries, ready, signalled);
    while (signalled.empty()) {
        const std::uint32_t rest = deadline.restMiliSecs();
        if (rest == 0 && ms != kInfinite)
            break;
        ready.clear();
        const int waitMs = rest == Timer::zMsInfinite ? -1 : static_cast<int>(std::min<std::uint32_t>(rest, 0x7FFFFFFF));
        if (collect(waitMs, ready) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        findSignalled(entries, ready, signalled);
    }

    for (KHandle object : watched) {
        object->removeWaiter(&waiter);
        object->release();
    }
    return static_cast<int>(signalled.size());
}

} // namespace Vimu::Platform
