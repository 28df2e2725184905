// The XML-RPC service of an agent process with two storage roots, driven from Python's
// xmlrpc.client, the 408 of every method while the initial scans run, and folders of the
// roots fetched over HTTP as ZIP archives.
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
    write("rm/h.txt", "three");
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
    const std::string out = AgentTest::peer(R"PY(
import urllib.request, urllib.error, zipfile, io
url, http, rm = sys.argv[1], sys.argv[2], sys.argv[3]
s = rpc_started(url)
fault = rpc_fault
until = settled
roots = s.listRoots()
print('roots', [r[0] for r in roots[1:]], roots[0])
print('case', fault(lambda: s.ListDir('main:/')))
listing = s.listDir('main:')
print('listDir', listing[0], sorted((r[0], r[1]) for r in listing[1:]))
print('same', s.listDir('main:/pack') == s.listDir('main:pack'))
print('escape', fault(lambda: s.listDir('main:/../../x')).split(' ')[0])
print('link', fault(lambda: s.ioTouchFile('main:/link/new.txt')).split(' ')[0])
print('aid', fault(lambda: s.listDir('AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA~')))
print('seq', s.statSeq('main:/seq/shot_%04d.exr')[1])
for n in (6, 7):
    with open(os.path.join(rm, 'seq', 'shot_%04d.exr' % n), 'w') as frame:
        frame.write('frame')
print('grown', until(lambda: s.statSeq('main:/seq/shot_%04d.exr')[1], [1, 7]))
s.verCommit('main:/f.txt', '', 'v1')
print('history', [r[0] for r in s.verHistory('main:/f.txt')[1:]])
print('dup', fault(lambda: s.verCommit('main:/f.txt', '', 'v1')).split(' ')[0])
print('badname', fault(lambda: s.verCommit('main:/f.txt', '', '.update-lock')).split(' ')[0])
print('noversion', fault(lambda: s.verUpdate('main:/f.txt', 'v9')))
print('status', dict((r[0], r[1]) for r in s.listDir('main:/')[1:])['f.txt'])
with open(os.path.join(rm, 'f.txt'), 'w') as changed:
    changed.write('changed content')
print('changed', until(lambda: dict((r[0], r[1]) for r in s.listDir('main:/')[1:])['f.txt'], 8))
s.verCommit('main:/h.txt', '', 'v1')
os.remove(os.path.join(rm, 'h.txt'))
print('missed', s.stat('main:/h.txt')[1][1])
print('rootver', fault(lambda: s.verCommit('main:/', '', 'v1')))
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
                                                  AgentTest::quoted("http://" + a.address() + ":4080/") + " " +
                                                  AgentTest::quoted(file("rm")));
    const auto has = [&](const std::string& part) { return out.find(part) != std::string::npos; };
    EXPECT_TRUE(has("roots ['b', 'main'] ['name', 'path', 'storageID']")) << out;
    EXPECT_TRUE(has("case 100001 Method Not Supported")) << out;
    EXPECT_TRUE(has("listDir ['name', 'flags', 'size', 'mtm', 'hash', 'aid'] [('f.txt', 0), ('g.txt', 0), ('h.txt', 0), "
                    "('pack', 1), ('seq', 1)]"))
        << out;
    EXPECT_TRUE(has("same True")) << out;
    EXPECT_TRUE(has("escape 6005")) << out;
    EXPECT_TRUE(has("link 5")) << out;
    EXPECT_TRUE(has("aid 2 AID has not found")) << out;
    EXPECT_TRUE(has("seq [1, 5]")) << out;
    EXPECT_TRUE(has("grown [1, 7]")) << out;
    EXPECT_TRUE(has("history ['v1']")) << out;
    EXPECT_TRUE(has("dup 6006")) << out;
    EXPECT_TRUE(has("badname 6005")) << out;
    EXPECT_TRUE(has("noversion 2 Asset version is not found: <v9>")) << out;
    EXPECT_TRUE(has("status 4")) << out;
    EXPECT_TRUE(has("changed 8")) << out;
    EXPECT_TRUE(has("missed 12")) << out;
    EXPECT_TRUE(has("rootver 6005 Won't work with root-dir")) << out;
    EXPECT_TRUE(has("copy 2 True")) << out;
    EXPECT_TRUE(has("unknown 2")) << out;
    EXPECT_TRUE(has("move 6005 Destination path must be directory")) << out;
    EXPECT_TRUE(has("cancel 2 2")) << out;
    EXPECT_TRUE(has("zip application/zip True")) << out;
    EXPECT_TRUE(has("names ['a.txt', 'sub/b.txt']")) << out;
    EXPECT_TRUE(has("frames ['shot_0001.exr', 'shot_0002.exr', 'shot_0003.exr', 'shot_0004.exr', "
                    "'shot_0005.exr', 'shot_0006.exr', 'shot_0007.exr']")) << out;
    EXPECT_TRUE(has("loc main:/pack")) << out;
    EXPECT_TRUE(has("made deep")) << out;
    EXPECT_TRUE(has("quota 6005 6005")) << out;
    EXPECT_TRUE(has("rebind 403")) << out;
    EXPECT_FALSE(has("Traceback")) << out << a.log();
}

