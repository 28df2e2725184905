// What the connection builds from its configuration without asking the server: the mode
// rule, the login's normal form, the JSON-RPC and thumbnail addresses, the built-in server
// list, the TLS options, proxies, addresses and their checks, the reading of the
// handshake's answer, the rights operations and program URLs.

#include "support/connectiontest.h"

#include "connection/serverlist.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using ConnectionTest::Harness;
using ConnectionTest::vs;
using RequestTest::text;

namespace {

struct Offline {
    Harness hooks;
    ServerConnection connection;
    explicit Offline(int mode = ServerConnection::Rpc) : connection(mode) { connection.setHooks(&hooks); }
    MainConf::Conf& profile() { return hooks.root.currentAccount(); }
};

SqlTableRef table(const QString& first, const QList<QList<QVariant>>& rows)
{
    SqlTableRef t(new SqlTable);
    t->columns = QStringList{first, QStringLiteral("cluster_id")};
    for (const QList<QVariant>& row : rows)
        t->rows.append(SqlTable::RowRef(new SqlTable::Row(row)));
    return t;
}

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(ConnectionBuilders, ModeRuleAndLogin)
{
    Offline o;
    struct Case {
        bool db, rpc;
        const char* login;
        int mode;
    };
    const Case cases[] = {
        {false, false, "demo", 1}, {true, false, "demo", 0}, {true, true, "demo", 1},  {false, true, "demo", 1},
        {false, false, ".", 0},    {false, true, "zu_zidezidozed", 0}, {false, false, "ZU_ZIDEZIDOZED", 1},
    };
    for (const Case& c : cases) {
        o.profile().useDbAddress.xSet(c.db);
        o.profile().useRpcAddress.xSet(c.rpc);
        EXPECT_EQ(ServerConnection::loginMode(o.profile(), QString::fromLatin1(c.login)), c.mode) << c.login;
        if (QLatin1String(c.login) == QLatin1String("demo"))
            EXPECT_EQ(o.connection.usesRpc(), c.mode);
    }
    EXPECT_EQ(ServerConnection::normalizedLogin(QStringLiteral("  Ada  Lovelace\t")), QStringLiteral("ada lovelace"));
}

TEST(ConnectionBuilders, RpcAndThumbnailAddresses)
{
    struct Case {
        const char* loginSetting; // nullptr: the default
        bool useRpc;
        const char* rpcAddress;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, false, "", ""},
        {"a.test;b.test", false, "", ""},
        {"login.test", false, "", "https://login.test/dapi/rpc.php"},
        {nullptr, true, "c.test:8080", "https://c.test:8080/dapi/rpc.php"},
        {nullptr, true, "http://c.test/dapi7", "http://c.test/dapi7/rpc.php"},
        {nullptr, true, "https://c.test/dapi/rpc.php", "https://c.test/dapi/rpc.php"},
        {"login.test", true, "c.test", "https://c.test/dapi/rpc.php"},
    };
    for (const Case& c : cases) {
        Offline o;
        o.hooks.root.rpc.address.xSet(c.loginSetting ? Vimu::String(c.loginSetting)
                                                     : o.hooks.root.rpc.address.xDefault());
        o.profile().useRpcAddress.xSet(c.useRpc);
        o.profile().rpcAddress.xSet(Vimu::String(c.rpcAddress));
        EXPECT_EQ(o.connection.rpcUrl(), QString::fromLatin1(c.expected)) << c.rpcAddress;
    }

    Offline db(ServerConnection::Database);
    db.profile().db.address.xSet(Vimu::String("10.9.9.9:45432"));
    EXPECT_EQ(db.connection.thumbnailUrl(7), QStringLiteral("https://www.pellora.test/dapi/thumba.php"));
    db.profile().db.address.xSet(Vimu::String("db105b.pellora.test:45432"));
    db.profile().db.name.xSet(Vimu::String("tolvare5"));
    EXPECT_EQ(db.connection.thumbnailUrl(7), QStringLiteral("https://c1.pellora.test/dapi5/thumba.php"));
    Offline rpc;
    EXPECT_EQ(rpc.connection.thumbnailUrl(7), QStringLiteral("https://www.pellora.test/dapi/thumba.php"));
}

