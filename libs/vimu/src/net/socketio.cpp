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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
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
    if (pendingOutput() > 0 && !flushOutput(owner) && readPaused())
        return;
    if (readPaused())
        return;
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
    const bool settingUp = !zSSLNegotiated;
    if (settingUp) {
        bool over;
        try {
            over = negotiate(owner);
        } catch (...) {
            setupDone(true);
            throw;
        }
        if (!over)
            return;
        setupDone(false);
    }
    // The hello step, or a send of the home thread that waited, may have taken in bytes
    // already; they must not wait for the next readable event, which may never come.
    if (zKind == NetSocket::kindConnection && (zInBuffer.length() > 0 || !zDrained.empty())) {
        deliverFrames(owner, zPeerAddress);
        if (owner->borrowedInternal() != this)
            return;
    }
    // A plain stream takes at most this much a turn, so that one peer's burst does not hold up
    // the thread's other sockets and its queues: the wait is level-triggered, and the rest
    // is read in the next turn. A TLS stream reads on, as bytes the TLS layer has taken in
    // would not wake the wait again.
    constexpr long kTurnReadLimit = 64 << 10;
    const bool bounded = zKind == NetSocket::kindConnection && !Internal::sslSessionOf(*this);
    long taken = 0;
    for (;;) {
        // Answers that wait for a slow reader stop the reading of its requests.
        if (zKind == NetSocket::kindConnection && readPaused())
            return;
        IpAddr from;
        const int got = readSome(owner, zInBuffer, from, false);
        if (got < 0)
            return;
        if (got > 0 || zKind == NetSocket::kindDatagram)
            deliverFrames(owner, from);
        // A callback that took its socket off line (or gave it a new record) ends reading.
        if (owner->borrowedInternal() != this)
            return;
        taken += got;
        if (bounded && taken >= kTurnReadLimit)
            return;
    }
}

int NetSocket::SocketInternal::readSome(NetSocket* owner, NetSocket::Bytes& buffer, IpAddr& from, bool trace)
{
    // Bytes taken in earlier come first.
    if (&buffer == &zInBuffer)
        takeDrained();
    int chunk = zRecvChunk;
    const int held = buffer.length();
    if (held > 0)
        chunk /= 2;
    // Grown by at least half of what it holds: a long packet is not copied over and over.
    const int want = held + (chunk > 0 ? chunk : 1024);
    if (want > buffer.capacity()) {
        const std::int64_t grown = std::int64_t(held) + held / 2;
        buffer.reserve(grown > want && grown < INT_MAX / 2 ? static_cast<int>(grown) : want);
    }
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
        takeDrained();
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
            if (zInBuffer.length() < 8) {
                if (zDrained.empty())
                    return;
                takeDrained();
                continue;
            }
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
            // Nothing is set aside for the announced length: the buffer grows as the bytes
            // arrive, so a peer that announces a large packet and stays silent costs nothing.
        }
        const int wanted = zFrameWanted;
        if (zInBuffer.length() < wanted) {
            if (zDrained.empty())
                return;
            takeDrained();
            continue;
        }
        // The payload shares the buffer's storage; its bytes leave the buffer before the
        // callback, so a packet that makes doRecv fail is dropped all the same.
        NetSocket::Bytes payload = zInBuffer.length() == wanted ? zInBuffer : zInBuffer.mid(0, wanted);
        if (zInBuffer.length() == wanted)
            zInBuffer.clear();
        else
            zInBuffer = zInBuffer.mid(wanted);
        zFrameWanted = -8;
        owner->doRecv(from, payload);
        if (owner->borrowedInternal() != this)
            return;
    }
}

