// Uploads to an agent's foreign gate from a Python peer over two streams of one transfer:
// the agent hands the segments out, keeps the ones that complete out of order, writes the
// file in order and answers pc_fileStored on the stream that completes it; a segment with a
// bad CRC ends its own stream and no other.
#include "support/hostsfixture.h"

#include <vimu/binbase.h>
#include <vimu/tcrypt.h>

#include <random>

using AgentTest::AgentHost;

namespace {

class UploadServerTest : public AgentTest::HostsFixture {};

const char* streams = R"(
addr, h, path, other = sys.argv[1], bytes.fromhex(sys.argv[2]), sys.argv[3], bytes.fromhex(sys.argv[4])
content = open(path, 'rb').read()
SEG = 65536
def income(h, size, key):
    head = struct.pack('<qq32sIiii47sB', size, 1700000000, h, 0, 0, SEG, key, b'', 2)
    return struct.pack('<I', 1) + head + tstr('/elsewhere/up.bin') + tstr('proj/up.bin') + tstr('peer')
class Stream:
    def __init__(self, h, size, key):
        self.p = Peer(addr, 45431)
        self.p.send(hello(3, 0, 4))
        self.answer = struct.unpack_from('<IBBHI', self.p.recv(), 0)
        self.p.send(income(h, size, key))
        self.crc = 0
    def asked(self):
        r = self.p.recv()
        if r is None:
            return None
        kind, offset, length = struct.unpack_from('<Iqi', r, 0)
        return (kind, offset // SEG, length)
    def send(self, index, data, flip=0):
        piece = data[index * SEG:(index + 1) * SEG]
        self.crc = crc_go(self.crc, piece)
        self.p.send(data3(index * SEG, self.crc ^ flip, piece))

s1 = Stream(h, len(content), 99)
print('hello', s1.answer[1], s1.answer[4])
print('s1', s1.asked())
s2 = Stream(h, len(content), 99)
print('s2', s2.asked())
# Completed 1, 0, 3, 2: each answer is the stream's next request, the last the stored file.
s2.send(1, content)
print('after 1', s2.asked())
s1.send(0, content)
print('after 0', s1.asked())
s1.send(3, content)
s2.send(2, content)
r = s2.p.recv()
print('stored', struct.unpack_from('<I', r, 0)[0], r[4:36] == h, read_str(r, 68)[0].endswith('up.bin'))

bad = bytes(reversed(content))
b1 = Stream(other, len(bad), 100)
b2 = Stream(other, len(bad), 100)
print('bad asked', b1.asked(), b2.asked())
b1.send(0, bad, flip=1)
print('bad closed', b1.asked(), b1.p.closed())
b2.send(1, bad)
print('other goes on', b2.asked())
)";

TEST_F(UploadServerTest, StreamsCompletingOutOfOrder)
{
    AgentHost& c = host(2);
    std::mt19937 engine(5);
    std::string content(3 * 65536 + 1000, '\0');
    for (char& ch : content)
        ch = static_cast<char>(engine());
    write("up.bin", content);
    const std::string reversed(content.rbegin(), content.rend());
    start(c);
    const auto hex = [](const std::string& bytes) {
        return AgentTest::text(tcrypt::Hash::calc(bytes.data(), bytes.size()).asStr(Vimu::Base16));
    };
    const std::string out = AgentTest::peer(streams, c.address() + " " + hex(content) + " " +
                                                         AgentTest::quoted(file("up.bin")) + " " + hex(reversed));
    EXPECT_NE(out.find("hello 4 3"), std::string::npos) << out;
    EXPECT_NE(out.find("s1 (103, 0, 65536)"), std::string::npos) << out;
    EXPECT_NE(out.find("s2 (103, 1, 65536)"), std::string::npos) << out;
    EXPECT_NE(out.find("after 1 (103, 2, 65536)"), std::string::npos) << out;
    EXPECT_NE(out.find("after 0 (103, 3, 65536)"), std::string::npos) << out;
    EXPECT_NE(out.find("stored 102 True True"), std::string::npos) << out << c.log();
    EXPECT_NE(out.find("bad asked (103, 0, 65536) (103, 1, 65536)"), std::string::npos) << out;
    EXPECT_NE(out.find("bad closed None True"), std::string::npos) << out;
    EXPECT_NE(out.find("other goes on (103, 2, 65536)"), std::string::npos) << out << c.log();

    const std::string db = c.root() + "/.system/catalog.sqlite";
    const std::string path = AgentTest::sqlite(db, "select path from catalog;");
    ASSERT_FALSE(path.empty()) << c.log();
    EXPECT_EQ(AgentTest::shell("cmp " + AgentTest::quoted(file("up.bin")) + " " +
                               AgentTest::quoted(c.root() + "/" + path.substr(0, path.size() - 1)))
                  .status,
              0)
        << path;
}

} // namespace
