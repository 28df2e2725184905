// Imports from a local client: an interrupted import resumed where it stopped, block hashes,
// a file the catalog has already (also when a scan recorded its time with a fraction of a
// second), names refused before any data, blocks beyond the declared
// size, the unfinished file of minor version 2, a second import of the same content, and
// an import that went idle.
#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "config/durnaconfig.h"

#include "support/agenthost.h"
#include "support/agenttest.h"

#include <vimu/file.h>
#include <vimu/thread.h>

#include <filesystem>
#include <memory>
#include <tuple>

using AgentTest::AgentHost;
using Vimu::String;

namespace fs = std::filesystem;

namespace {

std::string hex(const tcrypt::Hash& hash)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(hash.words);
    for (int i = 0; i < 32; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The import records on top of agentpeer.
const char* importer = R"(
def importer(minor):
    p = Peer(sys.argv[1], 45430)
    p.send(hello(4, 0, minor))
    return p
def income(p, size, mtime, h, path, url='proj/x', unid=3, flags=0):
    head = struct.pack('<qq32sIiii47sb', size, mtime, bytes.fromhex(h), flags, unid, 0, 0, b'', 0)
    p.send(struct.pack('<I', 1) + head + tstr(path) + tstr(url) + tstr('origin'))
    return p.recv()
def start_reply(r):
    kind, offset, checked = struct.unpack_from('<Iqi', r, 0)
    return kind, offset, checked, r[16:48].hex()
def data(p, offset, chunk, block_hash=None):
    if block_hash is None:
        p.send(struct.pack('<IqI', 1000, offset, len(chunk)) + chunk)
    else:
        p.send(struct.pack('<I32sqI', 1001, block_hash, offset, len(chunk)) + chunk)
def finish(p):
    p.send(struct.pack('<I32s', 3, b''))
    r = p.recv()
    return struct.unpack_from('<I', r, 0)[0], r[4:36].hex(), read_str(r, 68)[0]
)";

class SrvIncomeTest : public AgentTest::Fixture {
protected:
    void start(const std::string& tcpServer = std::string())
    {
        zRoot = file("a/root");
        AgentTest::HostFiles files;
        files.agentConf = AgentHost::defaultAgentConf(AgentTest::loopbackAddress(0),
                                                      "<root_scanner><loop_time>600</loop_time></root_scanner>", tcpServer);
        zHost = std::make_unique<AgentHost>(file("a"), AgentTest::loopbackAddress(0), files);
        zHost->start();
        ASSERT_TRUE(zHost->waitReady(20.0)) << zHost->log();
    }
    void TearDown() override
    {
        if (zHost)
            EXPECT_EQ(zHost->stop(), 0) << zHost->log();
        zHost.reset();
        AgentTest::Fixture::TearDown();
    }
    std::string run(const std::string& body, const std::string& args = std::string())
    {
        return AgentTest::peer(std::string(importer) + body, zHost->address() + " " + args);
    }
    std::string sql(const std::string& text) { return AgentTest::sqlite(zRoot + "/.system/catalog.sqlite", text); }
    std::vector<std::string> incoming() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(zRoot + "/.system/incoming"))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::string zRoot;
    std::unique_ptr<AgentHost> zHost;
};