void NetSocket::SocketInternal::finishTurn(NetSocket* owner)
{
    if (zPendingRead.exchange(false))
        onReadable(owner);
    if (zClosedByPeer)
        throw quiet();
    if (zKind == NetSocket::kindConnection && pendingOutput() > 0 && outputStalledFor() > zSendTimeout)
        throw reportQuietly(owner, NetSocket::spotSend,
                            Error(Error::codeNetSendDataError,
                                  String("the peer took no output for %1 s; %2 bytes held, peer: %3")
                                      .a(zSendTimeout)
                                      .a(static_cast<long long>(pendingOutput()))
                                      .a(zPeerAddress.asStr())));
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

namespace {

// The record whose home thread is within a send on the calling thread, if any.
thread_local const NetSocket::SocketInternal* tDrainingRecord = nullptr;

class DrainScope {
public:
    explicit DrainScope(const NetSocket::SocketInternal* record) : zPrevious(tDrainingRecord)
    {
        if (record)
            tDrainingRecord = record;
    }
    ~DrainScope() { tDrainingRecord = zPrevious; }
    DrainScope(const DrainScope&) = delete;
    DrainScope& operator=(const DrainScope&) = delete;

private:
    const NetSocket::SocketInternal* zPrevious;
};

// The longest single sleep of a home thread that waits for another sender.
constexpr int kTurnSliceMs = 5;
// The most unread input that a home thread takes in while it waits to send.
constexpr std::int64_t kDrainLimit = std::int64_t(256) << 20;

} // namespace

bool NetSocket::SocketInternal::mayDrain() const noexcept
{
    return !zDrainStopped && zInBuffer.length() + zDrainedBytes < kDrainLimit;
}

bool NetSocket::SocketInternal::drainsHere() const noexcept
{
    return tDrainingRecord == this && mayDrain();
}

bool NetSocket::SocketInternal::takeSendTurn(const Timer& timer, bool home, bool onlyIfIdle)
{
    std::unique_lock<std::mutex> hold(zTurnLock);
    for (;;) {
        // A waiting home thread goes first: it looks at the turn only now and then, and a
        // sender sending back to back would otherwise take every turn before it.
        if (!zTurnTaken && (home || !zHomeWaiting)) {
            zTurnTaken = true;
            zTurnBusy = true;
            if (home)
                zHomeWaiting = false;
            return true;
        }
        if (onlyIfIdle || timer.expired()) {
            if (home && zHomeWaiting) {
                zHomeWaiting = false;
                zTurnFree.notify_all();
            }
            return false;
        }
        const std::uint32_t rest = timer.restMiliSecs();
        if (!home || !mayDrain()) {
            if (home)
                zHomeWaiting = true;
            if (rest == Timer::zMsInfinite)
                zTurnFree.wait(hold);
            else
                zTurnFree.wait_for(hold, std::chrono::milliseconds(rest));
            continue;
        }
        // The home thread waits in short slices on its socket, taking in what arrives.
        zHomeWaiting = true;
        hold.unlock();
        const int slice = rest < static_cast<std::uint32_t>(kTurnSliceMs) ? static_cast<int>(rest) : kTurnSliceMs;
        bool readable = false, writable = false, failed = false;
        if (Platform::sockWait(zSocket, true, false, slice, readable, writable, failed) > 0 && (readable || failed))
            drainWhileSending();
        hold.lock();
    }
}

void NetSocket::SocketInternal::waitForSetup(const Timer& timer, bool home)
{
    if (home)
        throw Error(Error::codeNetConnOffline, "SocketInternal::sendData: the session is not set up yet");
    std::unique_lock<std::mutex> hold(zTurnLock);
    while (!zSSLNegotiated && !zSetupFailed) {
        if (timer.expired())
            throw Error(Error::codeTimeout, "SocketInternal::sendData: the session was not set up within the time-out");
        const std::uint32_t rest = timer.restMiliSecs();
        if (rest == Timer::zMsInfinite)
            zTurnFree.wait(hold);
        else
            zTurnFree.wait_for(hold, std::chrono::milliseconds(rest));
    }
    if (zSetupFailed)
        throw Error(Error::codeNetConnOffline, "SocketInternal::sendData: the session could not be set up");
}

void NetSocket::SocketInternal::setupDone(bool failed)
{
    {
        std::lock_guard<std::mutex> hold(zTurnLock);
        if (failed)
            zSetupFailed = true;
    }
    zTurnFree.notify_all();
}

void NetSocket::SocketInternal::abandonSetup()
{
    if (!zSSLNegotiated)
        setupDone(true);
}

void NetSocket::SocketInternal::giveSendTurn()
{
    {
        std::lock_guard<std::mutex> hold(zTurnLock);
        zTurnTaken = false;
        zTurnBusy = false;
    }
    zTurnFree.notify_all();
}

void NetSocket::SocketInternal::holdOutput_noLock(const char* head, long headSize, const char* body, long bodySize)
{
    if (headSize + bodySize <= 0)
        return;
    if (zOutBytes.load(std::memory_order_relaxed) == 0)
        zOutMoved.mark();
    zOutBytes.fetch_add(headSize + bodySize, std::memory_order_relaxed);
    // Small answers are gathered into one piece, written with one call; the first piece
    // may be in the hands of a writer and is left alone.
    constexpr long kPieceSize = 64 << 10;
    if (zOut.size() >= 2 && zOut.back().length() + headSize + bodySize <= kPieceSize) {
        NetSocket::Bytes& last = zOut.back();
        if (headSize > 0)
            last.append(head, static_cast<int>(headSize));
        if (bodySize > 0)
            last.append(body, static_cast<int>(bodySize));
        return;
    }
    NetSocket::Bytes piece;
    piece.reserve(static_cast<int>(std::max<long>(headSize + bodySize, kPieceSize)), true);
    if (headSize > 0)
        piece.append(head, static_cast<int>(headSize));
    if (bodySize > 0)
        piece.append(body, static_cast<int>(bodySize));
    zOut.push_back(std::move(piece));
}

bool NetSocket::SocketInternal::writeHeld(const Timer* timer)
{
    for (;;) {
        const NetSocket::Bytes* piece;
        int done;
        {
            // Only the turn's holder takes pieces off; the home thread may add some behind.
            std::lock_guard<std::mutex> hold(zTurnLock);
            if (zOut.empty())
                break;
            piece = &zOut.front();
            done = zOutSent;
        }
        const long n = Platform::sockSend(zSocket, nullptr, 0, piece->constData() + done,
                                          static_cast<std::size_t>(piece->length() - done), nullptr, 0);
        if (n < 0) {
            if (!wouldBlock(errno))
                throw Error::lastNetErr(zPeerAddress.asStr());
            if (!timer)
                return false;
            if (timer->expired())
                throw Error(Error::codeTimeout, "SocketInternal::sendData: held output not taken within the time-out");
            waitForIO(*timer, false, false);
            continue;
        }
        std::lock_guard<std::mutex> hold(zTurnLock);
        zOutSent += static_cast<int>(n);
        zOutBytes.fetch_sub(n, std::memory_order_relaxed);
        zOutMoved.mark();
        if (zOutSent >= piece->length()) {
            zOut.pop_front();
            zOutSent = 0;
        }
    }
    if (zShutSendHeld.exchange(false))
        Platform::sockShutdown(zSocket, shutSend);
    return true;
}

bool NetSocket::SocketInternal::flushOutput(NetSocket* owner)
{
    {
        std::lock_guard<std::mutex> hold(zTurnLock);
        if (zTurnTaken)
            return false;
        zTurnTaken = true;
        zTurnBusy = true;
    }
    struct TurnGiver {
        NetSocket::SocketInternal* record;
        ~TurnGiver() { record->giveSendTurn(); }
    } giver{this};
    try {
        return writeHeld(nullptr);
    } catch (const Error& e) {
        Error failed(Error::codeNetSendDataError, e.msg().isNull() ? String("") : e.msg());
        failed << ": send subCode: " << e.code() << ", peer: " << zPeerAddress.asStr();
        if (owner)
            throw reportQuietly(owner, NetSocket::spotSend, failed);
        throw failed;
    }
}

double NetSocket::SocketInternal::outputStalledFor() const
{
    std::lock_guard<std::mutex> hold(zTurnLock);
    return zOutBytes.load(std::memory_order_relaxed) > 0 ? zOutMoved.elapsedSec() : 0.0;
}

void NetSocket::SocketInternal::drainWhileSending()
{
    // A TLS read may itself wait for room (a record of its own to write); that wait must
    // not start another round of reading.
    thread_local bool inside = false;
    if (inside)
        return;
    inside = true;
    struct Leave {
        ~Leave() { inside = false; }
    } leave;
    const Internal::SslSessionRef session = Internal::sslSessionOf(*this);
    // Past kDrainLimit of unread input the peer is left to the flow control of the stream
    // again: a send that then gets no room fails at its time-out rather than memory
    // running out.
    while (mayDrain()) {
        NetSocket::Bytes chunk;
        chunk.reserve(65536, true);
        long got;
        if (session) {
            try {
                got = Internal::sslRecv(*session, *this, chunk.data(), chunk.capacity(), false);
            } catch (const Error&) {
                // The end of the stream, or its failure: the reads after the send meet it
                // again and report it as they always do.
                zDrainStopped = true;
                break;
            }
        } else {
            got = Platform::sockRecv(zSocket, chunk.data(), static_cast<std::size_t>(chunk.capacity()), false, nullptr,
                                     nullptr);
            if (got < 0 && wouldBlock(errno)) {
                got = -1;
            } else if (got <= 0) {
                zDrainStopped = true;
                break;
            }
        }
        if (got < 0)
            break;
        chunk.setLength(static_cast<int>(got));
        zDrainedBytes += got;
        zDrained.push_back(std::move(chunk));
    }
    zPendingRead = true;
}

void NetSocket::SocketInternal::takeDrained()
{
    if (zDrained.empty())
        return;
    zInBuffer.reserve(zInBuffer.length() + static_cast<int>(zDrainedBytes));
    for (const NetSocket::Bytes& chunk : zDrained)
        zInBuffer.append(chunk.constData(), chunk.length());
    zDrained.clear();
    zDrainedBytes = 0;
}

bool NetSocket::SocketInternal::sendFromHome(const char* bytes, int length, int mode, bool onlyIfIdle)
{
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
            const std::int32_t payload = length - 8;
            std::memcpy(header, &kPacketSignature, 4);
            std::memcpy(header + 4, &payload, 4);
            head = reinterpret_cast<const char*>(header);
            headSize = 8;
        }
    }
    {
        std::lock_guard<std::mutex> hold(zTurnLock);
        if (onlyIfIdle && (zTurnTaken || zOutBytes.load(std::memory_order_relaxed) > 0))
            return false;
        if (zOutBytes.load(std::memory_order_relaxed) > pendingOutputLimit)
            throw Error(Error::codeTimeout, String("SocketInternal::sendData: the peer does not take its output, %1 bytes held")
                                                .a(static_cast<long long>(zOutBytes.load())));
        if (zTurnTaken) {
            // Another thread is writing: these bytes follow its own.
            holdOutput_noLock(head, headSize, body, bodySize);
            return true;
        }
        zTurnTaken = true;
        zTurnBusy = true;
    }
    struct TurnGiver {
        NetSocket::SocketInternal* record;
        ~TurnGiver() { record->giveSendTurn(); }
    } giver{this};
    if (!writeHeld(nullptr)) {
        std::lock_guard<std::mutex> hold(zTurnLock);
        holdOutput_noLock(head, headSize, body, bodySize);
        return true;
    }
    const long total = headSize + bodySize;
    long sent = 0;
    while (sent < total) {
        const char* h = head + (sent < headSize ? sent : headSize);
        const long hRest = sent < headSize ? headSize - sent : 0;
        const long bOffset = sent > headSize ? sent - headSize : 0;
        const long n = Platform::sockSend(zSocket, h, static_cast<std::size_t>(hRest), body + bOffset,
                                          static_cast<std::size_t>(bodySize - bOffset), nullptr, 0);
        if (n < 0) {
            if (wouldBlock(errno)) {
                std::lock_guard<std::mutex> hold(zTurnLock);
                holdOutput_noLock(h, hRest, body + bOffset, bodySize - bOffset);
                return true;
            }
            Error failed = Error::lastNetErr(zPeerAddress.asStr());
            shutdown(shutSend);
            throw failed;
        }
        if (n == 0 && total > 0)
            throw Error(Error::codeGeneralSystemFailure, "NetSocket::SocketInternal::sendData : send() return 0");
        sent += n;
    }
    return true;
}

