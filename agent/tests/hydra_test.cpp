// Multi-stream segments: the stream count a file gets, the segment table's window and
// in-order release, its alignment rule, and the CRC and length checks of a segment's data.
#include "config/durnaconfig.h"
#include "transfer/hydra.h"
#include "transfer/records.h"
#include "transfer/streamrecords.h"
#include "transfer/xman.h"

#include "support/agenttest.h"

#include <vimu/netsend.h>

#include <memory>
#include <string>

namespace {

using Durnavel::HydraSegment;
using Durnavel::HydraSegTable;

class HydraTest : public AgentTest::Fixture {};

// A pc_data3 body (the type already taken) carrying `block`, with the CRC a sender
// feeding `crc` would put in it.
struct Data3 {
    Vimu::NetSendBuffer::Bytes bytes;
    Data3(const std::string& block, tcrypt::Crc32& crc, std::uint32_t flip = 0)
    {
        Durnavel::DataHead head;
        head.type = Durnavel::pc_data3;
        head.length = static_cast<std::uint32_t>(block.size());
        crc.go(block.data(), head.length);
        head.crc = crc.currenet() ^ flip;
        Durnavel::RecordPacket out;
        Durnavel::putData(out, head, block.data());
        // After the packet's framing and the record type.
        bytes.append(out.buffer().constData() + 12, out.buffer().length() - 12);
    }
};

TEST_F(HydraTest, StreamsForSize)
{
    const auto conf = [&](const std::string& rows) {
        write("d.win.conf", "<?xml version=\"1.0\"?>\n<config><downloader><streams>" + rows +
                                "</streams></downloader></config>\n");
        auto root = std::make_unique<Durnavel::xDurnaConfig>(false, Vimu::String(file("d").c_str()));
        root->xLoad();
        return root;
    };
    const auto row = [](long long size, int streams) {
        return "<def><fileSize>" + std::to_string(size) + "</fileSize><streamNumber>" + std::to_string(streams) +
               "</streamNumber></def>";
    };
    const auto empty = conf("");
    const struct {
        std::int64_t size;
        int streams;
    } defaults[] = {{26214400, 2}, {26214401, 4}, {5242880, 1}, {5242881, 2}, {0, 1}};
    for (const auto& c : defaults)
        EXPECT_EQ(Durnavel::streamsForSize(empty->downloader, c.size), c.streams) << c.size;

    const auto rows = conf(row(0, 1) + row(1000, 3));
    EXPECT_EQ(Durnavel::streamsForSize(rows->downloader, 1000), 1);
    EXPECT_EQ(Durnavel::streamsForSize(rows->downloader, 1001), 3);
    // A later row of the same size wins; below every size there is no count at all.
    const auto repeated = conf(row(0, 1) + row(1000, 3) + row(1000, 5));
    EXPECT_EQ(Durnavel::streamsForSize(repeated->downloader, 1001), 5);
    const auto single = conf(row(100, 2));
    EXPECT_EQ(Durnavel::streamsForSize(single->downloader, 50), 0);
}

TEST_F(HydraTest, WindowAndInOrderRelease)
{
    HydraSegTable table(524288, 6, 0, 1300000 * 3);
    std::vector<HydraSegTable::Seg*> segs;
    for (int i = 0; i < 6; ++i) {
        HydraSegTable::Seg* seg = HydraSegment(table).considerNewSegment(i % 2);
        ASSERT_NE(seg, nullptr);
        EXPECT_EQ(seg->index, i);
        segs.push_back(seg);
    }
    // The window is full, complete segments waiting for release included.
    EXPECT_EQ(HydraSegment(table).considerNewSegment(0), nullptr);
    std::vector<char> one(524288, 'b');
    table.complete(*segs[1], one);
    EXPECT_TRUE(table.takeCompleted().empty());
    EXPECT_EQ(HydraSegment(table).considerNewSegment(0), nullptr);
    std::vector<char> zero(524288, 'a');
    table.complete(*segs[0], zero);
    const auto blocks = table.takeCompleted();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].front(), 'a');
    EXPECT_EQ(blocks[1].front(), 'b');
    EXPECT_EQ(table.committed(), 2 * 524288);
    EXPECT_EQ(table.count(), 4);
    HydraSegTable::Seg* next = HydraSegment(table).considerNewSegment(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->index, 6);
}

