// The JSON-RPC interface against the stand-in's two clusters and its cluster-list server:
// login, notices and disconnects; batching of posted requests (procedure sums, pacing,
// urgent requests, cancels) seen through the peer's call counts; expired sessions; the
// text queries it does not serve; and its destruction during a long blocking call.

#include "support/requesttest.h"
#include "support/jsrpc_standin.h"

#include "engine/rpc/rpcbase.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>

#include <thread>

using RequestTest::EventSink;
using RequestTest::waitFor;

namespace {

RpcCredentialsRef account(const QString& login, const QString& password)
{
    RpcCredentialsRef a(new RpcCredentials);
    a->login = login;
    a->password = password;
    return a;
}

RpcCredentialsRef demo()
{
    return account(JsRpcStandIn::value("STANDIN_DEMO_LOGIN"), JsRpcStandIn::value("STANDIN_DEMO_PASSWORD"));
}

// A RpcBase aimed at the stand-in under a namespace of its own.
struct Rpc {
    // The application before the worker: its thread runs Qt events.
    QCoreApplication* app = RequestTest::app();
    QString ns = JsRpcStandIn::uniqueNamespace();
    Vimu::Ref<RpcBase> base{new RpcBase};
    EventSink sink;

    explicit Rpc(RpcCredentialsRef login = demo())
    {
        base->setAddress(JsRpcStandIn::loginUrl() + ns);
        if (~login)
            servers = base->queryServers(login, 1);
    }
    ~Rpc() { JsRpcStandIn::reset(ns); }

    // Calls of the clusters' primary instances (cluster 2's other instance is "/dapi2").
    int calls(const char* path = "/dapi/rpc.php") { return JsRpcStandIn::calls(ns + path); }
    int post(const CSql::QueryRef& q, int priority = 2, const QString& label = QString())
    {
        return base->postQuery(&sink, q, false, priority, label);
    }
    QueryResultRef result(int tag)
    {
        for (const QueryResultRef& r : sink.results)
            if (r->tag == tag && r->tableIndex == -1)
                return r;
        return QueryResultRef();
    }
    bool back(std::initializer_list<int> tags, int msec = 20000)
    {
        return waitFor(
            [&] {
                for (int t : tags)
                    if (!result(t))
                        return false;
                return true;
            },
            msec);
    }

    ServerListRef servers;
};

// n procedures of "select now()" for cluster 1 alone.
CSql::QueryRef nows(int n, int cluster = 1)
{
    CSql::QueryRef q(new CSql::Query);
    for (int i = 0; i < n; ++i)
        q->addProcedure(4, ParamList());
    q->setClusters({cluster});
    return q;
}

CSql::QueryRef onCluster(CSql::QueryRef q, QList<int> clusters)
{
    q->setClusters(clusters);
    return q;
}

std::string text(const QueryResultRef& r)
{
    return RequestTest::text(r->result.error);
}

} // namespace

TEST(RpcBase, LoginLinksNoticesAndDisconnects)
{
    Rpc r{RpcCredentialsRef()};
    EXPECT_FALSE(r.base->isConnected());
    // Before any login no id belongs to a cluster.
    EXPECT_EQ(r.base->clusterOfId(7, 5), -1);

    const ServerListRef servers = r.base->queryServers(demo(), 1);
    ASSERT_TRUE(~servers);
    QList<int> ids;
    for (const ServerClusterRef& c : r.base->allClusters())
        ids << c->clusterId;
    EXPECT_EQ(ids, (QList<int>{1, 2, -1}));
    EXPECT_TRUE(r.base->isConnected());
    EXPECT_EQ(r.base->loginName(), JsRpcStandIn::value("STANDIN_DEMO_LOGIN"));
    // The active clusters, last first; the stand-in's logins carry no flags.
    QStringList notices;
    for (const ClusterNoticeRef& n : servers->notices)
        notices << QStringLiteral("%1 %2").arg(n->clusterId).arg(n->kind);
    EXPECT_EQ(notices, (QStringList{"2 old_login", "1 old_login"}));
    // Without the check a login that is no e-mail address is told to change.
    const ServerListRef again = r.base->queryServers(demo(), 0);
    ASSERT_EQ(again->notices.size(), 1);
    EXPECT_EQ(again->notices[0]->kind, QStringLiteral("lid_depricated"));
    EXPECT_EQ(again->notices[0]->clusterId, -1);

    r.base->resetConnection("-1");
    EXPECT_EQ(r.base->allClusters().size(), 3);
    r.base->resetConnection("5");
    EXPECT_EQ(r.base->clusters().size(), 2);
    r.base->resetConnection("2");
    ASSERT_EQ(r.base->clusters().size(), 1);
    EXPECT_EQ(r.base->clusters()[0]->clusterId, 1);
    EXPECT_TRUE(r.base->isConnected());
    r.base->resetConnection(QString());
    EXPECT_FALSE(r.base->isConnected());
    EXPECT_TRUE(r.base->allClusters().isEmpty());
    const int tag = r.post(nows(1));
    ASSERT_TRUE(r.back({tag}));
    EXPECT_EQ(r.result(tag)->result.error.code(), 6102);
}