TEST(ConnectionBuilders, BuiltInListAndClusterOf)
{
    EXPECT_EQ(builtInServers().size(), 25);
    EXPECT_EQ(builtInClusterOfRpcUrl(builtInServer(QStringLiteral("localhost:tolvare"))->rpcUrl), 1);
    EXPECT_EQ(builtInClusterOfRpcUrl(QStringLiteral("https://nowhere.test/dapi/rpc.php")), 0);

    Offline o(ServerConnection::Database);
    struct Case {
        const char* address;
        const char* name;
        int cluster;
    };
    const Case cases[] = {
        {"127.0.0.1:45432", "tolvare", 1},       {"127.0.0.1:5", "tolvare2", 0},
        {"db105.pellora.test:1", "tolvare5", 105}, {"db105b.pellora.test:2", "tolvare5", 105},
        {"db102.pellora.test:3", "tolvare2", 102}, {"DB102.pellora.test:3", "tolvare2", 0},
    };
    for (const Case& c : cases) {
        o.profile().db.address.xSet(Vimu::String(c.address));
        o.profile().db.name.xSet(Vimu::String(c.name));
        EXPECT_EQ(o.connection.clusterOf(99, 16), c.cluster) << c.address;
    }
    o.profile().db.address.xSet(Vimu::String("no-port"));
    EXPECT_EQ(PgTest::errorOf([&] { o.connection.clusterOf(1, 0); }).code(), 6005);
}

TEST(ConnectionBuilders, TlsOptions)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    EXPECT_EQ(ServerConnection::sslOptions(false, d), QStringLiteral("sslmode=disable"));
    EXPECT_EQ(ServerConnection::sslOptions(true, d), QStringLiteral("sslmode=require"));
    EXPECT_EQ(ServerConnection::sslOptions(true, d + QStringLiteral("/missing")), QStringLiteral("sslmode=require"));
    touch(d + QStringLiteral("/client.crt"));
    EXPECT_EQ(ServerConnection::sslOptions(true, d), QStringLiteral("sslmode=require"));
    touch(d + QStringLiteral("/ca.crt"));
    EXPECT_EQ(ServerConnection::sslOptions(true, d), QStringLiteral("sslmode=verify-full sslrootcert='%1/ca.crt'").arg(d));
    touch(d + QStringLiteral("/ca.pg.crt"));
    touch(d + QStringLiteral("/client.pg.key"));
    EXPECT_EQ(ServerConnection::sslOptions(true, d),
              QStringLiteral("sslmode=verify-full sslrootcert='%1/ca.pg.crt' sslcert='%1/client.crt' "
                             "sslkey='%1/client.pg.key'")
                  .arg(d));

    // A path with quotes and backslashes stays one value.
    QTemporaryDir odd(QDir::tempPath() + QStringLiteral("/it's \\ odd-XXXXXX"));
    touch(odd.path() + QStringLiteral("/ca.crt"));
    QString quoted = odd.path() + QStringLiteral("/ca.crt");
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("'"), QStringLiteral("\\'"));
    EXPECT_EQ(ServerConnection::sslOptions(true, odd.path()),
              QStringLiteral("sslmode=verify-full sslrootcert='%1'").arg(quoted));
}

