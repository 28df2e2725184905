#include "endpoints/nativedownload.h"

#include "endpoints/acceptor.h"
#include "transfer/hub.h"
#include "transfer/hydra.h"
#include "transfer/records.h"
#include "transfer/streamrecords.h"

#include <vimu/log.h>

#include <limits>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

constexpr double noTick = std::numeric_limits<double>::infinity();
// The shortest tick period: a connection that sends ticks again at once.
constexpr double sendingTick = 1e-6;

} // namespace

NativeDownload::NativeDownload(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                               int protocolVersion, int minorVersion)
    : AgentConnection(acceptor, params, fromLocalPort, tagNativeDownload)
{
    if (fromLocalPort)
        throw Vimu::errNetProtocolViolated("Download connections to Local Port are prohibited");
    if (protocolVersion != PROTO_TRANSFER_VERSION)
        throw errProtocolMismatch(PROTO_TRANSFER_VERSION, protocolVersion);
    zVersion = static_cast<unsigned>(minorVersion) > 32u ? 32 : minorVersion;
}

NativeDownload::~NativeDownload() = default;

void NativeDownload::onConnect(bool)
{
    zState = stHelloAnswered;
    zPeerName = peerText();
    Vimu::printDebug(3, zPeerName, String("(+) downloader plugged, id: ") << String::number(connID()));
    RecordPacket out;
    putHello(out, pc_hello, akDownload, PROTO_TRANSFER_VERSION, zVersion);
    sendPacket(out);
}

void NativeDownload::onDisconnect(bool)
{
    Vimu::printDebug(4, zPeerName, String("(-) downloader unplugged"));
    dropSoon();
}

void NativeDownload::onError(Spot spot, const Error& error)
{
    String text = String("nativeDownload::onError peer:%1 %2 : ").a(peerText()).a(spotName(spot));
    text << error.formatMsg();
    Vimu::printDebug(3, text);
}

void NativeDownload::onRecv(Vimu::NetReceiver& in)
{
    std::uint32_t type = 0;
    try {
        while (in.remainSize() > 0) {
            in >> type;
            if (zState == stCreated) {
                if (type == pc_hello)
                    throw errProtocolStageOrder();
                throw Error(Error::codeDefault, "protocol not validated");
            }
            switch (type) {
            case pc_downloadRequest:
                zRequest(in);
                break;
            case pc_segmentRequestDown:
                zSegment(in);
                break;
            case pc_hello:
                throw errProtocolStageOrder();
            default:
                throw Vimu::errNetProtocolViolated(
                    String("DownloadServer: Unknown packet. id=%1. size=%2").a(type).a(in.remainSize()));
            }
        }
    } catch (const Error& e) {
        if (e.code() != 0) {
            sendError(e, false);
            Error logged(e);
            logged << "DownloadServer::onRecv. Last Packet type: " << type;
            Vimu::printWarning(zPeerName, logged, String(""));
        }
        suicide();
    }
}

void NativeDownload::zRequest(Vimu::NetReceiver& in)
{
    if (zState != stHelloAnswered)
        throw errProtocolStageOrder();
    if (Hub* hub = acceptor().hub()) {
        try {
            zPeerName = hub->siteNameByPeer(peerAddress());
        } catch (const Error&) {
            // Off line already: the address text stays.
        }
    }
    String url;
    String client;
    const DownloadRequestRecord request = readDownloadRequest(in, &url, &client);
    const ThumbMode kind = request.temporary ? tmGetThumb : tmDownloadNative;
    String description(client);
    description << "@" << zPeerName;
    const std::int32_t statsId = request.groupId != 0 ? static_cast<std::int32_t>(request.groupId) : connID();
    Vimu::printDebug(3, zPeerName, String("downloader request, transfer %1").a(statsId));
    const bool withDigest = zVersion == PROTO_DOWN_VERSION_minor_data2;
    zRequestObj.reset();
    zRequestObj = std::make_shared<Durnavel::DownloadRequest>(
        acceptor(), statsId, request.hash, url, request.offset, -1, description, kind, 0, 0,
        withDigest ? &request.digest : nullptr, zVersion == PROTO_DOWN_VERSION_minor_data3);
    const DownloadServer::FileStream& stream = zRequestObj->stream();
    RecordPacket out;
    writeStartReply(out, &request.hash, stream.modifyTime(), stream.size(), stream.name(), zRequestObj->unid());
    sendPacket(out);
    if (zVersion == PROTO_DOWN_VERSION_minor_data3) {
        zState = stIdle;
    } else {
        zState = stSending;
        zTickNow();
    }
}

void NativeDownload::zSegment(Vimu::NetReceiver& in)
{
    if (!zRequestObj)
        throw Vimu::errNetProtocolViolated("NativeDownload::recvReqSegment() !ds");
    if (zState != stSending && zState != stIdle)
        throw errProtocolStageOrder();
    const SegmentRequest segment = readSegmentRequest(in, 0);
    const std::int64_t stop = segment.offset + static_cast<std::int64_t>(segment.length);
    if (zState == stSending) {
        zPending.emplace_back(segment.offset, stop);
    } else {
        zRequestObj->setSegment(segment.offset, stop);
        zState = stSending;
    }
    zTickNow();
}

void NativeDownload::zTickNow() { setTickTimer(sendingTick); }

void NativeDownload::onTick()
{
    AgentConnection::onTick();
    if (!zRequestObj || zState != stSending) {
        setTickTimer(noTick);
        return;
    }
    try {
        if (!zRequestObj->pump(*this))
            return;
        if (!zPending.empty()) {
            const auto next = zPending.front();
            zPending.pop_front();
            zRequestObj->setSegment(next.first, next.second);
        } else {
            zState = stIdle;
            setTickTimer(noTick);
        }
    } catch (const Error& e) {
        if (e.code() != Error::codeNetSuicide)
            sendError(e, false);
        throw;
    }
}

} // namespace Durnavel
