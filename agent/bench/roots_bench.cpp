// The storage roots of an agent process, asked from Python's xmlrpc.client: listDir of a
// folder of 10 000 entries against a bare listing of the same folder, and a tag search
// over 100 000 assets in two roots against a bare walk of both; then a ZIP download of a
// 1 GiB sequence over HTTP against reading its frames. Prints the times and the ratios.
//
//   agent_roots_bench [folder]   ROOTS_BENCH_MB: sequence size in MiB (1024)
//                                ROOTS_BENCH_ASSETS: assets of the search (100000)
//
// The agent is the durnavel-host beside this program: build it optimised for numbers that
// mean anything.

#include "support/agenthost.h"
#include "support/agenttest.h"

#include <vimu/vimu.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using AgentTest::AgentHost;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

long setting(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    const long n = v ? std::strtol(v, nullptr, 10) : fallback;
    return n > 0 ? n : fallback;
}

void touchMany(const std::string& folder, const std::string& prefix, long count)
{
    std::filesystem::create_directories(folder);
    for (long i = 0; i < count; ++i)
        std::ofstream(folder + "/" + prefix + std::to_string(i) + ".txt") << i;
}

// Seconds of one Python measurement: the script prints a float. A script that fails says
// why, and the measurement reads -1.
double timed(const std::string& script, const std::string& args)
{
    const std::string out = AgentTest::python(script, args);
    char* end = nullptr;
    const double value = std::strtod(out.c_str(), &end);
    if (end == out.c_str()) {
        std::printf("measurement failed:\n%s\n", out.c_str());
        return -1.0;
    }
    return value;
}

void ratio(const char* what, double value, double floor)
{
    std::printf("%-44s %9.3f s   floor %9.3f s   ratio %6.2f\n", what, value, floor, floor > 0 ? value / floor : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    Vimu::init(true);
    const std::string folder = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "roots-bench").string();
    std::filesystem::remove_all(folder);
    const long assets = setting("ROOTS_BENCH_ASSETS", 100000);
    const long mib = setting("ROOTS_BENCH_MB", 1024);
    std::printf("%ld assets, sequence of %ld MiB in %s\n", assets, mib, folder.c_str());

    touchMany(folder + "/one/big", "entry", 10000);
    touchMany(folder + "/one/many", "asset", assets / 2);
    touchMany(folder + "/two/many", "asset", assets - assets / 2);
    // Frames of 8 MiB, and at least the five that make a sequence.
    const long frames = std::max(5L, (mib + 7) / 8);
    std::vector<char> block(static_cast<std::size_t>(mib) * 1048576 / static_cast<std::size_t>(frames), 'f');
    std::filesystem::create_directories(folder + "/one/seq");
    for (long i = 1; i <= frames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/one/seq/frame_%05ld.exr", i);
        std::ofstream(folder + name, std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));
    }

    const std::string address = AgentTest::loopbackAddress(0);
    AgentTest::HostFiles files;
    files.agentConf = AgentHost::defaultAgentConf(
        address, std::string(), std::string(),
        "<mosaicTree><root><name>one</name><path>" + folder + "/one</path></root><root><name>two</name><path>" +
            folder + "/two</path></root></mosaicTree>\n<media><seqFileExtensions><ext>exr</ext></seqFileExtensions>"
            "</media>\n");
    AgentHost host(folder + "/host", address, files);
    host.start();
    if (!host.waitReady(120.0)) {
        std::printf("agent did not start\n%s", host.log().c_str());
        return 1;
    }
    const std::string rpc = "http://" + address + ":4040/";
    const std::string wait = R"PY(
import sys, time, xmlrpc.client
s = xmlrpc.client.ServerProxy(sys.argv[1], allow_none=True)
while True:
    try:
        s.listRoots(); break
    except xmlrpc.client.Fault:
        time.sleep(0.2)
)PY";
    const Clock::time_point scan = Clock::now();
    AgentTest::python(wait, AgentTest::quoted(rpc));
    std::printf("initial scans of %ld entries: %.1f s\n", assets + 10000 + frames, seconds(scan));

    const double list = timed(R"PY(
import sys, time, xmlrpc.client
s = xmlrpc.client.ServerProxy(sys.argv[1], allow_none=True)
t = time.time()
for i in range(5): rows = s.listDir('one:/big')
assert len(rows) == 10001
print((time.time() - t) / 5)
)PY",
                              AgentTest::quoted(rpc));
    const double listFloor = timed(R"PY(
import sys, os, time
t = time.time()
for i in range(5): rows = [(e.name, e.stat().st_size, e.stat().st_mtime) for e in os.scandir(sys.argv[1])]
print((time.time() - t) / 5)
)PY",
                                   AgentTest::quoted(folder + "/one/big"));
    ratio("listDir of 10 000 entries", list, listFloor);

    const double search = timed(R"PY(
import sys, time, xmlrpc.client
s = xmlrpc.client.ServerProxy(sys.argv[1], allow_none=True)
t = time.time()
for i in range(5): rows = s.ftsSearch('asset99', '')
print((time.time() - t) / 5)
)PY",
                                AgentTest::quoted(rpc));
    const double searchFloor = timed(R"PY(
import sys, os, time
t = time.time()
for i in range(5):
    rows = [n for d in sys.argv[1:] for n in os.listdir(d) if 'asset99' in n]
print((time.time() - t) / 5)
)PY",
                                     AgentTest::quoted(folder + "/one/many") + " " +
                                         AgentTest::quoted(folder + "/two/many"));
    ratio("search over two roots", search, searchFloor);

    const double zip = timed(R"PY(
import sys, time, xmlrpc.client, urllib.request
s = xmlrpc.client.ServerProxy(sys.argv[1], allow_none=True)
aid = s.stat('one:/seq/frame_%05d.exr')[1][5]
t = time.time()
n = 0
with urllib.request.urlopen(sys.argv[2] + '?hash=' + aid) as r:
    while True:
        b = r.read(1 << 20)
        if not b: break
        n += len(b)
print(time.time() - t)
)PY",
                             AgentTest::quoted(rpc) + " " + AgentTest::quoted("http://" + address + ":4080/"));
    const double zipFloor = timed(R"PY(
import sys, os, time
t = time.time()
for name in sorted(os.listdir(sys.argv[1])):
    with open(os.path.join(sys.argv[1], name), 'rb') as f:
        while f.read(1 << 20): pass
print(time.time() - t)
)PY",
                                  AgentTest::quoted(folder + "/one/seq"));
    ratio("ZIP download of the sequence", zip, zipFloor);
    host.stop();
    return 0;
}
