// Vimu::IpAddrMask: an IPv4 address with a prefix length ("10.0.0.0/8"), as the host-based
// access rules and the configuration files hold it.
//
//     Vimu::IpAddrMask m = Vimu::IpAddrMask::fromStr("192.168.1.0/24");
//     m.asStr();          // "192.168.1.0/24"
//     m.mask();           // 255.255.255.0 in network byte order
//     m.match(peer);      // needs <vimu/netaddr.h> for the IpAddr
//
// The address word is in network byte order: the first octet of the dotted form is the
// first byte in memory.
#pragma once

#include <vimu/global.h>
#include <vimu/string.h>

#include <cstdint>

namespace Vimu {

class IpAddr;

class VIMU_EXPORT IpAddrMask {
public:
    // 0.0.0.0/0.
    constexpr IpAddrMask() noexcept : zAddress(0), zMaskBits(0) {}
    // The width must lie in 0..32 (errInvalidArgument "invalid mask: " otherwise).
    IpAddrMask(std::uint32_t address, int maskBits);

    std::uint32_t address() const noexcept { return zAddress; }
    void setAddress(std::uint32_t address) noexcept { zAddress = address; }
    // The address with port 0.
    IpAddr addr() const;
    int maskBits() const noexcept { return zMaskBits; }
    // 0..32; errInvalidArgument "invalid mask: " with the number otherwise.
    void setMaskBits(int bits);
    // The netmask of maskBits leading one bits, in network byte order.
    std::uint32_t mask() const noexcept;
    // Sets the width from a netmask in host byte order (255.255.255.0 is 0xFFFFFF00): its
    // one bits must be one run from the top bit (0 allowed); errInvalidArgument "invalid
    // mask: " with the value in hexadecimal otherwise.
    void setMask(std::uint32_t netmask);
    // True when the address (port ignored) agrees with this address in its first maskBits
    // bits; a width of 0 matches everything.
    bool match(const IpAddr& address) const noexcept;

    // Dotted address, "/", prefix length.
    String asStr() const;
    // Exactly "<a.b.c.d>/<bits>": "Invalid address mask" for another shape, "Invalid ip
    // address: " for octets outside 0..255, "invalid mask: " for a width outside 0..32 (all
    // errInvalidArgument).
    static IpAddrMask fromStr(const String& text);

    bool operator==(const IpAddrMask& o) const noexcept { return zAddress == o.zAddress && zMaskBits == o.zMaskBits; }
    bool operator!=(const IpAddrMask& o) const noexcept { return !(*this == o); }

private:
    std::uint32_t zAddress;
    int zMaskBits;
};

} // namespace Vimu
