// The runs of an agent process against a Python site that speaks the transfer records on
// its own: the bytes of the requests (a resumed download after kill -9, segment requests
// of four streams, an upload with a storage key), and a site that sends corrupt data,
// which is never catalogued.
#include "support/hostsfixture.h"

#include <vimu/binbase.h>
#include <vimu/tcrypt.h>
#include <vimu/thread.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using AgentTest::AgentHost;

namespace {

// A client of agent argv[1] that asks for a task (kind argv[2]: 2 download, 3 upload, 0
// none: the task is there already) of hash argv[3], url argv[4] from the sites argv[5],
// and waits at most argv[8] seconds for its row in table argv[6] or archive argv[7] to
// settle (80 or failed); prints the status, the site's error and the progress offset.
// argv[9], when given, is the task's error limit (1 otherwise).
const char* task = R"(
kind, h, url, sites = int(sys.argv[2]), bytes.fromhex(sys.argv[3]), sys.argv[4], sys.argv[5]
tables, limit = (int(sys.argv[6]), int(sys.argv[7])), float(sys.argv[8])
errors = int(sys.argv[9]) if len(sys.argv) > 9 else 1
p = control(sys.argv[1], 'bob')
if kind:
    p.send(struct.pack('<I', kind) + task_request(h, 1, errors, 'bob', url, sites))
row = settled_row(p, h, tables, limit)
if row:
    print('task', row['def']['status'], [(c, e) for l, c, n, e in row['def']['sites']], 'progress', row.get('progress', (None,))[0])
else:
    print('task unsettled')
)";

// Waits at most argv[4] seconds until the download queue of agent argv[1] shows the task
// of hash argv[2] at an offset of argv[3] bytes or more; prints "progress" and the offset,
// or "progress short".
const char* progress = R"(
h, at_least, limit = bytes.fromhex(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
p = control(sys.argv[1], 'watch')
p.sock.settimeout(2)
deadline = time.monotonic() + limit
reached = None
while reached is None and time.monotonic() < deadline:
    time.sleep(0.1)
    p.send(table_query(0, 1, 3))
    r = p.recv()
    while r is not None and struct.unpack_from('<I', r, 0)[0] != 203:
        r = p.recv()
    if r is None:
        continue
    rows = [x for x in read_table(r)[2] if x['hash'] == h and 'progress' in x]
    if rows and rows[0]['progress'][0] >= at_least:
        reached = rows[0]['progress'][0]
print('progress', reached if reached is not None else 'short')
)";

class TransferPeersTest : public AgentTest::HostsFixture {
protected:
    void TearDown() override
    {
        if (zSite.joinable())
            stopSite();
        AgentTest::HostsFixture::TearDown();
    }
    std::string randomFile(const std::string& name, std::size_t size, unsigned seed)
    {
        std::mt19937 engine(seed);
        std::string bytes(size, '\0');
        for (char& ch : bytes)
            ch = static_cast<char>(engine());
        write(name, bytes);
        return bytes;
    }
    static std::string hex(const std::string& bytes)
    {
        return AgentTest::text(tcrypt::Hash::calc(bytes.data(), bytes.size()).asStr(Vimu::Base16));
    }
    static std::string lowerHex(const std::string& bytes)
    {
        std::string text = hex(bytes);
        for (char& ch : text)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return text;
    }
    // Runs the site script with `args` on a thread until `stop` exists; its port, once known.
    std::string startSite(const std::string& args)
    {
        zSite = std::thread([this, args] {
            zSiteOut = AgentTest::peer("import threading\nARGS = sys.argv[3:]\n" + zMode + site, AgentTest::quoted(file("site.port")) + " " +
                                                                      AgentTest::quoted(file("site.stop")) + " " + args);
        });
        const Vimu::Timer limit(20.0);
        while (!std::filesystem::exists(file("site.port")) && !limit.expired())
            Vimu::Thread::sleep(Vimu::Timer(0.02));
        std::string port;
        std::ifstream(file("site.port")) >> port;
        return "127.0.0.1:" + port;
    }
    std::string stopSite()
    {
        write("site.stop", "");
        zSite.join();
        return zSiteOut;
    }

