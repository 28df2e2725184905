// IPv4 addresses of the network layer and the name resolution behind them.
//
// Vimu::IpAddr is an address with a port: the address word in network byte order (the first
// octet of the dotted form is the first byte in memory), the port in host order. Every
// address text of the network layer is a host, ":" and a port ("files.example:5000",
// "10.0.0.7:0"); the host may be a name or a dotted address.
//
//     Vimu::IpAddr a(10, 0, 0, 7, 80);
//     a.asStr();                                           // "10.0.0.7:80"
//     Vimu::IpAddr s = Vimu::IpAddr::forwardDNSLookup("files.example:5000", Vimu::Timer(5.0));
//     s.reverseDNSLookup();                                // "files.example:5000"
//
// forwardDNSLookup goes through the process's address cache (made by Vimu::init): each
// name is resolved on a resolver thread of its own, so a caller gives up after its own
// time-out while the answer is still stored for the next caller; answers older than ten
// minutes are refreshed in the background, and a name that failed three times in a row is
// refused at once for three minutes. directDNSLookup asks the system resolver every time.
//
// Vimu::IpAddrMask (<vimu/ipaddrmask.h>) is the address-with-prefix of the access rules;
// this header completes the IpAddr its addr() and match() take.
#pragma once

#include <vimu/global.h>
#include <vimu/ipaddrmask.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/timer.h>

#include <cstdint>
#include <vector>

namespace Vimu {

class VIMU_EXPORT IpAddr {
public:
    enum WellKnown : int { Any = 0, Loopback = 1, Broadcast = 2 };

    // 0.0.0.0, port 0.
    constexpr IpAddr() noexcept : zIp4(0), zPort(0) {}
    IpAddr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port = 0) noexcept;
    // `ip4` already in network byte order.
    constexpr IpAddr(std::uint32_t ip4, std::uint16_t port) noexcept : zIp4(ip4), zPort(port) {}
    // Any: 0.0.0.0, Loopback: 127.0.0.1, Broadcast: 255.255.255.255.
    IpAddr(WellKnown address, std::uint16_t port = 0) noexcept;

    bool operator==(const IpAddr& o) const noexcept { return zIp4 == o.zIp4 && zPort == o.zPort; }
    bool operator!=(const IpAddr& o) const noexcept { return !(*this == o); }
    // Only a key order for maps: the stored word as a number in this machine's byte order,
    // then the port.
    bool operator<(const IpAddr& o) const noexcept { return zIp4 < o.zIp4 || (zIp4 == o.zIp4 && zPort < o.zPort); }
    // Octet i of the dotted form (0 is the first); i must lie in 0..3.
    std::uint8_t operator[](int i) const noexcept { return reinterpret_cast<const std::uint8_t*>(&zIp4)[i]; }

    std::uint32_t ip4() const noexcept { return zIp4; }
    std::uint32_t& ip4() noexcept { return zIp4; }
    std::uint16_t port() const noexcept { return zPort; }
    std::uint16_t& port() noexcept { return zPort; }

    static std::uint16_t ntoh(std::uint16_t v) noexcept { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
    static std::uint32_t ntoh(std::uint32_t v) noexcept { return __builtin_bswap32(v); }

    // "10.0.0.7:80".
    String asStr() const;
    // "10.0.0.7", without the port.
    String ipStr() const;

    // The port as 16 bits; errInvalidArgument "Invalid address port" with the number for
    // anything outside 0..65535, which must never be cut down to 16 bits.
    static std::uint16_t checkPort(int port);
    // host + ":" + port, the port checked as by checkPort.
    static String composeAddrStr(const String& host, int port);
    // The host part of "<host>:<port>"; with `port`, the port is read too (decimal, its
    // range not checked). errInvalidArgument for any other shape or a port that is no number.
    static String splitAddrStr(const String& address, int* port = nullptr);

    // Every distinct IPv4 address and port the system resolver gives for the address text,
    // in resolver order; 6104 when the text has no ":", 6105 when nothing is found.
    static std::vector<IpAddr> directDNSLookup(const String& address);
    // The first address through the process's cache, waiting at most for the timer (a
    // cached answer comes back even on an expired timer). 6007 before Vimu::init, 6105 when
    // the name is not found, not found in time, or refused after repeated failures.
    static IpAddr forwardDNSLookup(const String& address, const Timer& timer);
    // The address text the cache last resolved to exactly this address and port, else
    // asStr(); never asks the network. 6007 before Vimu::init.
    String reverseDNSLookup() const;
    // 127.x.x.x, or one of the addresses of this computer's fully qualified name (port
    // ignored); false when that lookup fails.
    bool isLocal() const;
    // The address words of this computer's fully qualified name, in resolver order.
    static std::vector<std::uint32_t> localIPs();

private:
    std::uint32_t zIp4;
    std::uint16_t zPort;
};

namespace Internal {

// The uncached lookup of an address text (IpAddr::directDNSLookup).
VIMU_EXPORT std::vector<IpAddr> doForwardDNSLookup(const String& address);

} // namespace Internal

// ---- The address cache ----

// The process's memory of resolved names; Vimu::init makes the one instance that
// IpAddr::forwardDNSLookup and reverseDNSLookup use. Any thread may call it; its lock is
// held only for map work, never while the system resolver runs or a caller waits.
class VIMU_EXPORT AddressCache {
public:
    class Resolver;
    struct Core;

    // What a resolver thread runs for one address text: the system resolver, unless a
    // test needs a slow or failing one.
    using Lookup = std::vector<IpAddr> (*)(const String& address);

    // How old an answer may grow before it is refreshed, and how long a name that failed
    // three times in a row is refused, in seconds. The library's cache uses the defaults.
    explicit AddressCache(double refreshAge = 600.0, double blacklistTime = 180.0,
                          Lookup lookup = &Internal::doForwardDNSLookup);
    // Lookups still waiting fail with 6007 "AddressCache is closing"; resolvers still
    // running store nothing. Waits for them outside the cache's lock.
    ~AddressCache();
    AddressCache(const AddressCache&) = delete;
    AddressCache& operator=(const AddressCache&) = delete;

    // The cached forward lookup behind IpAddr::forwardDNSLookup. A text without ":" fails
    // at once with 6104, as the uncached lookup does.
    IpAddr forwradResolve(const String& address, const Timer& timer);
    // The text that last resolved to exactly this address and port, else address.asStr().
    String reverseResolve(const IpAddr& address) const;

    // The process's cache; 6007 "Vimu was not initialized" before start-up.
    static AddressCache& instance();

private:
    Ref<Core> zCore;
};

} // namespace Vimu
