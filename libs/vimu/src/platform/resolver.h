// The system's name resolver, IPv4 only. Callers that must not wait longer than their own
// time-out run it on a thread of their own (the address cache's resolvers).
#pragma once

#include <cstdint>
#include <vector>

namespace Vimu::Platform {

struct ResolvedAddr {
    // Network byte order.
    std::uint32_t ip4;
    // Host byte order.
    std::uint16_t port;
};

// Every IPv4 stream address the resolver gives for host and service (a number or a service
// name, UTF-8), in resolver order, duplicates included. Returns 0, or the resolver's own
// code when it fails.
int resolveIpv4(const char* host, const char* service, std::vector<ResolvedAddr>& out);

// The resolver's description of one of its codes.
const char* resolverErrorText(int code);

} // namespace Vimu::Platform
