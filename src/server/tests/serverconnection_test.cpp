// The server connection against the stand-in: the whole login over the profile's flags and
// the kinds of login (login servers, a direct endpoint, the database, saved sessions, the
// directory sign-in and the recovery role), the handshake with its logon record and brands,
// the relogin dialogue, the profile and working as another user, over both backends.

#include "support/connectiontest.h"

#include "connection/serverlist.h"
#include "engine/pg/sqlbase.h"
#include "engine/rpc/rpcbase.h"

#include <vimu/sysinfo.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cctype>
#include <string>

using ConnectionTest::Account;
using ConnectionTest::admin;
using ConnectionTest::Connected;
using ConnectionTest::demo;
using ConnectionTest::env;
using ConnectionTest::Harness;
using ConnectionTest::own;
using RequestTest::text;

namespace {

struct CountingUpdater : ModelUpdater {
    void subscribe(int id, int code) override { subscribed.append({id, code}); }
    void reload() override { ++reloads; }
    QList<QPair<int, int>> subscribed;
    int reloads = 0;
};

Vimu::Error errorOf(const std::function<void()>& f)
{
    return PgTest::errorOf(f);
}

void setting(long long uid, const char* key, const char* value)
{
    if (value)
        PgTest::superuser().exec("select ctl_user_setting($1, $2, $3)", {std::to_string(uid), key, value});
    else
        PgTest::superuser().exec("select ctl_user_setting($1, $2, null)", {std::to_string(uid), key});
}

} // namespace

TEST(ServerConnection, LoginWithDialog)
{
    Connected s;
    EXPECT_FALSE(s.connection.loginWithDialog(true));
    ConnectionTest::RecordingLoginWindow window;
    s.connection.attachLoginWindow(&window);
    EXPECT_FALSE(s.connection.loginWithDialog(true));
    EXPECT_FALSE(s.connection.loginWithDialog(false));
    window.autoResult = true;
    window.execResult = 1;
    EXPECT_TRUE(s.connection.loginWithDialog(true));
    EXPECT_TRUE(s.connection.loginWithDialog(false));
}

// With a fixed seed the login servers are tried in one order, login after login.
TEST(ServerConnection, LoginAddressSeed)
{
    PgTest::TempUser user("seed");
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        Connected s;
        const QString other = JsRpcStandIn::uniqueNamespace();
        const QString a = JsRpcStandIn::loginUrl() + s.hooks.ns;
        const QString b = JsRpcStandIn::loginUrl() + other;
        s.hooks.root.rpc.address.xSet(ConnectionTest::vs(a + QLatin1Char(';') + b));
        s.hooks.seed = seed;
        for (int i = 0; i < 3; ++i)
            s.connection.login(own(user).login, own(user).password, {});
        const int first = JsRpcStandIn::calls(s.hooks.ns + QStringLiteral("/lapi/rpc.php"));
        const int second = JsRpcStandIn::calls(other + QStringLiteral("/lapi/rpc.php"));
        EXPECT_TRUE((first == 3 && second == 0) || (first == 0 && second == 3)) << first << " " << second;
        JsRpcStandIn::reset(other);
    }
}

TEST(ServerConnection, ObjectAndItsBackends)
{
    RequestTest::app();
    ServerConnection rpc(ServerConnection::Rpc);
    EXPECT_NE(dynamic_cast<RpcBase*>(rpc.interfaceRef().obj()), nullptr);
    EXPECT_EQ(rpc.minApiVersion(), -1);
    EXPECT_TRUE(rpc.clusters().isEmpty());
    EXPECT_TRUE(!rpc.updateHub());
    EXPECT_EQ(rpc.profile()->objectName(), QStringLiteral("dbUser"));
    const BaseInterfaceRef first = rpc.interfaceRef();
    rpc.setMode(ServerConnection::Rpc);
    EXPECT_NE(rpc.interfaceRef().obj(), first.obj());
    EXPECT_FALSE(rpc.isConnected());

    ServerConnection none(7);
    EXPECT_TRUE(!none.interfaceRef());
    none.setMode(ServerConnection::Database);
    EXPECT_TRUE(!none.interfaceRef());
    EXPECT_EQ(none.mode(), 0);
    none.cancelQuery(5, false);
    EXPECT_EQ(none.postQuery(nullptr, RequestTest::query(3), false, 2, QString()), -1);
    EXPECT_EQ(none.sessionId(), -1);
    EXPECT_TRUE(none.databaseUrl().isEmpty());
}

