// The transfer engine across agent processes on loopback, with Python control clients and
// sites: the hub's links through a restart of the other site and their dismissal when idle,
// universe questions answered or failed; a client's requests, duplicates, actions and drop
// with the table record read by an independent reader; the main queue through kill -9 and a
// torn save; the site search over two other agents and a Python site, with instant
// downloads checked before they are catalogued.
#include "support/hostsfixture.h"

#include <vimu/binbase.h>
#include <vimu/tcrypt.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using AgentTest::AgentHost;

namespace {

class TransferHostsTest : public AgentTest::HostsFixture {};

// Asks agent argv[1] how universe 5 fares on site argv[2] until the answer is a success
// ("ok") or a failure ("error"), at most 20 s; prints the last answer.
const char* universe = R"(
p = control(sys.argv[1], 'bob')
want_ok = sys.argv[3] == 'ok'
deadline = time.monotonic() + 20
seq = 0
while True:
    seq += 1
    p.send(universe_query(seq, 5, sys.argv[2]))
    r = p.recv()
    kind, qk, rseq, unid, status, tag = struct.unpack_from('<Iiiiii', r, 0)
    answer = read_str(r, 36)[0] if status else struct.unpack_from('<qqq', r, 36)
    if (status == 0) == want_ok or time.monotonic() > deadline:
        print('answer', kind, qk, rseq == seq, unid, status, answer)
        break
    time.sleep(0.3)
)";

TEST_F(TransferHostsTest, HubLinksAcrossARestartAndIdleTime)
{
    AgentHost& a = host(0, "<hub><reconnectTime>1</reconnectTime><errnousReconnectTime>1</errnousReconnectTime>"
                           "<sweepInactiveClientTime>12</sweepInactiveClientTime></hub>\n");
    AgentHost& b = host(1);
    start(a);
    start(b);
    const auto ask = [&](int index, const char* want) {
        return AgentTest::peer(universe, a.address() + " " + site(index) + " " + want);
    };
    // An empty universe on the other site: zeros and no quota.
    std::string out = ask(1, "ok");
    EXPECT_NE(out.find("answer 102 8 True 5 0 (0, 0, -1)"), std::string::npos) << out << a.log();

    // The other site stops: the question fails with the link's error, it is not an empty
    // universe.
    ASSERT_EQ(b.stop(), 0) << b.log();
    out = ask(1, "error");
    EXPECT_NE(out.find("answer 102 8 True 5 6"), std::string::npos) << out;
    EXPECT_NE(out.find("Send request failed"), std::string::npos) << out;

    // Back again, the same link reconnects by itself (the idle time is long enough that a
    // slow restart on a loaded machine does not let the link be dismissed meanwhile).
    start(b);
    out = ask(1, "ok");
    EXPECT_NE(out.find("answer 102 8 True 5 0 (0, 0, -1)"), std::string::npos) << out << a.log();
    EXPECT_EQ(AgentTest::shell("grep -c 'doRegisterSite: new " + site(1) + "' " + AgentTest::quoted(a.folder() + "/host.log"))
                  .output,
              "1\n")
        << a.log();

    // A site that never ran: an error too, however often asked.
    out = ask(2, "ok");
    EXPECT_EQ(out.find("answer 102 8 True 5 0"), std::string::npos) << out;
    EXPECT_NE(out.find("mtGetUniverseSize"), std::string::npos) << out;

    // Unused, the links end themselves and the main loop's sweep drops them.
    EXPECT_TRUE(waitLog(a, "Hub. control connection dismissed", 60.0)) << a.log();
    EXPECT_TRUE(waitLog(a, "Hub. thread swept", 60.0)) << a.log();
}

// What the client scripts share: task hashes, a table request, and a row in short:
// first hash byte, change flags, status, user, url and (code, name, error text) per site.
const char* tables = R"(
H = lambda n: bytes([n]) * 32
TASK = struct.pack('<I', 2)
def table(p, since, tables, rows):
    time.sleep(0.6)
    p.send(table_query(since, tables, rows))
    return next_table(p)
