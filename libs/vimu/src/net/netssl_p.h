// The TLS layer's side of the socket records: sessions, their handshakes and their reads
// and writes, used by the framed stream, connections and the accept-side negotiation.
//
// A session belongs to one socket record and is found by the record's serial number. A
// record without a session is a plain stream; a record whose session was closed stays in
// the table (with no OpenSSL session left), so that a sender still holding the record
// fails instead of writing plain bytes into a TLS stream.
#pragma once

#include <vimu/error.h>
#include <vimu/netparams.h>
#include <vimu/netsocket.h>
#include <vimu/string.h>
#include <vimu/timer.h>

#include <memory>
#include <mutex>

namespace Vimu::Internal {

namespace Ossl {
struct Ssl;
}

// One TLS session. Every OpenSSL call on it runs under `lock`, so that a sender and the
// home thread never drive the session at the same time; waits for readiness release it.
class SslSession {
public:
    std::mutex lock;
    // Null once the session is closed.
    Ossl::Ssl* ssl = nullptr;
    IpAddr peer;
    // The peer's certificate was checked (verification was on and the handshake passed).
    bool verified = false;
    bool shutdownSent = false;
};
using SslSessionRef = std::shared_ptr<SslSession>;

// The session of a record; null for a plain stream. Cheap while no session exists.
SslSessionRef sslSessionOf(const NetSocket::SocketInternal& record);

// Server side of the handshake within sslRecvTimeout; the session is the record's from then
// on. Errors are 6120 (OpenSSL), 6004 (time-out) or the certificate errors.
void sslAccept(NetSocket::SocketInternal& record, const NetParams::SSL& settings);
// Client side within the timer. `host` is the name (or address) connected to: it is sent
// for SNI and checked against the certificate while verification is on.
void sslConnect(NetSocket::SocketInternal& record, const NetParams::SSL& settings, const String& host,
                const Timer& timer);
// Whether a failed client handshake means that the peer does not speak TLS at all (it
// closed, answered with something else, or said nothing), rather than a TLS failure such as
// a refused certificate.
bool sslPeerSpeaksNoTls(const Error& handshakeError);

// Reads into buffer: the bytes read, or -1 when nothing is decrypted yet. Code 0 when the
// peer closed TLS in order, errNetSuicide when it dropped the connection.
int sslRecv(SslSession& session, NetSocket::SocketInternal& record, char* buffer, int size, bool trace);
// Writes all `size` bytes within the timer: errors come out as 6110.
int sslSend(SslSession& session, NetSocket::SocketInternal& record, const char* data, int size, const Timer& timer,
            bool trace);
// Sends close_notify (once), without waiting for the peer's.
void sslShutdown(SslSession& session);
// close_notify and the end of the record's session; a no-op for a plain record.
void sslCloseSession(const NetSocket::SocketInternal& record);

// The trace flag of reads and writes: the TLS layer exists and its verbosity is 2 or more.
bool sslTraceOn(const NetParams::SSL* settings);

} // namespace Vimu::Internal
