// The record layer: the bytes of hellos, error records, texts and the start reply, the
// checks of a hello answer, and an error record turned back into an error. A small Python
// reader written from the record layouts reads the same bytes back.
#include "transfer/records.h"

#include "support/agenttest.h"
#include "tests/support/netpeers.h"

#include <vimu/file.h>
#include <vimu/netsend.h>

#include <cstring>
#include <fstream>
#include <string>

using namespace Durnavel;
using Vimu::String;

using AgentTest::text;

namespace {

// A packet under construction, with its payload as bytes.
class Packet : public Vimu::NetMultiPoster {
public:
    Packet() : Vimu::NetMultiPoster(0, 1.0) {}
    std::string bytes() const
    {
        const auto& all = buffer();
        return std::string(all.constData() + reservedBytes, static_cast<std::size_t>(size()));
    }
};

Vimu::Buffer<char, 1024> payload(const std::string& bytes)
{
    Vimu::Buffer<char, 1024> b;
    b.append(bytes.data(), static_cast<int>(bytes.size()));
    return b;
}

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class RecordsTest : public AgentTest::Fixture {};

TEST_F(RecordsTest, HelloBytes)
{
    Packet p;
    putHello(p, pc_hello, akDownload, 0, PROTO_DOWN_VERSION_minor_data2);
    EXPECT_EQ(hex(p.bytes()), "00 00 FF 7F 1F 00 00 00 02 00 00 00");

    Packet hub;
    putHello(hub, pc_hubHello, akRemoteControl, PROTO_REMOTE_CONTROL_VERSION, PROTO_REMOTE_CONTROL_minor);
    EXPECT_EQ(hex(hub.bytes()), "01 01 FF 7F E8 03 00 00 00 00 00 00");
}

TEST_F(RecordsTest, HelloAnswerChecks)
{
    struct Case {
        int minor, protocol;
        std::uint32_t kind;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {31, 0, akDownload, 0, nullptr},
        {32, 0, akDownload, 0, nullptr},
        // The kind is tested first, even when the protocol is wrong too.
        {31, 7, akUpload, 6106, "Wrong remote agent kind. May be, you connect on wrong port."},
        {31, 5, akDownload, 6106, nullptr},
    };
    for (const Case& c : cases) {
        Packet p;
        putHello(p, pc_hello, c.kind, c.protocol, c.minor);
        const auto data = payload(p.bytes());
        Vimu::BufOut<1024> in(data);
        std::uint32_t type;
        in >> type;
        if (c.code == 0) {
            EXPECT_EQ(checkHelloReply(in, 0, akDownload), c.minor);
            continue;
        }
        const Vimu::Error e = VimuTest::thrown([&] { checkHelloReply(in, 0, akDownload); });
        EXPECT_EQ(e.code(), c.code);
        if (c.text)
            EXPECT_EQ(text(e.msg()), c.text);
        else
            EXPECT_EQ(text(e.msg()).rfind("Protocol version mismatch. Server:", 0), 0u) << text(e.msg());
    }
    // A short answer fails in the buffer reader, before any field is used.
    const auto shortData = payload(std::string("\x1F\x00\x00", 3));
    Vimu::BufOut<1024> in(shortData);
    EXPECT_EQ(VimuTest::thrown([&] { checkHelloReply(in, 0, akDownload); }).code(), 6106);
}

TEST_F(RecordsTest, ErrorRecords)
{
    Packet plain;
    EXPECT_TRUE(putErrorRecord(plain, Vimu::Error(2, "x"), false));
    EXPECT_EQ(hex(plain.bytes()), "00 01 FF 7F 02 00 00 00 02 00 00 00 78 00");
    Packet marked;
    EXPECT_TRUE(putErrorRecord(marked, Vimu::Error(2, "x"), true));
    EXPECT_EQ(hex(marked.bytes()), "00 01 FF 7F FF FF FF FF 02 00 00 00 02 00 00 00 78 00");
    for (int code : {6100, 6102, 6105, 6106, 6110, 6120}) {
        Packet none;
        EXPECT_FALSE(putErrorRecord(none, Vimu::Error(code, "offline"), false));
        EXPECT_EQ(none.bytes(), "");
    }

    struct Case {
        int code;
        const char* sent;
        const char* begins;
    };
    for (const Case& c : {Case{5, "denied", "remote durnavel returned error"}, Case{0, "fine", "remote durnavel says"}}) {
        Packet p;
        p << std::uint32_t(pc_error) << std::int32_t(c.code);
        p.putStr(String(c.sent), true);
        const auto data = payload(p.bytes());
        Vimu::BufOut<1024> in(data);
        std::uint32_t type;
        in >> type;
        const Vimu::Error e = VimuTest::thrown([&] { raiseRemoteError(in); });
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(text(e.msg()).rfind(c.begins, 0), 0u) << text(e.msg());
        EXPECT_NE(text(e.msg()).find(c.sent), std::string::npos) << text(e.msg());
    }
}

TEST_F(RecordsTest, TextForms)
{
    Packet zero;
    zero.putString(String(""), true);
    EXPECT_EQ(hex(zero.bytes()), "01 00 00 00 00");
    Packet counted;
    counted.putString(String(""), false);
    EXPECT_EQ(hex(counted.bytes()), "FF FF FF FF 00 00 00 00");
}

// Two records in one packet, and every layout of this layer, read back by an independent
// reader.
TEST_F(RecordsTest, PythonReadsTheRecords)
{
    Packet p;
    putHello(p, pc_hello, akDownload, 0, PROTO_DOWN_VERSION_minor_data3);
    tcrypt::Hash hash = tcrypt::Hash::calc("abc", 3);
    const std::uint64_t fileTime = Vimu::File::toFTime(1700000000);
    writeStartReply(p, &hash, fileTime, 123456789012LL, Vimu::Path("/srv/files/proj/a clip.mov"), 7);
    writeStartReply(p, nullptr, fileTime, 0, Vimu::Path("b.txt"), -3);
    putErrorRecord(p, Vimu::Error(2, "File is not found"), false);
    const std::string bytes = p.bytes();
    std::ofstream(file("records.bin"), std::ios::binary) << bytes;

    const std::string reader = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 0
def take(n):
    global pos
    if pos + n > len(data):
        raise SystemExit('short record')
    chunk = data[pos:pos + n]
    pos += n
    return chunk
def text():
    n, = struct.unpack('<i', take(4))
    if n > 0:
        raw = take(n)
        assert raw[-1] == 0
        return raw[:-1].decode('utf-8')
    count, = struct.unpack('<i', take(4))
    return take(-n).decode('utf-8') if n < -1 else ('' if count == 0 else None)
while pos < len(data):
    kind, = struct.unpack('<I', take(4))
    if kind in (0x7FFF0000, 0x7FFF0101):
        minor, proto, zero, agent = struct.unpack('<BBHI', take(8))
        print('hello', minor, proto, zero, agent)
    elif kind == 101:
        size, mtime = struct.unpack('<qq', take(16))
        digest = take(32)
        zero, unid = struct.unpack('<Ii', take(8))
        rest = take(56)
        print('start', size, mtime, digest.hex(), zero, unid, rest == bytes(56), text(), repr(text()), repr(text()))
    elif kind == 0x7FFF0100:
        code, = struct.unpack('<i', take(4))
        print('error', code, text())
    else:
        raise SystemExit('unknown record %x' % kind)
)PY";
    const std::string digest = [&] {
        std::string h;
        static const char* d = "0123456789abcdef";
        for (int i = 0; i < 32; ++i) {
            const unsigned char c = reinterpret_cast<const unsigned char*>(hash.words)[i];
            h += d[c >> 4];
            h += d[c & 15];
        }
        return h;
    }();
    const std::string expected = "hello 32 0 0 2\n"
                                 "start 123456789012 1700000000 " +
                                 digest + " 0 7 True a clip.mov '' ''\n"
                                          "start 0 1700000000 " +
                                 std::string(64, '0') +
                                 " 0 -3 True b.txt '' ''\n"
                                 "error 2 File is not found\n";
    EXPECT_EQ(AgentTest::python(reader, AgentTest::quoted(file("records.bin"))), expected);
}

// A connection that is not (or no longer) on line: the error report is dropped and logged,
// never raised into the receive handler that sent it; a hello raises as every send does.
TEST_F(RecordsTest, SendingOnAnOfflineConnection)
{
    NetTest::EventLog events;
    NetTest::Conn offline(events, true);
    EXPECT_NO_THROW(sendErrorRecord(&offline, Vimu::Error(5, "denied"), false));
    EXPECT_TRUE(logHas("Send Error Info failed")) << log();
    EXPECT_EQ(VimuTest::thrown([&] { sendTransferHello(&offline, akDownload, 0, PROTO_DOWN_VERSION_minor_data2); }).code(),
              6102);
}

TEST_F(RecordsTest, SharedErrors)
{
    EXPECT_EQ(errProtocolStageOrder().code(), 6106);
    EXPECT_EQ(text(errProtocolStageOrder().msg()), "protocol stage's order violated");
    EXPECT_EQ(errQueryNotSupported().code(), 6005);
    EXPECT_EQ(text(errQueryNotSupported().msg()), "Query not supported");
}

} // namespace
