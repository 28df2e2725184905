// The control queries against a running agent: resolve (one and every location), status
// and its suspicious window, the password-guarded delete and size limit, universe usage,
// kinds the connection does not serve, and check-exists with the instant file.
#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "config/durnaconfig.h"

#include "support/agenthost.h"
#include "support/agenttest.h"

#include <vimu/file.h>

#include <filesystem>
#include <memory>
#include <thread>

using AgentTest::AgentHost;
using Vimu::String;

namespace fs = std::filesystem;

namespace {

std::string hex(const void* data, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<const unsigned char*>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string hex(const tcrypt::Hash& hash) { return hex(hash.words, 32); }

class ControlQueriesTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        const std::string folder = file("a");
        zRoot = folder + "/root";
        // Files catalogued before the agent starts, as an earlier run would have left them.
        catalogue("proj/a.bin", "the a file", 9);
        catalogue("proj/big.bin", std::string(5000, 'b'), 9);
        for (const char* copy : {"dup/c1.bin", "dup/c2.bin", "dup/c3.bin"})
            catalogue(copy, "three copies", 4);
        AgentTest::HostFiles files;
        files.agentConf = AgentHost::defaultAgentConf(
            AgentTest::loopbackAddress(0),
            "<del_password>sesame</del_password><allow_duplicates>true</allow_duplicates>"
            "<root_scanner><loop_time>600</loop_time></root_scanner>",
            "<instantFileSize>1000</instantFileSize>");
        zHost = std::make_unique<AgentHost>(folder, AgentTest::loopbackAddress(0), files);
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
    void catalogue(const std::string& name, const std::string& bytes, std::int32_t unid)
    {
        write("a/root/" + name, bytes);
        Durnavel::xDurnaConfig conf(true, String("durnavel"));
        conf.xLoad();
        Vimu::SyncEvent stop;
        Durnavel::DBCatalog store(conf.catalog.DB,
                                  Durnavel::Catalog::catalogDatabaseFolder(String(zRoot.c_str()), conf.catalog, &stop));
        Durnavel::DBCatalog::Entry entry;
        entry.hash = tcrypt::Hash::calc(bytes.data(), bytes.size());
        entry.path = String(name.c_str());
        entry.size = static_cast<std::int64_t>(bytes.size());
        entry.mtm = Vimu::TimeStamp::fromFTime(static_cast<long long>(Vimu::Path((zRoot + "/" + name).c_str()).getTimeWrite()));
        entry.ctm = Vimu::TimeStamp::now();
        entry.unid = unid;
        store.catalogInsertEntry(entry, 0);
    }
    // `p` is a local control client, `q(kind, req, unid, body)` sends a query and returns the
    // result (head fields and body).
    std::string local(const std::string& body, const std::string& args = std::string())
    {
        return AgentTest::peer(R"(
p = Peer(sys.argv[1], 45430)
p.send(hello(1, 8, 1) + tstr('tester'))
p.recv(); p.recv()
def q(kind, req, unid, body, conn=None):
    c = conn or p
    c.send(struct.pack('<IIIII12s', 1, kind, req, unid, 7, b'') + body)
    r = c.recv()
    return struct.unpack_from('<IIIIII', r, 0), r[36:]
)" + body,
                               zHost->address() + " " + args);
    }
    std::string sql(const std::string& text) { return AgentTest::sqlite(zRoot + "/.system/catalog.sqlite", text); }

    std::string zRoot;
    std::unique_ptr<AgentHost> zHost;
};