    // The Python site, after the test's part (zMode: HELD, SIZE, STREAMS and serve(p, kind,
    // minor), with the test's arguments in ARGS): hub links answer every check with HELD
    // and STREAMS streams down and up; transfer links go to serve.
    static constexpr const char* site = R"(
import threading
port_file, stop_file = sys.argv[1], sys.argv[2]
s = Site()
with open(port_file + '.tmp', 'w') as f:
    f.write(str(s.port))
os.rename(port_file + '.tmp', port_file)
lock = threading.Lock()
def log(*a):
    with lock:
        sys.stdout.write(' '.join(str(x) for x in a) + '\n')
        sys.stdout.flush()
def file_start(p, h, content, name):
    p.send(struct.pack('<Iqq32sIi56s', 101, len(content), 1700000000, h, 0, 0, b'') + tstr(name) + tstr('') + tstr(''))
# Answers segment requests with data records of at most 131072 bytes and the stream's
# running CRC until the link ends; asked(record type, offset, length, record size) hears
# of each request and leaves it unanswered by returning False.
def serve_segments(p, content, asked):
    crc = 0
    while True:
        r = p.recv()
        if r is None:
            return
        kind, offset, length = struct.unpack_from('<Iqi', r, 0)
        if not asked(kind, offset, length, len(r)):
            continue
        for off in range(offset, min(offset + length, len(content)), 131072):
            block = content[off:min(off + 131072, offset + length, len(content))]
            crc = crc_go(crc, block)
            p.send(data3(off, crc, block))
def control(p, first):
    p.send(hello(0, 3, 232, PC_HUB_HELLO))
    while not os.path.exists(stop_file):
        try:
            q = p.recv()
        except OSError:
            continue
        if q is None:
            return
        qk, seq, a, b, body = read_query(q)
        p.send(check_answer(seq, HELD, SIZE, down=STREAMS, up=STREAMS))
def link(p):
    p.sock.settimeout(1)
    first = None
    while first is None and not os.path.exists(stop_file):
        try:
            first = p.recv()
        except OSError:
            continue
    if first is None:
        return
    kind, minor, protocol, zero, agent = struct.unpack_from('<IBBHI', first, 0)
    p.sock.settimeout(20)
    if agent == 0:
        control(p, first)
    else:
        serve(p, agent, minor)
s.listener.settimeout(1)
while not os.path.exists(stop_file):
    try:
        l = s.accept(1)
    except OSError:
        continue
    threading.Thread(target=link, args=(l,), daemon=True).start()
)";

    // Kills the agent with SIGKILL once its download queue holds `offset` bytes of the task
    // and its saved queue has had time to take them.
    void killAfterProgress(AgentHost& agent, const std::string& hash, std::int64_t offset)
    {
        const std::string out = AgentTest::peer(progress, agent.address() + " " + hash + " " + std::to_string(offset) + " 30");
        EXPECT_EQ(out, "progress " + std::to_string(offset) + "\n") << agent.log();
        // The queue is saved every 0.2 s.
        Vimu::Thread::sleep(Vimu::Timer(1.5));
        agent.signal(SIGKILL);
        EXPECT_EQ(agent.wait(10.0), -SIGKILL);
    }

    std::string zMode;
    std::thread zSite;
    std::string zSiteOut;
};