// One login each way: the backend it takes, the clusters it gives and what the session
// says afterwards.
TEST(ServerConnection, LoginTable)
{
    PgTest::TempUser single("conn");
    struct Case {
        const char* name;
        void (*aim)(Harness&);
        bool twoClusterAccount;
        int mode;
        QList<int> clusters;
    };
    const Case cases[] = {
        {"login servers", [](Harness& h) { h.viaLoginServers(); }, true, ServerConnection::Rpc, {1, 2}},
        {"both flags", [](Harness& h) {
             h.viaLoginServers();
             h.root.currentAccount().useDbAddress.xSet(true);
             h.root.currentAccount().useRpcAddress.xSet(true);
             h.root.currentAccount().rpcAddress.xSet(ConnectionTest::vs(JsRpcStandIn::clusterUrl(1) + h.ns
                                                                          + QStringLiteral("/dapi/rpc.php")));
         }, false, ServerConnection::Rpc, {0}},
        {"direct endpoint", [](Harness& h) { h.direct(); }, false, ServerConnection::Rpc, {0}},
        {"database", [](Harness& h) { h.database(); }, false, ServerConnection::Database, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected s;
        c.aim(s.hooks);
        s.signIn(c.twoClusterAccount ? demo() : own(single));
        EXPECT_EQ(s.connection.mode(), c.mode);
        EXPECT_EQ(s.connection.usesRpc(), c.mode);
        EXPECT_TRUE(s.connection.isConnected());
        QList<int> ids;
        for (const ServerClusterRef& cluster : s.connection.clusters())
            ids.append(cluster->clusterId);
        EXPECT_EQ(ids, c.clusters);
        EXPECT_GT(s.connection.sessionId(), 0);
        EXPECT_FALSE(s.connection.databaseUrl().isEmpty());
        EXPECT_TRUE(~s.connection.updateHub());
        EXPECT_FALSE(s.connection.profile()->currentUserText().isEmpty());

        s.connection.disconnect();
        EXPECT_FALSE(s.connection.isConnected());
        EXPECT_EQ(s.connection.sessionId(), -1);
        const ModelUpdateHubRef hub = s.connection.updateHub();
        s.connection.closeSession();
        EXPECT_TRUE(s.connection.profile()->currentUserText().isEmpty());
        EXPECT_EQ(s.connection.updateHub().obj(), hub.obj());
        EXPECT_EQ(s.connection.mode(), c.mode);
    }
}

TEST(ServerConnection, LoginIsNormalisedAndThePasswordTakenAsTyped)
{
    PgTest::TempUser blanks("conn", "  two  blanks ");
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "database" : "JSON-RPC");
        Connected s;
        if (database)
            s.hooks.database();
        else
            s.hooks.direct();
        const QString login = QStringLiteral("  ") + QString::fromStdString(blanks.login).toUpper() + QStringLiteral(" ");
        s.signIn({login, QString::fromStdString(blanks.password)});
        EXPECT_TRUE(s.connection.isConnected());
        // The collapsed password is another one.
        Connected t;
        if (database)
            t.hooks.database();
        else
            t.hooks.direct();
        EXPECT_EQ(errorOf([&] { t.connection.login(login, QStringLiteral("two blanks"), {}); }).code(), 5);
    }
}

