#include "endpoints/srvcontrol.h"

#include "catalog/agentmain.h"
#include "endpoints/acceptor.h"
#include "endpoints/archivist.h"
#include "transfer/xman.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/log.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

// ---- SrvControl ----

SrvControl::SrvControl(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort, KindTag tag,
                       int protocolVersion, int minorVersion)
    : AgentConnection(acceptor, params, fromLocalPort, tag),
      zCatalog(acceptor.catalog()),
      zProtocolVersion(protocolVersion),
      zMinorVersion(minorVersion)
{
}

SrvControl::~SrvControl() = default;

void SrvControl::checkProtocol(int expected) const
{
    if (zProtocolVersion != expected)
        throw errProtocolMismatch(expected, zProtocolVersion);
}

void SrvControl::sendHubHello(int minor, int protocol, std::uint32_t kind)
{
    RecordPacket out;
    putHello(out, pc_hubHello, kind, protocol, minor);
    sendPacket(out);
}

void SrvControl::setHistoryDetail(std::int32_t detail)
{
    if (!zHistory.empty())
        zHistory.back().detail = detail;
}

void SrvControl::dumpHistory(const String& text, bool asWarning) const
{
    String head = String("%1, id:%2 : ").a(peerText()).a(connID());
    head << text;
    if (asWarning)
        Vimu::printWarning(head);
    else
        Vimu::printDebug(0, head);
    int index = 0;
    for (const HistoryEntry& entry : zHistory) {
        const String time = Vimu::TimeStamp::fromMilleniumSec(entry.time).local().asString(Vimu::IsoTimeMs);
        Vimu::printDebug(0, String("    > %1 - %5 : p: %2, t: %3, x: %4")
                                .a(time)
                                .a(String::number(entry.type), 4)
                                .a(String::number(entry.detail), 4)
                                .a(String::number(entry.x), 4)
                                .a(index++, "%04d"));
    }
}

void SrvControl::onRecv(Vimu::NetReceiver& in)
{
    std::uint32_t type = 0;
    try {
        while (in.remainSize() > 0) {
            in >> type;
            const double now = Vimu::TimeStamp::now().asSecFromMillenium();
            while (!zHistory.empty() && now - zHistory.front().time > historyAge)
                zHistory.pop_front();
            zHistory.push_back(HistoryEntry{now, static_cast<std::int32_t>(type), 0, 0});
            switch (type) {
            case pc_query:
                zQuery(in);
                break;
            case pc_downloadTask:
                recvDownloadTask(in);
                break;
            case pc_uploadTask:
                recvUploadTask(in);
                break;
            case pc_queryTable:
                recvQueryTable(in);
                break;
            case pc_taskAction:
                recvTaskAction(in);
                break;
            case pc_dropClientTasks:
                recvDropClient(in);
                break;
            case pc_hello:
                throw Vimu::errNetProtocolViolated("'Hello' received in SECOND time! Not good.");
            case pc_error: {
                std::int32_t code = 0;
                in >> code;
                const String text = in.str();
                Vimu::printWarning(peerText(), String("%1 %2").a(code).a(text));
                break;
            }
            default:
                if (zMinorVersion != 0) {
                    dumpHistory(String("SrvControl: Unknown packet. id=%1. size=%2. Peer %3")
                                    .a(type)
                                    .a(in.remainSize())
                                    .a(peerText()),
                                false);
                    in.setToEnd();
                    return;
                }
                throw Vimu::errNetProtocolViolated("SrvControl: Unknown packet type");
            }
        }
    } catch (const Error& e) {
        if (e.code() != 0) {
            sendError(e, false);
            Error logged(e);
            logged << "SrvControl::onRecv. Last Packet type: " << type;
            dumpHistory(logged.formatMsg(), true);
        }
        suicide();
    }
}

void SrvControl::zQuery(Vimu::NetReceiver& in)
{
    QueryHead head;
    in >> head.kind >> head.requestId >> head.unid >> head.tag;
    in.zGetData(12);
    setHistoryDetail(static_cast<std::int32_t>(head.kind));

    RecordPacket out;
    out << std::uint32_t(pc_queryResult);
    Error result;
    try {
        switch (head.kind) {
        case qk_resolve:
            result = queryResolve(head, in, out);
            break;
        case qk_checkExists:
            result = queryCheckExist(head, in, out);
            break;
        case qk_stat:
            result = queryStat(head, in, out);
            break;
        case qk_delete:
            result = queryDelete(head, in, out);
            break;
        case qk_setLimit:
            result = querySetLimit(head, in, out);
            break;
        case qk_universeSize:
            result = queryUniverseSize(head, in, out);
            break;
        case qk_clientConf:
            result = queryClientConf(head, in, out);
            break;
        default:
            result = errQueryNotSupported();
            break;
        }
    } catch (const Error& e) {
        result = e;
    }
    if (result.code() != 0) {
        // The answer replaces whatever the query wrote; later records of the packet are lost.
        in.setToEnd();
        RecordPacket failure;
        failure << std::uint32_t(pc_queryResult);
        putResultHead(failure, head, static_cast<std::uint32_t>(result.code()));
        failure.putStr(result.msg(), true);
        sendPacket(failure);
        return;
    }
    if (out.size() > 4)
        sendPacket(out);
}

