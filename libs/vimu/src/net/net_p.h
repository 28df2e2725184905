// Helpers shared by the sources of the network layer.
#pragma once

#include <vimu/error.h>
#include <vimu/netaddr.h>
#include <vimu/string.h>
#include <vimu/timer.h>

namespace Vimu::Internal {

// The next id of a network object: sockets and network threads share one counter, which
// starts at 1 and never hands out 0.
int nextNetObjectID();

// ---- Socket primitives of the set-up paths (they raise Vimu::Error) ----

// A non-blocking, non-inherited TCP or UDP socket.
int createSocket(bool stream);
// Connects within the timer: errTimeout "directConnect()" when it runs out, code 1 when the
// peer refused or cannot be reached.
void directConnect(int fd, const IpAddr& address, const Timer& timer);
// Binds to `address` when it is not empty, else to 127.0.0.1 (localOnly) or every address,
// on the port, then listens.
void bindAndListen(int fd, int port, int backlog, bool localOnly, const String& address = String());
// Binds the socket to the local address (port 0: any) it is to use; nothing for an empty one.
void bindLocalAddress(int fd, const String& address, int port);
// The two ends of a socket; errInvalidArgument "Wrong address family" for one that is not
// IPv4.
IpAddr localAddressOf(int fd);
IpAddr peerAddressOf(int fd);
// Sends every byte during a set-up exchange; a full send space raises errNetSendDataError
// "shotSendBuffer() failed".
void shotSendBuffer(int fd, const char* bytes, int count);

} // namespace Vimu::Internal