TEST_F(TransferPeersTest, CorruptDataIsNeverCatalogued)
{
    const std::string content = randomFile("c.bin", 200000, 1);
    zMode = R"(
HELD, SIZE, STREAMS = 1, 200000, 1
content = open(ARGS[0], 'rb').read()
def serve(p, agent, minor):
    p.send(hello(2, 0, 31))
    r = p.recv()
    h = r[4:36]
    log('request', len(r) - 4 - len(tstr('proj/c.bin')) - len(tstr('bob')))
    file_start(p, h, content, 'c.bin')
    if h == bytes.fromhex(ARGS[1]):
        p.send(struct.pack('<I32sqI', 1001, b'\x01' * 32, 0, 65536) + content[:65536])
    else:
        wrong = content[:1000] + bytes([content[1000] ^ 1]) + content[1001:]
        for off in range(0, len(wrong), 65536):
            block = wrong[off:off + 65536]
            p.send(struct.pack('<I32sqI', 1001, bytes(32), off, len(block)) + block)
    p.closed(5)
)";
    AgentHost& a = host(0);
    start(a);
    // Two tasks of the same bytes cannot be: the digest case asks for other bytes' hash.
    const std::string other = randomFile("d.bin", 200000, 2);
    const std::string address = startSite(AgentTest::quoted(file("c.bin")) + " " + hex(other));
    std::string out =
        AgentTest::peer(task, a.address() + " 2 " + hex(content) + " proj/c.bin '" + address + "?py' 1 16 30");
    EXPECT_NE(out.find("Received zIncomeFile have different Hash than requested"), std::string::npos) << out << a.log();
    // The bytes held are worth nothing: the next attempt starts from the beginning.
    EXPECT_NE(out.find("progress 0"), std::string::npos) << out;
    out = AgentTest::peer(task, a.address() + " 2 " + hex(other) + " proj/d.bin '" + address + "?py' 1 16 30");
    EXPECT_NE(out.find("Checksum incorrect. Transfer is aborted."), std::string::npos) << out << a.log();
    const std::string siteOut = stopSite();
    EXPECT_NE(siteOut.find("request 104"), std::string::npos) << siteOut;
    EXPECT_EQ(AgentTest::sqlite(a.root() + "/.system/catalog.sqlite", "select count(*) from catalog;"), "0\n");
}

TEST_F(TransferPeersTest, ResumeAfterKillCarriesTheSavedOffsetAndDigest)
{
    const std::string content = randomFile("r.bin", 600000, 3);
    zMode = R"(
HELD, SIZE, STREAMS = 1, 600000, 1
content = open(ARGS[0], 'rb').read()
attempt = [0]
def serve(p, agent, minor):
    attempt[0] += 1
    p.send(hello(2, 0, 30))
    r = p.recv()
    kind, h, offset, temporary = struct.unpack_from('<I32sqI', r, 0)
    digest, group = r[48:80], struct.unpack_from('<I', r, 80)[0]
    log('request', attempt[0], kind, len(r) - 4 - len(tstr('proj/r.bin')) - len(tstr('bob')), offset, digest.hex(), group)
    file_start(p, h, content, 'r.bin')
    end = len(content) if attempt[0] > 1 else 300000
    for off in range(offset, end, 16384):
        block = content[off:min(off + 16384, end)]
        p.send(struct.pack('<IqI', 1000, off, len(block)) + block)
    if attempt[0] == 1:
        log('stalled')
    p.closed(60)
)";
    const std::string sections = "<downloader><saveQueueTime>0.2</saveQueueTime></downloader>\n";
    AgentHost& a = host(0, sections);
    start(a);
    const std::string address = startSite(AgentTest::quoted(file("r.bin")));
    std::string out;
    std::thread first([&] {
        out = AgentTest::peer(task, a.address() + " 2 " + hex(content) + " proj/r.bin '" + address + "?py' 1 16 8");
    });
    killAfterProgress(a, hex(content), 300000);
    first.join();
    start(a);
    // The task is in the saved queue: the client only watches it.
    out = AgentTest::peer(task, a.address() + " 0 " + hex(content) + " proj/r.bin '" + address + "?py' 1 16 30");
    const std::string siteOut = stopSite();
    EXPECT_NE(out.find("task 80"), std::string::npos) << out << a.log();
    EXPECT_NE(siteOut.find("request 1 1 104 0 " + std::string(64, '0') + " 0"), std::string::npos) << siteOut;
    // The digest on the wire is the byte image of the running digest.
    const tcrypt::Hash held = tcrypt::Hash::calc(content.data(), 300000);
    std::string image;
    for (const std::uint32_t word : held.words)
        for (int i = 0; i < 4; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", (word >> (8 * i)) & 0xFF);
            image += pair;
        }
    EXPECT_NE(siteOut.find("request 2 1 104 300000 " + image + " 0"), std::string::npos) << siteOut << a.log();
    EXPECT_EQ(AgentTest::sqlite(a.root() + "/.system/catalog.sqlite", "select size from catalog;"), "600000\n");
}