TEST(ServerConnection, SavedSessionsDirectorySignInAndRecovery)
{
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "database" : "JSON-RPC");
        Connected first;
        if (database)
            first.hooks.database();
        first.signIn(demo());
        const Vimu::Ref<SavedSessions> saved = first.saved();
        ASSERT_FALSE(saved->isEmpty());

        Connected again;
        if (database)
            again.hooks.database();
        again.signIn({demo().login, QString()}, saved);
        EXPECT_TRUE(again.connection.isConnected());
        EXPECT_EQ(again.connection.profile()->currentUserText(), first.connection.profile()->currentUserText());

        // With a password the JSON-RPC login does not use the saved sessions: a wrong
        // password fails.
        if (!database) {
            Connected wrong;
            EXPECT_EQ(text(errorOf([&] { wrong.connection.login(demo().login, QStringLiteral("nope"), saved); }))
                          .rfind("User login or password is invalid", 0),
                      0u);
        }

        if (database) {
            // The directory sign-in: by the saved key, else refused.
            Connected directory;
            directory.hooks.database();
            directory.signIn({QStringLiteral("."), QString()}, saved);
            EXPECT_EQ(directory.connection.profile()->currentUserText(), first.connection.profile()->currentUserText());
            Connected keyless;
            const Vimu::Error refused = errorOf([&] { keyless.connection.login(QStringLiteral("."), QString(), {}); });
            EXPECT_EQ(refused.code(), 5);
            EXPECT_EQ(text(refused), "Relogin using your credentials");
            EXPECT_EQ(keyless.connection.mode(), ServerConnection::Database);
        }
    }

    // The recovery role logs in as itself even from a JSON-RPC profile; in capitals it is
    // a service login that does not exist.
    Connected recovery;
    recovery.connection.setClusters(recovery.connection.login(QStringLiteral("zu_zidezidozed"),
                                                              env("STANDIN_RECOVERY_PASSWORD"), {}));
    EXPECT_EQ(recovery.connection.mode(), ServerConnection::Database);
    EXPECT_TRUE(recovery.connection.isConnected());
    Connected capitals;
    EXPECT_EQ(text(errorOf([&] { capitals.connection.login(QStringLiteral("ZU_ZIDEZIDOZED"), QStringLiteral("x"), {}); }))
                  .rfind("User login or password is invalid", 0),
              0u);
    EXPECT_EQ(capitals.connection.mode(), ServerConnection::Rpc);
}

TEST(ServerConnection, HandshakeVersionsLogonAndBrands)
{
    {
        Connected s;
        s.signIn(demo());
        EXPECT_EQ(s.connection.minApiVersion(), 27);
        EXPECT_TRUE(s.connection.hasPrimaryCluster());
        EXPECT_EQ(*s.connection.primaryFlags(), (QMap<int, bool>{{1, true}, {2, false}}));
        const ModelUpdateHubRef hub = s.connection.updateHub();
        s.connection.checkApiVersion();
        EXPECT_EQ(s.connection.updateHub().obj(), hub.obj());
    }
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "database" : "JSON-RPC");
        PgTest::TempUser user("hand");
        const std::string uid = std::to_string(user.id);
        Connected s;
        if (database)
            s.hooks.database();
        s.signIn(own(user));
        const auto logon = [&](const char* column) {
            return PgTest::superuser().value(std::string("select ") + column
                                             + " from logons where user_id = $1 order by id desc limit 1",
                                             {uid});
        };
        EXPECT_EQ(logon("platform"), "1280");
        EXPECT_EQ(logon("build"), "23334");
        EXPECT_EQ(logon("third is null"), "t");
        EXPECT_EQ(logon("os"), std::string(Vimu::SysInfo::osDescription().utf8()));
        EXPECT_TRUE(s.connection.checkApiVersion().isEmpty());

        // Brands: from the server, else from the local file, which is never written.
        const QString file = QDir(ZoCoreTest::configDir()).filePath(QStringLiteral("brands.json"));
        QFile local(file);
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write(R"([{"name": "Local"}, {"noname": 1}, 5])");
        local.close();
        EXPECT_EQ(s.connection.checkApiVersion(), QList<QString>{QStringLiteral("Local")});
        setting(user.id, "brands", R"([{"name": "Server A"}, {"name": "Server B", "x": 1}])");
        EXPECT_EQ(s.connection.checkApiVersion(), (QList<QString>{QStringLiteral("Server A"), QStringLiteral("Server B")}));
        QFile::remove(file);

        setting(user.id, "api", "24");
        const Vimu::Error obsolete = errorOf([&] { s.connection.checkApiVersion(); });
        EXPECT_EQ(obsolete.code(), 1);
        EXPECT_EQ(text(obsolete).rfind("Tolvare Database API is obsolete and incompatible with current client!\n"
                                       "Download an earlier version of the client.\n",
                                       0),
                  0u);
        EXPECT_EQ(s.connection.minApiVersion(), 24);

        setting(user.id, "api", "26");
        setting(user.id, "logon", "fail");
        EXPECT_NE(text(errorOf([&] { s.connection.checkApiVersion(); })).find("Logon refused"), std::string::npos);
        setting(user.id, "logon", nullptr);
    }
}

