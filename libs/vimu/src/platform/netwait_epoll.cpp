#include "platform/netwait.h"

#include "platform/kobject.h"

#include <vimu/error.h>
#include <vimu/timer.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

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

void NetWaitSet::reconcile(const std::vector<Entry>& entries)
{
    std::unordered_set<int> wanted;
    for (const Entry& e : entries) {
        if (e.fd < 0)
            continue;
        wanted.insert(e.fd);
        auto it = zRegistered.find(e.fd);
        if (it != zRegistered.end() && it->second == e.key)
            continue;
        // A closed descriptor has left the set by itself; a number that came back for
        // another socket is registered afresh.
        if (it != zRegistered.end())
            epoll_ctl(zEpoll, EPOLL_CTL_DEL, e.fd, nullptr);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = static_cast<std::uint64_t>(e.fd);
        if (epoll_ctl(zEpoll, EPOLL_CTL_ADD, e.fd, &ev) < 0 && errno == EEXIST)
            epoll_ctl(zEpoll, EPOLL_CTL_MOD, e.fd, &ev);
        zRegistered[e.fd] = e.key;
    }
    for (auto it = zRegistered.begin(); it != zRegistered.end();) {
        if (wanted.count(it->first)) {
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

int NetWaitSet::lowestSignalled(const std::vector<Entry>& entries, const std::vector<int>& readyFds) const
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.object) {
            // Only events take part here; testing an event takes nothing from it.
            if (kTryWait(e.object) == kWaitObject0)
                return static_cast<int>(i);
        } else if (e.fd >= 0 && std::find(readyFds.begin(), readyFds.end(), e.fd) != readyFds.end()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int NetWaitSet::wait(const std::vector<Entry>& entries, std::uint32_t ms)
{
    reconcile(entries);
    EventFdWaiter waiter(zWakeFd);
    std::vector<KHandle> watched;
    for (const Entry& e : entries)
        if (e.object) {
            e.object->retain();
            e.object->addWaiter(&waiter);
            watched.push_back(e.object);
        }

    const Timer deadline(ms == kInfinite ? Infinity : ms / 1000.0);
    int result = -1;
    std::vector<int> ready;
    // Registered first, then looked at: a change after the look still wakes the wait.
    if (collect(0, ready) >= 0)
        result = lowestSignalled(entries, ready);
    while (result < 0) {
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
        result = lowestSignalled(entries, ready);
    }

    for (KHandle object : watched) {
        object->removeWaiter(&waiter);
        object->release();
    }
    return result;
}

} // namespace Vimu::Platform
