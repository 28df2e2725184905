#include <vimu/ipaddrmask.h>

#include <vimu/error.h>
#include <vimu/netaddr.h>
#include <vimu/strcompare.h>
#include <vimu/strnumber.h>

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
    // The text is read in place: the separators are 7-bit, so their byte positions found in
    // the UTF-8 bound the address, the mask and each octet without copying them out.
    const unsigned char* data = text.constData();
    const StrCur size = text.isNull() ? StrCur() : text.size();
    const auto find = [&](char c, const StrCur& from) {
        return from < size ? Internal::indexOf(data, size, Char(c), from, true) : StrCur(-1);
    };
    const StrCur slash = find('/', StrCur());
    if (!~slash || ~find('/', slash + StrCur(1)))
        throw errInvalidArgument("Invalid address mask") << text << ". Correct address format is <ip>/<mask>";
    IpAddrMask result;
    bool ok = false;
    const StrCur maskAt = slash + StrCur(1);
    const int bits = Internal::toInt(data + maskAt.bytes(), size - maskAt, 10, &ok, false);
    if (!ok)
        throw errInvalidArgument("invalid mask: ") << text.part(maskAt, size - maskAt);
    result.setMaskBits(bits);
    const auto badAddress = [&] { return errInvalidArgument("Invalid ip address: ") << text.part(StrCur(), slash); };
    auto* bytes = reinterpret_cast<unsigned char*>(&result.zAddress);
    StrCur start;
    for (int i = 0; i < 4; ++i) {
        StrCur end = find('.', start);
        if (!~end || end.chars() >= slash.chars())
            end = slash;
        if ((i < 3) != (end.chars() < slash.chars()))
            throw badAddress();
        const int v = Internal::toInt(data + start.bytes(), end - start, 10, &ok, false);
        if (!ok || v < 0 || v > 255)
            throw badAddress();
        *bytes++ = static_cast<unsigned char>(v);
        start = end + StrCur(1);
    }
    return result;
}

} // namespace Vimu
