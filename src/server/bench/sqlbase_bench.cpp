// The PostgreSQL interface against the server stand-in, each beside a bare libpq loop (the
// floor: the same statement run with PQexec on a connection of its own, its values read
// with PQgetvalue), the ratios printed at the end:
//   - from posting a one-row query to its result event on the calling thread;
//   - rows per second of a 100 000-row result converted into a SqlTable.
// The interface logs in as the stand-in's demo account, so each of its statements carries
// the session's resume call as the program's do.
//
//   tests/server/stand-in start
//   PELLORA_STANDIN_ENV=build/stand-in/test/stand-in.env build/release/bin/server_sqlbase_bench
//   tests/server/stand-in stop

#include "engine/pg/sqlbase.h"

#include <standin/env.h>

#include <vimu/vimu.h>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include "support/timesreporter.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 100000;
const char* const kRowsSql = "select * from \"testRows\"(100000)";

const StandIn::Env& env()
{
    return StandIn::Env::get();
}

QString envText(const char* key)
{
    return QString::fromStdString(env()[key]);
}

// Collects the result events posted to it.
class Sink : public QObject {
public:
    bool event(QEvent* event) override
    {
        const QueryResultRef result = QEventResult::resultRef(event);
        if (!result)
            return QObject::event(event);
        last = result;
        return true;
    }

    QueryResultRef last;
};

std::unique_ptr<SqlBase> gSql;
PGconn* gBare = nullptr;

// The interface, logged in on first use.
SqlBase& interface()
{
    if (!gSql) {
        gSql = std::make_unique<SqlBase>();
        gSql->setAddress(envText("STANDIN_PGHOST"));
        gSql->setPort(static_cast<unsigned>(env().port("STANDIN_PGPORT")));
        gSql->setDatabaseName(envText("STANDIN_DB1"));
        gSql->setConnectOptions(QStringLiteral("sslmode=disable gssencmode=disable"));
        gSql->setCredentials(envText("STANDIN_WEB_ROLE"), envText("STANDIN_WEB_PASSWORD"));
        gSql->connectTo(envText("STANDIN_DEMO_LOGIN"), envText("STANDIN_DEMO_PASSWORD"), QString());
    }
    return *gSql;
}

// A plain libpq connection as the web role.
PGconn* bare()
{
    if (!gBare) {
        const std::string info = "host=" + env()["STANDIN_PGHOST"] + " port=" + env()["STANDIN_PGPORT"]
                                 + " dbname=" + env()["STANDIN_DB1"] + " user=" + env()["STANDIN_WEB_ROLE"]
                                 + " password=" + env()["STANDIN_WEB_PASSWORD"] + " sslmode=disable gssencmode=disable";
        gBare = PQconnectdb(info.c_str());
        if (PQstatus(gBare) != CONNECTION_OK) {
            std::fprintf(stderr, "bare connection: %s", PQerrorMessage(gBare));
            std::exit(1);
        }
    }
    return gBare;
}

void BM_PostToResult(benchmark::State& state)
{
    SqlBase& sql = interface();
    Sink sink;
    ProcedureList procedures{{0, 0}};
    for (auto _ : state) {
        sink.last.drop();
        sql.postQueryText(&sink, QStringLiteral("select 1"), 1, false, PSql::Params(), procedures, PSql::Params(), 2,
                          QString(), false, false);
        while (!sink.last)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (sink.last->result.failed())
            state.SkipWithError("the query failed");
    }
}

void BM_BareOneRow(benchmark::State& state)
{
    for (auto _ : state) {
        PGresult* r = PQexec(bare(), "select 1");
        benchmark::DoNotOptimize(PQgetvalue(r, 0, 0));
        PQclear(r);
    }
}

void BM_RowsIntoTable(benchmark::State& state)
{
    SqlBase& sql = interface();
    ProcedureList procedures{{0, 0}};
    for (auto _ : state) {
        const SqlResult result = sql.blockingQueryText(QString::fromLatin1(kRowsSql), PSql::Params(), procedures, false);
        if (result.failed() || result.tableAt(0).rows.size() != kRows)
            state.SkipWithError("the query failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareRows(benchmark::State& state)
{
    for (auto _ : state) {
        PGresult* r = PQexec(bare(), kRowsSql);
        const int rows = PQntuples(r);
        for (int row = 0; row < rows; ++row) {
            benchmark::DoNotOptimize(std::strtol(PQgetvalue(r, row, 0), nullptr, 10));
            std::string text(PQgetvalue(r, row, 1), static_cast<std::size_t>(PQgetlength(r, row, 1)));
            benchmark::DoNotOptimize(text);
            std::string at(PQgetvalue(r, row, 2), static_cast<std::size_t>(PQgetlength(r, row, 2)));
            benchmark::DoNotOptimize(at);
        }
        PQclear(r);
        if (rows != kRows)
            state.SkipWithError("the query failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_PostToResult)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareOneRow)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RowsIntoTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Vimu::init(true);
    int qtArgc = 1;
    char name[] = "server_sqlbase_bench";
    char* qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    {
        VimuBench::TimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printRatio("post to result vs bare one-row query (time)", "BM_PostToResult/real_time",
                            "BM_BareOneRow/real_time");
        reporter.printRatio("100 000 rows into SqlTable vs bare (time)", "BM_RowsIntoTable/real_time",
                            "BM_BareRows/real_time");
    }
    benchmark::Shutdown();
    gSql.reset();
    if (gBare)
        PQfinish(gBare);
    Vimu::done();
    return 0;
}