TEST_F(HydraTest, LastSegmentAndStartOffsets)
{
    HydraSegTable table(524288, 12, 0, 1300000);
    HydraSegTable::Seg* s0 = HydraSegment(table).considerNewSegment(0);
    HydraSegTable::Seg* s1 = HydraSegment(table).considerNewSegment(0);
    HydraSegTable::Seg* s2 = HydraSegment(table).considerNewSegment(0);
    ASSERT_TRUE(s0 && s1 && s2);
    EXPECT_EQ(table.lengthOf(*s2), 251424);
    EXPECT_EQ(HydraSegment(table).considerNewSegment(0), nullptr);

    tcrypt::Crc32 sent;
    tcrypt::Crc32 received;
    std::vector<char> buffer;
    Data3 part(std::string(251424 - 32, 'x'), sent);
    Vimu::BufOut<1024> in(part.bytes);
    EXPECT_FALSE(table.recvData(*s2, in, buffer, received));
    Data3 rest(std::string(32, 'y'), sent);
    Vimu::BufOut<1024> in2(rest.bytes);
    EXPECT_TRUE(table.recvData(*s2, in2, buffer, received));
    EXPECT_EQ(buffer.size(), 251424u);

    HydraSegTable resumed(524288, 4, 1048576, 4000000);
    HydraSegTable::Seg* first = HydraSegment(resumed).considerNewSegment(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, 2);
    HydraSegTable misaligned(524288, 4, 1000000, 4000000);
    VimuTest::expectError([&] { HydraSegment(misaligned).considerNewSegment(0); }, 6005,
                           "HydraSegment::considerNewSegment() file start offset is not aligned to segment boundary");
}

TEST_F(HydraTest, SegmentDataChecks)
{
    HydraSegTable table(64, 4, 0, 1000);
    HydraSegTable::Seg* seg = HydraSegment(table).considerNewSegment(0);
    ASSERT_NE(seg, nullptr);
    tcrypt::Crc32 sent;
    tcrypt::Crc32 received;
    std::vector<char> buffer;
    // One bit off in the CRC.
    Data3 flipped(std::string(32, 'a'), sent, 1);
    Vimu::BufOut<1024> in(flipped.bytes);
    VimuTest::expectError([&] { table.recvData(*seg, in, buffer, received); }, 6106, "segment CRC check failed");

    tcrypt::Crc32 sent2;
    tcrypt::Crc32 received2;
    std::vector<char> buffer2;
    Data3 whole(std::string(48, 'a'), sent2);
    Vimu::BufOut<1024> in2(whole.bytes);
    EXPECT_FALSE(table.recvData(*seg, in2, buffer2, received2));
    Data3 over(std::string(32, 'b'), sent2);
    Vimu::BufOut<1024> in3(over.bytes);
    VimuTest::expectError([&] { table.recvData(*seg, in3, buffer2, received2); }, 6106, "recv more than segment size");
}

TEST_F(HydraTest, SegmentRequests)
{
    const auto body = [](std::uint32_t type, std::int64_t offset) {
        Durnavel::RecordPacket out;
        Durnavel::putSegmentRequest(out, type, offset, 524288);
        Vimu::NetSendBuffer::Bytes bytes;
        bytes.append(out.buffer().constData() + 8, out.buffer().length() - 8);
        return bytes;
    };
    const Vimu::NetSendBuffer::Bytes up = body(Durnavel::pc_segmentRequestUp, 3 * 524288);
    ASSERT_EQ(up.length(), 84);
    Vimu::BufOut<1024> in(up);
    std::uint32_t type = 0;
    in >> type;
    EXPECT_EQ(type, 103u);
    const Durnavel::SegmentRequest request = Durnavel::readSegmentRequest(in, 524288);
    EXPECT_EQ(request.offset, 3 * 524288);
    EXPECT_EQ(request.length, 524288u);
    EXPECT_EQ(in.remainSize(), 0);

    const Vimu::NetSendBuffer::Bytes odd = body(Durnavel::pc_segmentRequestDown, 1000);
    Vimu::BufOut<1024> anyOffset(odd);
    anyOffset >> type;
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(Durnavel::readSegmentRequest(anyOffset, 0).offset, 1000);
    Vimu::BufOut<1024> aligned(odd);
    aligned >> type;
    VimuTest::expectError([&] { Durnavel::readSegmentRequest(aligned, 524288); }, 6005,
                          "requested offset is not aligned by segment size");
}

} // namespace