bool NetSocket::SocketInternal::sendData(const IpAddr* destination, const char* bytes, int length, const Timer& timer,
                                         int mode, int flags)
{
    const std::uint32_t startMs = timer.restMiliSecs();
    int attempts = 0;
    long total = 0;
    long sent = 0;
    // The home thread of a stream keeps reading whenever it would wait, once the opening
    // steps (which read the stream themselves) are over.
    const bool home = (flags & sendFromHomeThread) && zKind == NetSocket::kindConnection && zProtoNegotiated &&
                      zSSLNegotiated;
    try {
        if ((flags & sendAfterSetup) && !zSSLNegotiated)
            waitForSetup(timer, flags & sendFromHomeThread);
        // The home thread of a plain stream never waits for room: it serves other sockets.
        if (home && !destination && !Internal::sslSessionOf(*this))
            return sendFromHome(bytes, length, mode, flags & sendOnlyIfIdle);
        if (!takeSendTurn(timer, home, flags & sendOnlyIfIdle)) {
            if (flags & sendOnlyIfIdle)
                return false;
            throw Error(Error::codeTimeout, "SocketInternal::sendData: another sender kept the socket for the whole time-out");
        }
        const DrainScope draining(home ? this : nullptr);
        struct TurnGiver {
            NetSocket::SocketInternal* record;
            const Timer& timer;
            ~TurnGiver()
            {
                // What the home thread held meanwhile goes out before the turn is given up,
                // within what is left of this sender's time.
                try {
                    record->writeHeld(&timer);
                } catch (const Error&) {
                    // Still held: the home thread writes it, or fails it at its time-out.
                }
                record->giveSendTurn();
            }
        } giver{this, timer};
        // Output the home thread held back goes first: the stream keeps its order.
        writeHeld(&timer);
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
                return true;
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
    return true;
}

} // namespace Vimu
