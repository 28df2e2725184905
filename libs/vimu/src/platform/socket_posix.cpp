#include "platform/netsock.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

sockaddr_in makeAddress(std::uint32_t ip4, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip4;
    a.sin_port = htons(port);
    return a;
}

int readAddress(const sockaddr_storage& storage, std::uint32_t& ip4, std::uint16_t& port)
{
    if (storage.ss_family != AF_INET) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
    ip4 = a->sin_addr.s_addr;
    port = ntohs(a->sin_port);
    return 0;
}

int setInt(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof(value));
}

} // namespace

int sockCreate(bool stream)
{
    return socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

void sockClose(int fd)
{
    if (fd < 0)
        return;
    const int saved = errno;
    // EINTR still leaves the descriptor closed on Linux: never retry.
    close(fd);
    errno = saved;
}

int sockSetNonInherited(int fd)
{
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0)
        return -1;
    return fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0 ? -1 : 0;
}

int sockSetNonBlock(int fd, bool on)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    return fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0 ? -1 : 0;
}

int sockSetBufSize(int fd, bool receive, int bytes)
{
    return setInt(fd, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, bytes);
}

int sockGetBufSize(int fd, bool receive, int& bytes)
{
    socklen_t length = sizeof(bytes);
    if (getsockopt(fd, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, &bytes, &length) < 0)
        return -1;
    // The kernel doubles what it is given (its own bookkeeping), and reports the doubled
    // size: half of it is what the caller's request compares with.
    bytes /= 2;
    return 0;
}

int sockSetNoDelay(int fd, bool on)
{
    return setInt(fd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

int sockSetKeepAlive(int fd, bool on)
{
    return setInt(fd, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0);
}

int sockSetKeepAliveTimes(int fd, int seconds)
{
    if (setInt(fd, IPPROTO_TCP, TCP_KEEPIDLE, seconds) < 0 || setInt(fd, IPPROTO_TCP, TCP_KEEPINTVL, seconds) < 0 ||
        setInt(fd, IPPROTO_TCP, TCP_KEEPCNT, 10) < 0)
        return -1;
    return 0;
}

int sockSetReuseAddr(int fd)
{
    return setInt(fd, SOL_SOCKET, SO_REUSEADDR, 1);
}

int sockMulticastMembership(int fd, bool join, std::uint32_t group)
{
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request, sizeof(request));
}

int sockMulticastOptions(int fd, bool loopback, int ttl)
{
    const unsigned char loop = loopback ? 1 : 0;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop)) < 0)
        return -1;
    const unsigned char hops = static_cast<unsigned char>(ttl < 0 ? 0 : ttl > 255 ? 255 : ttl);
    return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof(hops));
}

int sockBind(int fd, std::uint32_t ip4, std::uint16_t port)
{
    const sockaddr_in a = makeAddress(ip4, port);
    return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
}

int sockListen(int fd, int backlog)
{
    return listen(fd, backlog);
}

int sockAccept(int fd)
{
    for (;;) {
        const int accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (accepted >= 0 || errno != EINTR)
            return accepted;
    }
}

int sockConnect(int fd, std::uint32_t ip4, std::uint16_t port)
{
    const sockaddr_in a = makeAddress(ip4, port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0)
        return 0;
    // An interrupted connect goes on in the background, like one in progress.
    if (errno == EINTR)
        errno = EINPROGRESS;
    return -1;
}

int sockPendingError(int fd, int& error)
{
    socklen_t length = sizeof(error);
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
}

int sockLocalAddress(int fd, std::uint32_t& ip4, std::uint16_t& port)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) < 0)
        return -1;
    return readAddress(storage, ip4, port);
}

int sockPeerAddress(int fd, std::uint32_t& ip4, std::uint16_t& port)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) < 0)
        return -1;
    return readAddress(storage, ip4, port);
}

long sockSend(int fd, const void* head, std::size_t headSize, const void* body, std::size_t bodySize,
              const std::uint32_t* destIp, std::uint16_t destPort)
{
    iovec parts[2];
    int count = 0;
    if (headSize) {
        parts[count].iov_base = const_cast<void*>(head);
        parts[count++].iov_len = headSize;
    }
    if (bodySize) {
        parts[count].iov_base = const_cast<void*>(body);
        parts[count++].iov_len = bodySize;
    }
    sockaddr_in destination{};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    if (destIp) {
        destination = makeAddress(*destIp, destPort);
        message.msg_name = &destination;
        message.msg_namelen = sizeof(destination);
    }
    for (;;) {
        const long sent = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0 || errno != EINTR)
            return sent;
    }
}

long sockRecv(int fd, void* buffer, std::size_t size, bool peek, std::uint32_t* fromIp, std::uint16_t* fromPort)
{
    sockaddr_storage from{};
    socklen_t length = sizeof(from);
    for (;;) {
        const long got = recvfrom(fd, buffer, size, MSG_DONTWAIT | (peek ? MSG_PEEK : 0),
                                  reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got >= 0 && fromIp && fromPort) {
            *fromIp = 0;
            *fromPort = 0;
            if (length >= sizeof(sockaddr_in) && from.ss_family == AF_INET) {
                const auto* a = reinterpret_cast<const sockaddr_in*>(&from);
                *fromIp = a->sin_addr.s_addr;
                *fromPort = ntohs(a->sin_port);
            }
        }
        return got;
    }
}

int sockShutdown(int fd, int how)
{
    return shutdown(fd, how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR);
}

int sockWait(int fd, bool forRead, bool forWrite, int ms, bool& readable, bool& writable, bool& error)
{
    pollfd p{};
    p.fd = fd;
    p.events = static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0));
    readable = writable = error = false;
    const int result = poll(&p, 1, ms < 0 ? -1 : ms);
    if (result <= 0)
        return result;
    readable = (p.revents & POLLIN) != 0;
    writable = (p.revents & POLLOUT) != 0;
    error = (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    return 1;
}

int sockSelect(int count, const int* fds, int ms)
{
    if (count < 0 || count > 64) {
        errno = EINVAL;
        return -1;
    }
    pollfd p[64];
    for (int i = 0; i < count; ++i) {
        p[i].fd = fds[i];
        p[i].events = POLLIN | POLLPRI;
        p[i].revents = 0;
    }
    const int result = poll(p, static_cast<nfds_t>(count), ms < 0 ? -1 : ms);
    if (result <= 0)
        return result;
    for (int i = 0; i < count; ++i)
        if (p[i].revents & (POLLPRI | POLLERR | POLLNVAL))
            return ~i;
    for (int i = 0; i < count; ++i)
        if (p[i].revents & (POLLIN | POLLHUP))
            return i + 1;
    return -2;
}

} // namespace Vimu::Platform