TEST_F(ControlQueriesTest, ResolveOneAndEveryLocation)
{
    const tcrypt::Hash a = tcrypt::Hash::calc("the a file", 10);
    const tcrypt::Hash copies = tcrypt::Hash::calc("three copies", 12);
    const std::string out = local(R"(
for name, options, h in (('found', 0, sys.argv[2]), ('missing', 0, '11' * 32), ('all', 1, sys.argv[3]),
                         ('one', 1, sys.argv[2])):
    head, body = q(1, 5, 0, struct.pack('<I12s', options, b'') + bytes.fromhex(h))
    status, time_ = struct.unpack_from('<Iq', body, 16)
    print(name, head[:5], status, time_ > 946684800, read_str(body, 28)[0])
)",
                                  hex(a) + " " + hex(copies));
    EXPECT_NE(out.find("found (102, 1, 5, 0, 0) 0 True " + zRoot + "/proj/a.bin"), std::string::npos) << out;
    EXPECT_NE(out.find("missing (102, 1, 5, 0, 0) 2 False \n"), std::string::npos) << out;
    EXPECT_NE(out.find("all (102, 1, 5, 0, 0) 0 True ;" + zRoot + "/dup/c1.bin;" + zRoot + "/dup/c2.bin;" + zRoot +
                       "/dup/c3.bin\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("one (102, 1, 5, 0, 0) 0 True " + zRoot + "/proj/a.bin\n"), std::string::npos) << out;
}

TEST_F(ControlQueriesTest, StatusAndItsSuspiciousWindow)
{
    const std::string out = local(R"(
head, body = q(5, 1, 0, struct.pack('<Q', 0))
print('early', head[4], 'Catalog running on' in read_str(body, 8)[0], ('... local path ' + sys.argv[2]) in read_str(body, 8)[0])
time.sleep(3.3)
head, body = q(5, 2, 0, struct.pack('<Q', 1))
print('late', head[4], repr(read_str(body, 8)[0]))
)",
                                  zRoot);
    EXPECT_NE(out.find("early 0 True True"), std::string::npos) << out;
    EXPECT_NE(out.find("late 0 ''"), std::string::npos) << out;
    // Only the second one came between 3 and 120 seconds after connecting.
    const std::string log = zHost->log();
    EXPECT_EQ(log.find("SUSPICIOS LocalControl::queryStat!"), log.rfind("SUSPICIOS LocalControl::queryStat!")) << log;
    EXPECT_NE(log.find("SUSPICIOS LocalControl::queryStat!"), std::string::npos) << log;
}

TEST_F(ControlQueriesTest, DeleteAndSizeLimitNeedThePassword)
{
    const tcrypt::Hash a = tcrypt::Hash::calc("the a file", 10);
    const auto protect = [&](const char* password) {
        std::uint32_t group[8];
        std::memcpy(group, a.words, 32);
        tcrypt::GostContext(tcrypt::Hash::calc(password, std::strlen(password))).encrypt(&group, 1);
        return hex(group, 32);
    };
    const std::uint32_t check = tcrypt::Crc32::calc(a.words, 32);
    const std::string out = local(R"(
check = int(sys.argv[4])
for name, block in (('wrong', sys.argv[2]), ('right', sys.argv[3])):
    head, body = q(6, 8, 0, bytes.fromhex(block) + struct.pack('<I12s', check, b''))
    print('delete', name, head[4], read_str(body, 0)[0] if head[4] else '')
for name, digest, limit in (('wrong', sys.argv[6], 5000), ('right', sys.argv[5], 5000), ('read', '00' * 32, 0)):
    head, body = q(7, 9, 0, bytes.fromhex(digest) + struct.pack('<Iq12s', 9, limit, b''))
    print('limit', name, head[4], struct.unpack_from('<Iq', body, 0) if head[4] == 0 else read_str(body, 0)[0])
head, body = q(8, 10, 9, struct.pack('<Q', 0) + cstr(''))
print('usage', head[3], struct.unpack_from('<qqq', body, 0), body[24:] == bytes(32))
head, body = q(3, 11, 0, b'')
print('kind3', head, read_str(body, 0)[0])
)",
                                  protect("wrong") + " " + protect("sesame") + " " + std::to_string(check) + " " +
                                      hex(tcrypt::Hash::calc("sesame", 6)) + " " + hex(tcrypt::Hash::calc("guess", 5)));
    EXPECT_NE(out.find("delete wrong 6005 Password mismatch"), std::string::npos) << out;
    EXPECT_NE(out.find("delete right 0"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(zRoot + "/.system/deleted/proj/a.bin"));
    EXPECT_FALSE(fs::exists(zRoot + "/proj/a.bin"));
    EXPECT_NE(out.find("limit wrong 6005 Password mismatch"), std::string::npos) << out;
    EXPECT_NE(out.find("limit right 0 (9, 5000)"), std::string::npos) << out;
    EXPECT_NE(out.find("limit read 0 (9, 5000)"), std::string::npos) << out;
    // What is left of universe 9: the big file, under its limit.
    EXPECT_NE(out.find("usage 9 (1, 5000, 5000) True"), std::string::npos) << out;
    EXPECT_NE(out.find("kind3 (102, 3, 11, 0, 6005, 7) Query not supported"), std::string::npos) << out;
    // Neither the password nor its digest reaches the log.
    EXPECT_FALSE(zHost->logHas("sesame"));
    EXPECT_FALSE(zHost->logHas(hex(tcrypt::Hash::calc("sesame", 6))));
}

