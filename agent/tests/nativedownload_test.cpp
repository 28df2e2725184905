// Native downloads as a Python peer sees them on an agent's foreign gate: the hello answer,
// a whole file in pc_data records, a resumed one in pc_data2 records whose digest goes on
// from the client's, segments in pc_data3 records whose CRC runs on across segments, and
// the refusals (a hash the catalog lacks, an offset past the end, a second request).
#include "support/hostsfixture.h"

#include <vimu/binbase.h>
#include <vimu/tcrypt.h>

#include <random>

using AgentTest::AgentHost;

namespace {

class NativeDownloadTest : public AgentTest::HostsFixture {};

const char* client = R"(
addr, h, missing, state, path, check = sys.argv[1], bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3]), bytes.fromhex(sys.argv[4]), sys.argv[5], sys.argv[6]
content = open(path, 'rb').read()
size = len(content)
print('crc', crc_go(0, b'123456789') == int(check))
def connect(minor):
    p = Peer(addr, 45431)
    p.send(hello(2, 0, minor))
    r = p.recv()
    return p, struct.unpack_from('<IBBHI', r, 0)
def reply(p):
    r = p.recv()
    kind, fsize, ftime = struct.unpack_from('<Iqq', r, 0)
    unid, = struct.unpack_from('<i', r, 56)
    return kind, fsize, r[20:52] == h, read_str(r, 116)[0]
def collect(p, until):
    got, records = b'', []
    while len(got) < until:
        k, off, digest, crc, data, _ = read_data(p.recv())
        records.append((k, off, digest, crc, len(data)))
        got += data
    return got, records

p, answer = connect(40)
print('hello40', answer[0] == PC_HELLO, answer[1], answer[4])
p.close()

p, _ = connect(30)
p.send(download_request(h))
print('reply', reply(p), size)
got, records = collect(p, size)
print('v30', sorted(set(r[0] for r in records)), got == content, [r[1] for r in records] == sorted(r[1] for r in records))
print('v30 stays open', not p.closed(0.5))

p, _ = connect(31)
p.send(download_request(h, 1024, digest=state))
reply(p)
got, records = collect(p, size - 1024)
print('v31', sorted(set(r[0] for r in records)), records[0][1], got == content[1024:], records[-1][2].hex())

p, _ = connect(32)
p.send(download_request(h, group=77))
reply(p)
p.sock.settimeout(0.5)
print('v32 waits', p.recv() is None)
p.sock.settimeout(10)
p.send(segment_request(65536, 65536) + segment_request(0, 65536))
got, records = collect(p, 131072)
crc, ok = 0, True
pos = 0
for k, off, digest, rcrc, n in records:
    crc = crc_go(crc, got[pos:pos + n])
    ok = ok and crc == rcrc
    pos += n
print('v32', sorted(set(r[0] for r in records)), got == content[65536:131072] + content[:65536], ok)
p.send(segment_request(size + 1, 65536))
print('past end', records_of_error(p.recv()), p.closed())

p, _ = connect(31)
p.send(download_request(missing))
print('missing', records_of_error(p.recv()), p.closed())

p, _ = connect(32)
p.send(download_request(h))
reply(p)
p.send(download_request(h))
print('second', p.recv(), p.closed())
)";

TEST_F(NativeDownloadTest, RecordsOfEveryVersion)
{
    AgentHost& b = host(1);
    std::mt19937 engine(11);
    std::string content(200000, '\0');
    for (char& ch : content)
        ch = static_cast<char>(engine());
    write("b/root/proj/a.bin", content);
    start(b);
    ASSERT_TRUE(waitCatalogued(b, 1)) << b.log();

    const auto hex = [](const tcrypt::Hash& hash) { return AgentTest::text(hash.asStr(Vimu::Base16)); };
    const tcrypt::Hash whole = tcrypt::Hash::calc(content.data(), content.size());
    const tcrypt::Hash first = tcrypt::Hash::calc(content.data(), 1024);
    const tcrypt::Hash missing = tcrypt::Hash::calc("not here", 8);
    const std::uint32_t check = tcrypt::Crc32::calc("123456789", 9);
    const std::string out =
        AgentTest::peer(client, b.address() + " " + hex(whole) + " " + hex(missing) + " " + hex(first) + " " +
                                    AgentTest::quoted(b.root() + "/proj/a.bin") + " " + std::to_string(check));
    EXPECT_NE(out.find("crc True"), std::string::npos) << out;
    EXPECT_NE(out.find("hello40 True 32 2"), std::string::npos) << out;
    EXPECT_NE(out.find("reply (101, 200000, True, 'a.bin') 200000"), std::string::npos) << out;
    EXPECT_NE(out.find("v30 [1000] True True"), std::string::npos) << out;
    EXPECT_NE(out.find("v30 stays open True"), std::string::npos) << out;
    std::string lower = hex(whole);
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(out.find("v31 [1001] 1024 True " + lower), std::string::npos) << out << lower;
    EXPECT_NE(out.find("v32 waits True"), std::string::npos) << out;
    EXPECT_NE(out.find("v32 [1002] True True"), std::string::npos) << out;
    EXPECT_NE(out.find("past end (1, 'Requested file offset is beyond end of file') True"), std::string::npos) << out;
    EXPECT_NE(out.find("missing (2, 'File with desired hash not found') True"), std::string::npos) << out;
    EXPECT_NE(out.find("second None True"), std::string::npos) << out << b.log();
    // The streams of one transfer are one entry of the served table.
    EXPECT_TRUE(b.logHas("downloader request, transfer 77")) << b.log();
}

} // namespace