TEST_F(SrvIncomeTest, AnInterruptedImportResumesWhereItStopped)
{
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) % 251);
    write("src.bin", bytes);
    start();
    const tcrypt::Hash whole = tcrypt::Hash::calc(bytes.data(), bytes.size());
    const std::string out = run(R"(
src = open(sys.argv[2], 'rb').read()
h = sys.argv[3]
p = importer(3)
print('first', start_reply(income(p, len(src), 1700000000, h, '/elsewhere/src.bin')))
for offset in range(0, 40000, 4000):
    data(p, offset, src[offset:offset + 4000])
time.sleep(0.3)
p.close()
time.sleep(0.3)
p = importer(3)
print('again', start_reply(income(p, len(src), 1700000000, h, '/elsewhere/src.bin')))
for offset in range(40000, len(src), 4000):
    data(p, offset, src[offset:offset + 4000])
print('stored', finish(p))
)",
                                AgentTest::quoted(file("src.bin")) + " " + hex(whole));
    EXPECT_NE(out.find("first (101, 0, 1, '" + std::string(64, '0') + "')"), std::string::npos) << out;
    EXPECT_NE(out.find("again (101, 40000, 1, '" + hex(tcrypt::Hash::calc(bytes.data(), 40000)) + "')"),
              std::string::npos)
        << out << zHost->log();
    const std::size_t at = out.find("stored (102, '" + hex(whole) + "', '" + zRoot + "/proj/");
    ASSERT_NE(at, std::string::npos) << out << zHost->log();
    const std::string stored = out.substr(out.find(zRoot, at), out.find("')", at) - out.find(zRoot, at));
    EXPECT_EQ(AgentTest::shell("cmp " + AgentTest::quoted(stored) + " " + AgentTest::quoted(file("src.bin"))).status, 0);
    EXPECT_EQ(sql("select size, unid, hex(hash) = upper('" + hex(whole) + "') from catalog;"), "100000|3|1\n");
    EXPECT_TRUE(incoming().empty());
}