// Four streams: the segments written in order before a kill -9 stay, and the attempt after
// the restart asks only for the rest.
TEST_F(TransferPeersTest, AlignedMultiStreamResumeContinues)
{
    const std::string content = randomFile("m.bin", 2600000, 7);
    zMode = R"(
HELD, SIZE, STREAMS = 1, 2600000, 4
content = open(ARGS[0], 'rb').read()
def serve(p, agent, minor):
    attempt = 2 if os.path.exists(ARGS[1]) else 1
    p.send(hello(2, 0, minor))
    r = p.recv()
    h = r[4:36]
    file_start(p, h, content, 'm.bin')
    def asked(kind, offset, length, size):
        log('segment', attempt, offset)
        # The first attempt gets the first two segments whole and nothing more.
        return attempt > 1 or offset < 1048576
    serve_segments(p, content, asked)
)";
    AgentHost& a = host(0, "<downloader><saveQueueTime>0.2</saveQueueTime><streams><def><fileSize>0</fileSize>"
                           "<streamNumber>4</streamNumber></def></streams></downloader>\n");
    start(a);
    const std::string address = startSite(AgentTest::quoted(file("m.bin")) + " " + AgentTest::quoted(file("resumed")));
    std::thread first([&] {
        AgentTest::peer(task, a.address() + " 2 " + hex(content) + " proj/m.bin '" + address + "?py' 1 16 8");
    });
    killAfterProgress(a, hex(content), 1048576);
    first.join();
    write("resumed", "");
    start(a);
    const std::string out =
        AgentTest::peer(task, a.address() + " 0 " + hex(content) + " proj/m.bin '" + address + "?py' 1 16 30");
    const std::string siteOut = stopSite();
    EXPECT_NE(out.find("task 80"), std::string::npos) << out << a.log() << siteOut;
    EXPECT_TRUE(a.logHas(", start offset 1048576")) << a.log();
    // The attempt after the restart asks for the three segments past the saved offset, each once.
    const auto asked = [&](const std::string& offset) {
        return AgentTest::shell("printf %s " + AgentTest::quoted(siteOut) + " | grep -c '^segment 2 " + offset + "$'")
            .output;
    };
    EXPECT_EQ(asked("0"), "0\n") << siteOut;
    EXPECT_EQ(asked("524288"), "0\n") << siteOut;
    EXPECT_EQ(asked("1048576"), "1\n") << siteOut;
    EXPECT_EQ(asked("1572864"), "1\n") << siteOut;
    EXPECT_EQ(asked("2097152"), "1\n") << siteOut;
    EXPECT_EQ(AgentTest::sqlite(a.root() + "/.system/catalog.sqlite", "select size, lower(hex(hash)) from catalog;"),
              "2600000|" + lowerHex(content) + "\n");
}

