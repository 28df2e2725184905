// One refresh of the storage monitor's live tree for a table of 10 000 transfers, offscreen,
// set beside the 0.5 s period at which the monitor refreshes the live tables: the first
// refresh, which creates the rows, and the steady one, in which every task has moved on.
//
//   storage_monitortrees_bench [--benchmark_filter=...]
//   MONITOR_BENCH_TASKS: the number of transfers (10000)

#include <monitor/idurnowidget.h>
#include <monitor/recvtree.h>

#include <vimu/string.h>

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

int taskCount()
{
    const char* text = std::getenv("MONITOR_BENCH_TASKS");
    return text ? std::max(1, std::atoi(text)) : 10000;
}

// A downloads table whose tasks have done `step` thousandths of their bytes.
IDurno::IOTableContainer makeTable(int count, int step)
{
    IDurno::IOTableContainer table;
    for (int i = 0; i < count; ++i) {
        const std::string path = "project/folder " + std::to_string(i % 97) + "/file " + std::to_string(i) + ".mov";
        table.append(IDurno::IOTaskInternal(0, i % 7 == 0 ? IDurno::tcReady : IDurno::tcTransferring,
                                            Vimu::String(path.c_str()), 1000000 + i, (1000000 + i) * step / 1000,
                                            250000.0f + static_cast<float>(i), 1700000000 + i));
    }
    return table;
}

std::map<std::string, double> seconds;

void refresh(benchmark::State& state, bool steady)
{
    const int count = taskCount();
    const IDurno::IOTableContainer first = makeTable(count, 100);
    const IDurno::IOTableContainer second = makeTable(count, 200);
    for (auto _ : state) {
        state.PauseTiming();
        auto* monitor = new IDurnoWidget(nullptr, Vimu::String());
        wActivity* tree = monitor->priv()->form.activeTables;
        RecvTable* downloads = tree->table(1);
        if (steady)
            downloads->update(first, tree);
        state.ResumeTiming();
        downloads->update(steady ? second : first, tree);
        state.PauseTiming();
        delete monitor;
        state.ResumeTiming();
    }
    state.counters["tasks"] = count;
}

void firstRefresh(benchmark::State& state) { refresh(state, false); }
void steadyRefresh(benchmark::State& state) { refresh(state, true); }

BENCHMARK(firstRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(steadyRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each run's time per iteration for the closing lines.
class PeriodReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000.0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PeriodReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, s] : seconds)
        std::printf("%-28s %8.1f ms per refresh of %d tasks, %5.1f %% of the 0.5 s refresh period\n", name.c_str(),
                    s * 1000.0, taskCount(), s / 0.5 * 100.0);
    benchmark::Shutdown();
    return 0;
}