TEST_F(SrvIncomeTest, RefusalsBeforeAndDuringData)
{
    // Files the catalog holds under these names, times and sizes: one in whole seconds as
    // an import records it, one with the fraction of a second that a scan records.
    const std::uint64_t known = Vimu::File::toFTime(1700000000);
    const std::uint64_t scanned = known + 2500000;
    write("a/root/proj/known.bin", "known bytes");
    write("a/root/proj/scanned.bin", "scan bytes!");
    Vimu::Path(file("a/root/proj/known.bin").c_str()).setTime(0, known);
    Vimu::Path(file("a/root/proj/scanned.bin").c_str()).setTime(0, scanned);
    {
        Durnavel::xDurnaConfig conf(true, String("durnavel"));
        conf.xLoad();
        Vimu::SyncEvent stop;
        Durnavel::DBCatalog store(conf.catalog.DB, Durnavel::Catalog::catalogDatabaseFolder(
                                                       String(file("a/root").c_str()), conf.catalog, &stop));
        for (const auto& [name, bytes, time] : {std::tuple{"proj/known.bin", "known bytes", known},
                                                std::tuple{"proj/scanned.bin", "scan bytes!", scanned}}) {
            Durnavel::DBCatalog::Entry entry;
            entry.hash = tcrypt::Hash::calc(bytes, 11);
            entry.path = String(name);
            entry.size = 11;
            entry.mtm = Vimu::TimeStamp::fromFTime(static_cast<long long>(time));
            entry.ctm = entry.mtm;
            store.catalogInsertEntry(entry, 0);
        }
    }
    start();
    const std::string out = run(R"(
root = sys.argv[2]
p = importer(3)
r = income(p, 11, 1700000000, '33' * 32, root + '/proj/known.bin')
print('known', struct.unpack_from('<I', r, 0)[0], r[4:36].hex(), read_str(r, 68)[0])
# The peer's whole second matches the scan's fraction of it, and only that second.
for mtime in (1700000000, 1700000001):
    p = importer(3)
    r = income(p, 11, mtime, '34' * 32, root + '/proj/scanned.bin')
    print('scanned', mtime, struct.unpack_from('<I', r, 0)[0], r[4:36].hex())
    p.close()
for name, path in (('hidden', root + '/.hidden/a.bin'), ('climbing', root + '/../escape.bin')):
    p = importer(3)
    print(name, records_of_error(income(p, 10, 1700000000, '44' * 32, path)), p.closed(5))
p = importer(3)
start_reply(income(p, 100, 1700000000, '55' * 32, '/x/over.bin'))
data(p, 0, bytes(128))
print('over', records_of_error(p.recv()), p.closed(5))
p = importer(3)
start_reply(income(p, 64, 1700000000, '66' * 32, '/x/bad.bin'))
data(p, 0, bytes(32), b'\x11' * 32)
print('bad', records_of_error(p.recv()), p.closed(5))
p = importer(2)
print('old', start_reply(income(p, 1000, 1700000000, '77' * 32, '/x/old.bin')))
data(p, 0, bytes(64))
time.sleep(0.3)
p.close()
)",
                                zRoot);
    EXPECT_NE(out.find("known 102 " + hex(tcrypt::Hash::calc("known bytes", 11)) + " " + zRoot + "/proj/known.bin"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("scanned 1700000000 102 " + hex(tcrypt::Hash::calc("scan bytes!", 11))), std::string::npos)
        << out;
    EXPECT_NE(out.find("scanned 1700000001 101 "), std::string::npos) << out;
    EXPECT_NE(out.find("hidden (1, 'File name located in hidden sub-dir .hidden/a.bin') True"), std::string::npos)
        << out;
    EXPECT_NE(out.find("climbing (1, 'File name located in hidden sub-dir ../escape.bin') True"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("over (1, 'Transmitted File size greater than declared"), std::string::npos) << out;
    EXPECT_NE(out.find("bad (1, 'Checksum incorrect. Transfer is aborted.') True"), std::string::npos) << out;
    EXPECT_NE(out.find("old (101, 0, 0, '" + std::string(64, '0') + "')"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(file("escape.bin")));
    EXPECT_FALSE(fs::exists(zRoot + "/.hidden"));
    const Vimu::Timer limit(10.0);
    while (!zHost->logHas("ImportIncome: Unfinished file removed : '") && !limit.expired())
        Vimu::Thread::sleep(Vimu::Timer(0.02));
    EXPECT_TRUE(zHost->logHas("ImportIncome: Unfinished file removed : '" + zRoot + "/.system/incoming/old.bin."));
    for (const std::string& name : incoming())
        EXPECT_EQ(name.find("old.bin"), std::string::npos) << name;
    EXPECT_EQ(sql("select count(*) from catalog;"), "2\n");
}

TEST_F(SrvIncomeTest, ASecondImportOfTheSameContentTakesOver)
{
    start();
    const std::string out = run(R"(
h = '88' * 32
a = importer(3)
print('a', start_reply(income(a, 256, 1700000000, h, '/x/same.bin')))
data(a, 0, bytes(128))
time.sleep(0.3)
b = importer(3)
print('b', start_reply(income(b, 256, 1700000000, h, '/x/same.bin')))
print('a closed', a.closed(5))
)");
    // The older session gives way to the client that comes again with the same file.
    EXPECT_NE(out.find("b (101, 128, 1,"), std::string::npos) << out << zHost->log();
    EXPECT_NE(out.find("a closed True"), std::string::npos) << out;
    EXPECT_TRUE(zHost->logHas("Export terminated due to concurrent session request"));
}

TEST_F(SrvIncomeTest, ASecondImportIsRefusedWhileTheFirstStaysBusy)
{
    // Without ticks the first import never looks at the refused request.
    start("<importer><timer>-1</timer></importer>");
    const std::string out = run(R"(
h = '99' * 32
a = importer(3)
start_reply(income(a, 256, 1700000000, h, '/x/same.bin'))
b = importer(3)
started = time.monotonic()
e = records_of_error(income(b, 256, 1700000000, h, '/x/same.bin'))
print('b', e[0], e[1].startswith('Someone else already performs uploading this file. Hash: 9999'), time.monotonic() - started > 0.9)
)");
    EXPECT_NE(out.find("b 6006 True True"), std::string::npos)
        << out;
}

TEST_F(SrvIncomeTest, AnIdleImportIsDroppedAndResumedLater)
{
    start("<dropInactiveIncomeTime>0.5</dropInactiveIncomeTime>");
    const std::string out = run(R"(
h = 'aa' * 32
a = importer(3)
start_reply(income(a, 256, 1700000000, h, '/x/idle.bin'))
data(a, 0, bytes(64))
print('idle closed', a.closed(5))
b = importer(3)
print('b', start_reply(income(b, 256, 1700000000, h, '/x/idle.bin'))[:3])
)");
    EXPECT_NE(out.find("idle closed True"), std::string::npos) << out;
    EXPECT_TRUE(zHost->logHas("Income transfer terminated due to long inactive time")) << zHost->log();
    EXPECT_NE(out.find("b (101, 64, 1)"), std::string::npos) << out;
}

} // namespace
