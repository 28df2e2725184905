// Transfers of one large file (2 GiB by default) between agent processes on loopback:
// downloads and uploads over one stream and over four, and a fetch with curl over HTTP,
// each beside two floors: a raw TCP copy of the same file between two processes on
// loopback, and a plain copy on the same disk. Prints MB/s and the ratio to the lower
// floor; the aim is at least 0.7 for one stream, and four streams no slower than one.
//
//   agent_streams_bench [folder]      STREAMS_BENCH_MB: file size in MiB (2048)
//
// The agents are the durnavel-host beside this program: build it optimised for numbers
// that mean anything. Needs about four times the file size of free disk.

#include "support/agenthost.h"
#include "support/agenttest.h"

#include <vimu/binbase.h>
#include <vimu/tcrypt.h>
#include <vimu/thread.h>
#include <vimu/timer.h>
#include <vimu/vimu.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using AgentTest::AgentHost;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::int64_t fileMiB()
{
    const char* v = std::getenv("STREAMS_BENCH_MB");
    const long n = v ? std::strtol(v, nullptr, 10) : 2048;
    return n > 0 ? n : 2048;
}

// Random bytes, written in 1 MiB pieces.
void makeFile(const std::string& path, std::int64_t mib)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 engine(1);
    std::vector<std::uint64_t> block(131072);
    for (std::int64_t i = 0; i < mib; ++i) {
        for (auto& word : block)
            word = engine();
        out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
}

double plainCopy(const std::string& from, const std::string& to)
{
    const Clock::time_point start = Clock::now();
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in))
        std::fwrite(buffer.data(), 1, n, out);
    std::fclose(in);
    std::fclose(out);
    const double elapsed = seconds(start);
    std::filesystem::remove(to);
    return elapsed;
}

// The file through a loopback TCP connection from a child process into a file.
double rawTcpCopy(const std::string& from, const std::string& to)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(1);
        std::FILE* in = std::fopen(from.c_str(), "rb");
        std::vector<char> buffer(131072);
        while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in))
            for (std::size_t sent = 0; sent < n;) {
                const ssize_t k = ::send(s, buffer.data() + sent, n - sent, 0);
                if (k <= 0)
                    ::_exit(1);
                sent += static_cast<std::size_t>(k);
            }
        ::close(s);
        ::_exit(0);
    }
    const int s = ::accept(listener, nullptr, nullptr);
    std::FILE* out = std::fopen(to.c_str(), "wb");
    std::vector<char> buffer(131072);
    for (ssize_t n; (n = ::recv(s, buffer.data(), buffer.size(), 0)) > 0;)
        std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out);
    std::fclose(out);
    ::close(s);
    ::close(listener);
    int status = 0;
    ::waitpid(child, &status, 0);
    const double elapsed = seconds(start);
    std::filesystem::remove(to);
    return elapsed;
}

std::string agentConf(int index, int streams)
{
    const std::string table = "<streams><def><fileSize>0</fileSize><streamNumber>" + std::to_string(streams) +
                              "</streamNumber></def></streams>";
    return AgentHost::defaultAgentConf(AgentTest::loopbackAddress(index), std::string(),
                                       "<maxStreamDownload>4</maxStreamDownload><maxStreamUpload>4</maxStreamUpload>",
                                       "<downloader>" + table + "</downloader>\n<uploader>" + table + "</uploader>\n");
}

std::unique_ptr<AgentHost> startHost(const std::string& folder, int index, int streams)
{
    AgentTest::HostFiles files;
    files.agentConf = agentConf(index, streams);
    auto host = std::make_unique<AgentHost>(folder, AgentTest::loopbackAddress(index), files);
    host->start();
    if (!host->waitReady(60.0)) {
        std::fprintf(stderr, "agent did not start:\n%s\n", host->log().c_str());
        std::exit(1);
    }
    return host;
}

// Asks `agent` for a task and waits for it; the seconds it took, or -1.
double runTask(const AgentHost& agent, int kind, const std::string& hash, const std::string& site)
{
    const char* script = R"(
kind, h, site = int(sys.argv[2]), bytes.fromhex(sys.argv[3]), sys.argv[4]
p = control(sys.argv[1], 'bench')
start = time.monotonic()
p.send(struct.pack('<I', kind) + task_request(h, 1, 1, 'bench', 'bench/big.bin', site + '?s'))
row = settled_row(p, h, (1, 16) if kind == 2 else (2, 32), 3600)
print('%.3f' % (time.monotonic() - start) if row and row['def']['status'] == 80 else 'failed')
)";
    const std::string out =
        AgentTest::peer(script, agent.address() + " " + std::to_string(kind) + " " + hash + " " + site + ":45431");
    return out.rfind("failed", 0) == 0 ? -1.0 : std::atof(out.c_str());
}

void report(const char* what, double mib, double elapsed, double floor)
{
    if (elapsed <= 0) {
        std::printf("%-28s failed\n", what);
        return;
    }
    const double rate = mib * 1.048576 / elapsed;
    std::printf("%-28s %9.1f MB/s   %5.2f of the lower floor\n", what, rate, floor / elapsed);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Vimu::init(true);
    const std::string folder = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "streams-bench").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::int64_t mib = fileMiB();
    const std::string source = folder + "/b/root/bench/big.bin";
    std::printf("file of %lld MiB in %s\n", static_cast<long long>(mib), folder.c_str());
    makeFile(source, mib);

    const double copy = plainCopy(source, folder + "/copy.bin");
    const double tcp = rawTcpCopy(source, folder + "/tcp.bin");
    const double floor = std::max(copy, tcp);
    report("floor: plain file copy", static_cast<double>(mib), copy, floor);
    report("floor: raw TCP copy", static_cast<double>(mib), tcp, floor);

    // B holds the file: its first scans find and hash it.
    std::unique_ptr<AgentHost> b = startHost(folder + "/b", 1, 1);
    const Clock::time_point hashing = Clock::now();
    const std::string db = b->root() + "/.system/catalog.sqlite";
    while (AgentTest::sqlite(db, "select count(*) from catalog;") != "1\n") {
        if (b->logHas("scan stop."))
            b->signal(SIGUSR1);
        Vimu::Thread::sleep(Vimu::Timer(0.5));
    }
    report("catalog hashing (B)", static_cast<double>(mib), seconds(hashing), floor);
    const std::string hash = AgentTest::sqlite(db, "select hex(hash) from catalog;").substr(0, 64);

    for (const int streams : {1, 4}) {
        const std::string tag = std::to_string(streams);
        std::unique_ptr<AgentHost> a = startHost(folder + "/a" + tag, 0, streams);
        report(("download, " + tag + " stream(s)").c_str(), static_cast<double>(mib), runTask(*a, 2, hash, b->address()),
               floor);
        std::unique_ptr<AgentHost> c = startHost(folder + "/c" + tag, 2, streams);
        report(("upload, " + tag + " stream(s)").c_str(), static_cast<double>(mib), runTask(*a, 3, hash, c->address()),
               floor);
        c->stop();
        a->stop();
        std::filesystem::remove_all(folder + "/a" + tag);
        std::filesystem::remove_all(folder + "/c" + tag);
    }

    const Clock::time_point fetch = Clock::now();
    const AgentTest::Run curl = AgentTest::shell("curl -s -o /dev/null -w '%{http_code}' 'http://" + b->address() +
                                                 ":4080/?hash=" + hash + "'");
    report("HTTP GET with curl", static_cast<double>(mib), curl.output == "200" ? seconds(fetch) : -1.0, floor);
    b->stop();
    std::filesystem::remove_all(folder);
    Vimu::done();
    return 0;
}
