// Transfer link records: the byte layout of each request and answer as a peer reads it,
// the round trip through the readers, and bodies that are cut short.
#include "transfer/streamrecords.h"

#include "transfer/records.h"

#include "support/agenttest.h"

#include <vimu/error.h>

#include <cstring>

using Vimu::String;

namespace {

// The record bytes after the packet's framing.
std::string bytes(const Durnavel::RecordPacket& out)
{
    const Vimu::NetSendBuffer::Bytes& data = out.buffer();
    return std::string(data.constData() + 8, static_cast<std::size_t>(data.length() - 8));
}

template <typename T> T at(const std::string& b, std::size_t offset)
{
    T value;
    std::memcpy(&value, b.data() + offset, sizeof value);
    return value;
}

tcrypt::Hash filled(unsigned char c)
{
    unsigned char raw[32];
    std::memset(raw, c, sizeof raw);
    return tcrypt::Hash::fromBin(raw);
}

Vimu::NetSendBuffer::Bytes body(const std::string& b)
{
    Vimu::NetSendBuffer::Bytes buffer;
    buffer.append(b.data(), static_cast<int>(b.size()));
    return buffer;
}

TEST(StreamRecords, DownloadRequestOfAResumeIsLaidOutForThePeer)
{
    Durnavel::RecordPacket out;
    Durnavel::DownloadRequestRecord request;
    request.hash = filled(0xA1);
    request.offset = 65536;
    request.digest = filled(0xB2);
    request.temporary = true;
    Durnavel::putDownloadRequest(out, request, String("proj/a.mov"), String("bob"));
    const std::string b = bytes(out);
    ASSERT_GE(b.size(), 4u + 104u);
    EXPECT_EQ(at<std::uint32_t>(b, 0), 1u);
    EXPECT_EQ(static_cast<unsigned char>(b[4]), 0xA1);
    EXPECT_EQ(at<std::int64_t>(b, 4 + 32), 65536);
    EXPECT_EQ(at<std::uint32_t>(b, 4 + 40), 1u);
    EXPECT_EQ(static_cast<unsigned char>(b[4 + 44]), 0xB2);
    EXPECT_EQ(at<std::uint32_t>(b, 4 + 76), 0u);
    EXPECT_EQ(b.substr(4 + 80, 24), std::string(24, '\0'));
    // Zero-terminated texts: length with the zero, bytes, zero.
    EXPECT_EQ(at<std::uint32_t>(b, 4 + 104), 11u);
    EXPECT_EQ(b.substr(4 + 108, 11), std::string("proj/a.mov\0", 11));

    const auto buffer = body(b.substr(4));
    Vimu::BufOut<1024> in(buffer);
    String url, user;
    const Durnavel::DownloadRequestRecord back = Durnavel::readDownloadRequest(in, &url, &user);
    EXPECT_EQ(back.hash, request.hash);
    EXPECT_EQ(back.offset, 65536);
    EXPECT_EQ(back.digest, request.digest);
    EXPECT_TRUE(back.temporary);
    EXPECT_EQ(url, String("proj/a.mov"));
    EXPECT_EQ(user, String("bob"));
}

TEST(StreamRecords, UploadRequestCarriesTheStorageKeyAndStreams)
{
    EXPECT_EQ(Durnavel::uploadUniverseField(7, 42), -7);
    EXPECT_EQ(Durnavel::uploadUniverseField(0, 42), 42);
    EXPECT_EQ(Durnavel::uploadUniverseField(-3, 42), 42);

    Durnavel::RecordPacket out;
    Durnavel::UploadRequest request;
    request.size = 3 << 20;
    request.time = 1700000000;
    request.hash = filled(0x5C);
    request.unid = Durnavel::uploadUniverseField(7, 42);
    request.segmentSize = 1 << 20;
    request.groupId = 0x12345678;
    request.streams = 4;
    Durnavel::putUploadRequest(out, request, String("/c/a.mov"), String("proj/a.mov"), String("bob"));
    const std::string b = bytes(out);
    EXPECT_EQ(at<std::int64_t>(b, 4), 3 << 20);
    EXPECT_EQ(at<std::int32_t>(b, 4 + 52), -7);
    EXPECT_EQ(at<std::int32_t>(b, 4 + 56), 1 << 20);
    EXPECT_EQ(at<std::uint32_t>(b, 4 + 60), 0x12345678u);
    EXPECT_EQ(b.substr(4 + 64, 47), std::string(47, '\0'));
    EXPECT_EQ(static_cast<unsigned char>(b[4 + 111]), 4);

    const auto buffer = body(b.substr(4));
    Vimu::BufOut<1024> in(buffer);
    String path, url, user;
    const Durnavel::UploadRequest back = Durnavel::readUploadRequest(in, &path, &url, &user);
    EXPECT_EQ(back.hash, request.hash);
    EXPECT_EQ(back.unid, -7);
    EXPECT_EQ(back.streams, 4);
    EXPECT_EQ(path, String("/c/a.mov"));
    EXPECT_EQ(user, String("bob"));
}

TEST(StreamRecords, AnswersAndDataRecordsRoundTrip)
{
    Durnavel::RecordPacket out;
    Durnavel::putUploadStart(out, Durnavel::UploadStart{4096, true, filled(0x11)});
    Durnavel::putUploadComplete(out, filled(0x22), String("proj/2026-12-17/a.mov"));
    Durnavel::putDataEnd(out);
    const char block[41] = "0123456789012345678901234567890123456789";
    Durnavel::putData(out, Durnavel::DataHead{Durnavel::pc_data, 64, {}, 0, 40}, block);
    Durnavel::putData(out, Durnavel::DataHead{Durnavel::pc_data2, 104, filled(0x33), 0, 32}, block);
    Durnavel::putData(out, Durnavel::DataHead{Durnavel::pc_data3, 136, {}, 0xDEADBEEF, 8}, block);
    const std::string b = bytes(out);
    EXPECT_EQ(at<std::uint32_t>(b, 0), 101u);
    EXPECT_EQ(at<std::uint32_t>(b, 4 + 64), 102u);

    const auto buffer = body(b);
    Vimu::BufOut<1024> in(buffer);
    std::uint32_t type = 0;
    in >> type;
    const Durnavel::UploadStart start = Durnavel::readUploadStart(in);
    EXPECT_EQ(start.position, 4096);
    EXPECT_TRUE(start.withDigest);
    EXPECT_EQ(start.digest, filled(0x11));
    in >> type;
    String stored;
    EXPECT_EQ(Durnavel::readUploadComplete(in, &stored), filled(0x22));
    EXPECT_EQ(stored, String("proj/2026-12-17/a.mov"));
    in >> type;
    EXPECT_EQ(type, static_cast<std::uint32_t>(Durnavel::pc_dataEnd));
    Durnavel::readDataEnd(in);

    const struct {
        std::uint32_t type;
        std::int64_t offset;
        std::uint32_t length;
    } cases[] = {{Durnavel::pc_data, 64, 40}, {Durnavel::pc_data2, 104, 32}, {Durnavel::pc_data3, 136, 8}};
    for (const auto& c : cases) {
        in >> type;
        ASSERT_EQ(type, c.type);
        Durnavel::DataHead head;
        const char* data = Durnavel::readData(in, type, head);
        EXPECT_EQ(head.offset, c.offset);
        ASSERT_EQ(head.length, c.length);
        EXPECT_EQ(std::memcmp(data, block, c.length), 0);
        if (type == Durnavel::pc_data2)
            EXPECT_EQ(head.digest, filled(0x33));
        if (type == Durnavel::pc_data3)
            EXPECT_EQ(head.crc, 0xDEADBEEFu);
    }
    EXPECT_EQ(in.remainSize(), 0);
}

TEST(StreamRecords, ShortBodiesAndOverlongBlocksAreProtocolViolations)
{
    const auto shortHead = body(std::string(100, '\0'));
    Vimu::BufOut<1024> a(shortHead);
    EXPECT_THROW(Durnavel::readStartReply(a), Vimu::errNetProtocolViolated);
    Vimu::BufOut<1024> b(shortHead);
    EXPECT_THROW(Durnavel::readUploadRequest(b, nullptr, nullptr, nullptr), Vimu::errNetProtocolViolated);

    // A data head announcing more than the packet holds.
    std::string record(8, '\0');
    const std::uint32_t length = 0xFFFFFFF0u;
    record.append(reinterpret_cast<const char*>(&length), 4);
    record.append(16, 'x');
    const auto overlong = body(record);
    Vimu::BufOut<1024> c(overlong);
    Durnavel::DataHead head;
    EXPECT_THROW(Durnavel::readData(c, Durnavel::pc_data, head), Vimu::errNetProtocolViolated);
}

} // namespace
