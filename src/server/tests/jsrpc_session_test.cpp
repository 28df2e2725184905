// Sessions of the JSON-RPC driver on the server stand-in: starts by password and by saved
// tokens (in parallel, over TLS with the stand-in's own authority), address lists, attaching
// cluster drivers, the active clusters, password resets, download addresses, and errors as
// the program sees them. The scripted Python peer gives the few answers the stand-in never
// does (an empty active list, a non-boolean reset answer).

#include "jsonrpc/jsrpcdriver.h"
#include "jsonrpc/qjsonrpchttpclient.h"

#include <gtest/gtest.h>

#include "support/jsonrpc_testing.h"
#include "support/jsrpc_standin.h"
#include "support/pg_standin.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkProxy>

#include <memory>
#include <string>

using JsRpcStandIn::calls;
using JsRpcStandIn::clusterUrl;
using JsRpcStandIn::loginUrl;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new JsonRpcTest::Runtime);

std::string str(const QString& s)
{
    return s.toStdString();
}

std::string text(const Vimu::Error& e)
{
    return e.msg().isEmpty() ? std::string() : std::string(e.msg().utf8());
}

template <class F> Vimu::Error errorOf(F f)
{
    try {
        f();
    } catch (const Vimu::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error was raised";
    return Vimu::Error();
}

QString demoLogin()
{
    return JsRpcStandIn::value("STANDIN_DEMO_LOGIN");
}

QString demoPassword()
{
    return JsRpcStandIn::value("STANDIN_DEMO_PASSWORD");
}

RpcAccountRef account(const QString& login, const QString& password, const Vimu::Ref<SavedSessions>& saved)
{
    RpcAccountRef a(new RpcAccount);
    a->login = login;
    a->password = password;
    a->savedSessions = saved;
    return a;
}

ServerClusterRef find(const QList<ServerClusterRef>& clusters, int id)
{
    for (const ServerClusterRef& c : clusters)
        if (c->clusterId == id)
            return c;
    return ServerClusterRef();
}

class JsRpcSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns = JsRpcStandIn::uniqueNamespace();
        login = std::make_unique<JsRpc::Driver>();
        login->setAddressSeed(7);
        login->setAddressList(loginUrl() + ns);
    }
    void TearDown() override
    {
        login.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        JsRpcStandIn::reset(ns);
    }

    // A password start of the demo account under this test's namespace.
    QList<ServerClusterRef> demoStart() { return login->sessionStartByPassword(demoLogin(), demoPassword(), 2); }

    QString ns;
    std::unique_ptr<JsRpc::Driver> login;
};

TEST_F(JsRpcSessionTest, PasswordStartReadsBothEntryForms)
{
    const QList<ServerClusterRef> clusters = demoStart();
    ASSERT_EQ(clusters.size(), 3);
    // The first form: id, jrpc_main, name and flags at the top.
    const ServerClusterRef one = clusters[0];
    EXPECT_EQ(one->clusterId, 1);
    EXPECT_EQ(str(one->name), "Stand-in One");
    EXPECT_EQ(str(one->rpcUrl), str(clusterUrl(1) + ns + "/dapi/rpc.php"));
    EXPECT_TRUE(one->otherRpcUrls.isEmpty());
    EXPECT_FALSE(one->token.isEmpty());
    EXPECT_FALSE(one->longToken.isEmpty());
    EXPECT_FALSE(~one->error);
    // The second form: a "server" object with its instances.
    const ServerClusterRef two = clusters[1];
    EXPECT_EQ(two->clusterId, 2);
    EXPECT_EQ(str(two->name), "Stand-in Two");
    EXPECT_EQ(str(two->rpcUrl), str(clusterUrl(2) + ns + "/dapi/rpc.php"));
    EXPECT_EQ(two->otherRpcUrls, QStringList{clusterUrl(2) + ns + "/dapi2/rpc.php"});
    EXPECT_EQ(two->loginFlags, 0);
    const ServerClusterRef list = clusters[2];
    EXPECT_EQ(list->clusterId, -1);
    EXPECT_EQ(str(list->rpcUrl), str(loginUrl() + ns + "/capi/rpc.php"));

    // A wrong password: the server answers with no session at all.
    const Vimu::Error e = errorOf([&] { login->sessionStartByPassword(demoLogin(), "not the password", 2); });
    EXPECT_EQ(e.code(), 6403);
    EXPECT_EQ(text(e), str("User login or password is invalid\nUrl " + loginUrl() + ns + "/lapi/rpc.php."));

    // No account at all.
    const Vimu::Error none = errorOf([&] { login->sessionStart(RpcAccountRef()); });
    EXPECT_EQ(none.code(), 1);
    EXPECT_EQ(text(none), "Account is empty");
}

