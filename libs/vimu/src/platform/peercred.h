// Who is at the other end of a loopback TCP connection.
//
// A port on 127.0.0.1 is open to every local account; services that mean to serve only
// their own process's user check the peer's owner before trusting it.
#pragma once

#include <cstdint>

namespace Vimu::Platform {

// Whether the local socket that connected to fd (an accepted loopback TCP connection) is
// owned by this process's effective user. False when the owner cannot be found out.
bool sockPeerIsSameUser(int fd);

} // namespace Vimu::Platform
