// The transfer engine over a main queue of many tasks (10 000 by default): a dispatch pass,
// a save of the queue file and a full table record (203, every row since tick 0), each
// beside the period it must stay well inside: a start that takes longer than 1 s is
// warned about, and a client may ask for a table every 0.5 s.
//
//   agent_transfer_bench [--benchmark_filter=...]     TRANSFER_BENCH_TASKS: task count (10000)

#include "support/transferrig.h"
#include "transfer/records.h"
#include "transfer/taskdef.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

int taskCount()
{
    const char* v = std::getenv("TRANSFER_BENCH_TASKS");
    const long n = v ? std::strtol(v, nullptr, 10) : 10000;
    return n > 0 ? static_cast<int>(n) : 10000;
}

std::string gFolder;
std::unique_ptr<AgentTest::TransferRig> gRig;

// Persistent tasks of distinct files, each with two sites and a certificate text, as
// clients send them.
AgentTest::TransferRig& rig()
{
    if (!gRig) {
        gRig = std::make_unique<AgentTest::TransferRig>(gFolder);
        gRig->runs().result = -1000;
        const std::string cert(1200, 'c');
        const std::string sites = "127.0.0.1:1?one&cert=" + cert + ";127.0.0.1:2?two&cert=" + cert;
        for (int n = 0; n < taskCount(); ++n)
            gRig->down().handle(AgentTest::taskMessage(
                7, AgentTest::requestPayload(AgentTest::numberedHash(n), 1, 3, "bob",
                                             "proj/shot" + std::to_string(n % 97) + ".mov", sites)));
    }
    return *gRig;
}

void BM_DispatchPass(benchmark::State& state)
{
    Durnavel::XMan& down = rig().down();
    for (auto _ : state)
        down.mainQueue().dispatch(5);
    state.counters["tasks"] = down.mainQueue().size();
}
BENCHMARK(BM_DispatchPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueueSave(benchmark::State& state)
{
    Durnavel::FiledQueue& queue = rig().down().mainQueue();
    for (auto _ : state) {
        const Vimu::Error result = queue.save();
        if (result.code() != 0)
            state.SkipWithError("the save failed");
    }
    state.counters["bytes"] = static_cast<double>(queue.path().fileSize());
}
BENCHMARK(BM_QueueSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullTable(benchmark::State& state)
{
    Durnavel::FiledQueue& queue = rig().down().mainQueue();
    int bytes = 0;
    for (auto _ : state) {
        Durnavel::RecordPacket out;
        Durnavel::putTableHead(out, 1);
        queue.writeTaskRows(out, 0, 0);
        bytes = out.size();
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_FullTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void printBeside(const VimuBench::TimesReporter& reporter, const char* label, const std::string& run, double floorMs)
{
    const double ms = reporter.time(run);
    if (ms > 0)
        std::printf("%-34s %9.3f ms of %6.0f ms  (%5.2f %%)\n", label, ms, floorMs, 100.0 * ms / floorMs);
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/transferbenchXXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    gFolder = pattern;
    // The agent's configuration and user folders stay inside the bench's folder.
    setenv("HOME", gFolder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (gFolder + "/xdg").c_str(), 1);
    setenv("DURNAVEL_CFG", (gFolder + "/xdg").c_str(), 1);
    unsetenv("PELLORA_MAIN_CONF");
    std::filesystem::create_directories(gFolder + "/xdg");
    Vimu::init(true);
    Vimu::out().setDebugLevel(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nOver %d queued tasks, beside the periods they must stay inside\n", taskCount());
    printBeside(reporter, "dispatch pass vs start warning", "BM_DispatchPass/real_time", 1000.0);
    printBeside(reporter, "queue save vs start warning", "BM_QueueSave/real_time", 1000.0);
    printBeside(reporter, "full record 203 vs table period", "BM_FullTable/real_time", 500.0);
    gRig.reset();
    std::filesystem::remove_all(gFolder);
    benchmark::Shutdown();
    Vimu::done();
    return 0;
}
