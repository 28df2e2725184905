// Converting a 100 000-row result through PSql::Result::data, beside a bare libpq loop over
// the same fields (PQgetvalue and the C library's conversions: the least any reader does);
// the ratio is printed at the end. The result is made in memory with PQsetvalue, the same
// layout as one received from a server, so no server is needed.
//
//   server_pg_result_bench [--benchmark_filter=...]

#include "engine/pg/query.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include "support/timesreporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kRows = 100000;

struct Column {
    const char* name;
    unsigned int oid;
};

// An id, a count, an amount, a name, a time stamp, a flag and a date: a typical task row.
constexpr Column kColumns[] = {{"id", 23}, {"size", 20}, {"hours", 701}, {"name", 25},
                               {"created", 1184}, {"done", 16}, {"due", 1082}};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

PGresult* makeResult()
{
    PGresult* r = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
    PGresAttDesc attributes[kColumnCount] = {};
    for (int c = 0; c < kColumnCount; ++c) {
        attributes[c].name = const_cast<char*>(kColumns[c].name);
        attributes[c].typid = kColumns[c].oid;
        attributes[c].typlen = -1;
    }
    PQsetResultAttrs(r, kColumnCount, attributes);
    char text[64];
    for (int row = 0; row < kRows; ++row) {
        const auto put = [&](int column, int length) { PQsetvalue(r, row, column, text, length); };
        put(0, std::snprintf(text, sizeof text, "%d", row + 1));
        put(1, std::snprintf(text, sizeof text, "%lld", 1000000007LL * row));
        put(2, std::snprintf(text, sizeof text, "%.2f", row * 0.25));
        put(3, std::snprintf(text, sizeof text, "Task number %d of the plan", row));
        put(4, std::snprintf(text, sizeof text, "2024-%02d-%02d %02d:%02d:%02d.%03d+01", row % 12 + 1, row % 28 + 1,
                             row % 24, row % 60, row % 59, row % 1000));
        put(5, std::snprintf(text, sizeof text, "%s", row % 3 ? "f" : "t"));
        put(6, std::snprintf(text, sizeof text, "2025-%02d-%02d", row % 12 + 1, row % 28 + 1));
    }
    return r;
}

PGresult* result()
{
    static PGresult* const shared = makeResult();
    return shared;
}

void BM_ResultData(benchmark::State& state)
{
    const PSql::Result converted(PQcopyResult(result(), PG_COPYRES_ATTRS | PG_COPYRES_TUPLES), PSql::Params(), 0);
    for (auto _ : state) {
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumnCount; ++column) {
                Vimu::Variant value = converted.data(row, column);
                benchmark::DoNotOptimize(value);
            }
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumnCount);
}

void BM_BareLibpq(benchmark::State& state)
{
    PGresult* r = result();
    for (auto _ : state) {
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumnCount; ++column) {
                if (PQgetisnull(r, row, column))
                    continue;
                const char* text = PQgetvalue(r, row, column);
                switch (kColumns[column].oid) {
                case 23:
                    benchmark::DoNotOptimize(std::strtol(text, nullptr, 10));
                    break;
                case 20:
                    benchmark::DoNotOptimize(std::strtoll(text, nullptr, 10));
                    break;
                case 701:
                    benchmark::DoNotOptimize(std::strtod(text, nullptr));
                    break;
                case 16:
                    benchmark::DoNotOptimize(text[0] == 't');
                    break;
                default: {
                    std::string copy(text, static_cast<std::size_t>(PQgetlength(r, row, column)));
                    benchmark::DoNotOptimize(copy);
                }
                }
            }
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumnCount);
}

BENCHMARK(BM_ResultData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLibpq)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("Result::data vs bare libpq (time ratio)", "BM_ResultData/real_time", "BM_BareLibpq/real_time");
    benchmark::Shutdown();
    return 0;
}
