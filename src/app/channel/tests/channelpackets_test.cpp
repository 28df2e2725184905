// The channel's packets as bytes: what the request reader takes from a connection's packets
// and what it refuses, and the packets both sides write read back.

#include "channelpackets.h"

#include <vimu/error.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Payload = Vimu::Buffer<char, 1024>;

std::string int32(std::int32_t v)
{
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

std::string text(const std::string& utf8)
{
    return int32(static_cast<std::int32_t>(utf8.size() + 1)) + utf8 + std::string(1, '\0');
}

std::string withText(int type, const std::string& utf8)
{
    return int32(type) + std::string(Channel::reservedBytes, '\0') + text(utf8);
}

std::string str(const Vimu::String& s)
{
    return s.isEmpty() ? std::string() : std::string(s.utf8(), static_cast<std::size_t>(s.size().bytes()));
}

// Reads the packets in turn as one connection: "type:text" per request, then "error <code>"
// when the reader refused.
std::vector<std::string> readAll(const std::vector<std::string>& packets)
{
    std::vector<std::string> seen;
    Channel::RequestReader reader;
    try {
        for (const std::string& bytes : packets) {
            const Payload packet(bytes.data(), static_cast<int>(bytes.size()));
            Vimu::BufOut<1024> in(packet);
            Channel::Request request;
            while (reader.next(in, request))
                seen.push_back(std::to_string(request.type) + ":" + str(request.text));
        }
    } catch (const Vimu::Error& e) {
        seen.push_back("error " + std::to_string(e.code()));
    }
    return seen;
}

} // namespace

TEST(ChannelPackets, RequestReader)
{
    struct Case {
        const char* name;
        std::vector<std::string> packets;
        std::vector<std::string> seen;
    };
    const std::string bigText(Channel::maxPacket + 1, 'x');
    const Case cases[] = {
        {"link", {int32(3) + withText(1, "CHECK_USER(ann)pellora:/task/15")}, {"1:CHECK_USER(ann)pellora:/task/15"}},
        {"version 2, several requests", {int32(2) + int32(4) + int32(7) + withText(2, "list") + int32(5)},
         {"4:", "7:", "2:list", "5:"}},
        {"version in a packet of its own", {int32(3), int32(6), withText(3, "thumbs")}, {"6:", "3:thumbs"}},
        {"an empty packet", {std::string()}, {}},
        {"version 1", {int32(1) + int32(4)}, {"error 1"}},
        {"unknown type after a good one", {int32(3) + int32(4) + int32(9)}, {"4:", "error 1"}},
        {"type 0", {int32(3) + int32(0)}, {"error 1"}},
        {"short reserved bytes", {int32(3) + int32(1) + std::string(20, '\0')}, {"error 6106"}},
        {"text past the end", {int32(3) + int32(1) + std::string(128, '\0') + int32(50) + "abc"}, {"error 6106"}},
        {"a type cut short", {int32(3) + "\x04\x00"}, {"error 6106"}},
        {"text over the cap", {int32(3) + withText(1, bigText)}, {"error 6106"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.packets), c.seen);
    }
}

TEST(ChannelPackets, WrittenPacketsReadBack)
{
    const Channel::Packet request = Channel::requestPacket(Channel::OpenLink, Vimu::String("pellora:/x"));
    const Channel::Packet quit = Channel::requestPacket(Channel::Quit, Vimu::String("ignored"), false);
    // The frame header's room is not part of the payload.
    const auto payload = [](const Channel::Packet& p) {
        return std::string(p.constData() + Vimu::NetSendBuffer::reservedBytes,
                           static_cast<std::size_t>(p.length() - Vimu::NetSendBuffer::reservedBytes));
    };
    EXPECT_EQ(readAll({payload(request), payload(quit)}), (std::vector<std::string>{"1:pellora:/x", "4:"}));
    EXPECT_EQ(payload(quit), int32(4));

    const std::string notice = payload(Channel::noticePacket(11, Vimu::String("Users is compare")));
    const Payload bytes(notice.data(), static_cast<int>(notice.size()));
    Vimu::BufOut<1024> in(bytes);
    const Channel::Notice n = Channel::readNotice(in);
    EXPECT_EQ(n.code, 11);
    EXPECT_EQ(str(n.text), "Users is compare");

    // A reply is no notice: its first 8 bytes are the cluster id.
    const std::string reply = payload(Channel::clusterReply(Channel::ClusterAndDatabase, 7, Vimu::String("db:5432")));
    std::int64_t id = 0;
    std::memcpy(&id, reply.data(), 8);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(reply.substr(8), text("db:5432"));
    EXPECT_EQ(payload(Channel::clusterReply(Channel::Cluster, -1, Vimu::String("db"))).size(), 8u);
    const Payload wrong(reply.data(), static_cast<int>(reply.size()));
    Vimu::BufOut<1024> replyIn(wrong);
    try {
        Channel::readNotice(replyIn);
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), Vimu::Error::codeNetProtocolViolated);
    }
}
