// The whole login of the server connection against the server stand-in, per backend: from
// `login` through the handshake to the loaded profile (login, setClusters,
// checkApiVersion, refreshProfile), beside one bare round trip of the same backend (the
// floor: one blocking request on a live session). The peer counts the HTTP calls of a
// JSON-RPC login; the round trips per login and the ratios of wall time are printed.
//
//   tests/server/stand-in start
//   PELLORA_STANDIN_ENV=build/stand-in/test/stand-in.env build/release/bin/server_connection_login_bench
//   tests/server/stand-in stop

#include "catalogue/querycatalogue.h"
#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <mainconf.h>
#include <standin/env.h>

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <benchmark/benchmark.h>

#include "../../../libs/vimu/bench/support/timesreporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>
#include <map>
#include <memory>

namespace {

const QString kNamespace = QStringLiteral("/t/loginbench-%1").arg(QCoreApplication::applicationPid());

QString envText(const char* key)
{
    return QString::fromStdString(StandIn::Env::get()[key]);
}

QString loginUrl()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(StandIn::Env::get().port("STANDIN_LOGIN_PORT"));
}

// Every HTTP call the peer counted under our namespace.
int peerCalls()
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(loginUrl() + "/_control/counts")));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject counts = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    int n = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.key().startsWith(kNamespace + QLatin1Char('/')))
            n += it.value().toInt();
    return n;
}

class Hooks : public ConnectionHooks {
public:
    explicit Hooks(bool database)
    {
        MainConf::Conf& p = root.currentAccount();
        p.db.address.xSet(qStringToVimuString(QStringLiteral("127.0.0.1:%1").arg(envText("STANDIN_PGPORT"))));
        p.db.name.xSet(qStringToVimuString(envText("STANDIN_DB1")));
        p.db.webRole.xSet(qStringToVimuString(envText("STANDIN_WEB_ROLE")));
        p.db.webPassword.xSet(qStringToVimuString(envText("STANDIN_WEB_PASSWORD")));
        p.db.serverKey.xSet(qStringToVimuString(envText("STANDIN_KEY")));
        p.useDbAddress.xSet(database);
        const QString login = loginUrl() + kNamespace;
        root.rpc.address.xSet(qStringToVimuString(login + QLatin1Char(';') + login));
    }
    MainConf::Root& mainConf() override { return root; }
    MainConf::Root root;
};

std::map<std::string, double> gCalls;

void login(benchmark::State& state, bool database, const char* key)
{
    Hooks hooks(database);
    const QString user = envText("STANDIN_DEMO_LOGIN");
    const QString password = envText("STANDIN_DEMO_PASSWORD");
    const int before = peerCalls();
    for (auto _ : state) {
        ServerConnection connection(ServerConnection::Rpc);
        connection.setHooks(&hooks);
        try {
            connection.setClusters(connection.login(user, password, {}));
            connection.checkApiVersion();
        } catch (const Vimu::Error& e) {
            state.SkipWithError(e.msg().utf8());
            return;
        }
        if (!connection.refreshProfile(false)) {
            state.SkipWithError("the profile did not load");
            return;
        }
        connection.disconnect();
    }
    gCalls[key] = double(peerCalls() - before) / double(state.iterations());
}

void roundTrip(benchmark::State& state, bool database)
{
    Hooks hooks(database);
    ServerConnection connection(ServerConnection::Rpc);
    connection.setHooks(&hooks);
    connection.setClusters(connection.login(envText("STANDIN_DEMO_LOGIN"), envText("STANDIN_DEMO_PASSWORD"), {}));
    CSql::QueryRef query(new CSql::Query(4, ParamList()));
    for (auto _ : state) {
        const SqlResult result = connection.blockingQuery(query);
        if (result.failed()) {
            state.SkipWithError(result.error.msg().utf8());
            return;
        }
        query->clearSent();
    }
    connection.disconnect();
}

void BM_LoginRpc(benchmark::State& state) { login(state, false, "rpc"); }
void BM_LoginDatabase(benchmark::State& state) { login(state, true, "database"); }
void BM_RoundTripRpc(benchmark::State& state) { roundTrip(state, false); }
void BM_RoundTripDatabase(benchmark::State& state) { roundTrip(state, true); }

BENCHMARK(BM_LoginRpc)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginDatabase)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripRpc)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripDatabase)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Vimu::init(true);
    int qtArgc = 1;
    char name[] = "server_connection_login_bench";
    char* qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    // The usage statistics of the handshake go to a folder of this run's own.
    const QString folder = QDir::tempPath() + QStringLiteral("/connection_login_bench-%1").arg(app.applicationPid());
    QDir().mkpath(folder);
    Vimu::Path::setUserLocalConfigDir(qStringToVimuString(folder));
    queryCatalogue = new QueryCatalogue;
    benchmark::Initialize(&argc, argv);
    {
        VimuBench::TimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("HTTP round trips per JSON-RPC login, handshake and profile: %.1f\n",
                    gCalls["rpc"]);
        std::printf("database login: the connect, the handshake batch, the logon record and the profile batch\n");
        reporter.printRatio("JSON-RPC login vs one round trip", "BM_LoginRpc/iterations:10/real_time",
                            "BM_RoundTripRpc/iterations:20/real_time");
        reporter.printRatio("database login vs one round trip", "BM_LoginDatabase/iterations:10/real_time",
                            "BM_RoundTripDatabase/iterations:20/real_time");
    }
    benchmark::Shutdown();
    QDir(folder).removeRecursively();
    Vimu::done();
    return 0;
}