TEST(ServerConnection, ReloginDialogue)
{
    struct Case {
        const char* name;
        bool twoClusters;
        int lastAnswerSecondsAgo; // 0: never answered
        QList<int> answers;
        int requests;
        int errorCode; // -1: the login goes through
    };
    const Case cases[] = {
        {"old_login then server_change", true, 0, {0}, 1, -1},
        {"one cluster, old_login", false, 0, {0}, 0, -1},
        {"exactly one day after", true, 86400, {0}, 0, -1},
        {"a day and a second after", true, 86401, {0}, 1, -1},
        {"log in again", true, 0, {1}, 1, 5},
        {"reset the password", true, 0, {2}, 1, 5},
    };
    PgTest::TempUser single("relog");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected s;
        JsRpcStandIn::clusters(s.hooks.ns, {{"login_flags", QJsonObject{{"1", 256}}}});
        s.hooks.answers = c.answers;
        if (c.lastAnswerSecondsAgo)
            s.hooks.lastAnswer = s.hooks.clock.addSecs(-c.lastAnswerSecondsAgo);
        const QDateTime before = s.hooks.lastAnswer;
        const Account a = c.twoClusters ? demo() : own(single);
        if (!c.twoClusters)
            JsRpcStandIn::clusters(s.hooks.ns, {});
        if (c.errorCode >= 0) {
            const Vimu::Error e = errorOf([&] { s.connection.login(a.login, a.password, {}); });
            EXPECT_EQ(e.code(), c.errorCode);
            EXPECT_TRUE(text(e).empty());
        } else {
            s.signIn(a);
        }
        ASSERT_EQ(s.hooks.requests.size(), c.requests);
        if (c.requests) {
            EXPECT_EQ(s.hooks.requests[0][1], QStringLiteral("Server"));
            EXPECT_EQ(s.hooks.requests[0][2], QStringLiteral("Server policy has changed.\n"
                                                             "You can reset your password by clicking the button below"));
        }
        if (c.answers.first() == 2)
            EXPECT_EQ(s.hooks.boxes, QStringList{QStringLiteral("0|Administrator|New password has been sent to email "
                                                                "demo@stand-in.test")});
        if (c.requests && c.answers.first() == 0)
            EXPECT_EQ(s.hooks.lastAnswer, s.hooks.clock);
        else
            EXPECT_EQ(s.hooks.lastAnswer, before);
    }
}

