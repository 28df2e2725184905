// The one wait of a network thread: over kernel objects of the platform layer (its queues'
// events, the events its sockets ask for) and over sockets, all at once.
//
// The sockets sit in an epoll set (level-triggered, for what each entry asks: readable and
// peer-closed, writable), the objects get a waiter that writes an eventfd that sits in the
// same set. A wait reports every signalled entry, in list order.
#pragma once

#include <vimu/syncdata.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Vimu::Platform {

class NetWaitSet {
public:
    // An object to wait on (object set, fd negative) or a socket (fd set, object null).
    // key names the socket's owner: a descriptor that comes back with another key is a new
    // socket, even when the number is the same.
    enum Events : unsigned { readable = 1, writable = 2 };
    struct Entry {
        KHandle object = nullptr;
        int fd = -1;
        std::uint64_t key = 0;
        unsigned events = readable;
    };

    // Throws the system error when epoll or the eventfd cannot be made.
    NetWaitSet();
    ~NetWaitSet();
    NetWaitSet(const NetWaitSet&) = delete;
    NetWaitSet& operator=(const NetWaitSet&) = delete;

    // Brings the epoll set in line with the sockets of entries: new ones are added, and the
    // ones no longer listed are taken out by their numbers. The caller keeps every socket
    // open from the update that adds it to the update that takes it out again: a number
    // whose socket has been closed may already name another file of the process.
    void update(const std::vector<Entry>& entries);
    // Waits up to ms (0xFFFFFFFF: forever) until an entry is signalled and fills
    // `signalled` with every signalled position, lowest first; their number, 0 on time-out.
    // A failing system wait counts as a time-out. The sockets are the ones of the last
    // update.
    int wait(const std::vector<Entry>& entries, std::uint32_t ms, std::vector<int>& signalled);
    // The same, for the lowest signalled position only: it, or -1 on time-out.
    int wait(const std::vector<Entry>& entries, std::uint32_t ms)
    {
        std::vector<int> signalled;
        return wait(entries, ms, signalled) > 0 ? signalled.front() : -1;
    }

private:
    void findSignalled(const std::vector<Entry>& entries, std::vector<int>& readyFds, std::vector<int>& signalled) const;
    int collect(int ms, std::vector<int>& readyFds);

    int zEpoll;
    int zWakeFd;
    // Registered descriptors: the key and the events they were registered for.
    struct Registration {
        std::uint64_t key;
        unsigned events;
        bool seen;
    };
    std::unordered_map<int, Registration> zRegistered;
};

} // namespace Vimu::Platform