TEST(ConnectionBuilders, ProxiesAddressesAndChecks)
{
    struct Case {
        int mode;
        bool use;
        const char* http;
        const char* httpUser;
        const char* socks;
        const char* socksUser;
        const char* expected;
    };
    const Case cases[] = {
        {1, false, "h.test:3128", "", "s.test:1080", "", ""},
        {1, true, "h.test:3128", "", "s.test:1080", "", "h.test:3128"},
        {1, true, "h.test:3128", "ann@home", "s.test:1080", "", "ann%40home:p%40ss%3Aw%2Frd@h.test:3128"},
        {1, true, ":3128", "", "s.test:1080", "", "socks5://s.test:1080"},
        {1, true, "", "", "s.test:1080", "bo", "socks5://bo:p%40ss%3Aw%2Frd@s.test:1080"},
        {1, true, "", "", "", "", ""},
        {0, true, "h.test:3128", "", "s.test:1080", "", "s.test:1080"},
        {0, true, "", "", "s.test:1080", "bo", "bo:p%40ss%3Aw%2Frd@s.test:1080"},
        {0, false, "", "", "s.test:1080", "bo", ""},
    };
    for (const Case& c : cases) {
        Offline o(c.mode);
        MainConf::Conf& p = o.profile();
        p.useProxy.xSet(c.use);
        p.httpProxy.address.xSet(Vimu::String(c.http));
        p.httpProxy.user.xSet(Vimu::String(c.httpUser));
        p.httpProxy.password.xSet(Vimu::String("p@ss:w/rd"));
        p.proxy.address.xSet(Vimu::String(c.socks));
        p.proxy.user.xSet(Vimu::String(c.socksUser));
        p.proxy.password.xSet(Vimu::String("p@ss:w/rd"));
        EXPECT_EQ(o.connection.proxyUrl(), QString::fromLatin1(c.expected)) << c.mode << " " << c.http;
    }

    Offline db(ServerConnection::Database);
    db.profile().db.address.xSet(Vimu::String("db.test:45432"));
    EXPECT_EQ(db.connection.databaseAddress(), QStringLiteral("db.test:45432"));
    Offline rpc;
    EXPECT_TRUE(rpc.connection.databaseAddress().isEmpty());

    struct Check {
        const char* address;
        int code;
        const char* message;
    };
    const Check checks[] = {
        {"db.test:5432", 0, ""},
        {":5432", 1, "Database: host is empty"},
        {"db.test:0", 1, "Database: port is empty or 0"},
        {"db.test", 6005, nullptr},
        {"db.test:x", 6005, nullptr},
    };
    for (const Check& c : checks) {
        if (c.code == 0) {
            EXPECT_EQ(ServerConnection::checkAddress(Vimu::String(c.address), QStringLiteral("Database")),
                      Vimu::String(c.address));
            continue;
        }
        const Vimu::Error e = PgTest::errorOf(
            [&] { ServerConnection::checkAddress(Vimu::String(c.address), QStringLiteral("Database")); });
        EXPECT_EQ(e.code(), c.code) << c.address;
        if (c.message)
            EXPECT_EQ(text(e), c.message);
    }
}