TEST(ServerConnection, WorkingAsAnotherUser)
{
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "database" : "JSON-RPC");
        Connected s;
        if (database)
            s.hooks.database();
        s.signIn(admin());
        const int adminClusters = static_cast<int>(s.connection.profile()->clusterIds().size());
        EXPECT_EQ(adminClusters, database ? 1 : 2);
        // The demo user's id as this session knows it.
        int demoId = 2;
        if (!database) {
            const SqlResult seen = s.connection.blockingQuery(RequestTest::query(
                150, {Vimu::Variant(Vimu::Variant::StringList{Vimu::String("2")})}));
            ASSERT_FALSE(seen.failed()) << text(seen.error);
            demoId = s.connection.interfaceRef()->mapIdForCluster(7, 1, QVariant(2)).toInt();
        }
        CountingUpdater updater;
        s.connection.updateHub()->addUpdater(&updater);
        s.connection.fakeLogin(1, demoId);
        EXPECT_EQ(updater.reloads, 1);
        EXPECT_EQ(s.connection.profile()->columnValues(ProfileUser::ColFakeLoginActive), QList<QVariant>{true});
        EXPECT_EQ(s.connection.profile()->currentUserText(), QStringLiteral("demo@stand-in.test"));
        EXPECT_EQ(s.connection.profile()->clusterIds(), QList<int>{1});
        EXPECT_TRUE(s.connection.hasRights(1, 7));
        EXPECT_FALSE(s.connection.hasRights(1, 8));

        s.connection.endFakeLogin();
        EXPECT_EQ(s.connection.profile()->currentUserText(), QStringLiteral("admin@stand-in.test"));
        EXPECT_EQ(s.connection.profile()->clusterIds().size(), adminClusters);
        EXPECT_TRUE(s.connection.hasRights(1, 63));
        EXPECT_EQ(updater.reloads, 2);
        s.connection.subscribeUpdates(42);
        EXPECT_EQ(updater.subscribed, (QList<QPair<int, int>>{{42, 3}}));
        s.connection.updateHub()->removeUpdater(&updater);
    }

    // Refused by the server: every session stays and the error has words.
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "refused, database" : "refused, JSON-RPC");
        Connected s;
        if (database)
            s.hooks.database();
        s.signIn(demo());
        const int before = static_cast<int>(s.connection.clusters().size());
        const Vimu::Error refused = errorOf([&] { s.connection.fakeLogin(1, 5); });
        EXPECT_NE(refused.code(), 0);
        EXPECT_FALSE(text(refused).empty());
        EXPECT_EQ(s.connection.clusters().size(), before);
        EXPECT_EQ(s.connection.profile()->currentUserText(), QStringLiteral("demo@stand-in.test"));
        EXPECT_TRUE(s.connection.hasRights(1, 7));
    }
}

