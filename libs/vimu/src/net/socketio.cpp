// Reading and writing of socket records: the network events, the opening hello of accepted
// framed connections, the packet stream (signature 0xEEEEFF01, a 32-bit length, the
// payload) and complete sends with a time-out.

#include <vimu/log.h>
#include <vimu/netconnection.h>
#include <vimu/netsocket.h>
#include <vimu/netssl.h>

#include "net/net_p.h"
#include "net/netssl_p.h"
#include "platform/netsock.h"

#include <cerrno>
#include <cstring>

namespace Vimu {

namespace {

constexpr std::uint32_t kPacketSignature = 0xEEEEFF01u;
constexpr std::uint32_t kHelloMagic = 0xEEBBFF01u;
// Policy bits 0 and 1 of the hello answer: without a TLS layer only plain sessions exist.
constexpr std::uint16_t kServerPlainOnly = 1;

// Policy bits 0 and 1 of the hello answer for a connection: TLS off 1, preferred 3,
// required 2; plain only while TLS cannot be offered (no layer, no certificate).
std::uint16_t serverPolicy(NetSocket* owner)
{
    if (!sslIsEnabled() || owner->socketKind() != NetSocket::kindConnection)
        return kServerPlainOnly;
    const NetParams::SSL& tls = static_cast<NetConnection*>(owner)->params().ssl;
    if (!sslHasCertificate() && tls.certFile.isEmpty())
        return kServerPlainOnly;
    static constexpr std::uint16_t byMode[3] = {1, 3, 2};
    return byMode[sslEnableMode(tls.mode)];
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// The quiet error that takes a socket off line once its failure has been reported.
Error quiet()
{
    return Error(Error::codeNoError);
}

// The hello's magic as it arrives on the wire (kHelloMagic, little-endian).
constexpr unsigned char kHelloBytes[4] = {0x01, 0xFF, 0xBB, 0xEE};

// Whether the bytes so far can still be the start of a hello.
bool mayBeHello(const NetSocket::Bytes& in)
{
    const int n = in.length() < 4 ? in.length() : 4;
    return n == 0 || std::memcmp(in.constData(), kHelloBytes, static_cast<std::size_t>(n)) == 0;
}

} // namespace

Error NetSocket::SocketInternal::reportQuietly(NetSocket* owner, NetSocket::Spot spot, const Error& error)
{
    owner->onError(spot, error);
    return quiet();
}

void NetSocket::SocketInternal::handleNetworkEvents(NetSocket* owner)
{
    if (zSocket < 0)
        return;
    if (zKind == NetSocket::kindListener) {
        acceptStep(owner);
        return;
    }
    try {
        // Level-triggered readiness: reading until the socket has nothing more also meets
        // the peer's close, after the data that came before it.
        onReadable(owner);
    } catch (const Error& e) {
        if (e.code() == 0 && zKind == NetSocket::kindConnection) {
            if (const Internal::SslSessionRef session = Internal::sslSessionOf(*this))
                Internal::sslShutdown(*session);
            shutdown(shutRecv);
        }
        throw;
    }
}

bool NetSocket::SocketInternal::negotiate(NetSocket* owner)
{
    if (!zProtoNegotiated) {
        if (!owner)
            throw errNetProtocolViolated("!zProtoNegotiated with null connection");
        bool tlsFirst = false;
        if (sslIsEnabled() && owner->socketKind() == NetSocket::kindConnection && zInBuffer.length() == 0) {
            // A TLS peer starts with its ClientHello, which must stay in the socket for
            // OpenSSL to read: only a stream that may start with the hello is taken in.
            unsigned char first = 0;
            const long got = Platform::sockRecv(zSocket, &first, 1, true, nullptr, nullptr);
            if (got < 0) {
                if (wouldBlock(errno))
                    return false;
                throw reportQuietly(owner, NetSocket::spotReceive, Error::lastNetErr());
            }
            if (got == 0) {
                zClosedByPeer = true;
                throw quiet();
            }
            tlsFirst = first == 22 || first == 128;
        }
        if (!tlsFirst && owner->socketKind() == NetSocket::kindConnection && owner->hasPacketPrefix()) {
            // The hello may arrive in pieces. What came so far is taken into the receive
            // buffer rather than peeked at: a peer that sends part of it and pauses must not
            // keep a level-triggered socket readable (and the home thread spinning). Bytes
            // that turn out not to be a hello stay there as the start of the stream.
            while (zInBuffer.length() < 8 && mayBeHello(zInBuffer)) {
                const int held = zInBuffer.length();
                zInBuffer.reserve(8);
                const long got =
                    Platform::sockRecv(zSocket, zInBuffer.data() + held, static_cast<std::size_t>(8 - held), false, nullptr, nullptr);
                if (got < 0) {
                    if (wouldBlock(errno))
                        return false;
                    throw reportQuietly(owner, NetSocket::spotReceive, Error::lastNetErr());
                }
                if (got == 0) {
                    zClosedByPeer = true;
                    throw quiet();
                }
                zInBuffer.setLength(held + static_cast<int>(got));
            }
            if (zInBuffer.length() == 8 && mayBeHello(zInBuffer)) {
                // The client word that follows the magic is not looked at.
                zInBuffer.clear();
                unsigned char answer[8];
                const std::uint16_t version = 1;
                const std::uint16_t policy =
                    static_cast<std::uint16_t>(serverPolicy(owner) | ((zAccess & accessPlain) ? 4 : 0) | ((zAccess & accessSSL) ? 8 : 0));
                std::memcpy(answer, &kHelloMagic, 4);
                std::memcpy(answer + 4, &version, 2);
                std::memcpy(answer + 6, &policy, 2);
                Internal::shotSendBuffer(zSocket, reinterpret_cast<const char*>(answer), 8);
            }
        }
        zProtoNegotiated = true;
    }
    if (!zSSLNegotiated) {
        if (!owner)
            throw errNetProtocolViolated("!zSSLNegotiated with null connection");
        if (sslIsEnabled() && owner->socketKind() == NetSocket::kindConnection && !Internal::sslSessionOf(*this)) {
            const NetParams::SSL& tls = static_cast<NetConnection*>(owner)->params().ssl;
            const int mode = sslEnableMode(tls.mode);
            char head[128];
            int seen;
            if (zInBuffer.length() > 0) {
                // The hello step took these in already; they were no TLS record.
                seen = zInBuffer.length() < 128 ? zInBuffer.length() : 128;
                std::memcpy(head, zInBuffer.constData(), static_cast<std::size_t>(seen));
            } else {
                const long got = Platform::sockRecv(zSocket, head, sizeof head, true, nullptr, nullptr);
                if (got < 0) {
                    if (wouldBlock(errno))
                        return false;
                    throw reportQuietly(owner, NetSocket::spotReceive, Error::lastNetErr());
                }
                if (got == 0) {
                    zClosedByPeer = true;
                    throw quiet();
                }
                seen = static_cast<int>(got);
            }
            if (sslIsClientHello(head, seen)) {
                if (mode == 0)
                    throw reportQuietly(owner, NetSocket::spotAccept, errAccessDenied("SSL connections are disabled"));
                if (!(zAccess & accessSSL))
                    throw reportQuietly(owner, NetSocket::spotAccept,
                                        errAccessDenied("SSL connections are disabled by HBA rules"));
                try {
                    Internal::sslAccept(*this, tls);
                } catch (const Error& e) {
                    throw reportQuietly(owner, NetSocket::spotAccept,
                                        Error(Error::codeNetSslIOError, String("SSL accept failed: ") + e.formatMsg()));
                }
            } else if (mode == 2) {
                throw reportQuietly(owner, NetSocket::spotAccept, errAccessDenied("Only SSL connections are permitted"));
            }
        }
        if (!(zAccess & accessPlain) && !Internal::sslSessionOf(*this))
            throw reportQuietly(owner, NetSocket::spotAccept, errAccessDenied("Non-SSL connections are disabled by HBA rules"));
        zSSLNegotiated = true;
    }
    return true;
}

void NetSocket::SocketInternal::onReadable(NetSocket* owner)
{
    if (!negotiate(owner))
        return;
    // The hello step may have taken in whole packets already; they must not wait for the
    // next readable event, which may never come.
    if (zKind == NetSocket::kindConnection && owner->hasPacketPrefix() && zInBuffer.length() >= 8) {
        deliverFrames(owner, IpAddr());
        if (owner->internal().constObj() != this)
            return;
    }
    for (;;) {
        IpAddr from;
        const int got = readSome(owner, zInBuffer, from, false);
        if (got < 0)
            return;
        if (got > 0 || zKind == NetSocket::kindDatagram)
            deliverFrames(owner, from);
        // A callback that took its socket off line (or gave it a new record) ends reading.
        if (owner->internal().constObj() != this)
            return;
    }
}

int NetSocket::SocketInternal::readSome(NetSocket* owner, NetSocket::Bytes& buffer, IpAddr& from, bool trace)
{
    int chunk = zRecvChunk;
    const int held = buffer.length();
    if (held > 0)
        chunk /= 2;
    buffer.reserve(held + (chunk > 0 ? chunk : 1024));
    int room = buffer.capacity() - held;
    if (zHeaderReads && owner && owner->hasPacketPrefix() && room > 4)
        room = 4;
    char* out = buffer.data() + held;
    if (const Internal::SslSessionRef session = Internal::sslSessionOf(*this)) {
        from = zPeerAddress;
        const bool tlsTrace =
            trace || Internal::sslTraceOn(owner && owner->socketKind() == NetSocket::kindConnection
                                              ? &static_cast<NetConnection*>(owner)->params().ssl
                                              : nullptr);
        int got;
        try {
            got = Internal::sslRecv(*session, *this, out, room, tlsTrace);
        } catch (const Error& e) {
            // close_notify is the TLS form of the peer's orderly close.
            if (e.code() == 0) {
                zClosedByPeer = true;
                throw quiet();
            }
            if (e.code() == Error::codeNetSuicide)
                zClosedByPeer = true;
            throw reportQuietly(owner, NetSocket::spotReceive, e);
        }
        if (got < 0)
            return -1;
        buffer.setLength(held + got);
        return got;
    }
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    const long got = Platform::sockRecv(zSocket, out, static_cast<std::size_t>(room), false, &ip, &port);
    if (got < 0) {
        if (wouldBlock(errno))
            return -1;
        // A datagram of ours that its target refused comes back as an error on the next
        // read; the endpoint itself is fine.
        if (zKind == NetSocket::kindDatagram && (errno == ECONNRESET || errno == ECONNREFUSED))
            return -1;
        throw reportQuietly(owner, NetSocket::spotReceive, Error::lastNetErr());
    }
    if (got == 0 && zKind != NetSocket::kindDatagram) {
        zClosedByPeer = true;
        throw quiet();
    }
    // An empty datagram is a datagram, not a close: UDP has no close.
    buffer.setLength(held + static_cast<int>(got));
    from = IpAddr(ip, port);
    return static_cast<int>(got);
}

void NetSocket::SocketInternal::deliverFrames(NetSocket* owner, const IpAddr& from)
{
    if (!owner->hasPacketPrefix()) {
        try {
            owner->doRecv(from, zInBuffer);
        } catch (...) {
            zInBuffer.clear();
            throw;
        }
        zInBuffer.clear();
        return;
    }
    for (;;) {
        if (zFrameWanted < 0) {
            if (zInBuffer.length() < 8)
                return;
            const char* header = zInBuffer.constData();
            std::uint32_t signature;
            std::int32_t length;
            std::memcpy(&signature, header, 4);
            std::memcpy(&length, header + 4, 4);
            if (signature != kPacketSignature)
                throw errNetProtocolViolated("packet signature violated");
            // The length decides how much memory is set aside for the payload, so it is
            // bounded before anything is reserved.
            const int limit = owner->socketKind() == NetSocket::kindConnection
                                  ? static_cast<const NetConnection*>(owner)->maxPacketLength()
                                  : NetConnection::defMaxPacketLength;
            if (length < 0 || length > limit)
                throw errNetProtocolViolated(String("packet length %1 out of range 0..%2").a(length).a(limit));
            zFrameWanted = length;
            if (zInBuffer.length() == 8)
                zInBuffer.clear();
            else
                zInBuffer = zInBuffer.mid(8);
            if (zInBuffer.capacity() < length)
                zInBuffer.reserve(length > zInBuffer.length() ? length : zInBuffer.length());
        }
        const int wanted = zFrameWanted;
        if (zInBuffer.length() < wanted)
            return;
        // The payload shares the buffer's storage; its bytes leave the buffer before the
        // callback, so a packet that makes doRecv fail is dropped all the same.
        NetSocket::Bytes payload = zInBuffer.length() == wanted ? zInBuffer : zInBuffer.mid(0, wanted);
        if (zInBuffer.length() == wanted)
            zInBuffer.clear();
        else
            zInBuffer = zInBuffer.mid(wanted);
        zFrameWanted = -8;
        owner->doRecv(from, payload);
        if (owner->internal().constObj() != this)
            return;
    }
}

void NetSocket::SocketInternal::finishTurn(NetSocket* owner)
{
    if (zPendingRead.exchange(false))
        onReadable(owner);
    if (zClosedByPeer)
        throw quiet();
}

// A small packet goes out as one TLS record with its header; a large one as two.
static long sendTls(Internal::SslSession& session, NetSocket::SocketInternal& record, const char* head, long headSize,
                    const char* body, long bodySize, const Timer& timer, int& attempts)
{
    const bool trace = Internal::sslTraceOn(nullptr);
    long sent = 0;
    const auto write = [&](const char* bytes, long size) {
        while (size > 0) {
            ++attempts;
            const int n = Internal::sslSend(session, record, bytes, static_cast<int>(size), timer, trace);
            bytes += n;
            size -= n;
            sent += n;
        }
    };
    char joined[4096];
    if (headSize > 0 && headSize + bodySize <= static_cast<long>(sizeof joined)) {
        std::memcpy(joined, head, static_cast<std::size_t>(headSize));
        if (bodySize > 0)
            std::memcpy(joined + headSize, body, static_cast<std::size_t>(bodySize));
        write(joined, headSize + bodySize);
    } else {
        write(head, headSize);
        write(body, bodySize);
    }
    return sent;
}

void NetSocket::SocketInternal::sendData(const IpAddr* destination, const char* bytes, int length, const Timer& timer, int mode)
{
    const std::uint32_t startMs = timer.restMiliSecs();
    int attempts = 0;
    long total = 0;
    long sent = 0;
    try {
        unsigned char header[8];
        const char* head = nullptr;
        long headSize = 0;
        const char* body = bytes;
        long bodySize = length;
        if (mode == modeFramed || mode == modeUnframed) {
            if (length < 8)
                throw errInvalidArgument("sendData: fewer than 8 bytes");
            body = bytes + 8;
            bodySize = length - 8;
            if (mode == modeFramed) {
                // The header goes out gathered with the payload: the caller's reserved
                // bytes are not needed for it, and a shared buffer is not written to.
                const std::int32_t payload = length - 8;
                std::memcpy(header, &kPacketSignature, 4);
                std::memcpy(header + 4, &payload, 4);
                head = reinterpret_cast<const char*>(header);
                headSize = 8;
            }
        }
        total = headSize + bodySize;
        if (!destination) {
            if (const Internal::SslSessionRef session = Internal::sslSessionOf(*this)) {
                sent = sendTls(*session, *this, head, headSize, body, bodySize, timer, attempts);
                return;
            }
        }
        const std::uint32_t destinationIp = destination ? destination->ip4() : 0;
        do {
            ++attempts;
            const char* h = head + (sent < headSize ? sent : headSize);
            const long hRest = sent < headSize ? headSize - sent : 0;
            const long bOffset = sent > headSize ? sent - headSize : 0;
            const long n = Platform::sockSend(zSocket, h, static_cast<std::size_t>(hRest), body + bOffset,
                                              static_cast<std::size_t>(bodySize - bOffset),
                                              destination ? &destinationIp : nullptr,
                                              destination ? destination->port() : 0);
            if (n < 0) {
                if (wouldBlock(errno)) {
                    if (timer.expired())
                        throw Error(Error::codeTimeout,
                                    String("SocketInternal::sendData timeout after %1 msec. tried %2 times. size %3 sent %4.")
                                        .a(startMs)
                                        .a(attempts)
                                        .a(static_cast<long long>(total))
                                        .a(static_cast<long long>(sent)));
                    waitForIO(timer, false, false);
                    continue;
                }
                Error failed = Error::lastNetErr(destination ? destination->asStr() : zPeerAddress.asStr());
                if (!destination && zKind == NetSocket::kindConnection)
                    shutdown(shutSend);
                throw failed;
            }
            if (n == 0 && total > 0)
                throw Error(Error::codeGeneralSystemFailure, "NetSocket::SocketInternal::sendData : send() return 0");
            sent += n;
        } while (sent < total);
    } catch (const Error& e) {
        String text = e.msg().isNull() ? String("") : e.msg();
        text << ": send subCode: " << e.code() << ", peer: " << zPeerAddress.asStr();
        throw Error(Error::codeNetSendDataError, text);
    }
}

} // namespace Vimu
