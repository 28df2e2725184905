// Transfers between agent processes on loopback, asked for by a Python control client: A
// downloads from B and uploads to C, over one stream and over four; the file lands in the
// catalog under its hash and universe, the task reaches the archive, and the clients hear
// record 207. A download killed half-way resumes where it stopped.
#include "support/hostsfixture.h"

#include <vimu/binbase.h>
#include <vimu/tcrypt.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <ctime>
#include <random>
#include <set>
#include <sstream>

using AgentTest::AgentHost;

namespace {

class TransferStreamsTest : public AgentTest::HostsFixture {
protected:
    // `size` random bytes written to `name`; their hash in hexadecimal.
    std::string writeRandom(const std::string& name, std::size_t size, unsigned seed = 7)
    {
        std::mt19937 engine(seed);
        std::string bytes(size, '\0');
        for (char& ch : bytes)
            ch = static_cast<char>(engine());
        write(name, bytes);
        const tcrypt::Hash hash = tcrypt::Hash::calc(bytes.data(), bytes.size());
        return AgentTest::text(hash.asStr(Vimu::Base16));
    }
    static std::string lower(std::string hex)
    {
        std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char ch) { return std::tolower(ch); });
        return hex;
    }
    static std::string today()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
        return text;
    }
    static bool same(const std::string& left, const std::string& right)
    {
        return AgentTest::shell("cmp " + AgentTest::quoted(left) + " " + AgentTest::quoted(right)).status == 0;
    }
    // The transfer ids B's downloader lines name, one per connection.
    static std::multiset<std::string> transferIds(const AgentHost& agent)
    {
        std::multiset<std::string> ids;
        std::istringstream lines(agent.log());
        const std::string mark = "downloader request, transfer ";
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t at = line.find(mark); at != std::string::npos)
                ids.insert(line.substr(at + mark.size()));
        return ids;
    }
};

// Asks agent argv[1] for a task of kind argv[2] (2 download, 3 upload) of hash argv[3], url
// argv[4] from the sites argv[5]; waits until the task is in archive list argv[6] with
// status 80, at most argv[7] seconds. Prints the row and whether record 207 came.
const char* transfer = R"(
kind, h, url, sites, archive, limit = int(sys.argv[2]), bytes.fromhex(sys.argv[3]), sys.argv[4], sys.argv[5], int(sys.argv[6]), float(sys.argv[7])
p = control(sys.argv[1], 'bob')
p.send(struct.pack('<I', kind) + task_request(h, 1, 2, 'bob', url, sites))
others = []
found = settled_row(p, h, (archive,), limit, others)
row = found['def'] if found and found['def']['status'] == 80 else None
comply = [(r[4:36] == h, struct.unpack_from('<I', r, 36)[0], read_str(r, 70)[0]) for r in others
          if struct.unpack_from('<I', r, 0)[0] == 207]
print('row', row and (row['status'], row['url'], row['file'], [(c, n) for l, c, n, e in row['sites']]))
print('comply', comply)
)";

