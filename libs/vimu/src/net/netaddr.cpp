// IPv4 address values, their texts and the uncached lookup.
#include <vimu/netaddr.h>

#include <vimu/error.h>
#include <vimu/stringreader.h>
#include <vimu/sysinfo.h>

#include "platform/resolver.h"

#include <algorithm>

namespace Vimu {

namespace {

std::uint32_t wordOf(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) noexcept
{
    std::uint32_t word = 0;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&word);
    bytes[0] = a;
    bytes[1] = b;
    bytes[2] = c;
    bytes[3] = d;
    return word;
}

// A sign and digits, perhaps with blanks around: what the system resolver takes for a
// port number rather than a service name.
bool looksNumeric(const String& service)
{
    const String t = service.trimmed();
    const unsigned char* p = t.constData();
    const int n = t.size().bytes();
    int i = (n > 0 && (p[0] == '+' || p[0] == '-')) ? 1 : 0;
    if (i >= n)
        return false;
    for (; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

} // namespace

IpAddr::IpAddr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) noexcept
    : zIp4(wordOf(a, b, c, d)), zPort(port)
{
}

IpAddr::IpAddr(WellKnown address, std::uint16_t port) noexcept : zIp4(0), zPort(port)
{
    switch (address) {
    case Loopback:
        zIp4 = wordOf(127, 0, 0, 1);
        break;
    case Broadcast:
        zIp4 = 0xFFFFFFFFu;
        break;
    default:
        break;
    }
}

String IpAddr::ipStr() const
{
    String text;
    text << int((*this)[0]) << '.' << int((*this)[1]) << '.' << int((*this)[2]) << '.' << int((*this)[3]);
    return text;
}

String IpAddr::asStr() const
{
    String text = ipStr();
    text << ':' << int(zPort);
    return text;
}

std::uint16_t IpAddr::checkPort(int port)
{
    if (port < 0 || port > 65535)
        throw errInvalidArgument("Invalid address port") << port;
    return static_cast<std::uint16_t>(port);
}

String IpAddr::composeAddrStr(const String& host, int port)
{
    checkPort(port);
    String text = host.isNull() ? String("") : host;
    text << ':' << port;
    return text;
}

String IpAddr::splitAddrStr(const String& address, int* port)
{
    const std::list<String> parts = address.split(Char(':'));
    if (parts.size() != 2)
        throw errInvalidArgument("Invalid address string") << address << ". Correct address format <host>:<port>";
    if (port) {
        bool ok = false;
        const int value = parts.back().asInt(&ok);
        if (!ok)
            throw errInvalidArgument("Invalid address port") << address;
        *port = value;
    }
    return parts.front();
}

std::vector<IpAddr> IpAddr::directDNSLookup(const String& address)
{
    return Internal::doForwardDNSLookup(address);
}

IpAddr IpAddr::forwardDNSLookup(const String& address, const Timer& timer)
{
    return AddressCache::instance().forwradResolve(address, timer);
}

String IpAddr::reverseDNSLookup() const
{
    return AddressCache::instance().reverseResolve(*this);
}

std::vector<std::uint32_t> IpAddr::localIPs()
{
    String self = composeAddrStr(SysInfo::hostName(true), 0);
    std::vector<std::uint32_t> words;
    for (const IpAddr& a : Internal::doForwardDNSLookup(self))
        words.push_back(a.ip4());
    return words;
}

bool IpAddr::isLocal() const
{
    if ((*this)[0] == 127)
        return true;
    try {
        const std::vector<std::uint32_t> own = localIPs();
        return std::find(own.begin(), own.end(), zIp4) != own.end();
    } catch (const Error&) {
        // Not knowing our own addresses means this one is not known to be ours.
        return false;
    }
}

namespace Internal {

std::vector<IpAddr> doForwardDNSLookup(const String& address)
{
    const auto colon = address.lastIndexOf(Char(':'));
    if (!colon)
        throw errNetServicePortNotSpeciied("doForwardDNSLookup") << address;
    const String host = address.left(colon.chars());
    const String service = address.mid(colon.chars() + 1);

    // The system resolver cuts a numeric port down to 16 bits (70000 would reach 4464).
    if (looksNumeric(service)) {
        bool ok = false;
        const int port = service.asInt(&ok);
        if (!ok || port < 0 || port > 65535)
            throw errInvalidArgument("Invalid address port") << address;
    }

    std::vector<Platform::ResolvedAddr> found;
    const int rc = Platform::resolveIpv4(host.isNull() ? "" : host.utf8(), service.isNull() ? "" : service.utf8(), found);
    if (rc != 0)
        throw Error(Error::codeNetHostNotFound, Platform::resolverErrorText(rc)) << address;

    std::vector<IpAddr> result;
    for (const Platform::ResolvedAddr& r : found) {
        const IpAddr a(r.ip4, r.port);
        if (a.ip4() == 0 || std::find(result.begin(), result.end(), a) != result.end())
            continue;
        result.push_back(a);
    }
    if (result.empty())
        throw errNetHostNotFound("doForwardDNSLookup") << address;
    return result;
}

} // namespace Internal

} // namespace Vimu