def next_table(p):
    while True:
        r = p.recv()
        if struct.unpack_from('<I', r, 0)[0] == 203:
            return read_table(r)
def short(row):
    d = row.get('def')
    if d is None:
        return (row['hash'][0], row['flags'])
    return (row['hash'][0], row['flags'], d['status'], d['user'], d['url'],
            [(code, name, text) for last, code, name, text in d['sites']])
def statuses(rows):
    return {r['hash'][0]: r['def']['status'] for r in rows if 'def' in r}
)";

// A client's requests: a list of 31 sites, a persistent duplicate of a stopped task, a
// hidden task, a temporary one, another client's action; then the table record until the
// tasks settle, again since its tick, the archive and IO tables, and the client's drop.
const char* requests = R"(
silent = Site()
quiet = '127.0.0.1:%d?quiet' % silent.port
p = control(sys.argv[1], 'bob')
p.send(TASK + task_request(H(1), 1, 3, 'bob', 'proj/long.mov', ';'.join('10.1.1.%d:45431' % i for i in range(1, 32))))
print('long', records_of_error(p.recv()))
p.send(TASK + task_request(H(2), 1, 4, 'bob', 'proj/b.mov', '127.0.0.1:1?one&cert=SECRETCERT&skey=5;127.0.0.1:9?two'))
p.send(TASK + task_request(H(3), 1, 3, 'bob', 'proj/a.mov', quiet))
p.send(task_action(1, 4, H(3)))
p.send(TASK + task_request(H(4), 1, 3, 'durnavel.system', 'proj/hidden.mov', '127.0.0.1:1'))
p.send(TASK + task_request(H(5), 0, 3, 'bob', 'proj/temp.mov', '127.0.0.1:1'))
time.sleep(0.5)
p.send(TASK + task_request(H(3), 1, 3, 'bob', 'proj/a.mov', quiet))
print('duplicate', records_of_error(p.recv()))
e = control(sys.argv[1], 'eve')
e.send(task_action(1, 4, H(3)))
time.sleep(0.5)
p.send(task_action(1, 4, H(3)))
deadline = time.monotonic() + 30
while True:
    tick, kind, rows = table(p, 0, 1, 3)
    if statuses(rows) == {2: 0x7FFFFFFF, 3: 90, 4: 0x7FFFFFFF, 5: 0x7FFFFFFF} or time.monotonic() > deadline:
        break
tick, kind, rows = table(p, 0, 1, 1)
print('full', kind, sorted(short(r) for r in rows))
print('progress', sorted(r['progress'] for r in rows))
tick, kind, rows = table(p, 0, 1, 3)
print('with hidden', sorted(short(r)[:4] for r in rows))
tick, kind, rows = table(p, tick, 1, 3)
print('unchanged', sorted(short(r) for r in rows))
p.send(table_query(0, 0x3C, 0))
print('kinds', [read_table(p.recv())[1] for _ in range(4)])
p.send(struct.pack('<I', 7))
tick, kind, rows = table(p, 0, 1, 1)
print('dropped', sorted(short(r)[0] for r in rows))
)";

// The saved queue read as its layout says.
const char* savedQueue = R"(
data = open(sys.argv[1], 'rb').read()
def text(pos):
    n, chars = struct.unpack_from('<ii', data, pos)
    return (None if n < 0 else data[pos + 8:pos + 8 + n].decode()), pos + 8 + max(n, 0)
magic, count = struct.unpack_from('<II', data, 0)
pos, saved = 8, []
for _ in range(count):
    h = data[pos]
    user, pos = text(pos + 32)
    url, pos = text(pos)
    name, pos = text(pos + 8)
    status, n = struct.unpack_from('<ii', data, pos + 8)
    pos += 16
    sites = []
    for _ in range(n):
        site, pos = text(pos)
        address, pos = text(pos)
        attempts, last, code = struct.unpack_from('<iqi', data, pos)
        error, pos = text(pos + 16)
        cert, pos = text(pos)
        skey, = struct.unpack_from('<i', data, pos)
        pos += 4
        sites.append((site, address, attempts, code, cert, skey))
    offset, limit = struct.unpack_from('<qi', data, pos + 32)
    pos += 44
    saved.append((h, status, limit, sites))
