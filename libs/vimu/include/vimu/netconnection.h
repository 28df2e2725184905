// Vimu::NetConnection and Vimu::NetDatagram: the bases of TCP connections and UDP endpoints
// served by a network thread.
//
// A subclass supplies the callbacks; the home thread opens the socket, negotiates the
// session, reads the bytes and calls them:
//
//     class Client : public Vimu::NetConnection {
//     public:
//         Client() : NetConnection(true, true, Vimu::NetParams::Connection()) {}
//         void onConnect(bool accepted) override;       // on line; accepted by a listener?
//         void onDisconnect(bool byPeer) override;      // off line again
//         void onRecv(Vimu::NetReceiver& in) override;  // one packet (framed) or one read
//         ...
//     };
//
// With the packet prefix the stream carries framed packets: the signature 0xEEEEFF01, the
// payload length (32 bits, little-endian, at most maxPacketLength), the payload. A framed
// connection that a listener accepted first answers the peer's opening hello, if it sends
// one, with the session policy of the port. Framed connections send an empty packet each
// time their keep-alive period passes; setAutoConnect keeps one reconnecting while off line.
//
// Sending (sendData, rawSend) runs on the caller's thread, so any thread may send; senders
// take turns on the socket, and none holds the object's lock while it waits for room. The
// home thread itself keeps taking in what arrives while it waits to send, so two peers that
// echo each other never wait on each other for good. Every other operation reaches the
// connection through its home thread.
#pragma once

#include <vimu/cowbuffer.h>
#include <vimu/global.h>
#include <vimu/netaddr.h>
#include <vimu/netparams.h>
#include <vimu/netsocket.h>
#include <vimu/string.h>
#include <vimu/timer.h>

#include <atomic>

namespace Vimu {

class NetReceiver;

class VIMU_EXPORT NetConnection : public NetSocket {
public:
    // How rawSend sends a buffer whose first 8 bytes are reserved for the frame header.
    enum SendMode : int {
        // Header written, everything sent.
        sendFramed = 1,
        // Everything after the reserved 8 bytes.
        sendUnframed = 2,
        // All bytes unchanged; any other value too.
        sendRaw = 3
    };

    ~NetConnection() override;

    // Sends the buffer (first 8 bytes reserved) framed when the connection has the packet
    // prefix, else unframed, waiting up to the send time-out for room. errNetConnOffline
    // "sendData: !intern" off line; 6110 when the send fails.
    void sendData(const Bytes& data);
    // The same without waiting for room ("sendDataNonBlock: !intern").
    void sendDataNonBlock(const Bytes& data);
    // "rawSend: !intern" off line.
    void rawSend(const char* data, int length, SendMode mode);

    // "peerAddress: !intern" off line.
    IpAddr peerAddress() const;
    bool isSSL() const;
    bool isSSL_CAVerified() const;
    bool isSSL_Verbose() const;

    // Reconnects to address whenever the connection is off line, every periodSeconds (0: at
    // every service run; negative or Infinity: never). An empty address disconnects and
    // stops reconnecting.
    void setAutoConnect(const String& address, double periodSeconds);
    // Changes only the period of reconnecting, counted from now; the connection stays as it
    // is.
    void setAutoConnectTimer(double periodSeconds);

    const NetParams::Connection& params() const noexcept { return zParams; }

    // The longest payload a received framed packet may announce. A longer (or negative)
    // length breaks the connection as a protocol violation (6106) before any memory is
    // set aside for it.
    static constexpr int defMaxPacketLength = 64 << 20;
    int maxPacketLength() const noexcept { return zMaxPacketLength.load(std::memory_order_relaxed); }
    // A negative limit counts as 0 (empty packets only). Takes effect from the next header.
    void setMaxPacketLength(int bytes) noexcept
    {
        zMaxPacketLength.store(bytes < 0 ? 0 : bytes, std::memory_order_relaxed);
    }

    // ---- Callbacks of the subclass (home thread) ----
    virtual void onRecv(NetReceiver& in) = 0;
    // accepted: the connection came from a listener rather than from connecting.
    virtual void onConnect(bool accepted) = 0;
    virtual void onDisconnect(bool byPeer) = 0;

    void doServiceTasks() override;
    void doChangeInternal(const InternalRef& internal, bool attaching) override;
    void doRecv(const IpAddr& from, const Bytes& data) override;

protected:
    NetConnection(bool deleteOnDetach, bool packetPrefix, const NetParams::Connection& params);

    // Takes the connection off line; home thread only (errLogicAlgorithm "Must be in home
    // thread").
    void disconnect();
    // Off line they do nothing.
    void shutdownTcpRecv();
    void shutdownTcpSend();

private:
    void send(const char* data, int length, int mode, double timeoutSeconds, const char* offlineText);
    // The TLS policy of a record this side connected: the record with its session, the
    // record as it is (TLS off), or a new plain record when a preferred peer has no TLS.
    InternalRef startClientTls(const InternalRef& record);

    NetParams::Connection zParams;
    Timer zAutoConnectTimer;
    String zAutoConnectServer;
    std::atomic<int> zMaxPacketLength{defMaxPacketLength};
};

class VIMU_EXPORT NetDatagram : public NetSocket {
public:
    ~NetDatagram() override;

    // Binds the open socket; errNetConnOffline "NetDatagram:bind() !zInternal" off line.
    void bind(const IpAddr& address);
    // One datagram (first 8 bytes reserved), framed as for connections; "sendData:
    // !zInternal" off line.
    void sendData(const IpAddr& destination, const Bytes& data);
    void sendDataNonBlock(const IpAddr& destination, const Bytes& data);

    const NetParams::Datagram& params() const noexcept { return zParams; }

    virtual void onRecv(const IpAddr& from, NetReceiver& in) = 0;
    // The endpoint has an open socket / is about to give it up.
    virtual void onOnline() = 0;
    virtual void onOffline() = 0;

    void doChangeInternal(const InternalRef& internal, bool attaching) override;
    void doRecv(const IpAddr& from, const Bytes& data) override;

protected:
    NetDatagram(bool deleteOnDetach, bool packetPrefix, const NetParams::Datagram& params);

private:
    void send(const IpAddr& destination, const Bytes& data, double timeoutSeconds, const char* offlineText);

    NetParams::Datagram zParams;
};

} // namespace Vimu
