// What every connection made by a control port shares: UnknownConn, the owning acceptor
// and how the connection came in, and AgentConnection, the framed connection whose every
// packet leaves through one operation.
//
//     class LocalControl : public AgentConnection { ... };
//     RecordPacket out;
//     out << std::uint32_t(102) << ...;
//     sendPacket(out);                    // framed, waiting up to the send time-out
//
// Connection ids 0 and 1 stand for "no single client" in the agent's messages, so a
// connection never has one of them (the base library's counter starts at 1 and the
// acceptor's own thread and ports take the first ids); the constructor checks it.
#pragma once

#include "transfer/records.h"

#include <vimu/error.h>
#include <vimu/netconnection.h>
#include <vimu/netparams.h>
#include <vimu/string.h>
#include <vimu/timer.h>

#include <cstdint>

namespace Durnavel {

class Acceptor;

class UnknownConn {
public:
    // The kind tags of the connection classes.
    enum KindTag : std::int32_t {
        tagRemoteControl = 1,
        tagLocalControl = 2,
        tagUploadServer = 3,
        tagNativeDownload = 4,
        tagImportIncome = 5,
        tagLunvexControl = 6
    };

    virtual ~UnknownConn();

    Acceptor& acceptor() const { return zAcceptor; }
    // Seconds since 1970 when the connection was made.
    std::int64_t connectTime() const { return zConnectTime; }
    bool fromLocalPort() const { return zFromLocalPort; }
    std::int32_t kindTag() const { return zKindTag; }
    // How long the connection has existed, in seconds.
    double age() const { return zAge.elapsedSec(); }

protected:
    UnknownConn(Acceptor& acceptor, bool fromLocalPort, KindTag kindTag);

private:
    Acceptor& zAcceptor;
    std::int64_t zConnectTime;
    bool zFromLocalPort;
    std::int32_t zKindTag;
    std::int32_t zReserved = 0;
    Vimu::Timer zAge;
};

class AgentConnection : public Vimu::NetConnection, public UnknownConn {
public:
    ~AgentConnection() override;

    // Every packet of the connection leaves here: framed, waiting up to the send time-out
    // when `block`, else without waiting.
    virtual void sendBytes(const Vimu::NetSocket::Bytes& bytes, bool block);
    void sendPacket(const RecordPacket& packet, bool block = true) { sendBytes(packet.buffer(), block); }
    // Reports the error to the peer without waiting; connection-level failures are never
    // sent. Never fails: a failure to send is logged.
    void sendError(const Vimu::Error& error, bool withMarker) noexcept;
    // The peer's address as text; "<offline>" without a peer.
    Vimu::String peerText() const;

protected:
    AgentConnection(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort, KindTag kindTag);

    // Detaches the connection on its next tick: what a connection does once its peer has
    // gone, since an error raised while the base library reports the disconnect leaves
    // the object attached and off line.
    void dropSoon();
    // Drops the connection once dropSoon asked for it; subclasses call it first.
    void onTick() override;

    // The callbacks every agent connection leaves empty.
    void onAttach() override {}
    void onDetach() override {}
    void onExternalEvent(unsigned) override {}

private:
    bool zDropping = false;
};

} // namespace Durnavel
