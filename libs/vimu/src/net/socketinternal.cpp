// Socket records: their creation (outgoing, accepted, listening, datagram), their options,
// the connect procedure and the accept step of a listener.

#include <vimu/log.h>
#include <vimu/netconnection.h>
#include <vimu/netlistener.h>
#include <vimu/netsocket.h>
#include <vimu/netthread.h>
#include <vimu/socks5.h>

#include "net/net_p.h"
#include "net/netssl_p.h"
#include "platform/netsock.h"

#include <cerrno>
#include <climits>
#include <cmath>

namespace Vimu {

namespace {

std::atomic<std::uint64_t> gNextRecordSerial{1};

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

} // namespace

// ---- Primitives ----

namespace Internal {

int createSocket(bool stream)
{
    const int fd = Platform::sockCreate(stream);
    if (fd < 0)
        throw Error::lastNetErr("Can not create socket");
    return fd;
}

void directConnect(int fd, const IpAddr& address, const Timer& timer)
{
    if (Platform::sockSetNonBlock(fd, true) < 0)
        throw Error::lastNetErr("Set setSocketToNonBlock Failed");
    if (Platform::sockConnect(fd, address.ip4(), address.port()) == 0)
        return;
    if (!wouldBlock(errno))
        throw Error::lastNetErr();
    for (;;) {
        bool readable, writable, failed;
        const std::uint32_t rest = timer.restMiliSecs();
        const int ms = rest == Timer::zMsInfinite ? -1 : static_cast<int>(rest > INT_MAX ? INT_MAX : rest);
        const int result = Platform::sockWait(fd, false, true, ms, readable, writable, failed);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            throw Error::lastNetErr();
        if (result == 0) {
            if (!timer.expired())
                continue;
            throw errTimeout("directConnect()");
        }
        int pending = 0;
        if (Platform::sockPendingError(fd, pending) < 0)
            throw Error::lastNetErr();
        if (pending) {
            // The system's reason goes into the text; the code says only "did not connect".
            Error refused(Error::codeDefault, "directConnect()");
            refused << Error::lastNetErr(String(), pending).msg();
            throw refused;
        }
        if (!writable)
            throw Error(Error::codeDefault, "Strange bug");
        return;
    }
}

void bindLocalAddress(int fd, const String& address, int port)
{
    if (address.isEmpty())
        return;
    const IpAddr where = IpAddr::forwardDNSLookup(IpAddr::composeAddrStr(address, port), Timer(3.0));
    if (Platform::sockBind(fd, where.ip4(), where.port()) < 0)
        throw Error::lastNetErr("Bind socket failed. Address:") << where.asStr();
}

void bindAndListen(int fd, int port, int backlog, bool localOnly, const String& address)
{
    if (!address.isEmpty()) {
        bindLocalAddress(fd, address, port);
    } else {
        const IpAddr where(localOnly ? IpAddr::Loopback : IpAddr::Any, IpAddr::checkPort(port));
        if (Platform::sockBind(fd, where.ip4(), where.port()) < 0)
            throw Error::lastNetErr("Bind socket failed. Port:") << port;
    }
    // The system cuts a longer queue down to its own largest.
    if (Platform::sockListen(fd, backlog > 0 ? backlog : INT_MAX) < 0)
        throw Error::lastNetErr("listen() socket failed. Port:") << port;
}

IpAddr localAddressOf(int fd)
{
    IpAddr a;
    if (Platform::sockLocalAddress(fd, a.ip4(), a.port()) == 0)
        return a;
    if (errno == EAFNOSUPPORT)
        throw errInvalidArgument("Wrong address family");
    throw Error::lastNetErr("getsockname() failed");
}

IpAddr peerAddressOf(int fd)
{
    IpAddr a;
    if (Platform::sockPeerAddress(fd, a.ip4(), a.port()) == 0)
        return a;
    if (errno == EAFNOSUPPORT)
        throw errInvalidArgument("Wrong address family");
    throw Error::lastNetErr();
}

void shotSendBuffer(int fd, const char* bytes, int count)
{
    int sent = 0;
    while (sent < count) {
        const long n = Platform::sockSend(fd, nullptr, 0, bytes + sent, static_cast<std::size_t>(count - sent), nullptr, 0);
        if (n < 0) {
            if (wouldBlock(errno))
                throw errNetSendDataError("shotSendBuffer() failed");
            throw Error::lastNetErr("send() while setup session");
        }
        sent += static_cast<int>(n);
    }
}

} // namespace Internal

// ---- Records ----

NetSocket::SocketInternal::SocketInternal(int kind)
    : openCount(0),
      connectCount(0),
      zSerial(gNextRecordSerial.fetch_add(1, std::memory_order_relaxed)),
      zSocket(-1),
      zKind(kind),
      zFrameWanted(-8),
      zRecvChunk(1023),
      zAccess(0),
      zHeaderReads(false),
      zProtoNegotiated(true),
      zSSLNegotiated(true),
      zSetupFailed(false),
      zPendingRead(false),
      zAccepted(false),
      zClosedByPeer(false),
      zDrainStopped(false),
      zDrainedBytes(0),
      zTurnTaken(false),
      zHomeWaiting(false),
      zTurnBusy(false),
      zOutSent(0),
      zOutBytes(0),
      zSendTimeout(Infinity),
      zShutSendHeld(false)
{
}

NetSocket::SocketInternal::SocketInternal(const String& address, const NetParams::Connection& params)
    : SocketInternal(NetSocket::kindConnection)
{
    zTarget = address;
    zRecvChunk = params.socket.recvBufSize > 0 ? params.socket.recvBufSize : 1023;
    try {
        connectProcedure(address, params);
    } catch (...) {
        close();
        throw;
    }
}

NetSocket::SocketInternal::SocketInternal(int acceptedSocket, const IpAddr& peer, unsigned access,
                                          const NetParams::SocketConst& listenerSocket,
                                          const NetParams::Connection& params, bool headerReads,
                                          int listenerRecvBufSize)
    : SocketInternal(NetSocket::kindConnection)
{
    zSocket = acceptedSocket;
    zPeerAddress = peer;
    zRecvChunk = listenerRecvBufSize > 0 ? listenerRecvBufSize : 1023;
    zAccess = access;
    zHeaderReads = headerReads;
    zProtoNegotiated = false;
    zSSLNegotiated = false;
    zAccepted = true;
    try {
        if (Platform::sockSetNonInherited(zSocket) < 0)
            throw Error::lastSysErr("convertSockToNonInherited() failed");
        Set_RECV_BufSize(listenerSocket.recvBufSize);
        Set_SEND_BufSize(listenerSocket.sendBufSize);
        setupConnection(params);
    } catch (...) {
        close();
        throw;
    }
}

NetSocket::SocketInternal::SocketInternal(const NetParams::Listener& params) : SocketInternal(NetSocket::kindListener)
{
    zFrameWanted = 0;
    try {
        zSocket = Internal::createSocket(true);
        Set_RECV_BufSize(params.socket.recvBufSize);
        Set_SEND_BufSize(params.socket.sendBufSize);
        // A restarted server must get its port back while old connections linger in
        // TIME_WAIT; SO_REUSEPORT (two live listeners on one port) is never wanted.
        Platform::sockSetReuseAddr(zSocket);
        Internal::bindAndListen(zSocket, params.port, params.backLogLen, params.localBind, params.bindAddress);
        readAddresses();
    } catch (...) {
        close();
        throw;
    }
}

NetSocket::SocketInternal::SocketInternal(const NetParams::Datagram& params) : SocketInternal(NetSocket::kindDatagram)
{
    zRecvChunk = 65535;
    try {
        zSocket = Internal::createSocket(false);
        Set_RECV_BufSize(params.socket.recvBufSize);
        Set_SEND_BufSize(params.socket.sendBufSize);
        if (params.port >= 0)
            bind(IpAddr(IpAddr::Any, IpAddr::checkPort(params.port)));
        if (params.multiCastAddr != 0) {
            SetMCMembership(true, params.multiCastAddr);
            SetMCOptions(params.multiCastEnableLoopback, params.multiCastTTL);
        }
    } catch (...) {
        close();
        throw;
    }
}

NetSocket::SocketInternal::~SocketInternal()
{
    // A record dropped on a path that did not end its session (a callback that failed while
    // the record was being replaced) would otherwise leave the session in the table.
    Internal::sslCloseSession(*this);
    close();
}

void NetSocket::SocketInternal::connectProcedure(const String& address, const NetParams::Connection& params)
{
    Timer connectTimer(params.connect.connectTimeout);
    // Through a proxy the target stays a text: the proxy resolves it.
    const bool viaProxy = !params.connect.address.isEmpty();
    const IpAddr peer = IpAddr::forwardDNSLookup(viaProxy ? params.connect.address : address, connectTimer);
    zSocket = Internal::createSocket(true);
    Set_SEND_BufSize(params.socket.sendBufSize);
    Set_RECV_BufSize(params.socket.recvBufSize);
    setNagle(!params.runtime.runtime.disableNaigle);
    Internal::bindLocalAddress(zSocket, params.connect.bindAddress, 0);
    try {
        if (viaProxy)
            Internal::proxyConnect(zSocket, peer, connectTimer, address, params.connect.user, params.connect.password);
        else
            Internal::directConnect(zSocket, peer, connectTimer);
    } catch (Error& e) {
        if (e.code() != 0) {
            e << "Connect failed " << address;
            throw;
        }
    }
    setupConnection(params);
    // The TLS policy of the connecting side applies once a TLS layer is loaded; without one
    // every session runs plain.
}

void NetSocket::SocketInternal::setupConnection(const NetParams::Connection& params)
{
    zSendTimeout = params.runtime.runtime.sendTimeOut;
    setNagle(!params.runtime.runtime.disableNaigle);
    setKeepAlive(params.runtime.keepAlive);
    readAddresses();
}

void NetSocket::SocketInternal::readAddresses()
{
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    if (Platform::sockPeerAddress(zSocket, ip, port) == 0)
        zPeerAddress = IpAddr(ip, port);
    if (Platform::sockLocalAddress(zSocket, ip, port) == 0)
        zLocalAddress = IpAddr(ip, port);
}

// ---- Options ----

static Error setBufSize(int fd, bool receive, int bytes)
{
    if (bytes <= 0)
        return Error(Error::codeInvalidArgument);
    if (Platform::sockSetBufSize(fd, receive, bytes) < 0)
        return Error::lastNetErr(receive ? "Can't set SOCK_RECV_BUF_SIZE option" : "Can't set SOCK_SEND_BUF_SIZE option");
    int granted = 0;
    if (Platform::sockGetBufSize(fd, receive, granted) == 0 && granted < bytes)
        printWarning(String(receive ? "Set_RECV_BufSize() : requested %1, but has %2"
                                    : "Set_SEND_BufSize() : requested %1, but has %2")
                         .a(bytes)
                         .a(granted));
    return Error();
}

Error NetSocket::SocketInternal::Set_RECV_BufSize(int bytes)
{
    return setBufSize(zSocket, true, bytes);
}

Error NetSocket::SocketInternal::Set_SEND_BufSize(int bytes)
{
    return setBufSize(zSocket, false, bytes);
}

Error NetSocket::SocketInternal::setNagle(bool on)
{
    if (Platform::sockSetNoDelay(zSocket, !on) < 0)
        return Error::lastNetErr("Can't change Naigle option");
    return Error();
}

Error NetSocket::SocketInternal::setKeepAlive(double seconds)
{
    // Whole seconds: a period below one second switches keep-alive off.
    const double cut = seconds >= Infinity || std::isnan(seconds) ? -1.0 : std::trunc(seconds);
    const bool on = cut > 0;
    if (Platform::sockSetKeepAlive(zSocket, on) < 0)
        return Error::lastNetErr("Can't change SO_KEEPALIVE option");
    // The system takes at most 32767 seconds for both times.
    if (on && Platform::sockSetKeepAliveTimes(zSocket, cut > 32767 ? 32767 : static_cast<int>(cut)) < 0)
        return Error::lastNetErr("Can't change WSAIoctl() KEEPALIVE option");
    return Error();
}

Error NetSocket::SocketInternal::SetMCMembership(bool join, std::uint32_t group)
{
    if (Platform::sockMulticastMembership(zSocket, join, group) < 0)
        return Error::lastNetErr("NetSocket::SocketInternal::SetMCMembership");
    return Error();
}

Error NetSocket::SocketInternal::SetMCOptions(bool loopback, int ttl)
{
    if (Platform::sockMulticastOptions(zSocket, loopback, ttl) < 0)
        return Error::lastNetErr("NetSocket::SocketInternal::SetMCOptions");
    return Error();
}

void NetSocket::SocketInternal::bind(const IpAddr& address)
{
    if (Platform::sockBind(zSocket, address.ip4(), address.port()) < 0)
        throw Error::lastNetErr("Bind socket failed. Port:") << static_cast<int>(address.port());
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    if (Platform::sockLocalAddress(zSocket, ip, port) == 0)
        zLocalAddress = IpAddr(ip, port);
}

void NetSocket::SocketInternal::shutdown(Direction direction)
{
    if (zSocket < 0)
        return;
    if (direction != shutRecv && pendingOutput() > 0) {
        // The end of the stream goes behind the held output, when that has been written.
        zShutSendHeld = true;
        if (direction == shutBoth)
            Platform::sockShutdown(zSocket, shutRecv);
        return;
    }
    Platform::sockShutdown(zSocket, direction);
}

void NetSocket::SocketInternal::close()
{
    // Closing the descriptor also takes it out of its thread's wait set.
    Platform::sockClose(zSocket);
    zSocket = -1;
}

bool NetSocket::SocketInternal::waitForIO(const Timer& timer, bool forReading, bool trace)
{
    const std::uint32_t allowed = timer.restMiliSecs();
    const Timer waited;
    // The home thread waiting for room also wakes for what arrives, and takes it in: the
    // peer may be waiting for room on its side, which only our reading gives it.
    const bool drain = !forReading && drainsHere();
    bool readable = false, writable = false, failed = false;
    int result;
    do {
        const std::uint32_t rest = timer.restMiliSecs();
        const int ms = rest == Timer::zMsInfinite ? -1 : static_cast<int>(rest > INT_MAX ? INT_MAX : rest);
        result = Platform::sockWait(zSocket, forReading || drain, !forReading, ms, readable, writable, failed);
    } while (result < 0 && errno == EINTR);
    if (trace)
        printDebug(0, String("api.%1......waitForIO: time: %2 (req: %5) => read: %3, write %4")
                          .a(zPeerAddress.asStr())
                          .a(static_cast<unsigned int>(waited.elapsedMiliSec()))
                          .a(readable ? 1 : 0)
                          .a(writable ? 1 : 0)
                          .a(allowed));
    if (result == 0)
        return false;
    if (!forReading && readable) {
        if (drain)
            drainWhileSending();
        else
            zPendingRead = true;
    }
    // A failed wait lets the caller try its operation again and meet the real error.
    return true;
}

// ---- Accept step ----

void NetSocket::SocketInternal::acceptStep(NetSocket* owner)
{
    NetListener* listener = owner->castListener();
    const NetParams::Listener& params = listener->params();
    int fd = Platform::sockAccept(zSocket);
    if (fd < 0) {
        // Nothing pending after all, or the peer gave up before we took it.
        if (wouldBlock(errno) || errno == ECONNABORTED || errno == EPROTO)
            return;
        listener->onError(NetSocket::spotAccept, Error::lastNetErr("accept() failed"));
        return;
    }

    // The rules are applied before anything else happens on the socket and before the
    // subclass hears of the peer: a denied peer is closed here, and so is one whose
    // address cannot be read while rules exist.
    IpAddr peer;
    const bool peerKnown = Platform::sockPeerAddress(fd, peer.ip4(), peer.port()) == 0;
    const int access = params.hba.permittedAccess(peerKnown ? &peer : nullptr);
    if (access == NetParams::HBAList::accessDeny) {
        Platform::sockClose(fd);
        Error denied = errAccessDenied("Connection refused by HBA rules");
        denied << (peerKnown ? peer.asStr() : String("(peer address unknown)"));
        listener->onError(NetSocket::spotAccept, denied);
        return;
    }

    NetListener::Accepted accepted;
    try {
        accepted = listener->onAccept();
    } catch (const Error& e) {
        Platform::sockClose(fd);
        listener->onError(NetSocket::spotAccept, e);
        return;
    }
    NetConnection* connection = accepted.connection;
    try {
        if (!connection)
            throw errNetConnOffline("accept: no connection or thread");
        InternalRef record(new SocketInternal(fd, peer, static_cast<unsigned>(access), params.socket,
                                              connection->params(), accepted.delayed, params.socket.recvBufSize));
        fd = -1;
        static_cast<NetSocket*>(connection)->setInternal(record);
        record.drop();
        // Posted without waiting for the thread to attach it: accepting goes on at once. A
        // thread held up in a callback is passed over later (NetListener::reviewOffers).
        listener->handOver(accepted);
    } catch (const Error& e) {
        // No thread took the connection: it is still ours, and closing it closes the socket.
        Platform::sockClose(fd);
        if (connection) {
            try {
                delete connection;
            } catch (const Error& inner) {
                printError(inner, String("accept: closing a refused connection"));
            }
        }
        listener->onError(NetSocket::spotAccept, e);
    }
}

} // namespace Vimu
