// The one wait of a network thread: over kernel objects of the platform layer (its queues'
// events, the events its sockets ask for) and over sockets, all at once.
//
// The sockets sit in an epoll set (level-triggered, readable and peer-closed), the objects
// get a waiter that writes an eventfd that sits in the same set. After a wake-up every
// entry is looked at again in list order, so when several are signalled the lowest
// position wins, as the network thread's service order needs.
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
    struct Entry {
        KHandle object = nullptr;
        int fd = -1;
        std::uint64_t key = 0;
    };

    // Throws the system error when epoll or the eventfd cannot be made.
    NetWaitSet();
    ~NetWaitSet();
    NetWaitSet(const NetWaitSet&) = delete;
    NetWaitSet& operator=(const NetWaitSet&) = delete;

    // Waits up to ms (0xFFFFFFFF: forever) until an entry is signalled; the lowest
    // signalled position, or -1 on time-out. A failing system wait counts as a time-out.
    int wait(const std::vector<Entry>& entries, std::uint32_t ms);

private:
    void reconcile(const std::vector<Entry>& entries);
    // The lowest signalled position given the ready descriptors, or -1.
    int lowestSignalled(const std::vector<Entry>& entries, const std::vector<int>& readyFds) const;
    int collect(int ms, std::vector<int>& readyFds);

    int zEpoll;
    int zWakeFd;
    // Registered descriptors and the key they were registered for.
    std::unordered_map<int, std::uint64_t> zRegistered;
};

} // namespace Vimu::Platform