print('saved %08x' % magic, sorted(saved), pos == len(data))
)";

// After the restart: the tasks' status, user, url and site names (a failed task loaded is
// restarted at the first dispatch).
const char* restarted = R"(
p = control(sys.argv[1], 'bob')
tick, kind, rows = table(p, 0, 1, 3)
print('back', sorted((r['hash'][0], r['def']['status'] if r['hash'][0] == 3 else 0, r['def']['user'], r['def']['url'],
                      [site[2] for site in r['def']['sites']]) for r in rows))
)";

TEST_F(TransferHostsTest, RequestsTablesAndTheQueueThroughKill)
{
    AgentHost& a = host(0, "<downloader><waitFirstResponseTime>1</waitFirstResponseTime>"
                           "<waitResponseTime>1</waitResponseTime><saveQueueTime>1</saveQueueTime></downloader>\n");
    start(a);
    std::string out = AgentTest::peer(std::string(tables) + requests, a.address());
    EXPECT_NE(out.find("long (6005, 'AppendTask : Site list is very long - 31')"), std::string::npos) << out;
    EXPECT_NE(out.find("duplicate (0, 'AppendTask : Same task already exists in queue:  URL: proj/a.mov; User: bob. "
                       "Restarting!')"),
              std::string::npos)
        << out;
    EXPECT_TRUE(waitLog(a, "refused: the task belongs to <bob>")) << a.log();
    // A site whose link cannot connect fails for good with the link's error.
    const std::string refused = "'directConnect() Connection refused. Connect failed : 127.0.0.1:1 : Send request "
                                "failed')";
    EXPECT_NE(out.find("full 1 [(2, 3, 2147483647, 'bob', 'proj/b.mov', [(1, 'one', " + refused), std::string::npos)
        << out;
    EXPECT_NE(out.find("(3, 3, 90, 'bob', 'proj/a.mov', [(-1, 'quiet', '')])"), std::string::npos) << out;
    EXPECT_NE(out.find("(5, 3, 2147483647, 'bob', 'proj/temp.mov', [(1, '127.0.0.1:1', " + refused),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("with hidden [(2, 3, 2147483647, 'bob'), (3, 3, 90, 'bob'), (4, 3, 2147483647, "
                       "'durnavel.system'), (5, 3, 2147483647, 'bob')]"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("unchanged [(2, 0), (3, 0), (4, 0), (5, 0)]"), std::string::npos) << out;
    EXPECT_NE(out.find("kinds [16, 32, 4, 8]"), std::string::npos) << out;
    EXPECT_NE(out.find("dropped [2, 3]"), std::string::npos) << out;

    // Killed without a chance to save, and with a save torn half-way: the last whole save
    // holds the main queue.
    Vimu::Thread::sleep(Vimu::Timer(2.0));
    const std::string queue = a.root() + "/.system/download.queue";
    a.signal(SIGKILL);
    EXPECT_EQ(a.wait(10.0), -SIGKILL);
    {
        std::ifstream whole(queue, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 8u);
        std::ofstream(queue + ".tmp", std::ios::binary) << std::string(4, '\0') << bytes.substr(4, bytes.size() / 2);
    }
    // What the restart loads: sites, attempts, last error, certificate, key and error limit.
    out = AgentTest::peer(savedQueue, AgentTest::quoted(queue));
    EXPECT_NE(out.find("saved ed739203 [(2, 2147483647, 4, [('one', '127.0.0.1:1', 666, 1, 'SECRETCERT', 5), "
                       "('two', '127.0.0.1:9', 666, 1, None, 0)]), (3, 90, 3, [('quiet', '127.0.0.1:"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(4, 2147483647, 3, [('127.0.0.1:1', '127.0.0.1:1', 666, 1, None, 0)])] True"),
              std::string::npos)
        << out;
    start(a);
    out = AgentTest::peer(std::string(tables) + restarted, a.address());
    EXPECT_NE(out.find("back [(2, 0, 'bob', 'proj/b.mov', ['one', 'two']), (3, 90, 'bob', 'proj/a.mov', ['quiet']), "
                       "(4, 0, 'durnavel.system', 'proj/hidden.mov', ['127.0.0.1:1'])]"),
              std::string::npos)
        << out;
    EXPECT_FALSE(a.logHas("SECRETCERT"));
}

// A Python site: answers checks of argv[2] with the file argv[3] sent at once, of argv[4]
// with wrong bytes of that size sent at once, of anything else with "not here"; a second
// listener takes links and never answers. Serves until the file argv[5] exists.
const char* pythonSite = R"(
import threading
good, wrong = bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[4])
content = open(sys.argv[3], 'rb').read()
s, silent = Site(), Site()
with open(sys.argv[1] + '.tmp', 'w') as f:
    f.write('%d %d' % (s.port, silent.port))
