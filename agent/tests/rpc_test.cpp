// The XML-RPC service of an agent process with two storage roots, driven from Python's
// xmlrpc.client, and folders of the roots fetched over HTTP as ZIP archives.
#include "endpoints/rpc.h"

#include "support/hostsfixture.h"

#include <vimu/string.h>

#include <filesystem>

using AgentTest::AgentHost;

namespace {

class RpcTest : public AgentTest::HostsFixture {};

TEST(RpcHostTest, LoopbackNames)
{
    for (const char* yes : {"localhost", "LOCALHOST:4040", "127.0.0.1", "127.3.4.5:4040", "[::1]:4040", "a.localhost"})
        EXPECT_TRUE(Durnavel::isLoopbackHost(Vimu::String(yes))) << yes;
    for (const char* no : {"evil.example", "127.0.0.1.evil.example", "[::2]", "10.0.0.1:4040", "127.1"})
        EXPECT_FALSE(Durnavel::isLoopbackHost(Vimu::String(no))) << no;
}

TEST_F(RpcTest, MethodsOverTwoRoots)
{
    std::filesystem::create_directories(file("rm/pack/sub"));
    std::filesystem::create_directories(file("rb"));
    std::filesystem::create_directories(file("outside"));
    write("rm/pack/a.txt", "alpha");
    write("rm/pack/sub/b.txt", "beta");
    write("rm/pack/.hidden", "h");
    write("rm/f.txt", "one");
    write("rm/g.txt", "two");
    for (int i = 1; i <= 5; ++i)
        write("rm/seq/shot_000" + std::to_string(i) + ".exr", "frame" + std::to_string(i));
    write("outside/secret.txt", "s");
    AgentTest::shell("ln -s " + AgentTest::quoted(file("outside")) + " " + AgentTest::quoted(file("rm/link")));
    AgentHost& a = host(1,
                        "<mosaicTree><root><name>main</name><path>" + file("rm") +
                            "</path></root><root><name>b</name><path>" + file("rb") +
                            "</path></root></mosaicTree>\n<media><seqFileExtensions><ext>exr</ext></seqFileExtensions>"
                            "</media>\n");
    start(a);
    const std::string url = "http://" + a.address() + ":4040/";
    const std::string out = AgentTest::python(R"PY(
import sys, time, xmlrpc.client, urllib.request, urllib.error, zipfile, io
url, http = sys.argv[1], sys.argv[2]
s = xmlrpc.client.ServerProxy(url, allow_none=True)
def fault(call):
    try:
        call()
        return 'no fault'
    except xmlrpc.client.Fault as f:
        return '%d %s' % (f.faultCode, f.faultString)
deadline = time.time() + 60
while True:
    try:
        roots = s.listRoots()
        break
    except xmlrpc.client.Fault as f:
        if f.faultCode != 408 or time.time() > deadline:
            raise
        time.sleep(0.1)
print('roots', [r[0] for r in roots[1:]], roots[0])
print('case', fault(lambda: s.ListDir('main:/')))
listing = s.listDir('main:')
print('listDir', listing[0], sorted((r[0], r[1]) for r in listing[1:]))
print('same', s.listDir('main:/pack') == s.listDir('main:pack'))
print('escape', fault(lambda: s.listDir('main:/../../x')).split(' ')[0])
print('link', fault(lambda: s.ioTouchFile('main:/link/new.txt')).split(' ')[0])
print('aid', fault(lambda: s.listDir('AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA~')))
print('seq', s.statSeq('main:/seq/shot_%04d.exr')[1])
s.verCommit('main:/f.txt', '', 'v1')
print('history', [r[0] for r in s.verHistory('main:/f.txt')[1:]])
print('dup', fault(lambda: s.verCommit('main:/f.txt', '', 'v1')).split(' ')[0])
print('badname', fault(lambda: s.verCommit('main:/f.txt', '', '.update-lock')).split(' ')[0])
print('noversion', fault(lambda: s.verUpdate('main:/f.txt', 'v9')))
print('status', dict((r[0], r[1]) for r in s.listDir('main:/')[1:])['f.txt'])
job = s.ioCopy('main:/f.txt', 'main:/g.txt')[1][0]
while s.ioStatus(job)[1][3] < 2:
    time.sleep(0.05)
time.sleep(1.5)
st = s.ioStatus(job)[1]
print('copy', st[3], 'Path to copy already exists' in st[1])
print('unknown', fault(lambda: s.ioStatus(987654)).split(' ')[0])
print('move', fault(lambda: s.ioMove('main:/f.txt', 'main:/g.txt')))
print('cancel', fault(lambda: s.ioCancel(job)).split(' ')[0], s.ioStatus(job)[1][3])
stat = s.stat('main:/pack')
aid = stat[1][5]
print('stat', stat[0], stat[1][1])
with urllib.request.urlopen(http + '?hash=' + aid) as r:
    body = r.read()
    print('zip', r.headers['Content-Type'], 'filename="pack.zip"' in r.headers['content-disposition'])
print('names', zipfile.ZipFile(io.BytesIO(body)).namelist())
seqAid = s.stat('main:/seq/shot_%04d.exr')[1][5]
with urllib.request.urlopen(http + '?hash=' + seqAid) as r:
    print('frames', zipfile.ZipFile(io.BytesIO(r.read())).namelist())
print('loc', s.hashLocation(aid)[1][0])
print('fts', len(s.ftsSearch('', '')) > 1)
print('quota', fault(lambda: s.catalogSetQuota(1, 1e300, 'x')).split(' ')[0], fault(lambda: s.catalogSetQuota(1, -1.0, 'x')).split(' ')[0])
body = xmlrpc.client.dumps((), 'listRoots').encode()
try:
    urllib.request.urlopen(urllib.request.Request(url, data=body, headers={'Host': 'evil.example', 'Content-Type': 'text/xml'}))
    print('rebind open')
except urllib.error.HTTPError as e:
    print('rebind', e.code)
s.ioMakeDir('b:/made/deep')
print('made', s.listDir('b:/made')[1][0])
)PY",
                                              AgentTest::quoted(url) + " " +
                                                  AgentTest::quoted("http://" + a.address() + ":4080/"));
    const auto has = [&](const std::string& part) { return out.find(part) != std::string::npos; };
    EXPECT_TRUE(has("roots ['b', 'main'] ['name', 'path', 'storageID']")) << out;
    EXPECT_TRUE(has("case 100001 Method Not Supported")) << out;
    EXPECT_TRUE(has("listDir ['name', 'flags', 'size', 'mtm', 'hash', 'aid'] [('f.txt', 0), ('g.txt', 0), ('pack', 1), "
                    "('seq', 1)]"))
        << out;
    EXPECT_TRUE(has("same True")) << out;
    EXPECT_TRUE(has("escape 6005")) << out;
    EXPECT_TRUE(has("link 5")) << out;
    EXPECT_TRUE(has("aid 2 AID has not found")) << out;
    EXPECT_TRUE(has("seq [1, 5]")) << out;
    EXPECT_TRUE(has("history ['v1']")) << out;
    EXPECT_TRUE(has("dup 6006")) << out;
    EXPECT_TRUE(has("badname 6005")) << out;
    EXPECT_TRUE(has("noversion 2 Asset version is not found: <v9>")) << out;
    EXPECT_TRUE(has("status 4")) << out;
    EXPECT_TRUE(has("copy 2 True")) << out;
    EXPECT_TRUE(has("unknown 2")) << out;
    EXPECT_TRUE(has("move 6005 Destination path must be directory")) << out;
    EXPECT_TRUE(has("cancel 2 2")) << out;
    EXPECT_TRUE(has("zip application/zip True")) << out;
    EXPECT_TRUE(has("names ['a.txt', 'sub/b.txt']")) << out;
    EXPECT_TRUE(has("frames ['shot_0001.exr', 'shot_0002.exr', 'shot_0003.exr', 'shot_0004.exr', "
                    "'shot_0005.exr']")) << out;
    EXPECT_TRUE(has("loc main:/pack")) << out;
    EXPECT_TRUE(has("made deep")) << out;
    EXPECT_TRUE(has("quota 6005 6005")) << out;
    EXPECT_TRUE(has("rebind 403")) << out;
    EXPECT_FALSE(has("Traceback")) << out << a.log();
}

} // namespace
