#include <vimu/netconnection.h>

#include <vimu/log.h>
#include <vimu/netsend.h>
#include <vimu/netssl.h>
#include <vimu/netthread.h>

#include "net/netssl_p.h"

namespace Vimu {

// ---- NetConnection ----

NetConnection::NetConnection(bool deleteOnDetach, bool packetPrefix, const NetParams::Connection& params)
    : NetSocket(kindConnection, deleteOnDetach, params.runtime.runtime.timer, packetPrefix),
      zParams(params),
      zAutoConnectTimer(Infinity)
{
}

NetConnection::~NetConnection()
{
    // A record that outlives its connection (a sender may still hold it) keeps no session.
    if (InternalRef record = internal()) {
        record.obj()->abandonSetup();
        Internal::sslCloseSession(*record);
    }
}

void NetConnection::send(const char* data, int length, int mode, double timeoutSeconds, const char* offlineText)
{
    const NetThread* home = thread();
    const bool fromHome = home && home->inHomeThread();
    // Another thread holds a reference for the whole send, which keeps the record alive
    // also when the home thread takes the connection off line meanwhile. The home thread
    // borrows it: only that thread replaces the record, and not while it sends. The
    // connection's lock is not held while the send waits: the home thread needs it, and
    // senders take turns on the record instead.
    InternalRef held;
    SocketInternal* record;
    if (fromHome) {
        record = borrowedInternal();
    } else {
        held = internal();
        record = held.obj();
    }
    if (!record)
        throw errNetConnOffline(offlineText);
    int flags = fromHome ? SocketInternal::sendFromHomeThread : 0;
    // An accepted stream that may still turn into a TLS session takes no bytes before its
    // opening steps are over: they would go out in plain.
    if (record->isAccepted() && !record->sslNegotiated() && sslIsEnabled() && sslEnableMode(zParams.ssl.mode) != 0)
        flags |= SocketInternal::sendAfterSetup;
    record->sendData(nullptr, data, length, Timer(timeoutSeconds), mode, flags);
}

void NetConnection::sendData(const Bytes& data)
{
    send(data.constData(), data.length(),
         hasPacketPrefix() ? SocketInternal::modeFramed : SocketInternal::modeUnframed, zParams.runtime.runtime.sendTimeOut,
         "sendData: !intern");
}

void NetConnection::sendDataNonBlock(const Bytes& data)
{
    send(data.constData(), data.length(),
         hasPacketPrefix() ? SocketInternal::modeFramed : SocketInternal::modeUnframed, 0.0, "sendDataNonBlock: !intern");
}

void NetConnection::rawSend(const char* data, int length, SendMode mode)
{
    const int how = mode == sendFramed ? SocketInternal::modeFramed
                    : mode == sendUnframed ? SocketInternal::modeUnframed
                                           : SocketInternal::modeAsIs;
    send(data, length, how, zParams.runtime.runtime.sendTimeOut, "rawSend: !intern");
}

IpAddr NetConnection::peerAddress() const
{
    const InternalRef record = internal();
    if (!record)
        throw errNetConnOffline("peerAddress: !intern");
    return record->peerAddress();
}

namespace {

// The live session of a connection's record, or null.
Internal::SslSessionRef liveSession(const NetSocket::InternalRef& record)
{
    if (!record)
        return Internal::SslSessionRef();
    Internal::SslSessionRef session = Internal::sslSessionOf(*record);
    if (!session)
        return session;
    std::lock_guard<std::mutex> hold(session->lock);
    return session->ssl ? session : Internal::SslSessionRef();
}

} // namespace

bool NetConnection::isSSL() const
{
    return liveSession(internal()) != nullptr;
}

bool NetConnection::isSSL_CAVerified() const
{
    // Only a peer certificate that was really checked counts, not a setting that asked for it.
    const Internal::SslSessionRef session = liveSession(internal());
    return session && session->verified;
}

bool NetConnection::isSSL_Verbose() const
{
    return sslVerboseLevel(&zParams.ssl) > 0;
}

NetSocket::InternalRef NetConnection::startClientTls(const InternalRef& record)
{
    if (!sslIsEnabled())
        return record;
    const int mode = sslEnableMode(zParams.ssl.mode);
    if (mode == 0)
        return record;
    // The certificate is checked against the name this side asked for (and that name goes
    // out as SNI), not against the address it resolved to or the proxy it went through.
    const String address = record->target().isEmpty() ? record->peerAddress().asStr() : record->target();
    InternalRef own = record;
    try {
        Internal::sslConnect(*own.obj(), zParams.ssl, address, Timer(zParams.connect.connectTimeout));
        return record;
    } catch (const Error& e) {
        // Only a peer without TLS may be talked to in plain, and only when TLS is merely
        // preferred; a TLS peer that fails the handshake (its certificate, say) is refused.
        if (mode == 2 || !Internal::sslPeerSpeaksNoTls(e)) {
            Error failed(Error::codeNetSslIOError, "Setup SSL session failed. Fall-back to non-SSL is disabled");
            if (mode != 2)
                failed = Error(Error::codeNetSslIOError, "Setup SSL session failed");
            failed << address << " sslError: " << e;
            throw failed;
        }
        printWarning(String("SSL"), String("%1 does not speak TLS; the session runs without TLS").a(address));
    }
    // The handshake left the stream in no usable state: a fresh one (through the proxy
    // again, when there is one) carries the session.
    return InternalRef(new SocketInternal(address, zParams));
}

void NetConnection::setAutoConnect(const String& address, double periodSeconds)
{
    RecuLocker hold(lock());
    zAutoConnectServer = address;
    zAutoConnectTimer = Timer(Infinity);
    if (NetThread* home = thread()) {
        try {
            home->connectA(connID(), String(""));
            if (!address.isEmpty() && periodSeconds > 0)
                home->connectA(connID(), address);
        } catch (const Error&) {
            // Reconnection follows at the period.
        }
    }
    zAutoConnectTimer = Timer(periodSeconds < 0 ? Infinity : periodSeconds, periodSeconds != 0.0);
}

void NetConnection::setAutoConnectTimer(double periodSeconds)
{
    RecuLocker hold(lock());
    zAutoConnectTimer = Timer(periodSeconds < 0 ? Infinity : periodSeconds, periodSeconds != 0.0);
}

namespace {

// Gives back a recursive lock that a try-lock took.
class TakenLock {
public:
    explicit TakenLock(const RecuSpin& spin) : zSpin(spin) {}
    ~TakenLock() { zSpin.unlock(); }
    TakenLock(const TakenLock&) = delete;
    TakenLock& operator=(const TakenLock&) = delete;

private:
    const RecuSpin& zSpin;
};

} // namespace

void NetConnection::doServiceTasks()
{
    InternalRef record;
    {
        // Once a second: whatever holds the lock now, this tick is skipped rather than
        // waited for.
        if (!lock().tryLock())
            return;
        const TakenLock taken(lock());
        record = internal();
        if (!record) {
            if (zAutoConnectServer.isEmpty() || !zAutoConnectTimer.isTime())
                return;
            if (NetThread* home = thread()) {
                try {
                    home->connectB(connID(), zAutoConnectServer);
                    zAutoConnectTimer.mark();
                } catch (const Error&) {
                    // Reported through onError by the connect path; the timer tries again.
                }
            }
            return;
        }
        if (!hasPacketPrefix() || !record->sendStamp.isTime(zParams.runtime.keepAlive))
            return;
    }
    // A keep-alive only fills silence: while another sender is at work it is skipped.
    char empty[8] = {};
    try {
        record.obj()->sendData(nullptr, empty, 8, Timer(zParams.runtime.runtime.sendTimeOut), SocketInternal::modeFramed,
                               SocketInternal::sendFromHomeThread | SocketInternal::sendOnlyIfIdle);
    } catch (const Error& e) {
        onError(spotKeepAlive, e);
        throw Error(Error::codeNoError);
    }
}

void NetConnection::doChangeInternal(const InternalRef& given, bool attaching)
{
    InternalRef internal = given;
    // A record this side connected starts its TLS session before anyone may use it, and
    // before the lock: the handshake may take the whole connect time-out.
    if (~internal && !internal->isAccepted() && internal->connectCount == 0 && internal.constObj() != this->internal().constObj())
        internal = startClientTls(internal);
    RecuLocker hold(lock());
    InternalRef current = this->internal();
    if (~current && !attaching && current->openCount > 0) {
        --current.obj()->openCount;
        onDisconnect(current->isClosedByPeer());
    }
    if (current.constObj() != internal.constObj()) {
        // Its session ends here. A sender that still holds the record finds the session
        // closed and fails; it never writes plain bytes into the TLS stream.
        if (~current) {
            current.obj()->abandonSetup();
            Internal::sslCloseSession(*current);
        }
        setInternal(internal);
    }
    current.drop();
    InternalRef now = this->internal();
    if (~now && (now->connectCount == 0 || attaching)) {
        ++now.obj()->connectCount;
        onConnect(now->isAccepted());
        ++now.obj()->openCount;
    }
}

void NetConnection::doRecv(const IpAddr&, const Bytes& data)
{
    if (!thread())
        throw errNetConnOffline("doRecv: !thread()");
    NetReceiver in(data);
    onRecv(in);
}

void NetConnection::disconnect()
{
    NetThread* home = thread();
    if (!home || !home->inHomeThread())
        throw errLogicAlgorithm("Must be in home thread");
    RecuLocker hold(lock());
    InternalRef current = internal();
    if (~current && current->openCount > 0) {
        --current.obj()->openCount;
        onDisconnect(current->isClosedByPeer());
    }
    if (~current) {
        current.obj()->abandonSetup();
        Internal::sslCloseSession(*current);
    }
    setInternal(InternalRef());
}

void NetConnection::shutdownTcpRecv()
{
    InternalRef record = internal();
    if (~record)
        record.obj()->shutdown(SocketInternal::shutRecv);
}

void NetConnection::shutdownTcpSend()
{
    InternalRef record = internal();
    if (~record)
        record.obj()->shutdown(SocketInternal::shutSend);
}

// ---- NetDatagram ----

NetDatagram::NetDatagram(bool deleteOnDetach, bool packetPrefix, const NetParams::Datagram& params)
    : NetSocket(kindDatagram, deleteOnDetach, params.runtime.timer, packetPrefix), zParams(params)
{
}

NetDatagram::~NetDatagram() = default;

void NetDatagram::bind(const IpAddr& address)
{
    RecuLocker hold(lock());
    InternalRef record = internal();
    if (!record)
        throw errNetConnOffline("NetDatagram:bind() !zInternal");
    record.obj()->bind(address);
}

void NetDatagram::send(const IpAddr& destination, const Bytes& data, double timeoutSeconds, const char* offlineText)
{
    InternalRef record = internal();
    if (!record)
        throw errNetConnOffline(offlineText);
    record.obj()->sendData(&destination, data.constData(), data.length(), Timer(timeoutSeconds),
                           hasPacketPrefix() ? SocketInternal::modeFramed : SocketInternal::modeUnframed);
}

void NetDatagram::sendData(const IpAddr& destination, const Bytes& data)
{
    send(destination, data, zParams.runtime.sendTimeOut, "sendData: !zInternal");
}

void NetDatagram::sendDataNonBlock(const IpAddr& destination, const Bytes& data)
{
    send(destination, data, 0.0, "sendDataNonBlock: !zInternal");
}

void NetDatagram::doChangeInternal(const InternalRef& internal, bool attaching)
{
    RecuLocker hold(lock());
    if (isOnline() && !attaching)
        onOffline();
    if (this->internal().constObj() != internal.constObj())
        setInternal(internal);
    if (isOnline())
        onOnline();
}

void NetDatagram::doRecv(const IpAddr& from, const Bytes& data)
{
    if (!thread())
        throw errNetConnOffline("NetDatagram::doRecv(): !thread()");
    NetReceiver in(data);
    onRecv(from, in);
}

} // namespace Vimu