os.rename(sys.argv[1] + '.tmp', sys.argv[1])
def instant(seq, h, data):
    head = struct.pack('<qq32sIi56s', len(data), 1700000000, h, 0, 0, b'')
    payload = struct.pack('<I', 101) + head + tstr('i.bin') + tstr('') + tstr('') + struct.pack('<I', len(data)) + data
    return query_result(QK_INSTANT, seq, bytes(8) + payload)
def serve(p):
    p.sock.settimeout(1)
    while not os.path.exists(sys.argv[5]):
        try:
            q = p.recv()
        except OSError:
            continue
        if q is None:
            return
        kind, = struct.unpack_from('<I', q, 0)
        if kind == PC_HELLO:
            p.send(hello(0, 3, 232, PC_HUB_HELLO))
            continue
        qk, seq, a, b, body = read_query(q)
        h = body[16:48]
        if h == good:
            p.send(check_answer(seq, 1, len(content), instant=1) + instant(seq, h, content))
        elif h == wrong:
            p.send(check_answer(seq, 1, len(content), instant=1) + instant(seq, h, bytes(len(content))))
        else:
            p.send(check_answer(seq, 0))
s.listener.settimeout(1)
while not os.path.exists(sys.argv[5]):
    try:
        link = s.accept(1)
    except OSError:
        continue
    threading.Thread(target=serve, args=(link,), daemon=True).start()
print('site done')
)";

// The client's tasks over the agents B and C and the Python site; prints the tables once
// every task settled.
const char* search = R"(
b, c, py, quiet = sys.argv[2:6]
held, small, wrong, upload = (bytes.fromhex(h) for h in sys.argv[6:10])
p = control(sys.argv[1], 'bob')
p.send(TASK + task_request(held, 1, 2, 'bob', 'proj/held.bin', ';'.join((c + '?c', b + '?b', py + '?py'))))
p.send(TASK + task_request(H(7), 1, 2, 'bob', 'proj/silent.bin', quiet + '?quiet'))
p.send(TASK + task_request(small, 1, 2, 'bob', 'proj/small.bin', py + '?py'))
p.send(TASK + task_request(wrong, 1, 2, 'bob', 'proj/wrong.bin', py + '?py'))
p.send(struct.pack('<I', 3) + task_request(upload, 1, 2, 'bob', 'proj/up.bin', b + '?b'))
deadline = time.monotonic() + 60
while True:
    tick, kind, rows = table(p, 0, 1, 0)
    # Settled: the two tasks no site can serve have failed for good, and the two done have
    # left the queue for the archive.
    if set(statuses(rows).values()) == {0x7FFFFFFF} and len(rows) == 2 or time.monotonic() > deadline:
        break
for r in sorted(rows, key=lambda r: r['def']['url']):
    print('down', r['def']['url'], r['def']['status'], [(code, name, text[:40]) for last, code, name, text in r['def']['sites']])
p.send(table_query(0, 0x32, 0))
for _ in range(3):
    tick, kind, rows = next_table(p)
    for r in rows:
        print('table', kind, r['def']['url'], r['def']['status'], [(code, name, text[:40]) for last, code, name, text in r['def']['sites']])
)";

