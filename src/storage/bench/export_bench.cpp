// Exports beside the bare cost of their bytes: a large file (1 GiB by default) to the
// in-process agent, the same file to a hosted agent in hash mode (each record carries the
// running hash), and 1 000 small files as one archive; each beside reading the same bytes
// and sending them over a raw TCP socket on loopback. Prints MB/s and the ratios. The
// agent hashes whatever it stores, so its content hash sets the pace of a local export:
// the large exports are also set beside the digest of the same bytes alone.
//
//   storage_export_bench [--benchmark_filter=...]
//   EXPORT_BENCH_MB: size of the large file in MiB (1024)

#include "support/agenthost.h"

#include <idurno/client.h>
#include <ifaceDurno/durnathread.h>

#include <mainconf.h>

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/tcrypt.h>
#include <vimu/vimu.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"
#include "tests/support/childpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string gFolder;
constexpr int smallFiles = 1000;
constexpr int smallSize = 16384;

long largeMiB()
{
    const char* v = std::getenv("EXPORT_BENCH_MB");
    const long n = v ? std::strtol(v, nullptr, 10) : 1024;
    return n > 0 ? n : 1024;
}

std::string large() { return gFolder + "/large.bin"; }

void makeFiles()
{
    std::mt19937 engine(1);
    std::vector<char> block(1 << 20);
    {
        std::ofstream out(large(), std::ios::binary);
        for (long i = 0; i < largeMiB(); ++i) {
            for (char& c : block)
                c = static_cast<char>(engine());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    std::filesystem::create_directories(gFolder + "/small");
    for (int i = 0; i < smallFiles; ++i) {
        std::ofstream out(gFolder + "/small/f" + std::to_string(i), std::ios::binary);
        for (int j = 0; j < smallSize; ++j)
            out.put(static_cast<char>(engine() % 16 + 'a'));
    }
}

// The agents and a client of each.
struct Agents {
    Vimu::Ref<DurnaThread> local;
    std::unique_ptr<AgentTest::AgentHost> hosted;
    Vimu::Ref<IDurno::Client> toLocal;
    Vimu::Ref<IDurno::Client> toHosted;

    Agents()
    {
        const int port = VimuTest::freePort();
        std::filesystem::create_directories(gFolder + "/xdg");
        std::ofstream(gFolder + "/xdg/durnavel.personal.conf")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><tcpServer><localGate><port>" << port
            << "</port></localGate></tcpServer></config>\n";
        Vimu::Ref<MainConf::Root> conf(new MainConf::Root());
        conf->xLoad();
        conf->defaultConf.durnavel.root.xSet(Vimu::String((gFolder + "/root").c_str()));
        std::filesystem::create_directories(gFolder + "/root");
        local.set(new DurnaThread(conf));
        local->run();
        hosted = std::make_unique<AgentTest::AgentHost>(gFolder + "/b", AgentTest::loopbackAddress(0));
        hosted->start();
        if (!hosted->waitReady(30.0))
            std::fprintf(stderr, "the hosted agent did not start:\n%s\n", hosted->log().c_str());
        toLocal = client("127.0.0.1:" + std::to_string(port));
        toHosted = client(AgentTest::loopbackAddress(0) + ":45430");
        toHosted->setAgentRemote(true);
    }
    static Vimu::Ref<IDurno::Client> client(const std::string& address)
    {
        auto c = IDurno::Client::create(Vimu::String("bench"), Vimu::Ref<IDurno::ClientDelegate>(),
                                        IDurno::Client::interfaceVersion);
        c->setAddresses(Vimu::String(address.c_str()));
        c->waitConnected(Vimu::Timer(30.0));
        // The export port comes with the status record that follows the hello.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return c;
    }
};

Agents& agents()
{
    static Agents* a = new Agents();
    return *a;
}

bool finish(benchmark::State& state, const Vimu::Ref<IDurno::Export>& exp)
{
    if (!exp->wait(Vimu::Timer(3600.0)) || exp->error().code() != 0) {
        state.SkipWithError(Vimu::String(exp->error().formatMsg()).utf8());
        return false;
    }
    return true;
}

void BM_ExportLocal(benchmark::State& state)
{
    for (auto _ : state) {
        auto exp = agents().toLocal->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), Vimu::String("large.bin"),
                                                        1, Vimu::Path(Vimu::String(large().c_str())), true);
        if (!finish(state, exp))
            return;
    }
    state.SetBytesProcessed(state.iterations() * largeMiB() * (1 << 20));
}
BENCHMARK(BM_ExportLocal)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExportHashed(benchmark::State& state)
{
    for (auto _ : state) {
        auto exp = agents().toHosted->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), Vimu::String("large.bin"),
                                                         1, Vimu::Path(Vimu::String(large().c_str())), true);
        if (!finish(state, exp))
            return;
    }
    state.SetBytesProcessed(state.iterations() * largeMiB() * (1 << 20));
}
BENCHMARK(BM_ExportHashed)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExportArchive(benchmark::State& state)
{
    std::vector<Vimu::String> names;
    for (int i = 0; i < smallFiles; ++i)
        names.push_back(Vimu::String(("f" + std::to_string(i)).c_str()));
    for (auto _ : state) {
        auto exp = agents().toLocal->createExportMulti(Vimu::Ref<IDurno::ExportDelegate>(), Vimu::String("small.zip"),
                                                       1, Vimu::String("small.zip"), names,
                                                       Vimu::Path(Vimu::String((gFolder + "/small").c_str())), 6);
        if (!finish(state, exp))
            return;
    }
    state.SetBytesProcessed(state.iterations() * smallFiles * smallSize);
}
BENCHMARK(BM_ExportArchive)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reads the files in 128 KiB blocks and sends them over a loopback socket to a reader that
// drops them: the floor under any export of the same bytes.
void rawSend(const std::vector<std::string>& files)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread sink([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        std::vector<char> buffer(1 << 17);
        while (::read(peer, buffer.data(), buffer.size()) > 0) {
        }
        ::close(peer);
    });
    const int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::vector<char> buffer(131040);
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::streamsize got = in.gcount();
            for (std::streamsize sent = 0; sent < got;) {
                const ssize_t n = ::send(out, buffer.data() + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
        }
    }
    ::close(out);
    sink.join();
    ::close(listener);
}