TEST_F(RpcTest, EveryMethodWaitsForTheInitialScans)
{
    // A root whose initial scan outlasts the calls below many times over (seconds against
    // a fraction of one): each entry is a node and a row of the root's tag store.
    for (int d = 0; d < 20; ++d)
        AgentTest::fillFolder(file("big/d" + std::to_string(d)), 500);
    std::filesystem::create_directories(file("small"));
    AgentHost& a = host(1, "<mosaicTree><root><name>big</name><path>" + file("big") +
                               "</path></root><root><name>small</name><path>" + file("small") +
                               "</path></root></mosaicTree>\n");
    start(a);
    const std::string out = AgentTest::peer(R"PY(
s = xmlrpc.client.ServerProxy(sys.argv[1], allow_none=True)
methods = '''listDir stat tagListDir tagSchema tagSchemaEnums tagQueryPath tagGetVal hashLocation tagSetScalarVal
    tagSetEnumVal tagDropVal tagDropEnum listRoots ioMakeDir ioTouchFile ioRemove ioCopy ioMove ioRename verControl
    verStatusList verCommit verUpdate verHistory ftsSearch importFile ingestFile importThumbFile dirStatistic ioStatus
    ioCancel statSeq statusTables statusInfo catalogResolve catalogDelete catalogUpload catalogDownload controlIO
    catalogSetQuota catalogGetQuota catalogGetUsage'''.split()
answers = set()
for name in methods + ['NoSuchMethod']:
    try:
        getattr(s, name)('small:/x')
        answers.add('answered')
    except xmlrpc.client.Fault as f:
        answers.add('%d %s' % (f.faultCode, f.faultString))
print('methods', len(methods))
print('before', sorted(answers))
print('after', [r[0] for r in rpc_started(sys.argv[1], 300).listRoots()[1:]])
try:
    s.NoSuchMethod()
except xmlrpc.client.Fault as f:
    print('unknown', f.faultCode)
)PY",
                                              AgentTest::quoted("http://" + a.address() + ":4040/"));
    EXPECT_NE(out.find("methods 42"), std::string::npos) << out;
    EXPECT_NE(out.find("before ['408 Server is not started up']"), std::string::npos) << out << a.log();
    EXPECT_NE(out.find("after ['big', 'small']"), std::string::npos) << out << a.log();
    EXPECT_NE(out.find("unknown 100001"), std::string::npos) << out;
}