TEST_F(ControlQueriesTest, CheckExistsSendsSmallFilesAtOnce)
{
    const tcrypt::Hash a = tcrypt::Hash::calc("the a file", 10);
    const tcrypt::Hash big = tcrypt::Hash::calc(std::string(5000, 'b').data(), 5000);
    const std::string out = AgentTest::peer(R"(
p = Peer(sys.argv[1], 45431)
p.send(hello(0, 3, 232))
print('hub', p.recv().hex())
def check(name, h, options):
    p.send(struct.pack('<IIIII12sI12s', 1, 2, 21, 9, 0, b'', options, b'') + bytes.fromhex(h))
    r = p.recv()
    head = struct.unpack_from('<IIIII', r, 0)
    instant, size, zero, down, up, exists = struct.unpack_from('<IqHBBB', r, 36)
    print(name, head, instant, size, down, up, exists)
    if instant:
        r = p.recv()
        kind, status = struct.unpack_from('<I', r, 4)[0], struct.unpack_from('<I', r, 16)[0]
        start = 44
        rtype, fsize = struct.unpack_from('<Iq', r, start)
        fname, pos = read_str(r, start + 4 + 112)
        _, pos = read_str(r, pos)
        _, pos = read_str(r, pos)
        (count,) = struct.unpack_from('<I', r, pos)
        print(name, 'file', kind, status, rtype, fsize, fname, r[pos + 4:pos + 4 + count])
check('small', sys.argv[2], 1)
check('large', sys.argv[3], 1)
check('unasked', sys.argv[2], 0)
check('missing', '22' * 32, 1)
p.send(struct.pack('<IIIII12s', 1, 8, 22, 9, 0, b'') + struct.pack('<Q', 0) + cstr(''))
print('usage', struct.unpack_from('<qq', p.recv(), 36))
p.send(struct.pack('<IIIII12s', 1, 1, 23, 0, 0, b'') + bytes(48))
r = p.recv()
print('resolve', struct.unpack_from('<I', r, 16)[0], read_str(r, 36)[0])
)",
                                            zHost->address() + " " + hex(a) + " " + hex(big));
    EXPECT_NE(out.find("hub 0101ff7fe803000000000000"), std::string::npos) << out;
    EXPECT_NE(out.find("small (102, 2, 21, 9, 0) 1 10 6 4 1"), std::string::npos) << out;
    EXPECT_NE(out.find("small file 3 0 101 10 a.bin b'the a file'"), std::string::npos) << out;
    EXPECT_NE(out.find("large (102, 2, 21, 9, 0) 0 5000 6 4 1"), std::string::npos) << out;
    EXPECT_NE(out.find("unasked (102, 2, 21, 9, 0) 0 10 6 4 1"), std::string::npos) << out;
    EXPECT_NE(out.find("missing (102, 2, 21, 9, 0) 0 0 6 4 0"), std::string::npos) << out;
    EXPECT_NE(out.find("usage (2, 5010)"), std::string::npos) << out;
    EXPECT_NE(out.find("resolve 6005 Query not supported"), std::string::npos) << out;
}

} // namespace
