// The JSON-RPC interface's batching against the server stand-in: 100 one-procedure
// requests posted together (they travel in one "queryMulti" call per cluster) beside the
// same requests sent one call each. The peer counts the HTTP calls of each run; the calls
// per run and the ratios of round trips and of wall time are printed (the aim: at least
// ten times fewer round trips).
//
//   tests/server/stand-in start
//   PELLORA_STANDIN_ENV=build/stand-in/test/stand-in.env build/release/bin/server_rpc_batching_bench
//   tests/server/stand-in stop

#include "catalogue/querycatalogue.h"
#include "engine/rpc/rpcbase.h"

#include <standin/env.h>

#include <vimu/vimu.h>

#include <benchmark/benchmark.h>

#include "../../../libs/vimu/bench/support/timesreporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRequests = 100;
const QString kNamespace = QStringLiteral("/t/rpcbench-%1").arg(QCoreApplication::applicationPid());

QString envText(const char* key)
{
    return QString::fromStdString(StandIn::Env::get()[key]);
}

QString loginUrl()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(StandIn::Env::get().port("STANDIN_LOGIN_PORT"));
}

// The peer's calls of cluster 1's primary instance under our namespace.
int peerCalls()
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(loginUrl() + "/_control/counts")));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int n = QJsonDocument::fromJson(reply->readAll()).object()[kNamespace + "/dapi/rpc.php"].toInt();
    delete reply;
    return n;
}

// Counts the final result events posted to it.
class Sink : public QObject {
public:
    bool event(QEvent* event) override
    {
        const QueryResultRef result = QEventResult::resultRef(event);
        if (!result)
            return QObject::event(event);
        if (result->tableIndex == -1) {
            ++done;
            failed += result->result.failed() ? 1 : 0;
        }
        return true;
    }

    int done = 0;
    int failed = 0;
};

std::unique_ptr<RpcBase> gRpc;

RpcBase& rpc()
{
    if (!gRpc) {
        gRpc = std::make_unique<RpcBase>();
        gRpc->setAddress(loginUrl() + kNamespace);
        RpcCredentialsRef account(new RpcCredentials);
        account->login = envText("STANDIN_DEMO_LOGIN");
        account->password = envText("STANDIN_DEMO_PASSWORD");
        gRpc->queryServers(account, 0);
    }
    return *gRpc;
}

// "select now()" on cluster 1.
CSql::QueryRef now()
{
    CSql::QueryRef q(new CSql::Query);
    q->addProcedure(4, ParamList());
    q->setClusters({1});
    return q;
}

void reportCalls(benchmark::State& state, int calls)
{
    state.counters["calls"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kRequests);
}

void BM_PostedTogether(benchmark::State& state)
{
    RpcBase& base = rpc();
    const int before = peerCalls();
    for (auto _ : state) {
        Sink sink;
        for (int i = 0; i < kRequests; ++i)
            base.postQuery(&sink, now(), false, 2, QString());
        while (sink.done < kRequests)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (sink.failed)
            state.SkipWithError("a request failed");
    }
    reportCalls(state, peerCalls() - before);
}

void BM_OneCallEach(benchmark::State& state)
{
    RpcBase& base = rpc();
    const int before = peerCalls();
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i)
            if (const SqlResult r = base.blockingQuery(now()); r.failed()) {
                std::fprintf(stderr, "%s\n", r.error.msg().utf8());
                state.SkipWithError("a request failed");
            }
    }
    reportCalls(state, peerCalls() - before);
}

BENCHMARK(BM_PostedTogether)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OneCallEach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Calls per run of each benchmark, taken from its counter.
class CallsReporter : public VimuBench::TimesReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto it = run.counters.find("calls");
            if (it != run.counters.end())
                calls[run.benchmark_name()] = it->second.value;
        }
        VimuBench::TimesReporter::ReportRuns(runs);
    }

    std::map<std::string, double> calls;
};

} // namespace

int main(int argc, char** argv)
{
    Vimu::init(true);
    int qtArgc = 1;
    char name[] = "server_rpc_batching_bench";
    char* qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    queryCatalogue = new QueryCatalogue;
    benchmark::Initialize(&argc, argv);
    {
        CallsReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double together = reporter.calls["BM_PostedTogether/iterations:5/real_time"];
        const double each = reporter.calls["BM_OneCallEach/iterations:5/real_time"];
        std::printf("HTTP calls per %d requests: posted together %.1f, one call each %.1f\n", kRequests, together,
                    each);
        if (together > 0)
            std::printf("round trips, one call each vs posted together: %.1fx (aim: at least 10x)\n",
                        each / together);
        reporter.printRatio("wall time, one call each vs posted together", "BM_OneCallEach/iterations:5/real_time",
                            "BM_PostedTogether/iterations:5/real_time");
    }
    benchmark::Shutdown();
    gRpc.reset();
    Vimu::done();
    return 0;
}
