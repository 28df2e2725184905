#include "endpoints/lunvexcontrol.h"

#include "endpoints/acceptor.h"
#include "endpoints/lunvexsessions.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/netsend.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

constexpr int lunvexProtocol = 2;

void putJoined(Vimu::NetSendBuffer& out, std::int32_t member, bool isYou)
{
    const char zeros[28] = {};
    out << std::uint32_t(pmcMemberJoined) << std::int32_t(-1) << static_cast<std::uint32_t>(member)
        << static_cast<std::uint32_t>(isYou ? 1 : 0);
    out.zPutData(zeros, sizeof zeros);
}

} // namespace

LunvexControl::LunvexControl(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                             int protocolVersion, int minorVersion)
    : AgentConnection(acceptor, params, fromLocalPort, tagLunvexControl),
      zProtocolVersion(protocolVersion),
      zMinorVersion(minorVersion)
{
}

LunvexControl::~LunvexControl()
{
    // A connection dropped without its disconnect (the agent's end) leaves all the same.
    if (zSessionId != -1) {
        try {
            zLeave();
        } catch (const Error& e) {
            Vimu::printDebug(1, String("LunvexControl"), e.formatMsg());
        }
    }
}

void LunvexControl::onConnect(bool)
{
    try {
        Vimu::printDebug(1, peerText(), String("(+) Lunvex plugged, id: ") << String::number(connID()));
        if (fromLocalPort())
            throw Vimu::errNetProtocolViolated("Lunvex connections to Local Port are prohibited");
        if (zProtocolVersion != lunvexProtocol)
            throw errProtocolMismatch(lunvexProtocol, zProtocolVersion);
    } catch (const Error& e) {
        Vimu::printWarning(String("LocalControl:onConnect ") << peerText(), e, String(""));
        throw;
    }
}

void LunvexControl::onRecv(Vimu::NetReceiver& in)
{
    std::uint32_t type = 0;
    try {
        while (in.remainSize() > 0) {
            in >> type;
            if (zSessionId == -1 && type != pmcSetup)
                throw Vimu::errNetProtocolViolated("LunvexControl::onRecv() sid==-1 && packetType!=pmcSetup");
            if (type == pmcSetup) {
                zSetup(in);
            } else if (type == pmcData) {
                zForwardData(in);
            } else if (zMinorVersion != 0) {
                Vimu::printDebug(4, String("LunvexControl: Unknown packet. id=%1. size=%2").a(type).a(in.remainSize()));
                in.setToEnd();
                return;
            } else {
                throw Vimu::errNetProtocolViolated("LunvexControl: Unknown packet type");
            }
        }
    } catch (const Error& e) {
        if (e.code() != 0) {
            sendError(e, true);
            Error logged(e);
            logged << "LunvexControl::onRecv. Last Packet type: " << type;
            Vimu::printWarning(peerText(), logged, String(""));
        }
        suicide();
    }
}

void LunvexControl::zSetup(Vimu::NetReceiver& in)
{
    std::int64_t session = 0;
    std::uint32_t flags = 0;
    in >> session >> flags;
    if (zSessionId != -1)
        throw Vimu::errNetProtocolViolated("Try to change SessionID");
    LunvexSessions& sessions = acceptor().sessions();
    std::vector<std::int32_t> members = sessions.sessionMembers(session);
    if ((flags & 1) && !members.empty())
        throw Error(Error::codeObjectIsOpened, "Session already exists");
    if (!(flags & 1) && members.empty())
        throw Error(Error::codeObjectIsClosed, "Session does not exist");
    sessions.joinSession(session, connID());
    zSessionId = session;
    members.push_back(connID());

    RecordPacket joined;
    putJoined(joined, connID(), false);
    RecordPacket roster;
    for (const std::int32_t member : members) {
        if (member != connID())
            zPost(member, joined);
        putJoined(roster, member, member == connID());
    }
    sendPacket(roster);
}

void LunvexControl::zForwardData(Vimu::NetReceiver& in)
{
    if (zSessionId == -1)
        throw Vimu::errNetProtocolViolated("LunvexControl::forwardData() sid==-1");
    std::uint32_t unused = 0;
    std::int32_t target = 0;
    in >> unused >> target;
    RecordPacket payload;
    const int rest = in.remainSize();
    payload.zPutData(in.zGetData(rest), rest);
    const std::vector<std::int32_t> members = acceptor().sessions().sessionMembers(zSessionId);
    for (const std::int32_t member : members)
        if (target == -1 || member == target)
            zPost(member, payload);
}

void LunvexControl::zPost(std::int32_t connectionId, const Vimu::NetSendBuffer& packet) const
{
    Vimu::Queue::Msg msg(0);
    msg.data().append(packet.buffer().constData(), packet.buffer().length());
    // A member gone meanwhile is simply not there to post to.
    acceptor().postMessage(connectionId, msg, Vimu::Timer(0.01));
}

void LunvexControl::onMessage(const Vimu::Queue::Msg& msg)
{
    // The relay's messages are of kind 0, and no connection has id 0.
    if (msg.id() == connID())
        return;
    const Vimu::Queue::Payload& payload = msg.data();
    sendBytes(Vimu::NetSocket::Bytes(payload.constData(), payload.length()), true);
}

void LunvexControl::zLeave()
{
    LunvexSessions& sessions = acceptor().sessions();
    sessions.leaveSession(connID());
    const std::int64_t session = zSessionId;
    zSessionId = -1;
    RecordPacket left;
    const char zeros[32] = {};
    left << std::uint32_t(pmcMemberLeft) << std::int32_t(-1) << static_cast<std::uint32_t>(connID());
    left.zPutData(zeros, sizeof zeros);
    for (const std::int32_t member : sessions.sessionMembers(session))
        zPost(member, left);
}

void LunvexControl::onDisconnect(bool)
{
    Vimu::printDebug(1, peerText(), String("(-) Lunvex unplugged"));
    if (zSessionId != -1)
        zLeave();
    dropSoon();
}

} // namespace Durnavel