TEST_F(JsRpcSessionTest, AddressListsTryEveryPartUntilOneAnswers)
{
    const QString good = loginUrl() + ns + "/lapi/rpc.php";
    const QString capitals = loginUrl() + ns + "/upper/RPC.PHP";
    const QString wrongPlace = loginUrl() + ns + "/dapi/rpc.php";
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        JsRpcStandIn::reset(ns);
        login->setAddressSeed(seed);
        // An empty part, a suffix in capitals (not recognised, so it gets one) and an
        // address whose server has no "sessionStart": every one fails.
        login->setAddressList(";" + capitals + ";" + wrongPlace);
        const Vimu::Error e = errorOf([&] { demoStart(); });
        EXPECT_TRUE(e.code() == 6102 || e.code() == -32601) << e.code() << " " << text(e);
        EXPECT_EQ(calls(ns + "/upper/RPC.PHP/lapi/rpc.php"), 1);
        EXPECT_EQ(calls(ns + "/dapi/rpc.php"), 1);

        // With an address that answers among them, that one wins, whatever the order.
        login->setAddressList(capitals + ";;" + good);
        EXPECT_EQ(demoStart().size(), 3) << seed;
        EXPECT_EQ(calls(ns + "/lapi/rpc.php"), 1);
    }
    login->setAddressList(QString());
    EXPECT_TRUE(demoStart().isEmpty());
}

TEST_F(JsRpcSessionTest, SavedSessionsStartTogetherEachWithItsOwnOutcome)
{
    const QList<ServerClusterRef> first = demoStart();
    ASSERT_EQ(first.size(), 3);
    const QString failing = JsRpcStandIn::uniqueNamespace();
    const QString silent = JsRpcStandIn::uniqueNamespace();
    JsRpcStandIn::fault(failing + "/dapi/rpc.php", {{"fault", "status"}, {"status", 500}, {"body", "down"}});

    Vimu::Ref<SavedSessions> saved(new SavedSessions);
    saved->insert(-1, {find(first, -1)->rpcUrl, find(first, -1)->longToken, 0});
    // Cluster 1 fails at the HTTP level; cluster 2 no longer takes the token; cluster 3 has
    // no long token and starts by password on cluster 1's database.
    saved->insert(1, {clusterUrl(1) + failing + "/dapi/rpc.php", find(first, 1)->longToken, 0x105});
    saved->insert(2, {clusterUrl(2) + silent + "/dapi/rpc.php", "no such token", 3});
    saved->insert(3, {clusterUrl(1) + silent + "/dapi/rpc.php", QString(), 0x200});
    const QList<ServerClusterRef> clusters = login->sessionStart(account(demoLogin(), demoPassword(), saved));
    ASSERT_EQ(clusters.size(), 4);
    EXPECT_EQ(clusters[0]->clusterId, -1);
    EXPECT_FALSE(~clusters[0]->error) << text(clusters[0]->error);
    EXPECT_EQ(str(clusters[0]->name), "Direct");
    EXPECT_FALSE(clusters[0]->token.isEmpty());

    EXPECT_EQ(clusters[1]->clusterId, 1);
    EXPECT_EQ(clusters[1]->error.code(), 6102);
    EXPECT_NE(text(clusters[1]->error).find(str("\nUrl: " + saved->value(1).rpcUrl + ".")), std::string::npos)
        << text(clusters[1]->error);
    EXPECT_EQ(clusters[1]->longToken, find(first, 1)->longToken);
    EXPECT_EQ(clusters[1]->loginFlags, 0x105);

    EXPECT_EQ(clusters[2]->clusterId, 2);
    EXPECT_EQ(clusters[2]->error.code(), 5);
    EXPECT_EQ(text(clusters[2]->error), "Relogin using your credentials");
    EXPECT_EQ(clusters[2]->loginFlags, 3);

    EXPECT_EQ(clusters[3]->clusterId, 3);
    EXPECT_FALSE(~clusters[3]->error) << text(clusters[3]->error);
    EXPECT_EQ(str(clusters[3]->name), "Direct");
    EXPECT_EQ(str(clusters[3]->rpcUrl), str(saved->value(3).rpcUrl));
    EXPECT_EQ(clusters[3]->loginFlags, 0x200);
    EXPECT_EQ(calls(silent + "/dapi/rpc.php"), 2);

    // A password start without a long token that the server refuses adds nothing.
    Vimu::Ref<SavedSessions> direct(new SavedSessions);
    direct->insert(1, {clusterUrl(1) + silent + "/dapi/rpc.php", QString(), 0});
    EXPECT_TRUE(login->sessionStart(account(demoLogin(), "wrong", direct)).isEmpty());
    JsRpcStandIn::reset(failing);
    JsRpcStandIn::reset(silent);
}

