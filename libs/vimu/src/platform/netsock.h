// BSD sockets behind the network layer: IPv4 TCP and UDP sockets, always non-blocking and
// close-on-exec, and the waits on them.
//
// Functions return 0 (or a count) on success and -1 with errno set on failure, and never
// throw; the callers turn errno into Vimu::Error values (Error::lastNetErr maps it to the
// Windows socket numbers that the library's callers compare). Addresses are the IPv4 word
// in network byte order and the port in host order, as Vimu::IpAddr keeps them. Sends never
// raise SIGPIPE. Descriptor 0 is a valid socket; only a negative one is none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vimu::Platform {

// A new socket, or -1.
int sockCreate(bool stream);
// Closes; a negative descriptor is ignored.
void sockClose(int fd);
// Clears inheritance by child processes (close-on-exec).
int sockSetNonInherited(int fd);
int sockSetNonBlock(int fd, bool on);

int sockSetBufSize(int fd, bool receive, int bytes);
int sockGetBufSize(int fd, bool receive, int& bytes);
int sockSetNoDelay(int fd, bool on);
int sockSetKeepAlive(int fd, bool on);
// Probes after `seconds` of silence, then every `seconds`, 10 of them.
int sockSetKeepAliveTimes(int fd, int seconds);
// Listeners only: lets a restarted server bind a port with connections in TIME_WAIT.
int sockSetReuseAddr(int fd);
int sockMulticastMembership(int fd, bool join, std::uint32_t group);
int sockMulticastOptions(int fd, bool loopback, int ttl);

int sockBind(int fd, std::uint32_t ip4, std::uint16_t port);
int sockListen(int fd, int backlog);
// The accepted socket (non-blocking, close-on-exec), or -1.
int sockAccept(int fd);
// 0 when connected at once; -1 with EINPROGRESS while the connect goes on.
int sockConnect(int fd, std::uint32_t ip4, std::uint16_t port);
// The error of a finished non-blocking connect (0 for success), or -1.
int sockPendingError(int fd, int& error);

// EAFNOSUPPORT when the end is not IPv4.
int sockLocalAddress(int fd, std::uint32_t& ip4, std::uint16_t& port);
int sockPeerAddress(int fd, std::uint32_t& ip4, std::uint16_t& port);

// Gathers head and body (either may be empty) into one send: a stream send, or one datagram
// to the destination when destIp is given. Bytes sent, or -1.
long sockSend(int fd, const void* head, std::size_t headSize, const void* body, std::size_t bodySize,
              const std::uint32_t* destIp, std::uint16_t destPort);
// Bytes read (0: the peer closed), or -1. With from, the sender of a datagram (zero on a
// stream).
long sockRecv(int fd, void* buffer, std::size_t size, bool peek, std::uint32_t* fromIp, std::uint16_t* fromPort);
// how: 0 receiving, 1 sending, 2 both.
int sockShutdown(int fd, int how);

// Waits up to ms (negative: forever) for the socket to become readable or writable as
// asked: 1 with what it became, 0 on time-out, -1 on failure. `error` tells of an error
// or hang-up condition.
int sockWait(int fd, bool forRead, bool forWrite, int ms, bool& readable, bool& writable, bool& error);
// Up to 64 sockets: 0 on time-out, i + 1 for readable socket i, ~i for one in an
// exceptional condition (those first), -1 on failure, -2 when the system reports a
// descriptor that is not in the list.
int sockSelect(int count, const int* fds, int ms);

} // namespace Vimu::Platform