TEST(ConnectionBuilders, HandshakeAnswers)
{
    struct Case {
        const char* name;
        QList<QList<QVariant>> versions;
        bool primaryRows;
        int min;
        bool hasVersion;
    };
    const Case cases[] = {
        {"30 and 27", {{30, 1}, {27, 2}}, true, 27, true},
        {"26 then 0", {{26, 1}, {0, 2}}, true, 0, true},
        {"0 then 26", {{0, 1}, {26, 2}}, true, 0, true},
        {"no version row", {}, true, -1, false},
        {"no primary row", {{30, 1}}, false, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqlResult result;
        result.tables.push_back(table(QStringLiteral("versionApi"), c.versions));
        result.tables.push_back(table(QStringLiteral("isServerPrimary"),
                                      c.primaryRows ? QList<QList<QVariant>>{{true, 1}, {false, 2}}
                                                    : QList<QList<QVariant>>{}));
        result.tables.push_back(table(QStringLiteral("something else"), {{1, 1}}));
        const HandshakeAnswer a = ServerConnection::readHandshake(result, QString());
        EXPECT_EQ(a.minApiVersion, c.min);
        EXPECT_EQ(a.hasVersion, c.hasVersion);
        EXPECT_EQ(a.hasPrimary, c.primaryRows);
        if (c.primaryRows)
            EXPECT_EQ(a.primaryFlags, (QMap<int, bool>{{1, true}, {2, false}}));
        if (c.hasVersion && c.primaryRows) {
            ServerConnection::requireAnswers(a);
        } else {
            const Vimu::Error e = PgTest::errorOf([&] { ServerConnection::requireAnswers(a); });
            EXPECT_EQ(e.code(), 6106);
            EXPECT_NE(text(e).find(c.hasVersion ? "isServerPrimary" : "versionApi"), std::string::npos);
        }
    }

    // Brands: later objects of a name win, objects without a name and other values are
    // skipped; the file only when the server has none, broken JSON gives nothing.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("brands.json"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"([{"name": "File"}])");
    f.close();
    SqlResult brands;
    brands.tables.push_back(table(QStringLiteral("getBrandCustomization_json"),
                                  {{QString(), 1}, {QStringLiteral("not json"), 2}}));
    EXPECT_EQ(ServerConnection::readHandshake(brands, file).brands.keys(), QStringList{QStringLiteral("File")});
    brands.tables.clear();
    brands.tables.push_back(table(QStringLiteral("getBrandCustomization_json"),
                                  {{QStringLiteral(R"([{"name": "A", "v": 1}, 3, {"x": 1}, {"name": "A", "v": 2}])"), 1}}));
    const HandshakeAnswer a = ServerConnection::readHandshake(brands, file);
    EXPECT_EQ(a.brands.keys(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(a.brands.value(QStringLiteral("A")).value(QStringLiteral("v")).toInt(), 2);
}

TEST(ConnectionBuilders, RightsOperations)
{
    Offline o;
    ProfileUser& me = *o.connection.profile();
    me.rootRights = {{1, 0b1010}, {4, -1}, {7, 0}, {9, qint64(1) << 63}};
    struct Case {
        QList<int> rights;
        QList<int> universes;
    };
    const Case cases[] = {
        {{}, {1, 4, 7, 9}}, {{1}, {1, 4}}, {{3}, {1, 4}}, {{1, 3}, {1, 4}}, {{1, 1}, {1, 4}},
        {{0}, {4}},        {{63}, {4, 9}}, {{64}, {}},    {{-1}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(o.connection.universesWithRights(c.rights), c.universes);
        if (c.rights.size() == 1)
            EXPECT_EQ(o.connection.universesWithRight(c.rights.first()), c.universes);
        for (int u : {1, 4, 7, 9, 100})
            EXPECT_EQ(o.connection.hasRightsInUniverse(u, c.rights), c.universes.contains(u) || (c.rights.isEmpty()))
                << u;
    }
    EXPECT_TRUE(o.connection.hasRights(1, 3));
    EXPECT_FALSE(o.connection.hasRights(1, 2));
    EXPECT_FALSE(o.connection.hasRights(100, 0));
    EXPECT_FALSE(o.connection.hasRights(4, 64));
    EXPECT_EQ(o.connection.universeIds(), (QList<int>{1, 4, 7, 9}));
    EXPECT_FALSE(o.connection.hasPrimaryCluster());
    EXPECT_FALSE(o.connection.clusterFlagOf(1));
}

TEST(ConnectionBuilders, ProgramUrls)
{
    ConnectionTest::RecordingLoginWindow window;
    Offline o;
    EXPECT_EQ(o.connection.attachLoginWindow(&window), &window);
    EXPECT_EQ(window.connection, &o.connection);
    MainConf::Root& root = o.hooks.root;
    root.currentAccount().db.address.xSet(Vimu::String("active.test:45432"));
    root.conf.xAppend();
    root.conf[0].name.xSet(Vimu::String("Known"));
    root.conf[0].db.address.xSet(Vimu::String("known.test:45432"));

    EXPECT_FALSE(o.connection.applyUrl(QString()));
    EXPECT_FALSE(o.connection.applyUrl(QStringLiteral("pellora://open?universe=x")));
    EXPECT_FALSE(o.connection.applyUrl(QStringLiteral("pellora://open?db_host=active.test&db_port=45432")));
    EXPECT_EQ(window.resets, 0);

    // A known server is chosen; the password of a URL is never taken.
    EXPECT_TRUE(o.connection.applyUrl(
        QStringLiteral("pellora://open?db_host=known.test&db_port=45432&usr=ann&pwd=secret")));
    EXPECT_EQ(root.activeConf.xGet(), Vimu::String("Known"));
    EXPECT_EQ(window.user, QStringLiteral("ann"));
    EXPECT_TRUE(window.password.isEmpty());
    EXPECT_EQ(window.resets, 1);

    // A new server: only with the user's yes.
    o.hooks.boxAnswer = ConnectionHooks::No;
    EXPECT_FALSE(o.connection.applyUrl(QStringLiteral("pellora://open?db_host=evil.test&db_port=45432&universe=U")));
    EXPECT_EQ(root.conf.xSize(), 1);
    EXPECT_EQ(root.activeConf.xGet(), Vimu::String("Known"));
    ASSERT_EQ(o.hooks.boxes.size(), 1);
    o.hooks.boxAnswer = ConnectionHooks::Yes;
    EXPECT_TRUE(o.connection.applyUrl(QStringLiteral("pellora://open?db_host=new.test&db_port=45433")));
    ASSERT_EQ(root.conf.xSize(), 2);
    EXPECT_EQ(root.conf[1].name.xGet(), Vimu::String("new.test"));
    EXPECT_EQ(root.conf[1].db.address.xGet(), Vimu::String("new.test:45433"));
    EXPECT_EQ(root.activeConf.xGet(), Vimu::String("new.test"));

    // A port of 0 only hands over the user.
    EXPECT_TRUE(o.connection.applyUrl(QStringLiteral("pellora://open?db_host=other.test&db_port=0&usr=bob")));
    EXPECT_EQ(root.conf.xSize(), 2);
    EXPECT_EQ(window.user, QStringLiteral("bob"));
}