TEST_F(JsRpcSessionTest, SavedSessionsRunInParallel)
{
    const QList<ServerClusterRef> first = demoStart();
    ASSERT_EQ(first.size(), 3);
    const QString slow1 = JsRpcStandIn::uniqueNamespace();
    const QString slow2 = JsRpcStandIn::uniqueNamespace();
    for (const QString& slow : {slow1, slow2})
        JsRpcStandIn::fault(slow + "/dapi/rpc.php", {{"fault", "delay"}, {"seconds", 2}});
    Vimu::Ref<SavedSessions> saved(new SavedSessions);
    saved->insert(1, {clusterUrl(1) + slow1 + "/dapi/rpc.php", find(first, 1)->longToken, 0});
    saved->insert(2, {clusterUrl(2) + slow2 + "/dapi/rpc.php", find(first, 2)->longToken, 0});
    QElapsedTimer clock;
    clock.start();
    const QList<ServerClusterRef> clusters =
        login->sessionStart(account(demoLogin(), demoPassword(), saved));
    const qint64 ms = clock.elapsed();
    ASSERT_EQ(clusters.size(), 2);
    EXPECT_FALSE(~clusters[0]->error || ~clusters[1]->error);
    EXPECT_GE(ms, 2000);
    EXPECT_LT(ms, 3900) << "the two starts did not overlap";
    JsRpcStandIn::reset(slow1);
    JsRpcStandIn::reset(slow2);
}

TEST_F(JsRpcSessionTest, SavedSessionsUseTheLoginClientsTlsConfiguration)
{
    login->setAddressList(loginUrl(true) + ns);
    login->setSslConfiguration(JsRpcStandIn::trusting(JsRpcStandIn::value("STANDIN_TLS_CA")));
    const QList<ServerClusterRef> first = demoStart();
    ASSERT_EQ(first.size(), 3);
    const ServerClusterRef one = find(first, 1);
    ASSERT_TRUE(one->rpcUrl.startsWith("https://")) << str(one->rpcUrl);

    Vimu::Ref<SavedSessions> saved(new SavedSessions);
    saved->insert(1, {one->rpcUrl, one->longToken, 0});
    const auto start = [&] {
        return login->sessionStart(account(demoLogin(), demoPassword(), saved));
    };
    QList<ServerClusterRef> clusters = start();
    ASSERT_EQ(clusters.size(), 1);
    EXPECT_FALSE(~clusters[0]->error) << text(clusters[0]->error);

    // The pinned authority is the only one: another CA, or Qt's defaults, fail the start.
    for (const QSslConfiguration& ssl : {JsRpcStandIn::trusting(JsRpcStandIn::value("STANDIN_TLS_WRONG_CA")),
                                         QSslConfiguration::defaultConfiguration()}) {
        login->setSslConfiguration(ssl);
        clusters = start();
        ASSERT_EQ(clusters.size(), 1);
        EXPECT_EQ(clusters[0]->error.code(), 6102) << text(clusters[0]->error);
        // ... and the login driver's own calls alike, though it reached the server before.
        EXPECT_EQ(errorOf([&] { demoStart(); }).code(), 6102);
    }
}