TEST_F(TransferHostsTest, SiteSearchOverAgentsAndAPythonSite)
{
    const std::string quick = "<waitFirstResponseTime>1</waitFirstResponseTime><waitResponseTime>1</waitResponseTime>";
    AgentHost& a = host(0, "<downloader>" + quick + "</downloader>\n<uploader>" + quick + "</uploader>\n");
    AgentHost& b = host(1);
    AgentHost& c = host(2);
    write("b/root/proj/held.bin", "the file B holds");
    write("b/root/proj/up.bin", "a file both hold");
    write("small.bin", "small enough to come at once");
    const auto hashOf = [](const std::string& bytes) {
        const tcrypt::Hash hash = tcrypt::Hash::calc(bytes.data(), static_cast<int>(bytes.size()));
        return AgentTest::text(hash.asStr(Vimu::Base16));
    };
    const std::string held = hashOf("the file B holds");
    const std::string small = hashOf("small enough to come at once");
    const std::string wrong = hashOf("a file no site holds");
    const std::string upload = hashOf("a file both hold");
    start(a);
    start(b);
    start(c);
    ASSERT_TRUE(waitCatalogued(b, 2)) << b.log();

    const std::string ports = file("site.ports");
    std::string siteOut;
    std::thread pySite([&] {
        siteOut = AgentTest::peer(pythonSite, AgentTest::quoted(ports) + " " + small + " " +
                                                  AgentTest::quoted(file("small.bin")) + " " + wrong + " " +
                                                  AgentTest::quoted(file("site.stop")));
    });
    const Vimu::Timer limit(20.0);
    while (!std::filesystem::exists(ports) && !limit.expired())
        Vimu::Thread::sleep(Vimu::Timer(0.02));
    std::string port;
    std::string silentPort;
    std::ifstream(ports) >> port >> silentPort;
    const std::string out = AgentTest::peer(std::string(tables) + search,
                                            a.address() + " " + site(1) + " " + site(2) + " 127.0.0.1:" + port +
                                                " 127.0.0.1:" + silentPort + " " + held + " " + small + " " + wrong +
                                                " " + upload);
    write("site.stop", "");
    pySite.join();
    EXPECT_NE(siteOut.find("site done"), std::string::npos) << siteOut;

    // Of three sites only the holder is asked for a run, and the file comes from it; the
    // others lack the file for good.
    EXPECT_NE(out.find("table 16 proj/held.bin 80 [(1, 'c', 'File not found on remote site: " + held.substr(0, 8)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(-1, 'b', ''), (1, 'py', 'File not found on remote site: "), std::string::npos) << out;
    EXPECT_TRUE(a.logHas("Run-Session starting")) << a.log();
    EXPECT_EQ(AgentTest::shell("grep 'Run-Session starting' " + AgentTest::quoted(a.folder() + "/host.log") +
                               " | grep -v -c 'site<b@'")
                  .output,
              "0\n")
        << a.log();
    // The silent site: an attempt per restart until the error limit.
    EXPECT_NE(out.find("down proj/silent.bin 2147483647 [(6004, 'quiet',"), std::string::npos) << out;
    EXPECT_TRUE(a.logHas("... restarting after")) << a.log();
    // Wrong bytes sent at once are refused and never catalogued.
    EXPECT_NE(out.find("down proj/wrong.bin 2147483647 [("), std::string::npos) << out;
    EXPECT_TRUE(a.logHas("Instant download does not match the task: hash 0000000000")) << a.log();
    // The right bytes are catalogued under the task's hash and the task is done (a success
    // leaves the site's last error as it was).
    EXPECT_NE(out.find("table 16 proj/small.bin 80 [(-1, 'py', '')]"), std::string::npos) << out;
    const std::string aCatalog = a.root() + "/.system/catalog.sqlite";
    const auto lower = [](std::string hex) {
        std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char ch) { return std::tolower(ch); });
        return hex;
    };
    EXPECT_EQ(AgentTest::sqlite(aCatalog, "select lower(hex(hash)), size from catalog order by size;"),
              lower(held) + "|16\n" + lower(small) + "|28\n")
        << a.log();
    // An upload to a site that has the file is done without a transfer.
    EXPECT_NE(out.find("table 32 proj/up.bin 80 [(-1, 'b', '')]"), std::string::npos) << out;
}

} // namespace