// A single stream stopped at 300000 bytes by a kill -9; after the restart the site offers
// four streams, whose segments cannot continue there: that attempt fails and the next
// starts at 0.
TEST_F(TransferPeersTest, MisalignedMultiStreamResumeRestartsAtZero)
{
    const std::string content = randomFile("n.bin", 1500000, 8);
    zMode = R"(
HELD, SIZE, STREAMS = 1, 1500000, 1
content = open(ARGS[0], 'rb').read()
def offer_four():
    global STREAMS
    while not os.path.exists(ARGS[1]):
        time.sleep(0.05)
    STREAMS = 4
threading.Thread(target=offer_four, daemon=True).start()
def serve(p, agent, minor):
    p.send(hello(2, 0, 32 if minor == 32 else 30))
    r = p.recv()
    h, offset = r[4:36], struct.unpack_from('<q', r, 36)[0]
    log('request', minor, offset)
    file_start(p, h, content, 'n.bin')
    if minor != 32:
        for off in range(offset, 300000, 16384):
            block = content[off:min(off + 16384, 300000)]
            p.send(struct.pack('<IqI', 1000, off, len(block)) + block)
        p.closed(60)
        return
    serve_segments(p, content, lambda kind, offset, length, size: log('segment', offset) or True)
)";
    AgentHost& a = host(0, "<downloader><saveQueueTime>0.2</saveQueueTime><streams><def><fileSize>0</fileSize>"
                           "<streamNumber>4</streamNumber></def></streams></downloader>\n");
    start(a);
    const std::string address = startSite(AgentTest::quoted(file("n.bin")) + " " + AgentTest::quoted(file("four")));
    std::thread first([&] {
        AgentTest::peer(task, a.address() + " 2 " + hex(content) + " proj/n.bin '" + address + "?py' 1 16 8 3");
    });
    killAfterProgress(a, hex(content), 300000);
    first.join();
    write("four", "");
    start(a);
    const std::string out =
        AgentTest::peer(task, a.address() + " 0 " + hex(content) + " proj/n.bin '" + address + "?py' 1 16 40");
    const std::string siteOut = stopSite();
    EXPECT_NE(out.find("task 80"), std::string::npos) << out << a.log() << siteOut;
    EXPECT_TRUE(a.logHas("downMan: Write cache unaligned to segment size. Restart download")) << a.log();
    EXPECT_TRUE(a.logHas("downMan: Start in 4 streams <n.bin>")) << a.log();
    EXPECT_NE(siteOut.find("request 31 0\n"), std::string::npos) << siteOut;
    EXPECT_NE(siteOut.find("segment 0\n"), std::string::npos) << siteOut;
    EXPECT_EQ(AgentTest::sqlite(a.root() + "/.system/catalog.sqlite", "select size, lower(hex(hash)) from catalog;"),
              "1500000|" + lowerHex(content) + "\n");
}

TEST_F(TransferPeersTest, SegmentRequestsOfFourStreams)
{
    const std::string content = randomFile("s.bin", 1500000, 4);
    zMode = R"(
HELD, SIZE, STREAMS = 1, 1500000, 4
content = open(ARGS[0], 'rb').read()
def serve(p, agent, minor):
    p.send(hello(2, 0, minor))
    r = p.recv()
    h, group = r[4:36], struct.unpack_from('<I', r, 80)[0]
    file_start(p, h, content, 's.bin')
    def asked(kind, offset, length, size):
        log('segment', minor, kind, size, offset % 524288, length, group)
        return True
    serve_segments(p, content, asked)
)";
    AgentHost& a = host(0, "<downloader><streams><def><fileSize>0</fileSize><streamNumber>4</streamNumber></def>"
                           "</streams></downloader>\n");
    start(a);
    const std::string address = startSite(AgentTest::quoted(file("s.bin")));
    const std::string out =
        AgentTest::peer(task, a.address() + " 2 " + hex(content) + " proj/s.bin '" + address + "?py' 1 16 30");
    const std::string siteOut = stopSite();
    EXPECT_NE(out.find("task 80"), std::string::npos) << out << a.log() << siteOut;
    // Three segments, each asked for once, with the 80-byte body of record 2.
    EXPECT_EQ(AgentTest::shell("printf %s " + AgentTest::quoted(siteOut) + " | grep -c '^segment 32 2 84 0 524288 '").output,
              "3\n")
        << siteOut;
    EXPECT_TRUE(a.logHas("downMan: Start in 4 streams <s.bin>")) << a.log();
}