TEST_F(JsRpcSessionTest, CheckSessionAttachesTheDriver)
{
    JsRpc::Driver driver;
    EXPECT_EQ(text(errorOf([&] { driver.checkSession(ServerClusterRef()); })), "Server is not valid");
    ServerClusterRef c(new ServerCluster);
    c->token = "12";
    const Vimu::Error noUrl = errorOf([&] { driver.checkSession(c); });
    EXPECT_EQ(noUrl.code(), 6403);
    EXPECT_EQ(text(noUrl), "Server is not valid");
    c->rpcUrl = "https://c1.example.org/dapi/rpc.php";
    c->token.clear();
    const Vimu::Error noToken = errorOf([&] { driver.checkSession(c); });
    EXPECT_EQ(noToken.code(), 6403);
    EXPECT_EQ(text(noToken), "Session id is not valid");
    EXPECT_FALSE(driver.cluster());

    c->token = "4711";
    driver.checkSession(c);
    EXPECT_EQ(driver.cluster().constObj(), c.constObj());
    EXPECT_EQ(c->otherRpcUrls, QStringList{c->rpcUrl});
    EXPECT_EQ(driver.rpcUrl(), c->rpcUrl);
    EXPECT_EQ(driver.session(), "4711");
    EXPECT_EQ(driver.client()->cookie().name(), "token");
    EXPECT_EQ(driver.client()->cookie().value(), "4711");
    // Other URLs the record has stay as they are.
    c->otherRpcUrls = QStringList{"https://c1b.example.org/dapi/rpc.php"};
    driver.checkSession(c);
    EXPECT_EQ(c->otherRpcUrls.size(), 1);
    driver.clearSession();
    EXPECT_TRUE(driver.session().isEmpty());
}

TEST_F(JsRpcSessionTest, ActiveClustersDownloadAddressesAndMappedErrors)
{
    const QList<ServerClusterRef> clusters = demoStart();
    ASSERT_EQ(clusters.size(), 3);

    JsRpc::Driver listDriver;
    const Vimu::Error noList = errorOf([&] { listDriver.userActiveServers(); });
    EXPECT_EQ(noList.code(), 6403);
    EXPECT_EQ(text(noList), "HBQ Server wasn't found trying to restart session");
    listDriver.checkSession(find(clusters, -1));
    const QList<ActiveClusterRef> active = listDriver.userActiveServers();
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0]->clusterId, 1);
    EXPECT_EQ(str(active[0]->name), "Stand-in One");
    EXPECT_EQ(str(active[0]->mainRpcAddress), str(clusterUrl(1) + ns + "/dapi"));
    EXPECT_FALSE(active[0]->universeNames.isEmpty());
    EXPECT_FALSE(active[0]->email.isEmpty());
    EXPECT_EQ(active[1]->clusterId, 2);

    JsRpc::Driver one;
    EXPECT_EQ(text(errorOf([&] { one.downloadUrl("abc", 5); })), "Server wasn't found trying to resolve download url");
    one.checkSession(find(clusters, 1));
    EXPECT_EQ(str(one.downloadUrl("0a1b", 9007199254740993LL)),
              str(clusterUrl(1) + ns + "/files/0a1b?project=9007199254740993"));

    // The server's own error, and one only the HTTP status tells.
    const QString url = find(clusters, 1)->rpcUrl;
    JsRpcStandIn::fault(ns + "/dapi/rpc.php",
                        {{"fault", "status"},
                         {"status", 500},
                         {"body", R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"boom"}})"}},
                        1);
    const Vimu::Error boom = errorOf([&] { one.downloadUrl("0a1b", 1); });
    EXPECT_EQ(boom.code(), 6402);
    EXPECT_EQ(text(boom), str("boom \nUrl: " + url + "."));
    JsRpcStandIn::fault(ns + "/dapi/rpc.php", {{"fault", "status"}, {"status", 503}, {"body", "busy"}}, 1);
    EXPECT_EQ(errorOf([&] { one.downloadUrl("0a1b", 1); }).code(), 6102);
    // An expired session: the server's message, mapped from code 1.
    ServerClusterRef stale(new ServerCluster(*find(clusters, 1)));
    stale->token = "999999999";
    one.checkSession(stale);
    const Vimu::Error expired = errorOf([&] { one.downloadUrl("0a1b", 1); });
    EXPECT_EQ(expired.code(), 6402);
}

TEST_F(JsRpcSessionTest, PasswordResetsByLoginAndByEmail)
{
    PgTest::TempUser user("jsrpcreset");
    const std::vector<std::string> uid{std::to_string(user.id)};
    const auto resets = [&] {
        return std::stoi(*PgTest::superuser().value("select count(*) from password_resets where user_id = $1", uid));
    };
    EXPECT_TRUE(login->resetPasswordRequest(QString::fromStdString(user.login), 0));
    EXPECT_EQ(resets(), 1);
    EXPECT_TRUE(login->resetPasswordRequest(QString::fromStdString(user.login + "@t.test"), 1));
    EXPECT_EQ(resets(), 2);
    EXPECT_EQ(calls(ns + "/dapi/rpc.php"), 2);
    EXPECT_FALSE(login->resetPasswordRequest("nobody-at-all", 0));
    EXPECT_FALSE(login->resetPasswordRequest("nobody@nowhere.test", 1));
    // No server reached: false, not an error.
    login->setAddressList(loginUrl() + ns + "/gone/rpc.php");
    EXPECT_FALSE(login->resetPasswordRequest(QString::fromStdString(user.login), 0));
    EXPECT_EQ(resets(), 2);
    PgTest::superuser().exec("delete from password_resets where user_id = $1", uid);
}

