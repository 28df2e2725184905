// Socket queues: the message list, its loopback wake-up socket and the send-and-wait gate.

#include <vimu/error.h>
#include <vimu/netaddr.h>
#include <vimu/netsocket.h>
#include <vimu/socketqueue.h>

#include "platform/netsock.h"

#include <cerrno>
#include <climits>
#include <vector>

namespace Vimu {

SocketQueueMsg::~SocketQueueMsg() = default;

SocketQueue::SocketQueue() : zSendGate(1), zDrained(false), zSignalSocket(-1), zSignalPort(0)
{
    zSignalSocket = Platform::sockCreate(false);
    if (zSignalSocket < 0)
        throw Error::lastNetErr("Can not create event socket");
    try {
        if (Platform::sockSetNonInherited(zSignalSocket) < 0)
            throw Error::lastSysErr("convertSockToNonInherited() failed");
        if (Platform::sockSetNonBlock(zSignalSocket, true) < 0)
            throw Error::lastNetErr("Set setSocketToNonBlock Failed");
        // Loopback only, and connected to itself: no other host can reach the socket, and
        // the kernel drops datagrams from any other local sender, so nobody else can wake
        // the consumer or keep it awake.
        const IpAddr loopback(IpAddr::Loopback, 0);
        if (Platform::sockBind(zSignalSocket, loopback.ip4(), 0) < 0)
            throw Error::lastNetErr("SocketQueue: Bind socket failed.");
        std::uint32_t ip = 0;
        if (Platform::sockLocalAddress(zSignalSocket, ip, zSignalPort) < 0)
            throw Error::lastNetErr("getsockname() failed");
        if (Platform::sockConnect(zSignalSocket, ip, zSignalPort) < 0)
            throw Error::lastNetErr("SocketQueue: connect() failed");
    } catch (...) {
        Platform::sockClose(zSignalSocket);
        throw;
    }
}

SocketQueue::~SocketQueue()
{
    Platform::sockClose(zSignalSocket);
    zSignalSocket = -1;
    // zMessages goes with the members, releasing what was never taken.
}

void SocketQueue::syncSignal_noLock()
{
    if (!zMessages.empty()) {
        if (isSignaled())
            return;
        // The bytes mean nothing; a lost datagram only costs the consumer a turn, and the
        // next change of the list sends another.
        static const char wake[4] = {'w', 'a', 'k', 'e'};
        Platform::sockSend(zSignalSocket, nullptr, 0, wake, sizeof wake, nullptr, 0);
        return;
    }
    char sink[512];
    for (;;) {
        const long n = Platform::sockRecv(zSignalSocket, sink, sizeof sink, false, nullptr, nullptr);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            throw Error::lastNetErr("SocketQueue: recv() failed");
        }
    }
}

void SocketQueue::post(MsgRef msg)
{
    RecuLocker hold(zLock);
    zMessages.push_back(msg);
    syncSignal_noLock();
}

bool SocketQueue::send(MsgRef msg, const Timer& timer)
{
    if (!zSendGate.get(timer))
        return false;
    struct Gate {
        const Semaphore& sema;
        ~Gate() { sema.release(); }
    } gate{zSendGate};
    {
        RecuLocker hold(zLock);
        zDrained.reset();
        zMessages.push_back(msg);
        syncSignal_noLock();
    }
    msg.drop();
    return zDrained.wait(timer);
}

SocketQueue::MsgRef SocketQueue::peekMsg()
{
    MsgRef result;
    RecuLocker hold(zLock);
    if (!zMessages.empty()) {
        result = zMessages.front();
        zMessages.pop_front();
    } else {
        try {
            zDrained.set();
        } catch (const Error&) {
            // A sender that misses the drain runs into its own time-out; nothing to mend here.
        }
    }
    syncSignal_noLock();
    return result;
}

int SocketQueue::select(int count, const int* handles, const Timer& timer)
{
    // Each socket is watched once, at its first place; the positions of the answer are
    // those of the full list (the queue's socket first).
    std::vector<int> distinct;
    std::vector<int> position;
    distinct.reserve(static_cast<std::size_t>(count) + 1);
    position.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = -1; i < count; ++i) {
        const int fd = i < 0 ? zSignalSocket : handles[i];
        bool seen = false;
        for (int d : distinct)
            if (d == fd) {
                seen = true;
                break;
            }
        if (seen)
            continue;
        distinct.push_back(fd);
        position.push_back(i + 1);
    }
    const std::uint32_t rest = timer.restMiliSecs();
    const int ms = rest == Timer::zMsInfinite ? -1 : static_cast<int>(rest > INT_MAX ? INT_MAX : rest);
    const int result = NetSocket::xSelect(static_cast<int>(distinct.size()), distinct.data(), ms);
    if (result > 0)
        return position[static_cast<std::size_t>(result - 1)] + 1;
    if (result < 0)
        return ~position[static_cast<std::size_t>(~result)];
    return 0;
}

bool SocketQueue::isEmpty() const
{
    RecuLocker hold(zLock);
    return zMessages.empty();
}

bool SocketQueue::isSignaled() const
{
    bool readable = false, writable = false, failed = false;
    return Platform::sockWait(zSignalSocket, true, false, 0, readable, writable, failed) > 0 && readable;
}

} // namespace Vimu
