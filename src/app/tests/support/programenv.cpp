#include "support/programenv.h"

#include "application.h"
#include "processentry.h"

#include <accounts.h>
#include <catalogue/querycatalogue.h>
#include <connection/serverconnection.h>
#include <mainconf.h>
#include <standin/env.h>

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <zovalues.h>

#include <QCoreApplication>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

#include <cstdlib>
#include <vector>

ProgramEnv::ProgramEnv(Backend backend) : zPort(freePort()), zBackend(backend)
{
    for (const char* folder : {"home", "config", "data", "runtime", "tmp", "conf", "userconf"})
        QDir(zDir.path()).mkpath(QLatin1String(folder));
    QFile::setPermissions(path(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                               | QFileDevice::ExeOwner);
    const QString login = standIn("STANDIN_LOGIN_URL");
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n");
    text += QStringLiteral("<pelloraPort>%1</pelloraPort>\n").arg(zPort);
    text += QStringLiteral("<rpc><address>%1;%1</address><hbqUrl>%1/capi/rpc.php</hbqUrl></rpc>\n").arg(login);
    text += QStringLiteral("<default><db><address>127.0.0.1:%1</address><name>%2</name><webRole>%3</webRole>"
                           "<webPassword>%4</webPassword><serverKey>%5</serverKey></db>"
                           "<useDbAddress>%6</useDbAddress></default>\n")
                .arg(standIn("STANDIN_PGPORT"), standIn("STANDIN_DB1"), standIn("STANDIN_WEB_ROLE"),
                     standIn("STANDIN_WEB_PASSWORD"), standIn("STANDIN_KEY"),
                     backend == Database ? QStringLiteral("true") : QStringLiteral("false"));
    text += QStringLiteral("</config>\n");
    QFile conf(path(QStringLiteral("conf/main.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(text.toUtf8());
}

QString ProgramEnv::path(const QString& relative) const
{
    return QDir(zDir.path()).filePath(relative);
}

QProcessEnvironment ProgramEnv::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    env.insert(QStringLiteral("PELLORA_MAIN_CONF"), path(QStringLiteral("conf")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void ProgramEnv::apply() const
{
    const QProcessEnvironment env = environment();
    for (const QString& key : env.keys())
        ::setenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit().constData(), 1);
}

QStringList ProgramEnv::arguments(const QStringList& extra) const
{
    return QStringList{QStringLiteral("--userconf"), userConf()} + extra;
}

std::unique_ptr<QProcess> ProgramEnv::start(const QStringList& extra) const
{
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(environment());
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->start(QStringLiteral(PELLORA_PROGRAM), arguments(extra));
    program->waitForStarted(10000);
    return program;
}

bool ProgramEnv::waitForOutput(QProcess& program, QString& output, const QString& text, int msec)
{
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(text)) {
        if (clock.elapsed() > msec)
            return false;
        if (!program.waitForReadyRead(100) && program.state() == QProcess::NotRunning) {
            output += QString::fromUtf8(program.readAll());
            return output.contains(text);
        }
        output += QString::fromUtf8(program.readAll());
    }
    return true;
}

ProgramEnv::Result ProgramEnv::finish(QProcess& program, QString output, int msec)
{
    Result r;
    r.finished = program.waitForFinished(msec);
    if (!r.finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    r.output = output + QString::fromUtf8(program.readAll());
    r.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return r;
}

ProgramEnv::Result ProgramEnv::run(const QStringList& extra, int msec) const
{
    std::unique_ptr<QProcess> program = start(extra);
    return finish(*program, QString(), msec);
}

int ProgramEnv::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString ProgramEnv::standIn(const char* key)
{
    return QString::fromStdString(StandIn::Env::get()[key]);
}

namespace {

struct Hooks : ConnectionHooks {
    MainConf::Root& mainConf() override { return root; }
    MainConf::Root root;
};

} // namespace

void ProgramEnv::saveDemoAccount(const ProgramEnv& env)
{
    env.apply();
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "programenv";
        static char* argv[] = {name, nullptr};
        Vimu::init();
        new QCoreApplication(argc, argv);
    }
    if (!queryCatalogue)
        queryCatalogue = new QueryCatalogue;
    Vimu::Path::setUserLocalConfigDir(toVimuString(env.userConf()));
    Hooks hooks;
    hooks.root.xLoad();
    ServerConnection connection(ServerConnection::Rpc);
    connection.setHooks(&hooks);
    connection.setClusters(connection.login(QStringLiteral("demo"), QStringLiteral("demo"), {}));
    connection.checkApiVersion();
    connection.refreshProfile(false);

    const tcrypt::GostContext key = accountDataKey(defaultAccountKeyHex());
    xAccounts accounts;
    accounts.autoLogin.xSet(true);
    accounts.lastUserIndex.xSet(0);
    xAccount& account = accounts.accounts.xAppend();
    account.account.xSet(Vimu::String("demo"));
    for (const ServerClusterRef& cluster : connection.rpcClusters()) {
        xAccountToken& token = account.keys.xAppend();
        token.cluster.xSet(cluster->clusterId);
        token.address.xSet(toVimuString(cluster->rpcUrl));
        token.token.xSet(toBuffer(sealText(cluster->longToken, key)));
        token.login_flags.xSet(cluster->loginFlags);
    }
    xUlac container;
    storeSealedAccounts(container, accounts);
    connection.disconnect();
}

int ProgramEnv::runInProcess(const QStringList& extra) const
{
    apply();
    QStringList args = arguments(extra);
    args.prepend(QStringLiteral("pellora"));
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    return runProgram(static_cast<int>(bytes.size()), argv.data());
}