TEST(JsRpcScripted, AnswersTheStandInNeverGives)
{
    JsonRpcTest::PythonPeer peer;
    ASSERT_GT(peer.port(), 0);
    const auto script = [&](const QString& path, const QString& body) {
        JsRpcStandIn::post(peer.url("/_script"), {{"path", path}, {"status", 200}, {"body", body}});
    };
    script("/capi/rpc.php", R"({"jsonrpc":"2.0","id":%ID%,"result":[]})");
    script("/dapi/rpc.php", R"({"jsonrpc":"2.0","id":%ID%,"result":"yes"})");
    script("/lapi/rpc.php", R"({"jsonrpc":"2.0","id":%ID%,"result":{"token":"1"}})");
    {
        JsRpc::Driver driver;
        ServerClusterRef list(new ServerCluster);
        list->clusterId = -1;
        list->token = "5";
        list->rpcUrl = peer.url("/capi/rpc.php").toString();
        driver.checkSession(list);
        const Vimu::Error e = errorOf([&] { driver.userActiveServers(); });
        EXPECT_EQ(e.code(), 6403);
        EXPECT_EQ(text(e), "Active user servers not found");

        driver.setAddressList(peer.url("").toString());
        EXPECT_FALSE(driver.resetPasswordRequest("ann@example.org", 1));
        EXPECT_EQ(errorOf([&] { driver.sessionStartByPassword("ann", "pw", 2); }).code(), 6403);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(JsRpcSessionEntries, AddressesHandedOutKeepAnHttpsLoginOnHttps)
{
    const QJsonArray answer = QJsonDocument::fromJson(R"([
        {"token":"1","id":1,"jrpc_main":"http://c1.example.org/dapi","name":"One","login_flags":7,"server":{}},
        {"token":"2","server":{"company_name":"Two","cluster_id":2,"instances":[
            {"primary":false,"addr_jrpc":"http://c2b.example.org/dapi"},
            {"primary":true,"addr_jrpc":"https://c2a.example.org/dapi"},
            {"primary":false,"addr_jrpc":"http://127.0.0.1:8080/dapi"}]}},
        {"token":"3","server":{"cluster_id":3,"instances":[{"addr_jrpc":"https://c3.example.org/dapi"}]}},
        "not an object",
        {"token":"5","id":5,"jrpc_main":" HTTP://c5.example.org/dapi"}])")
                                 .array();
    const QList<ServerClusterRef> overTls = JsRpc::sessionEntries(answer, "https://login.example.org/lapi/rpc.php");
    ASSERT_EQ(overTls.size(), 5);
    EXPECT_EQ(str(overTls[0]->rpcUrl), "https://c1.example.org/dapi/rpc.php");
    EXPECT_EQ(overTls[0]->loginFlags, 7);
    EXPECT_EQ(str(overTls[1]->rpcUrl), "https://c2a.example.org/dapi/rpc.php");
    EXPECT_EQ(overTls[1]->otherRpcUrls,
              (QStringList{"https://c2b.example.org/dapi/rpc.php", "http://127.0.0.1:8080/dapi/rpc.php"}));
    // No primary instance: no address, so checkSession refuses the record.
    EXPECT_TRUE(overTls[2]->rpcUrl.isEmpty());
    EXPECT_EQ(overTls[3]->clusterId, 0);
    // Read as the client reads it: blanks and capitals do not slip plain HTTP through.
    EXPECT_EQ(str(overTls[4]->rpcUrl), "https://c5.example.org/dapi/rpc.php");
    // Behind a plain HTTP login the addresses stay as sent.
    EXPECT_EQ(str(JsRpc::sessionEntries(answer, "http://login.example.org/lapi/rpc.php")[0]->rpcUrl),
              "http://c1.example.org/dapi/rpc.php");
}

} // namespace