TEST_F(RpcTest, TagsFilesVersionsCatalogAndTransfers)
{
    std::filesystem::create_directories(file("rb"));
    write("rm/f.txt", "one");
    write("rm/t.txt", "tagged");
    write("rm/v.txt", "first");
    write("in/a.txt", "imported");
    write("in/b.txt", "ingested");
    AgentHost& a = host(1,
                        "<mosaicTree><root><name>main</name><path>" + file("rm") +
                            "</path></root><root><name>b</name><path>" + file("rb") + "</path></root></mosaicTree>\n",
                        std::string(), "<del_password>secret</del_password>");
    start(a);
    // One row a call: what it answered, cut down to what does not change from run to run.
    const std::string out = AgentTest::peer(R"PY(
url, into = sys.argv[1], sys.argv[2]
s = rpc_started(url)
def call(name, *args):
    try:
        return getattr(s, name)(*args)
    except xmlrpc.client.Fault as f:
        return 'fault %d %s' % (f.faultCode, f.faultString)
def names(rows):
    return sorted(r[0] for r in rows[1:])
until = settled
def statuses():
    return sorted((r[0], r[1]) for r in call('verStatusList', 'main:/', 0x38F, 100, '')[1:])
found = {}
table = [
    ('tagSchema', lambda: [r[2] for r in call('tagSchema')[1:]]),
    ('tagSchemaEnums', lambda: call('tagSchemaEnums')[0]),
    ('tagSetScalarVal', lambda: call('tagSetScalarVal', 'main:/t.txt', 2, 'hello')),
    ('tagGetVal', lambda: call('tagGetVal', 'main:/t.txt', 2)[1][1:]),
    ('tagQueryPath', lambda: [r[1:] for r in call('tagQueryPath', 'main:/t.txt')[1:] if r[1] == 2]),
    ('tagListDir', lambda: [r[1:] for r in call('tagListDir', 'main:/')[1:] if r[1] == 2]),
    ('tagSetEnumVal', lambda: call('tagSetEnumVal', 'main:/t.txt', 999, True)),
    ('tagDropVal', lambda: call('tagDropVal', 'main:/t.txt', 2)),
    ('tagGetVal dropped', lambda: call('tagGetVal', 'main:/t.txt', 2)[1][1:]),
    ('ioMakeDir', lambda: call('ioMakeDir', 'main:/made')),
    ('ioTouchFile', lambda: call('ioTouchFile', 'main:/made/new.txt')),
    ('listDir made', lambda: names(call('listDir', 'main:/made'))),
    ('ioRename', lambda: call('ioRename', 'main:/made/new.txt', 'renamed.txt')),
    ('listDir renamed', lambda: names(call('listDir', 'main:/made'))),
    ('ioRemove', lambda: call('ioRemove', 'main:/made/renamed.txt')),
    ('listDir removed', lambda: until(lambda: names(call('listDir', 'main:/made')), [])),
    ('verControl', lambda: call('verControl', 'main:/v.txt', True)),
    ('verStatusList', lambda: statuses()),
    ('verStatusList none', lambda: call('verStatusList', 'main:/', 0, 100, '')),
    ('verCommit', lambda: call('verCommit', 'main:/v.txt', '', 'v1')),
    ('verStatusList committed', lambda: [r for r in statuses() if r[0] == 'v.txt']),
    ('change', lambda: open(os.path.join(into, 'rm', 'v.txt'), 'w').write('second')),
    ('verUpdate', lambda: call('verUpdate', 'main:/v.txt', 'v1')),
    ('content', lambda: open(os.path.join(into, 'rm', 'v.txt')).read()),
    ('dirStatistic', lambda: call('dirStatistic', 'main:/', 0, '')[0]),
    ('importFile', lambda: found.setdefault('a', call('importFile', os.path.join(into, 'in', 'a.txt'), 'imp/a.txt')[1][0]) and 'hash'),
    ('ingestFile', lambda: found.setdefault('b', call('ingestFile', os.path.join(into, 'in', 'b.txt'), 'imp/b.txt')[1][0]) and 'hash'),
    ('source moved', lambda: os.path.exists(os.path.join(into, 'in', 'b.txt'))),
    ('importThumbFile', lambda: found.setdefault('t', call('importThumbFile', os.path.join(into, 'in', 'a.txt'), 'main:/t.txt', 2)[1][0]) and 'hash'),
    ('thumb tagged', lambda: call('tagGetVal', 'main:/t.txt', 2)[1][2] == found['t']),
    ('catalogResolve', lambda: call('catalogResolve', found['a'])[1][0].endswith('/imp/a.txt')),
    ('bad catalog name', lambda: call('importFile', os.path.join(into, 'in', 'a.txt'), '../out.txt')),
    ('catalogGetUsage', lambda: [r[1] for r in call('catalogGetUsage')[1:]]),
    ('catalogSetQuota', lambda: call('catalogSetQuota', 7, 1000.0, 'secret')),
    ('catalogGetQuota', lambda: call('catalogGetQuota')[1:]),
    ('catalogSetQuota nan', lambda: call('catalogSetQuota', 7, float('nan'), 'secret')[:10]),
    ('catalogDelete wrong', lambda: call('catalogDelete', found['a'], 'guess')),
    ('catalogDelete', lambda: call('catalogDelete', found['a'], 'secret')),
    ('catalogResolve deleted', lambda: call('catalogResolve', found['a'])),
    ('statusInfo', lambda: call('statusInfo')[1][0].startswith('Catalog running on')),
    ('statusTables', lambda: call('statusTables', 0, 0)),
    ('statusTables managers', lambda: len(call('statusTables', 3, 0))),
    ('controlIO', lambda: call('controlIO', found['b'], 3, 0)),
]
for label, row in table:
    print('%s: %r' % (label, row()))
)PY",
                                              AgentTest::quoted("http://" + a.address() + ":4040/") + " " +
                                                  AgentTest::quoted(dir().str()));
    const char* const expected[] = {
        "tagSchema: ['mtm', 'meta']",
        "tagSchemaEnums: ['uid', 'tagid', 'enum']",
        "tagSetScalarVal: []",
        "tagGetVal: [2, 'hello']",
        "tagQueryPath: [[2, 'hello']]",
        "tagListDir: [[2, 'hello']]",
        "tagSetEnumVal: 'fault 6005 Enum is not found. Id: 999'",
        "tagDropVal: []",
        "tagGetVal dropped: [2, None]",
        "listDir made: ['new.txt']",
        "listDir renamed: ['renamed.txt']",
        "listDir removed: []",
        "verStatusList: [('f.txt', 0), ('made', 1), ('t.txt', 0), ('v.txt', 8)]",
        "verStatusList none: [['relativePath', 'flags', 'size', 'mtm', 'hash', 'aid']]",
        "verStatusList committed: [('v.txt', 4)]",
        "content: 'first'",
        "dirStatistic: ['path', 'dirs', 'files', 'sequences', 'unversioned', 'uptodate', 'changed', 'missed']",
        "importFile: 'hash'",
        "ingestFile: 'hash'",
        "source moved: False",
        "importThumbFile: 'hash'",
        "thumb tagged: True",
        "catalogResolve: True",
        "bad catalog name: 'fault 6005 Storage name refused ../out.txt'",
        "catalogGetUsage: [2]",
        "catalogGetQuota: [[7, 1000]]",
        "catalogSetQuota nan: 'fault 6005'",
        "catalogDelete wrong: 'fault 6005 Password mismatch'",
        "catalogDelete: []",
        "catalogResolve deleted: [['path', 'mtm', 'size']]",
        "statusInfo: True",
        "statusTables: [['tableKind', 'hash', 'status', 'creationTime', 'user', 'url', 'fileName', 'fileSize', "
        "'fileOfs']]",
        "controlIO: 'fault 6012 Invalid TableKind'",
    };
    for (const char* line : expected)
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << out << a.log();
}

} // namespace