void SrvControl::putResultHead(RecordPacket& out, const QueryHead& head, std::uint32_t status, std::uint32_t kind)
{
    const char zeros[12] = {};
    out << (kind ? kind : head.kind) << head.requestId << head.unid << status << head.tag;
    out.zPutData(zeros, sizeof zeros);
}

void SrvControl::onMessage(const Vimu::Queue::Msg& msg)
{
    switch (msg.id()) {
    case cmPacket:
        break;
    case cmTaskComply:
        if (skipsTaskComply() || (msg.param() > 1 && msg.param() != connID()))
            return;
        break;
    case cmHubUniverseSize: {
        Vimu::BufOut<128> data = msg.dataOut();
        std::int32_t requestId = 0;
        std::int64_t values[3] = {};
        std::int32_t code = 0;
        data >> requestId >> values[0] >> values[1] >> values[2] >> code;
        QueryHead head{qk_universeSize, static_cast<std::uint32_t>(requestId), static_cast<std::uint32_t>(msg.param()), 0};
        RecordPacket out;
        out << std::uint32_t(pc_queryResult);
        // A question the other site never answered is the asker's failure, not an empty
        // universe.
        if (code != 0) {
            putResultHead(out, head, static_cast<std::uint32_t>(code));
            out.putStr(data.str(), true);
            sendPacket(out);
            return;
        }
        putResultHead(out, head, 0);
        const char zeros[32] = {};
        out << values[0] << values[1] << values[2];
        out.zPutData(zeros, sizeof zeros);
        sendPacket(out);
        return;
    }
    default:
        return;
    }
    // A ready packet: the framing bytes in front, as the poster built it.
    const Vimu::Queue::Payload& payload = msg.data();
    sendBytes(Vimu::NetSocket::Bytes(payload.constData(), payload.length()), true);
}

void SrvControl::onError(Spot spot, const Error& error)
{
    String text = String("control::onError peer:%1 %2 : ").a(peerText()).a(spotName(spot));
    text << error.formatMsg();
    Vimu::printDebug(3, text);
}

void SrvControl::onDisconnect(bool)
{
    Vimu::printDebug(4, peerText(), String("(-) Control unplugged"));
    dropSoon();
}

// Without the transfer engine every task record and table asks for what is not here.
void SrvControl::recvDownloadTask(Vimu::NetReceiver&) { throw errQueryNotSupported(); }
void SrvControl::recvUploadTask(Vimu::NetReceiver&) { throw errQueryNotSupported(); }
void SrvControl::recvQueryTable(Vimu::NetReceiver&) { throw errQueryNotSupported(); }
void SrvControl::recvTaskAction(Vimu::NetReceiver&) { throw errQueryNotSupported(); }
void SrvControl::recvDropClient(Vimu::NetReceiver&) { throw errQueryNotSupported(); }

Error SrvControl::queryResolve(const QueryHead&, Vimu::NetReceiver&, RecordPacket&) { return errQueryNotSupported(); }
Error SrvControl::queryCheckExist(const QueryHead&, Vimu::NetReceiver&, RecordPacket&) { return errQueryNotSupported(); }
Error SrvControl::queryStat(const QueryHead&, Vimu::NetReceiver&, RecordPacket&) { return errQueryNotSupported(); }
Error SrvControl::queryDelete(const QueryHead&, Vimu::NetReceiver&, RecordPacket&) { return errQueryNotSupported(); }
Error SrvControl::querySetLimit(const QueryHead&, Vimu::NetReceiver&, RecordPacket&) { return errQueryNotSupported(); }
Error SrvControl::queryClientConf(const QueryHead&, Vimu::NetReceiver&, RecordPacket&) { return errQueryNotSupported(); }

// ---- LocalControl ----

LocalControl::LocalControl(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                           int protocolVersion, int minorVersion, const String& clientName)
    : SrvControl(acceptor, params, fromLocalPort, tagLocalControl, protocolVersion, minorVersion),
      zClientName(clientName)
{
}

LocalControl::~LocalControl() { zDropTasks(); }

void LocalControl::zDropTasks() noexcept
{
    for (XMan* manager : {acceptor().upMan(), acceptor().downMan()}) {
        if (!manager)
            continue;
        try {
            manager->postDropClient(connID());
        } catch (const Error& e) {
            Vimu::printDebug(3, peerText(), String("drop of the client's tasks failed: ") << e.formatMsg());
        }
    }
}

XMan& LocalControl::zManager(std::uint32_t which) const
{
    XMan* manager = which == 1 ? acceptor().downMan() : which == 2 ? acceptor().upMan() : nullptr;
    if (!manager)
        throw errQueryNotSupported();
    return *manager;
}

namespace {

// The rest of the packet: a task record is always the last one of its packet.
Vimu::Queue::Payload restOf(Vimu::NetReceiver& in)
{
    const int length = in.remainSize();
    return Vimu::Queue::Payload(in.zGetData(length), length);
}

} // namespace

