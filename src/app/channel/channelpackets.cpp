#include "channelpackets.h"

#include <vimu/error.h>

#include <cstdint>

using Vimu::String;

namespace Channel {

const char* const badVersionText = "Protocol versions of Pellora Communication is incorrect";
const char* const unknownTypeText = "Unknown packet type";

namespace {

struct Writer : Vimu::NetSendBuffer {
    using NetSendBuffer::NetSendBuffer;
};

[[noreturn]] void violated(const char* what)
{
    throw Vimu::Error(Vimu::Error::codeNetProtocolViolated, String(what));
}

} // namespace

bool RequestReader::next(Vimu::BufOut<1024>& in, Request& request)
{
    request = Request();
    if (!zVersionChecked) {
        if (!in)
            return false;
        std::int32_t version = 0;
        in >> version;
        if (version != protocolVersion && version != 2)
            throw Vimu::Error(Vimu::Error::codeDefault, String(badVersionText));
        zVersionChecked = true;
    }
    if (!in)
        return false;
    std::int32_t type = 0;
    in >> type;
    switch (type) {
    case OpenLink:
    case SaveReview:
    case ExportThumbnails:
        in += reservedBytes;
        request.text = in.string();
        if (request.text.size().bytes() > maxPacket)
            violated("channel text too long");
        break;
    case Quit:
    case Cluster:
    case ClusterAndDatabase:
    case Focus:
        break;
    default:
        throw Vimu::Error(Vimu::Error::codeDefault, String(unknownTypeText));
    }
    request.type = type;
    return true;
}

Notice readNotice(Vimu::BufOut<1024>& in)
{
    std::int32_t marker = -1;
    in >> marker;
    if (marker != 0)
        violated("channel notice without its marker");
    Notice notice;
    std::int32_t code = 0;
    in >> code;
    notice.code = code;
    notice.text = in.string();
    if (notice.text.size().bytes() > maxPacket)
        violated("channel text too long");
    return notice;
}

Packet noticePacket(int code, const String& text)
{
    Writer packet;
    packet << std::int32_t(0) << std::int32_t(code);
    packet.putStr(text);
    return packet.buffer();
}

Packet requestPacket(int type, const String& text, bool withVersion)
{
    Writer packet;
    if (withVersion)
        packet << std::int32_t(protocolVersion);
    packet << std::int32_t(type);
    if (type == OpenLink || type == SaveReview || type == ExportThumbnails) {
        const char reserved[reservedBytes] = {};
        packet.zPutData(reserved, reservedBytes);
        packet.putStr(text);
    }
    return packet.buffer();
}

Packet clusterReply(int type, long long clusterId, const String& databaseAddress)
{
    Writer packet;
    packet << static_cast<std::int64_t>(clusterId);
    if (type == ClusterAndDatabase)
        packet.putStr(databaseAddress);
    return packet.buffer();
}

} // namespace Channel