TEST_F(TransferPeersTest, UploadRequestCarriesTheStorageKey)
{
    const std::string content = randomFile("a/root/proj/u.bin", 3000000, 5);
    zMode = R"(
HELD, SIZE, STREAMS = 0, 3000000, 4
asked = threading.Barrier(4, timeout=20)
def serve(p, agent, minor):
    p.send(hello(3, 0, minor))
    r = p.recv()
    kind, size, mtime, h, temporary, unid, segment, group = struct.unpack_from('<Iqq32sIiiI', r, 0)
    log('upload', minor, kind, size, unid, segment, group != 0, r[4 + 111], read_str(r, 116)[0].endswith('u.bin'))
    # Every stream has asked before any hears that the site holds the file.
    asked.wait()
    p.send(struct.pack('<I32s32s', 102, h, b'') + tstr('/stored/u.bin'))
    p.closed(5)
)";
    AgentHost& a = host(0, "<uploader><streams><def><fileSize>2000000</fileSize><streamNumber>4</streamNumber></def>"
                           "</streams></uploader>\n");
    start(a);
    ASSERT_TRUE(waitCatalogued(a, 1)) << a.log();
    const std::string address = startSite("");
    const std::string out =
        AgentTest::peer(task, a.address() + " 3 " + hex(content) + " proj/u.bin '" + address + "?py&skey=7' 2 32 30");
    const std::string siteOut = stopSite();
    EXPECT_NE(out.find("task 80"), std::string::npos) << out << a.log() << siteOut;
    // Every stream asks with the key negated at offset 52 and the stream count at 111.
    EXPECT_EQ(AgentTest::shell("printf %s " + AgentTest::quoted(siteOut) +
                               " | grep -c '^upload 4 1 3000000 -7 524288 True 4 True'")
                  .output,
              "4\n")
        << siteOut;
}

TEST_F(TransferPeersTest, UploadOfAFileChangedOnDiskFails)
{
    const std::string content = randomFile("a/root/proj/w.bin", 300000, 6);
    zMode = R"(
HELD, SIZE, STREAMS = 0, 300000, 1
def serve(p, agent, minor):
    p.send(hello(3, 0, minor))
    r = p.recv()
    p.send(struct.pack('<Iqi32s20s', 101, 0, 1, bytes(32), b''))
    received = 0
    while True:
        r = p.recv()
        if r is None:
            break
        kind, = struct.unpack_from('<I', r, 0)
        if kind == 3:
            log('data end')
            p.send(struct.pack('<I32s32s', 102, bytes(32), b'') + tstr('/stored/w.bin'))
            break
        received += len(read_data(r)[4])
    log('upload', minor, received)
)";
    AgentHost& a = host(0);
    start(a);
    ASSERT_TRUE(waitCatalogued(a, 1)) << a.log();
    // Same size, other bytes: the catalog's hash no longer describes the file.
    std::string changed = content;
    changed[150000] = static_cast<char>(changed[150000] ^ 1);
    write("a/root/proj/w.bin", changed);
    const std::string address = startSite("");
    const std::string out =
        AgentTest::peer(task, a.address() + " 3 " + hex(content) + " proj/w.bin '" + address + "?py' 2 32 30");
    const std::string siteOut = stopSite();
    EXPECT_NE(out.find("Uploader alert: curHash != task.hash"), std::string::npos) << out << a.log();
    // The bytes were never taken for the file: no end of data, and the entry read is gone.
    EXPECT_EQ(siteOut.find("data end"), std::string::npos) << siteOut;
    EXPECT_NE(siteOut.find("upload 3 300000"), std::string::npos) << siteOut;
    EXPECT_EQ(AgentTest::sqlite(a.root() + "/.system/catalog.sqlite",
                                "select count(*) from catalog where lower(hex(hash)) = '" + lowerHex(content) + "';"),
              "0\n");
}

} // namespace