namespace {

// Every byte but letters, digits, "-", "_" and "~" as "%XX".
QString percentEncoded(const QByteArray& bytes)
{
    QString out;
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '~')
            out += QLatin1Char(static_cast<char>(c));
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace

TEST(ServerConnection, DescriptionsOfALiveSession)
{
    PgTest::TempUser user("desc");
    {
        Connected s;
        s.hooks.database();
        s.signIn(own(user));
        MainConf::Conf& p = s.hooks.root.currentAccount();
        const QString address = vimuStringToQString(p.db.address.xGet());
        // The description reads the settings when asked; the session has its role already.
        p.db.webPassword.xSet(Vimu::String("p@ss:w/rd"));
        EXPECT_EQ(s.connection.databaseUrl(),
                  QStringLiteral("pq://") + env("STANDIN_WEB_ROLE") + QStringLiteral(":p%40ss%3Aw%2Frd@") + address
                      + QLatin1Char('/') + env("STANDIN_DB1"));
        EXPECT_EQ(s.connection.databaseAddress(), address);
        EXPECT_TRUE(s.connection.clusterMap().isEmpty());
        EXPECT_EQ(s.connection.sessionId(), s.connection.interfaceRef()->sessionId());
        EXPECT_EQ(s.connection.clusterOf(1, 0), 1);
        EXPECT_TRUE(s.connection.downloadUrl(QStringLiteral("k"), 1).isEmpty());
        EXPECT_FALSE(s.connection.resetPassword(QStringLiteral("demo@stand-in.test")));
        EXPECT_EQ(s.connection.sessionUserText(), s.connection.profile()->currentUserText());
    }
    Connected s;
    s.signIn(own(user));
    const QList<ServerClusterRef> clusters = s.connection.clusters();
    ASSERT_EQ(clusters.size(), 1);
    const ServerCluster& c = *clusters.first();
    const QString name = c.listName.isEmpty() ? c.name : c.listName;
    const QString secondary = c.otherRpcUrls.isEmpty() ? QString() : c.otherRpcUrls.first();
    const QString server = QStringLiteral(R"({"name":"%1","primary":"%2","secondary":"%3","token":"%4"})")
                               .arg(name, c.rpcUrl, secondary, QString::number(c.token.toLongLong()));
    EXPECT_EQ(s.connection.databaseUrl(),
              QStringLiteral(R"({"primary":"%1","proxy":"","secondary":"%2","servers":[%3]})")
                  .arg(c.rpcUrl, secondary, server));
    EXPECT_EQ(s.connection.databaseAddress(), QStringLiteral("127.0.0.1:45432"));
    EXPECT_EQ(s.connection.sessionId(), c.token.toLongLong());

    const QString token = s.connection.webAuthToken();
    QString main = c.rpcUrl;
    main.remove(QStringLiteral("/rpc.php"));
    const QByteArray json = QStringLiteral(R"({"srvs":[{"id":1,"jrpc_main":"%1","name":"%2","rand_id":%3}],"user":"%4"})")
                                .arg(main, name)
                                .arg(s.connection.profile()->randIds.value(1))
                                .arg(s.connection.sessionUserText())
                                .toUtf8();
    EXPECT_NE(s.connection.profile()->randIds.value(1), 0);
    EXPECT_EQ(token, percentEncoded(json));
    EXPECT_FALSE(token.contains(QLatin1Char('.')) || token.contains(QLatin1Char(':')) || token.contains(QLatin1Char('/')));
}

// What the login refuses before it reaches the server, in the order the settings are read.
TEST(ServerConnection, LoginRefusesBrokenSettings)
{
    struct Case {
        const char* name;
        bool database;
        void (*spoil)(MainConf::Conf&);
        int code;
        const char* message; // nullptr: the address splitter's text
    };
    const Case cases[] = {
        {"no database name", true, [](MainConf::Conf& p) { p.db.name.xSet(Vimu::String("")); }, 1,
         "Database name is empty"},
        {"a proxy without host", true, [](MainConf::Conf& p) {
             p.useProxy.xSet(true);
             p.proxy.address.xSet(Vimu::String(":1080"));
         }, 1, "Proxy: host is empty"},
        {"a database without port", true, [](MainConf::Conf& p) { p.db.address.xSet(Vimu::String("127.0.0.1:0")); },
         1, "Database: port is empty or 0"},
        {"a database address without colon", true, [](MainConf::Conf& p) { p.db.address.xSet(Vimu::String("db")); },
         6005, nullptr},
        {"a JSON-RPC proxy without port", false, [](MainConf::Conf& p) {
             p.useProxy.xSet(true);
             p.httpProxy.address.xSet(Vimu::String("proxy.test"));
         }, 6005, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected s;
        if (c.database)
            s.hooks.database();
        c.spoil(s.hooks.root.currentAccount());
        const Vimu::Error e = errorOf([&] { s.connection.login(demo().login, demo().password, {}); });
        EXPECT_EQ(e.code(), c.code);
        if (c.message)
            EXPECT_EQ(text(e), c.message);
        EXPECT_FALSE(s.connection.isConnected());
    }
}