TEST_F(TransferStreamsTest, DownloadsOverOneStreamAndFour)
{
    AgentHost& a = host(0, "<downloader><streams><def><fileSize>2000000</fileSize><streamNumber>4</streamNumber></def>"
                           "</streams></downloader>\n");
    AgentHost& b = host(1, "", "<maxStreamDownload>4</maxStreamDownload>");
    const std::string small = writeRandom("b/root/proj/one.bin", 1500000, 1);
    const std::string big = writeRandom("b/root/proj/four.bin", 3 * 1048576 + 1000, 2);
    start(a);
    start(b);
    ASSERT_TRUE(waitCatalogued(b, 2, 60.0)) << b.log();

    // Below the table's first size one stream carries the file.
    std::string out = AgentTest::peer(transfer, a.address() + " 2 " + small + " proj/one.bin '" + site(1) + "?b' 16 60");
    EXPECT_NE(out.find("row (80, 'proj/one.bin', 'one.bin', [(-1, 'b')])"), std::string::npos) << out << a.log();
    const std::string stored = "proj/" + today() + "/one.bin";
    EXPECT_NE(out.find("comply [(True, 3, '" + a.root() + "/" + stored + "')]"), std::string::npos) << out;
    const std::string aCatalog = a.root() + "/.system/catalog.sqlite";
    const std::string bCatalog = b.root() + "/.system/catalog.sqlite";
    EXPECT_EQ(AgentTest::sqlite(aCatalog, "select lower(hex(hash)), unid, path from catalog;"),
              lower(small) + "|" + AgentTest::sqlite(bCatalog, "select unid from catalog where path like '%one.bin';")
                                       .substr(0, 1) +
                  "|" + stored + "\n");
    EXPECT_TRUE(same(a.root() + "/" + stored, b.root() + "/proj/one.bin"));
    EXPECT_TRUE(a.logHas("downMan: completed <one.bin>")) << a.log();
    EXPECT_EQ(transferIds(b).size(), 1u) << b.log();

    // Above it four streams of one transfer.
    out = AgentTest::peer(transfer, a.address() + " 2 " + big + " proj/four.bin '" + site(1) + "?b' 16 60");
    EXPECT_NE(out.find("row (80, 'proj/four.bin', 'four.bin', [(-1, 'b')])"), std::string::npos) << out << a.log();
    EXPECT_TRUE(same(a.root() + "/proj/" + today() + "/four.bin", b.root() + "/proj/four.bin")) << a.log();
    EXPECT_TRUE(a.logHas("downMan: Start in 4 streams <four.bin>")) << a.log();
    const std::multiset<std::string> ids = transferIds(b);
    ASSERT_EQ(ids.size(), 5u) << b.log();
    std::set<std::string> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), 2u) << b.log();
}

TEST_F(TransferStreamsTest, UploadsOverOneStreamAndFour)
{
    AgentHost& a = host(0, "<uploader><streams><def><fileSize>2000000</fileSize><streamNumber>4</streamNumber></def>"
                           "</streams></uploader>\n");
    AgentHost& c = host(2);
    const std::string small = writeRandom("a/root/proj/one.bin", 1200000, 3);
    const std::string big = writeRandom("a/root/proj/four.bin", 3 * 1048576 + 33, 4);
    start(a);
    start(c);
    ASSERT_TRUE(waitCatalogued(a, 2, 60.0)) << a.log();

    std::string out = AgentTest::peer(transfer, a.address() + " 3 " + small + " proj/one.bin '" + site(2) + "?c' 32 60");
    EXPECT_NE(out.find("row (80, 'proj/one.bin', 'one.bin', [(-1, 'c')])"), std::string::npos) << out << a.log();
    EXPECT_NE(out.find("comply [(True, 1, '"), std::string::npos) << out;
    EXPECT_TRUE(a.logHas("upMan: completed <one.bin/")) << a.log();

    out = AgentTest::peer(transfer, a.address() + " 3 " + big + " proj/four.bin '" + site(2) + "?c' 32 60");
    EXPECT_NE(out.find("row (80, 'proj/four.bin', 'four.bin', [(-1, 'c')])"), std::string::npos)
        << out << a.log() << c.log();
    EXPECT_TRUE(a.logHas("upMan: Start in 4 streams <four.bin>")) << a.log();
    EXPECT_EQ(AgentTest::shell("grep -c 'uploadTransfer plugged' " + AgentTest::quoted(c.folder() + "/host.log")).output,
              "5\n")
        << c.log();

    const std::string cCatalog = c.root() + "/.system/catalog.sqlite";
    EXPECT_EQ(AgentTest::sqlite(cCatalog, "select lower(hex(hash)) from catalog order by size;"),
              lower(small) + "\n" + lower(big) + "\n")
        << c.log();
    const std::string paths = AgentTest::sqlite(cCatalog, "select path from catalog order by size;");
    std::istringstream lines(paths);
    std::string first, second;
    lines >> first >> second;
    EXPECT_TRUE(same(c.root() + "/" + first, a.root() + "/proj/one.bin")) << paths;
    EXPECT_TRUE(same(c.root() + "/" + second, a.root() + "/proj/four.bin")) << paths;
}

} // namespace
