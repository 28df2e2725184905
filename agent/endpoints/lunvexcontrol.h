// The connection of one media player (agent kind 5, foreign gate only). Players join a
// shared session and exchange data through the agent, which relays it unread to one member
// or to every member of the sender's session and tells the members who joins and leaves.
//
// Records (little-endian): player to agent pmcSetup {i64 session, u32 flags: bit 0 creates
// the session} and pmcData {u32, i32 target: a member's connection id or -1 for all, then
// the payload: the rest of the packet}; agent to player pmcMemberJoined {-1, u32 member,
// u32 isYou, 28 zero bytes}, pmcMemberLeft {-1, u32 member, 32 zero bytes} and pc_error
// {-1, u32 code, text}. A payload reaches its target as a packet of its own.
#pragma once

#include "endpoints/unknownconn.h"

#include <cstdint>

namespace Durnavel {

enum LunvexRecord : std::uint32_t {
    pmcSetup = 0x5FFF0000,
    pmcData = 0x5FFF0001,
    pmcMemberJoined = 1000,
    pmcMemberLeft = 1001
};

class LunvexControl : public AgentConnection {
public:
    LunvexControl(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                  int protocolVersion, int minorVersion);
    ~LunvexControl() override;

    std::int64_t sessionId() const { return zSessionId; }

    void onMessage(const Vimu::Queue::Msg& msg) override;
    void onError(Spot, const Vimu::Error&) override {}
    void onRecv(Vimu::NetReceiver& in) override;
    // 6106 on the local gate or for a protocol other than 2; nothing is sent.
    void onConnect(bool accepted) override;
    // Leaves the session and tells the others.
    void onDisconnect(bool byPeer) override;

private:
    void zSetup(Vimu::NetReceiver& in);
    void zForwardData(Vimu::NetReceiver& in);
    // Posts a ready packet to another connection's thread.
    void zPost(std::int32_t connectionId, const Vimu::NetSendBuffer& packet) const;
    void zLeave();

    int zProtocolVersion;
    int zMinorVersion;
    std::int64_t zSessionId = -1;
};

} // namespace Durnavel
