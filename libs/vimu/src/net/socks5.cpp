// The SOCKS5 client exchange, the proxy settings and the UDP associations.

#include <vimu/log.h>
#include <vimu/socks5.h>

#include "net/net_p.h"
#include "platform/netsock.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace Vimu {

namespace {

// Longer names are refused although the length byte could say 255.
constexpr int kMaxField = 250;

std::string_view bytesOf(const String& s)
{
    const int n = s.size().bytes();
    return n > 0 ? std::string_view(reinterpret_cast<const char*>(s.constData()), static_cast<std::size_t>(n))
                 : std::string_view();
}

void sendAll(int fd, const std::string& bytes)
{
    Internal::shotSendBuffer(fd, bytes.data(), static_cast<int>(bytes.size()));
}

// A decimal number of 0..65535 and nothing else.
bool parsePort(std::string_view text, std::uint16_t& port)
{
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

const char* replyText(int code)
{
    switch (code) {
    case 1: return "ProxyServer said: general failure";
    case 2: return "ProxyServer said: connection not allowed by ruleset";
    case 3: return "ProxyServer said: network unreachable";
    case 4: return "ProxyServer said: host unreachable";
    case 5: return "ProxyServer said: connection refused by destination host";
    case 6: return "ProxyServer said: TTL expired";
    case 7: return "ProxyServer said: command not supported / protocol error";
    case 8: return "ProxyServer said: address type not supported";
    default: return "Unknown proxy server error";
    }
}

} // namespace

// ---- The exchange ----

namespace Internal {

void recvBuffer(int fd, char* buffer, int count, const Timer& timer)
{
    try {
        int got = 0;
        while (got < count) {
            const long n = Platform::sockRecv(fd, buffer + got, static_cast<std::size_t>(count - got), false, nullptr,
                                              nullptr);
            if (n > 0) {
                got += static_cast<int>(n);
                continue;
            }
            if (n == 0)
                throw Error(Error::codeDefault, "proxy-server closed session");
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                throw Error::lastNetErr();
            if (timer.expired())
                throw errTimeout("SocketInternal::recvBuffer()");
            // Wait for the bytes rather than spin; at most the timer's rest.
            bool readable, writable, failed;
            const std::uint32_t rest = timer.restMiliSecs();
            const int ms = rest == Timer::zMsInfinite ? -1 : static_cast<int>(rest > INT_MAX ? INT_MAX : rest);
            Platform::sockWait(fd, true, false, ms, readable, writable, failed);
        }
    } catch (Error& e) {
        e << "recv() while setup session";
        throw;
    }
}

IpAddr proxyHandshake(int command, int fd, const String& target, const String& user, const String& password,
                      const Timer& timer)
{
    const std::string_view userBytes = bytesOf(user);
    const std::string_view passwordBytes = bytesOf(password);
    const bool offerPassword = !passwordBytes.empty();

    // 1. Methods: none, and username/password only when there is a password.
    std::string greeting{'\x05', offerPassword ? '\x02' : '\x01', '\x00'};
    if (offerPassword)
        greeting += '\x02';
    sendAll(fd, greeting);
    char choice[2];
    recvBuffer(fd, choice, 2, timer);
    if (choice[0] != 5)
        throw Error(Error::codeDefault, "Proxy server version is incorrect");
    const unsigned char method = static_cast<unsigned char>(choice[1]);
    // A proxy that picks a method we did not offer would have us talk a protocol we do not
    // know (or skip the password we meant to give): refuse it like 0xFF.
    if (method == 0xFF || !(method == 0x00 || (method == 0x02 && offerPassword)))
        throw Error(Error::codeDefault, "Can't negotiate ProxyServer authentication method");

    // 2. Username/password.
    if (method == 0x02) {
        if (userBytes.empty() || userBytes.size() > kMaxField)
            throw Error(Error::codeInvalidArgument, "proxy userName is too long");
        if (passwordBytes.size() > kMaxField)
            throw Error(Error::codeInvalidArgument, "proxy password is too long");
        std::string credentials{'\x01', static_cast<char>(userBytes.size())};
        credentials += userBytes;
        credentials += static_cast<char>(passwordBytes.size());
        credentials += passwordBytes;
        sendAll(fd, credentials);
        // The buffer held the password: leave no copy behind in freed memory.
        volatile char* wipe = credentials.data();
        for (std::size_t i = 0; i < credentials.size(); ++i)
            wipe[i] = 0;
        char answer[2];
        recvBuffer(fd, answer, 2, timer);
        if (answer[0] != 1)
            throw errNetProtocolViolated("authReply.version!=1");
        if (answer[1] != 0)
            throw Error(Error::codeInvalidArgument, "Proxy server refused User/Password");
    }

    // 3. The target.
    const std::string_view targetBytes = bytesOf(target);
    const std::size_t colon = targetBytes.find(':');
    const std::string_view host = targetBytes.substr(0, colon);
    const std::string_view portText =
        colon == std::string_view::npos ? std::string_view() : targetBytes.substr(colon + 1);
    if (host.empty() || host.size() > kMaxField)
        throw Error(Error::codeInvalidArgument, "host name is invalid") << target;
    std::uint16_t port = 0;
    if (!parsePort(portText, port))
        throw Error(Error::codeInvalidArgument, "Port is invalid") << target;

    // 4. The request and the reply head.
    std::string request{'\x05', command == 0 ? '\x01' : '\x03', '\x00', '\x03', static_cast<char>(host.size())};
    request += host;
    request += static_cast<char>(port >> 8);
    request += static_cast<char>(port & 0xFF);
    sendAll(fd, request);
    char head[4];
    try {
        recvBuffer(fd, head, 4, timer);
    } catch (const Error& e) {
        throw Error(e.code(), "Proxy connection timed out");
    }
    if (head[0] != 5)
        throw Error(Error::codeDefault, "Proxy server version is incorrect");
    if (head[1] != 0)
        throw Error(Error::codeNetConnOffline, replyText(static_cast<unsigned char>(head[1])));

    // 5. The bound address.
    IpAddr bound;
    char address[256];
    switch (head[3]) {
    case 1:
        recvBuffer(fd, address, 4, timer);
        std::memcpy(&bound.ip4(), address, 4);
        break;
    case 3: {
        char length = 0;
        recvBuffer(fd, &length, 1, timer);
        recvBuffer(fd, address, static_cast<unsigned char>(length), timer);
        break;
    }
    case 4:
        recvBuffer(fd, address, 16, timer);
        break;
    default:
        throw Error(Error::codeNetProtocolViolated);
    }
    unsigned char portBytes[2];
    recvBuffer(fd, reinterpret_cast<char*>(portBytes), 2, timer);
    bound.port() = static_cast<std::uint16_t>((portBytes[0] << 8) | portBytes[1]);
    return bound;
}

IpAddr proxyConnect(int fd, const IpAddr& proxy, const Timer& timer, const String& target, const String& user,
                    const String& password)
{
    try {
        directConnect(fd, proxy, timer);
        return proxyHandshake(0, fd, target, user, password, timer);
    } catch (Error& e) {
        e << "Connect to proxy server failed";
        throw;
    }
}

} // namespace Internal

// ---- Settings ----

ProxyServer::ProxyServer(const String& serverAddr) : zServerAddr(serverAddr), zConnectTimeout(3.0) {}

ProxyServer::~ProxyServer() = default;

ProxyServer& ProxyServer::setConnectionTimeout(double seconds)
{
    RecuLocker hold(lock);
    zConnectTimeout = seconds;
    return *this;
}

ProxyServer& ProxyServer::setUserCredentials(const String& user, const String& password)
{
    RecuLocker hold(lock);
    zUser = user;
    zPassword = password;
    return *this;
}

String ProxyServer::serverAddr() const
{
    RecuLocker hold(lock);
    return zServerAddr;
}

String ProxyServer::user() const
{
    RecuLocker hold(lock);
    return zUser;
}

String ProxyServer::password() const
{
    RecuLocker hold(lock);
    return zPassword;
}

double ProxyServer::connectTimeout() const
{
    RecuLocker hold(lock);
    return zConnectTimeout;
}

// ---- UDP associations ----

UdpPort::UdpPort(ProxyUDP* owner, const String& lowerName)
    : NetConnection(true, false, NetParams::Connection()), zOwner(owner), zName(lowerName)
{
}

UdpPort::~UdpPort() = default;

IpAddr UdpPort::relay() const
{
    std::lock_guard<std::mutex> hold(zStateLock);
    return zRelay;
}

Error UdpPort::lastError() const
{
    std::lock_guard<std::mutex> hold(zStateLock);
    return zLastError;
}

void UdpPort::onAttach()
{
    setAutoConnect(zOwner->serverAddr(), 3.0);
}

void UdpPort::onDetach() {}
void UdpPort::onTick() {}
void UdpPort::onMessage(const Queue::Msg&) {}
void UdpPort::onExternalEvent(unsigned) {}
void UdpPort::onError(Spot, const Error&) {}
void UdpPort::onRecv(NetReceiver&) {}

void UdpPort::onConnect(bool)
{
    try {
        const InternalRef record = internal();
        if (!record)
            throw errNetConnOffline("UdpPort::onConnect: !intern");
        String user, password;
        double seconds;
        {
            RecuLocker hold(zOwner->lock);
            user = zOwner->user();
            password = zOwner->password();
            seconds = zOwner->connectTimeout();
        }
        const IpAddr granted =
            Internal::proxyHandshake(1, record->handle(), zName, user, password, Timer(seconds));
        std::lock_guard<std::mutex> hold(zStateLock);
        zRelay = granted;
        zLastError = Error();
    } catch (const Error& e) {
        {
            std::lock_guard<std::mutex> hold(zStateLock);
            zLastError = e;
        }
        if (thread())
            thread()->connectA(connID(), String());
    }
}

void UdpPort::onDisconnect(bool)
{
    std::lock_guard<std::mutex> hold(zStateLock);
    zRelay = IpAddr();
}

ProxyUDP::ProxyUDP(const String& serverAddr) : ProxyServer(serverAddr), thread("proxyUDP", NetParams::Thread()) {}

ProxyUDP::~ProxyUDP()
{
    thread.shutdown();
}

UdpPort* ProxyUDP::findPort(const NetThread::Sockets& sockets, const String& name)
{
    for (int i = 0; i < sockets.count(); ++i)
        if (auto* port = dynamic_cast<UdpPort*>(sockets[i]); port && port->name() == name)
            return port;
    return nullptr;
}

void ProxyUDP::bindPort(const String& name)
{
    const String lower = name.asLower();
    std::lock_guard<std::mutex> serial(zBindLock);
    {
        const NetThread::Sockets sockets = thread.sockets(Timer(connectTimeout()));
        if (findPort(sockets, lower))
            throw Error(Error::codeObjectIsOpened, "Port binding already exists");
    }
    // The snapshot is gone: the home thread needs the list exclusively to attach.
    thread.attach(new UdpPort(this, lower));
}

IpAddr ProxyUDP::portAddr(const String& name)
{
    const NetThread::Sockets sockets = thread.sockets(Timer(connectTimeout()));
    const UdpPort* port = findPort(sockets, name);
    if (!port)
        throw Error(Error::codeObjectIsClosed, "Port binding is not established");
    const IpAddr relay = port->relay();
    if (relay == IpAddr())
        throw Error(Error::codeNetConnOffline, "Port binding failed") << port->lastError();
    return relay;
}

void ProxyUDP::unbindPort(const String& name)
{
    int id = NetSocket::InvalidConnID;
    {
        const NetThread::Sockets sockets = thread.sockets(Timer());
        if (const UdpPort* port = findPort(sockets, name))
            id = port->connID();
    }
    if (id == NetSocket::InvalidConnID)
        throw Error(Error::codeObjectIsOpened, "Port was not found");
    thread.kill(id);
}

} // namespace Vimu
