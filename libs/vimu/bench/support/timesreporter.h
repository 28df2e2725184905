// The console reporter of the benchmark programs, which also remembers each plain run's
// real time per iteration so that a program can print ratios against the alternatives it
// measured beside our own code. With --benchmark_repetitions the median of the repetitions
// stands for the run, so that one disturbed repetition on a busy machine moves no ratio.
//
//     TimesReporter reporter;
//     benchmark::RunSpecifiedBenchmarks(&reporter);
//     reporter.printRatio("Load vs bare parse", "BM_Load/real_time", "BM_Parse/real_time");
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace VimuBench {

class TimesReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the default reporter does.
    TimesReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration && !zMedians.count(run.run_name.str()))
                zTimes[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                zTimes[run.run_name.str()] = run.GetAdjustedRealTime();
                zMedians.insert(run.run_name.str());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The run's real time per iteration; negative when it did not run.
    double time(const std::string& name) const
    {
        const auto it = zTimes.find(name);
        return it == zTimes.end() ? -1.0 : it->second;
    }

    // Prints ours / theirs (time ratio), or theirs / ours with `inverse` (a throughput ratio
    // when both sides moved the same bytes); nothing when either did not run.
    void printRatio(const char* label, const std::string& ours, const std::string& theirs, int width = 46,
                    bool inverse = false) const
    {
        const double a = time(ours), b = time(theirs);
        if (a <= 0 || b <= 0)
            return;
        std::printf("%-*s %6.2f  (%s %s %s)\n", width, label, inverse ? b / a : a / b, ours.c_str(),
                    inverse ? "vs" : "/", theirs.c_str());
    }

private:
    std::map<std::string, double> zTimes;
    std::set<std::string> zMedians;
};

} // namespace VimuBench
