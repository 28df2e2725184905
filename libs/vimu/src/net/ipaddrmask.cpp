#include <vimu/ipaddrmask.h>

#include <vimu/error.h>
#include <vimu/netaddr.h>

#include <arpa/inet.h>

#include <iterator>

namespace Vimu {

IpAddrMask::IpAddrMask(std::uint32_t address, int maskBits) : zAddress(address), zMaskBits(0)
{
    setMaskBits(maskBits);
}

void IpAddrMask::setMaskBits(int bits)
{
    if (bits < 0 || bits > 32)
        throw errInvalidArgument("invalid mask: ") << bits;
    zMaskBits = bits;
}

std::uint32_t IpAddrMask::mask() const noexcept
{
    const std::uint32_t host = zMaskBits == 0 ? 0u : 0xFFFFFFFFu << (32 - zMaskBits);
    return htonl(host);
}

IpAddr IpAddrMask::addr() const
{
    return IpAddr(zAddress, 0);
}

void IpAddrMask::setMask(std::uint32_t netmask)
{
    // One run of ones from the top bit: its complement is a run of ones from bit 0, and
    // such a run plus one is a power of two (or wraps to 0 for the empty mask).
    const std::uint32_t rest = ~netmask;
    if ((rest & (rest + 1)) != 0) {
        String text("invalid mask: ");
        text << String::number(netmask, "%x");
        throw errInvalidArgument(text);
    }
    setMaskBits(__builtin_popcount(netmask));
}

bool IpAddrMask::match(const IpAddr& address) const noexcept
{
    const std::uint32_t bits = mask();
    return (address.ip4() & bits) == (zAddress & bits);
}

String IpAddrMask::asStr() const
{
    const auto* octets = reinterpret_cast<const unsigned char*>(&zAddress);
    String text;
    text << static_cast<int>(octets[0]) << '.' << static_cast<int>(octets[1]) << '.' << static_cast<int>(octets[2])
         << '.' << static_cast<int>(octets[3]) << '/' << zMaskBits;
    return text;
}

IpAddrMask IpAddrMask::fromStr(const String& text)
{
    const std::list<String> parts = text.split(Char('/'));
    if (parts.size() != 2)
        throw errInvalidArgument("Invalid address mask") << text << ". Correct address format is <ip>/<mask>";
    IpAddrMask result;
    bool ok = false;
    const int bits = parts.back().asInt(&ok);
    if (!ok)
        throw errInvalidArgument("invalid mask: ") << parts.back();
    result.setMaskBits(bits);
    const std::list<String> octets = parts.front().split(Char('.'));
    if (octets.size() != 4)
        throw errInvalidArgument("Invalid ip address: ") << parts.front();
    auto* bytes = reinterpret_cast<unsigned char*>(&result.zAddress);
    for (const String& octet : octets) {
        const int v = octet.asInt(&ok);
        if (!ok || v < 0 || v > 255)
            throw errInvalidArgument("Invalid ip address: ") << parts.front();
        *bytes++ = static_cast<unsigned char>(v);
    }
    return result;
}

} // namespace Vimu
