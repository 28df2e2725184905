// The JSON-RPC driver's result tables: a 100 000-row "queryMulti" answer turned into a
// SqlTable (every cell typed by its column, ids through the cluster id map, the
// "cluster_id" column) beside a bare QJsonDocument parse of the same answer (the floor).
// Rows per second and the time ratio (table / bare parse) are printed.
//
//   server_jsrpc_totable_bench [--benchmark_filter=...]

#include "engine/clusteridmap.h"
#include "jsonrpc/jsrpcresult.h"

#include <vimu/vimu.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

constexpr int kRows = 100000;

// An answer as the service sends it: users with their ids, names, times and flags.
QByteArray answer()
{
    static const QByteArray body = [] {
        QJsonArray columns;
        for (const auto& [name, type] : {std::pair{"id", "int4"}, {"task", "int8"}, {"name", "text"},
                                         {"changed", "timestamptz"}, {"done", "bool"}, {"weight", "float8"}})
            columns.append(QJsonObject{{"name", name}, {"type", type}});
        QJsonArray rows;
        for (int i = 0; i < kRows; ++i)
            rows.append(QJsonArray{i % 5000, QString::number(7000000000LL + i), QStringLiteral("Row %1").arg(i),
                                   QStringLiteral("2024-03-05T09:%1:00.000+00:00").arg(i % 60, 2, 10, QChar('0')),
                                   i % 2 == 0, i * 0.5});
        const QJsonObject result{{"columns", columns}, {"rows", rows}};
        return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonArray{result}}})
            .toJson(QJsonDocument::Compact);
    }();
    return body;
}

void BM_BareParse(benchmark::State& state)
{
    const QByteArray body = answer();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(doc);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ToTable(benchmark::State& state)
{
    const QByteArray body = answer();
    ClusterIdMap map;
    map.registerServerKinds(true);
    // Column 0 holds users: every value passes the map, as in the service's user lists.
    const QMap<int, int> idColumns{{0, 7}};
    for (auto _ : state) {
        const QJsonValue element = QJsonDocument::fromJson(body).object()["result"].toArray().at(0);
        const JsRpc::Result result(element, 0.0, 2, 100);
        SqlTable table;
        result.toTable(table, map, idColumns);
        benchmark::DoNotOptimize(table.rows.size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_BareParse)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToTable)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Vimu::init();
    QCoreApplication app(argc, argv);
    answer();
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ratio, parse + result + table / bare parse, %d rows\n", kRows);
    reporter.printRatio("toTable", "BM_ToTable/real_time", "BM_BareParse/real_time", 28);
    const double ms = reporter.time("BM_ToTable/real_time");
    if (ms > 0)
        std::printf("%-28s %.0f rows/s\n", "toTable rows", kRows / (ms / 1000.0));
    Vimu::done();
    benchmark::Shutdown();
    return 0;
}