void LocalControl::recvDownloadTask(Vimu::NetReceiver& in) { zManager(1).postTaskData(connID(), restOf(in)); }

void LocalControl::recvUploadTask(Vimu::NetReceiver& in) { zManager(2).postTaskData(connID(), restOf(in)); }

void LocalControl::recvTaskAction(Vimu::NetReceiver& in)
{
    std::uint32_t which = 0;
    std::uint32_t action = 0;
    in >> which >> action;
    const tcrypt::Hash hash = tcrypt::Hash::fromBin(in.zGetData(32));
    std::uint32_t argument = 0;
    in >> argument;
    in.zGetData(32);
    setHistoryDetail(static_cast<std::int32_t>(action));
    // A client acts on its own tasks only: the manager compares its name with the task's
    // user.
    zManager(which).postTaskAction(zClientName, hash, static_cast<std::int32_t>(action),
                                   static_cast<std::int32_t>(argument), true);
}

void LocalControl::recvDropClient(Vimu::NetReceiver&)
{
    for (XMan* manager : {acceptor().upMan(), acceptor().downMan()})
        if (manager)
            manager->postDropClient(connID());
}

void LocalControl::onConnect(bool)
{
    try {
        Vimu::printDebug(3, String("%1 : (+) Local Control plugged as %2, id: ").a(peerText()).a(zClientName)
                                << String::number(connID()));
        if (!fromLocalPort())
            throw Vimu::errNetProtocolViolated("Local Control Connections to Remote Port are prohibited");
        checkProtocol(PROTO_LOCAL_CONTROL_VERSION);
        sendHubHello(PROTO_LOCAL_CONTROL_server_minor, PROTO_LOCAL_CONTROL_VERSION, akLocalControl);

        const std::int32_t exports = acceptor().simultaneousExports();
        RecordPacket out;
        const char zeros[128] = {};
        out << std::uint32_t(pc_startReply) << static_cast<std::uint32_t>(acceptor().localPortNumber())
            << static_cast<std::uint32_t>(exports);
        out.zPutData(zeros, sizeof zeros);
        out.putStr(String("%1! durnavel server (build:%3, %4) welcomes you. %2 simultaneous export allowed")
                       .a(zClientName)
                       .a(exports)
                       .a(agentBuild)
                       .a(String(agentBuildDate)),
                   true);
        sendPacket(out);
    } catch (const Error& e) {
        Vimu::printWarning(String("LocalControl:onConnect ") << peerText(), e, String(""));
        throw;
    }
}

void LocalControl::recvQueryTable(Vimu::NetReceiver& in)
{
    std::uint64_t since = 0;
    std::uint16_t flags = 0;
    std::uint16_t rowFlags = 0;
    in >> since >> flags >> rowFlags;
    in.zGetData(32);
    setHistoryDetail(flags);
    const unsigned tables = flags & 0xFF;
    const char* step = "sendLists";
    try {
        const PacketSink send = [this](const RecordPacket& packet) { sendPacket(packet); };
        RecordPacket packet;
        if (tables & 0xF0) {
            Archivist* archive = acceptor().archivist();
            if (!archive)
                throw errQueryNotSupported();
            archive->writeTables(tables & 0xF0, packet, since, rowFlags, send);
        }
        step = "pc_tkDomestricDown";
        if (tables & 0x01)
            zManager(1).requestTable(connID(), since, rowFlags);
        step = "pc_tkDomestricUp";
        if (tables & 0x02)
            zManager(2).requestTable(connID(), since, rowFlags);
        step = "pc_tkForeignArrive";
        if (tables & 0x04)
            acceptor().ioTable().writeTable(packet, since, true, rowFlags, send);
        step = "pc_tkForeignDepart";
        if (tables & 0x08)
            acceptor().ioTable().writeTable(packet, since, false, rowFlags, send);
    } catch (const Error& e) {
        Error error(e);
        error << "LocalControl::recvQueryTable() : " << step;
        Vimu::printDebug(1, error.formatMsg());
    }
}

// ---- RemoteControl ----

RemoteControl::RemoteControl(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                             int protocolVersion, int minorVersion)
    : SrvControl(acceptor, params, fromLocalPort, tagRemoteControl, protocolVersion, minorVersion)
{
}

void RemoteControl::onConnect(bool)
{
    try {
        Vimu::printDebug(3, peerText(), String("(+) Remote Control plugged, id: ") << String::number(connID()));
        if (fromLocalPort())
            throw Vimu::errNetProtocolViolated("Remote Control Connections to Local Port are prohibited");
        checkProtocol(PROTO_REMOTE_CONTROL_VERSION);
        sendHubHello(PROTO_REMOTE_CONTROL_minor, PROTO_REMOTE_CONTROL_VERSION, akRemoteControl);
    } catch (const Error& e) {
        Vimu::printWarning(String("LocalControl:onConnect ") << peerText(), e, String(""));
        throw;
    }
}

} // namespace Durnavel