namespace {

// The peer's cluster settings for one login (JSON), whether the login checks the active
// clusters, and the notices as "cluster kind text", in the order they come.
struct NoticeCase {
    const char* name;
    const char* clusters;
    int check;
    QStringList notices;
};

// Cluster 1's universe is "Harbour Works", cluster 2's "Orchard Co-op"; flags 256 are policy 1.
const NoticeCase kNoticeCases[] = {
    {"OldLogin", R"({"active": [{"cid": 1}]})", 1, {"1 old_login Harbour Works"}},
    {"ServerChangeByAddress",
     R"({"login_flags": {"1": 256}, "active": [{"cid": 1, "hbq_policy": 1, "jrpc_main": "http://127.0.0.1:9/dapi"}]})",
     1, {"1 server_change Harbour Works"}},
    {"ServerChangeByPolicy", R"({"login_flags": {"1": 256}, "active": [{"cid": 1, "hbq_policy": 2}]})", 1,
     {"1 server_change Harbour Works"}},
    {"ServerNew", R"({"active": [{"cid": 3, "name": "Three", "uni_names": ["North", "South"]}]})", 1,
     {"3 server_new North, South"}},
    {"NoLinkAndNoUniverse", R"({"active": [{"cid": 3, "name": "Three"}]})", 1, {}},
    {"HasBindedAccount",
     R"({"login_flags": {"1": 256}, "active": [{"cid": 1, "hbq_policy": 1, "hbq_binded": true}]})", 1,
     {"1 has_binded_account Harbour Works"}},
    {"NoneWhenTheLoginIsMarkedBound",
     R"({"login_flags": {"1": 257}, "active": [{"cid": 1, "hbq_policy": 1, "hbq_binded": true}]})", 1, {}},
    {"NoneWhenNothingChanged", R"({"login_flags": {"1": 256}, "active": [{"cid": 1, "hbq_policy": 1}]})", 1, {}},
    {"TheNameWithoutUniverses", R"({"active": [{"cid": 2, "uni_names": [], "name": "Renamed"}]})", 1,
     {"2 old_login Renamed"}},
    {"ReverseListOrder",
     R"({"login_flags": {"2": 512}, "active": [{"cid": 3, "uni_names": ["North"]}, {"cid": 1}, {"cid": 2}]})", 1,
     {"2 server_change Orchard Co-op", "1 old_login Harbour Works", "3 server_new North"}},
    {"LidDepricatedWithoutTheCheck", R"({"active": [{"cid": 1}]})", 0, {"-1 lid_depricated "}},
};

void PrintTo(const NoticeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Notices : public ::testing::TestWithParam<NoticeCase> {};

} // namespace

TEST_P(Notices, Case)
{
    const NoticeCase& c = GetParam();
    Rpc r{RpcCredentialsRef()};
    JsRpcStandIn::clusters(r.ns, QJsonDocument::fromJson(c.clusters).object());
    const ServerListRef servers = r.base->queryServers(demo(), c.check);
    ASSERT_TRUE(~servers);
    QStringList notices;
    for (const ClusterNoticeRef& n : servers->notices)
        notices << QStringLiteral("%1 %2 %3").arg(n->clusterId).arg(n->kind, n->text);
    EXPECT_EQ(notices, c.notices);
    // Every notice of an active cluster names the account's address there.
    for (const ClusterNoticeRef& n : servers->notices) {
        if (n->clusterId == 1 || n->clusterId == 2) {
            EXPECT_TRUE(n->email.contains('@')) << n->email.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Notices, ::testing::ValuesIn(kNoticeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RpcBase, AFailedLoginThrowsAndAReloginKeepsTheIds)
{
    Rpc r{RpcCredentialsRef()};
    EXPECT_THROW(r.base->queryServers(account("demo", "wrong"), 0), Vimu::Error);
    r.base->queryServers(demo(), 0);
    // User rows of both clusters: the map learns them.
    const SqlResult users = r.base->blockingQuery(RequestTest::query(150, {Vimu::Variant(Vimu::Variant::StringList{
                                                                              "2", "5", "70001"})}));
    ASSERT_FALSE(users.failed()) << RequestTest::text(users.error);
    // The demo user is 2 on cluster 1: its client id is tagged with the cluster.
    const int tagged = (1 << 16) | 2;
    EXPECT_EQ(r.base->clusterOfId(7, tagged), 1);
    EXPECT_EQ(r.base->mapId(7, tagged), QVariant(2));
    r.base->relogin();
    EXPECT_TRUE(r.base->isConnected());
    EXPECT_EQ(r.base->clusterOfId(7, tagged), 1);
    EXPECT_EQ(r.base->clusters().size(), 2);
}

TEST(RpcBase, ProcedureSumsSplitBatches)
{
    Rpc r;
    r.base->setPacing(0.3);
    const int a = r.post(nows(30));
    const int b = r.post(nows(15));
    const int c = r.post(nows(10));
    ASSERT_TRUE(r.back({a, b, c}));
    EXPECT_EQ(r.calls(), 2);
    EXPECT_EQ(r.result(a)->result.tableCount(), 30) << text(r.result(a)) << r.result(a)->result.error.code();
    EXPECT_EQ(r.result(b)->result.tableCount(), 15);
    EXPECT_EQ(r.result(c)->result.tableCount(), 10);
    EXPECT_FALSE(r.result(c)->result.failed()) << text(r.result(c));

    const int big = r.post(nows(60));
    const int small = r.post(nows(1));
    ASSERT_TRUE(r.back({big, small}));
    EXPECT_EQ(r.calls(), 4);
    EXPECT_EQ(r.result(big)->result.tableCount(), 60);
}

TEST(RpcBase, RequestsWithinThePacingShareABatchAndUrgentOnesGoAtOnce)
{
    Rpc r;
    r.base->setPacing(0.3);
    const int a = r.post(nows(1));
    const int b = r.post(nows(1));
    const int c = r.post(nows(1));
    ASSERT_TRUE(r.back({a, b, c}));
    EXPECT_EQ(r.calls(), 1);

    r.base->setPacing(2.0);
    r.sink.results.clear();
    const int slow = r.post(nows(1));
    const int urgent = r.post(nows(1), 3);
    ASSERT_TRUE(r.back({urgent}));
    EXPECT_FALSE(~r.result(slow)) << "the ordinary request waits for the pacing";
    EXPECT_EQ(r.calls(), 2);
    ASSERT_TRUE(r.back({slow}));
    EXPECT_EQ(r.calls(), 3);
}

TEST(RpcBase, CancelOneOrBothOfARunningBatch)
{
    Rpc r;
    r.base->setPacing(0.2);
    const auto sleeping = [] {
        return onCluster(RequestTest::textQuery(QStringLiteral("select \"testSleep\"(0.6)")), {1});
    };
    int a = r.post(sleeping());
    int b = r.post(sleeping());
    ASSERT_TRUE(waitFor([&] { return r.calls() == 1; }));
    r.base->cancelQuery(a, false);
    ASSERT_TRUE(r.back({a, b}));
    EXPECT_EQ(r.result(a)->result.error.code(), 6009);
    EXPECT_FALSE(r.result(b)->result.failed()) << text(r.result(b));
    EXPECT_EQ(r.result(b)->result.tableCount(), 1);

    QElapsedTimer clock;
    a = r.post(sleeping());
    b = r.post(sleeping());
    ASSERT_TRUE(waitFor([&] { return r.calls() == 2; }));
    clock.start();
    r.base->cancelQuery(a, false);
    r.base->cancelQuery(b, false);
    ASSERT_TRUE(r.back({a, b}));
    EXPECT_LT(clock.elapsed(), 500) << "the batch is aborted, not waited for";
    EXPECT_EQ(r.result(a)->result.error.code(), 6009);
    EXPECT_EQ(r.result(b)->result.error.code(), 6009);
    EXPECT_EQ(r.base->pendingCount(), 0);
}

TEST(RpcBase, LabelsReplaceAndAMissingLinkSendsNothing)
{
    Rpc r;
    r.base->setPacing(0.3);
    const int first = r.post(nows(1), 2, "senderXlist");
    const int second = r.post(nows(1), 2, "senderXlist");
    ASSERT_TRUE(r.back({first, second}));
    EXPECT_EQ(r.result(first)->result.error.code(), 6009);
    EXPECT_FALSE(r.result(second)->result.failed());

    const int before = r.calls();
    const int lost = r.post(onCluster(RequestTest::query(4), {1, 7}));
    ASSERT_TRUE(r.back({lost}));
    EXPECT_EQ(r.result(lost)->result.error.code(), 6402);
    EXPECT_EQ(text(r.result(lost)), "Cluster is invalid 7#0");
    EXPECT_EQ(r.calls(), before);
}

TEST(RpcBase, WritesGoToThePrimaryAndReadsToTheOtherInstance)
{
    Rpc r;
    const int read = r.post(nows(2, 2));
    ASSERT_TRUE(r.back({read}));
    EXPECT_EQ(r.calls("/dapi2/rpc.php"), 1);
    EXPECT_EQ(r.calls(), 0);
    // A change (kind 3) of user 5 on cluster 2 with a value the server refuses: it is the
    // instance that counts here, not the change.
    const int write = r.post(onCluster(RequestTest::query(124, {Vimu::Variant(-1), "x", "y"}), {2}));
    ASSERT_TRUE(r.back({write}));
    EXPECT_EQ(r.calls(), 1);
    EXPECT_EQ(r.calls("/dapi2/rpc.php"), 1);
}

TEST(RpcBase, ExpiredSessionsAreRestarted)
{
    PgTest::TempUser user("rpcexp");
    Rpc r{account(QString::fromStdString(user.login), QString::fromStdString(user.password))};
    ASSERT_EQ(r.base->clusters().size(), 1);
    const std::string sid = r.base->clusters()[0]->token.toStdString();
    PgTest::superuser().exec("select ctl_fail_resume($1, 1)", {sid});
    const int once = r.post(nows(1));
    ASSERT_TRUE(r.back({once}));
    RequestTest::spin(100);
    EXPECT_EQ(r.sink.results.size(), 1u) << "only the final result";
    EXPECT_FALSE(r.result(once)->result.failed()) << text(r.result(once));
    EXPECT_EQ(r.calls(), 2);

    const std::string sid2 = r.base->clusters()[0]->token.toStdString();
    PgTest::superuser().exec("select ctl_fail_resume($1, 1)", {sid2});
    const SqlResult blocking = r.base->blockingQuery(nows(1));
    EXPECT_FALSE(blocking.failed()) << RequestTest::text(blocking.error);
    EXPECT_EQ(blocking.tableCount(), 1);

    PgTest::superuser().exec("select ctl_fail_user_resume($1, -1)", {std::to_string(user.id)});
    const int always = r.post(nows(1));
    ASSERT_TRUE(r.back({always}, 30000));
    EXPECT_EQ(text(r.result(always)), "Restarted session error#1");
    PgTest::superuser().exec("select ctl_fail_user_resume($1, 0)", {std::to_string(user.id)});
}

TEST(RpcBase, TextQueriesAreNotServed)
{
    Rpc r;
    const SqlResult blocking = r.base->blockingQueryText("select 1", PSql::Params(), RequestTest::procedures({0}), false);
    EXPECT_EQ(blocking.error.code(), 6012);
    const int tag = r.base->postQueryText(&r.sink, "select 1", 1, false, PSql::Params(), RequestTest::procedures({0}),
                                          PSql::Params(), 2, QString(), false, false);
    ASSERT_TRUE(r.back({tag}));
    EXPECT_EQ(r.result(tag)->result.error.code(), 6012);
}

TEST(RpcBase, DestroyedDuringALongBlockingCallReturnsQuickly)
{
    Rpc r;
    r.base->setStopWait(0.3);
    JsRpcStandIn::fault(r.ns + "/dapi/rpc.php", {{"fault", "delay"}, {"seconds", 60}}, 1);
    SqlResult result;
    std::thread caller([&] { result = r.base->blockingQuery(nows(1)); });
    ASSERT_TRUE(waitFor([&] { return r.calls() == 1; }));
    QElapsedTimer clock;
    clock.start();
    std::thread killer([&] { r.base.drop(); });
    caller.join();
    killer.join();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(result.failed());
}

TEST(RpcBase, ClusterDriversVerifyWithThePinnedAuthority)
{
    if (!JsRpcStandIn::env().has("STANDIN_TLS_CA"))
        GTEST_SKIP() << "the stand-in runs without TLS";
    for (const char* ca : {"STANDIN_TLS_CA", "STANDIN_TLS_WRONG_CA"}) {
        SCOPED_TRACE(ca);
        Rpc r{RpcCredentialsRef()};
        r.base->setAddress(JsRpcStandIn::loginUrl(true) + r.ns);
        // Trusting the right authority for the login first, so that the clusters are linked.
        r.base->setSslConfiguration(JsRpcStandIn::trusting(JsRpcStandIn::value("STANDIN_TLS_CA")));
        r.base->queryServers(demo(), 0);
        r.base->setSslConfiguration(JsRpcStandIn::trusting(JsRpcStandIn::value(ca)));
        const SqlResult answer = r.base->blockingQuery(nows(1, 2));
        EXPECT_EQ(answer.failed(), std::string(ca) == "STANDIN_TLS_WRONG_CA") << RequestTest::text(answer.error);
    }
}

TEST(RpcBase, AnAnswerForAnotherBatchEndsItUnread)
{
    Rpc r;
    JsRpcStandIn::fault(r.ns + "/dapi/rpc.php", {{"fault", "wrongid"}}, 1);
    // Procedure 4 goes to both clusters: cluster 1's answer carries another batch's id. The
    // HTTP reply already refuses an answer to another id, before the batch compares it.
    const int tag = r.post(RequestTest::query(4), 3);
    ASSERT_TRUE(r.back({tag}));
    const SqlResult& result = r.result(tag)->result;
    EXPECT_TRUE(result.failed());
    EXPECT_NE(text(r.result(tag)).find("invalid response id"), std::string::npos) << text(r.result(tag));
    EXPECT_EQ(result.tableCount(), 0) << "no answer of the batch is read";
    EXPECT_EQ(r.calls(), 1) << "an answer to another id is no expired session: not sent again";
}

TEST(RpcBase, TheSameServerIdOfTwoClustersGetsTwoClientIds)
{
    Rpc r;
    const SqlResult users =
        r.base->blockingQuery(RequestTest::query(150, {Vimu::Variant(Vimu::Variant::StringList{"5"})}));
    ASSERT_FALSE(users.failed()) << RequestTest::text(users.error);
    ASSERT_EQ(users.tableCount(), 1);
    QMap<int, QVariant> byCluster;
    for (const QVariant& id : users.tables[0]->columnValues(0))
        byCluster.insert(r.base->clusterOfId(7, id), id);
    ASSERT_EQ(byCluster.keys(), (QList<int>{1, 2}));
    EXPECT_NE(byCluster[1], byCluster[2]);
    for (int cluster : {1, 2}) {
        EXPECT_EQ(r.base->mapId(7, byCluster[cluster]), QVariant(5));
        EXPECT_EQ(r.base->mapIdForCluster(7, cluster, 5), byCluster[cluster]);
    }
}

TEST(RpcBase, ADestroyedInterfacePostsNothing)
{
    Rpc r;
    r.base->setPacing(0.5);
    r.post(nows(1));
    r.post(nows(1), 3);
    r.base.drop();
    RequestTest::spin(700);
    EXPECT_TRUE(r.sink.results.empty());
}