void BM_RawLarge(benchmark::State& state)
{
    for (auto _ : state)
        rawSend({large()});
    state.SetBytesProcessed(state.iterations() * largeMiB() * (1 << 20));
}
BENCHMARK(BM_RawLarge)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The content digest of the same bytes, read in the same blocks: what the agent does to
// whatever it stores, and the hashed export on the client's side as well.
void BM_DigestLarge(benchmark::State& state)
{
    std::vector<char> buffer(131040);
    for (auto _ : state) {
        tcrypt::Hash digest;
        std::ifstream in(large(), std::ios::binary);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            digest.go(buffer.data(), static_cast<std::uint64_t>(in.gcount()));
        }
        benchmark::DoNotOptimize(digest.words[0]);
    }
    state.SetBytesProcessed(state.iterations() * largeMiB() * (1 << 20));
}
BENCHMARK(BM_DigestLarge)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawSmall(benchmark::State& state)
{
    std::vector<std::string> files;
    for (int i = 0; i < smallFiles; ++i)
        files.push_back(gFolder + "/small/f" + std::to_string(i));
    for (auto _ : state)
        rawSend(files);
    state.SetBytesProcessed(state.iterations() * smallFiles * smallSize);
}
BENCHMARK(BM_RawSmall)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/exportbenchXXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    gFolder = pattern;
    setenv("HOME", gFolder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (gFolder + "/xdg").c_str(), 1);
    setenv("DURNAVEL_CFG", (gFolder + "/xdg").c_str(), 1);
    unsetenv("PELLORA_MAIN_CONF");
    Vimu::init(true);
    Vimu::out().setDebugLevel(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    makeFiles();
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThroughput beside reading the same bytes and sending them over raw TCP (1.00 = as fast)\n");
    reporter.printRatio("large file to the in-process agent", "BM_ExportLocal/iterations:1/real_time",
                        "BM_RawLarge/iterations:1/real_time", 46, true);
    reporter.printRatio("large file to a hosted agent, hashed", "BM_ExportHashed/iterations:1/real_time",
                        "BM_RawLarge/iterations:1/real_time", 46, true);
    reporter.printRatio("1000 small files as one archive", "BM_ExportArchive/iterations:1/real_time",
                        "BM_RawSmall/iterations:1/real_time", 46, true);
    std::printf("\nBeside the content digest of the same bytes alone (1.00 = as fast)\n");
    reporter.printRatio("large file to the in-process agent", "BM_ExportLocal/iterations:1/real_time",
                        "BM_DigestLarge/iterations:1/real_time", 46, true);
    reporter.printRatio("large file to a hosted agent, hashed", "BM_ExportHashed/iterations:1/real_time",
                        "BM_DigestLarge/iterations:1/real_time", 46, true);
    {
        Agents& a = agents();
        a.toLocal.drop();
        a.toHosted.drop();
        a.hosted->stop();
        a.local.drop();
    }
    std::filesystem::remove_all(gFolder);
    benchmark::Shutdown();
    Vimu::done();
    return 0;
}
