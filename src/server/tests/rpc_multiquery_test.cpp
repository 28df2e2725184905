// Cutting requests into one "queryMulti" call per cluster, without a network: routing by
// rule, named clusters and multi-server parameters, nested calls, the slots of several
// requests, and the answers put back into the slots with their checks.

#include "support/requesttest.h"

#include "engine/clusteridmap.h"
#include "engine/rpc/clusterengine.h"
#include "engine/rpc/multiquery.h"
#include "engine/vimuqt.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Server user 5 of cluster 1 and of cluster 2, as the client knows them.
struct Ids {
    ClusterIdMap map;
    int user5of1 = 0;
    int user5of2 = 0;

    Ids()
    {
        map.registerServerKinds(true);
        user5of1 = map.mapValue(7, 5, 1).toInt();
        user5of2 = map.mapValue(7, 5, 2).toInt();
    }
};

Vimu::Variant list(std::initializer_list<QString> items)
{
    Vimu::Variant::StringList l;
    for (const QString& s : items)
        l.push_back(qStringToVimuString(s));
    return Vimu::Variant(l);
}

// Per cluster: its values as text.
std::map<int, std::vector<std::string>> values(const MultiQuery& batch)
{
    std::map<int, std::vector<std::string>> out;
    for (auto it = batch.calls.cbegin(); it != batch.calls.cend(); ++it) {
        std::vector<std::string>& v = out[it.key()];
        for (const Vimu::Variant& value : it->params)
            v.push_back(value.isNull() ? "NULL" : std::string(value.asString().utf8()));
    }
    return out;
}

struct RouteCase {
    const char* name;
    std::function<CSql::QueryRef(const Ids&)> query;
    std::map<int, std::vector<std::string>> expected;
    // Empty: no error.
    std::string error;
};

CSql::QueryRef one(int id, std::initializer_list<Param> params, QList<int> clusters = {})
{
    ParamList block;
    for (const Param& p : params)
        block << p;
    CSql::QueryRef q(new CSql::Query(id, block));
    q->setClusters(clusters);
    return q;
}

const RouteCase kRoutes[] = {
    {"Rule0OneKnownIdGoesToItsClusterAsItsOwnId",
     [](const Ids& ids) { return one(103, {Param(ids.user5of2)}); }, {{2, {"5"}}}, ""},
    {"Rule0UnknownIdGoesEverywhereUnchanged", [](const Ids&) { return one(103, {Param(777)}); },
     {{1, {"777"}}, {2, {"777"}}}, ""},
    {"Rule1Broadcasts", [](const Ids&) { return one(4, {}); }, {{1, {}}, {2, {}}}, ""},
    {"Rule1WithANamedCluster", [](const Ids&) { return one(4, {}, {2}); }, {{2, {}}}, ""},
    {"Rule2NeedsANamedCluster", [](const Ids&) { return one(9, {}); }, {},
     "The Specified Server Query does not exist in query"},
    {"Rule2WithANamedCluster", [](const Ids&) { return one(9, {}, {2}); }, {{2, {}}}, ""},
    {"Rule3TakesTheLowestClusterBesideTheNamedOnes", [](const Ids&) { return one(300, {}, {2}); },
     {{1, {}}, {2, {}}}, ""},
    {"Rule4WithoutIdsOrClustersFails", [](const Ids&) { return one(10307, {Param("x")}); }, {},
     "The Multi Servers do not exists. Procedure: select \"isExistsLogin\"(?), Params x"},
    {"Rule4WithANamedCluster", [](const Ids&) { return one(10307, {Param("x")}, {1}); }, {{1, {"x"}}}, ""},
    {"Rule5IsRefused", [](const Ids&) { return one(121, {Param("x")}); }, {},
     "The Sql Server Query does not try send by new protocol. Procedure: select \"userResetPassword\"(?)"},
    {"ArrayOfUsersOfBothClustersOneListEach",
     [](const Ids& ids) {
         return one(150, {Param(list({QString::number(ids.user5of1), QString::number(ids.user5of2), "x"}))});
     },
     {{1, {"5,x"}}, {2, {"5,x"}}}, ""},
    {"ListForASingleValueOneIdPerCluster",
     [](const Ids& ids) {
         return one(103, {Param(list({QString::number(ids.user5of1), QString::number(ids.user5of2)}))});
     },
     {{1, {"5"}}, {2, {"5"}}}, ""},
    {"FewerValuesThanNamedClustersFails", [](const Ids& ids) { return one(103, {Param(ids.user5of2)}, {1, 2, 3}); },
     {}, "The Multi Server Query do not equal param size"},
};

class Route : public ::testing::TestWithParam<RouteCase> {};

void PrintTo(const RouteCase& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace

TEST_P(Route, Case)
{
    RequestTest::app();
    Ids ids;
    const RouteContext route{{1, 2}, &ids.map};
    const RouteCase& c = GetParam();
    try {
        const MultiQueryRef batch = MultiQuery::build({c.query(ids)}, route);
        EXPECT_TRUE(c.error.empty()) << "no error";
        // A string list travels as one value: compare its items joined.
        std::map<int, std::vector<std::string>> got = values(*batch);
        for (auto& [cluster, v] : got)
            for (std::string& s : v)
                for (char& ch : s)
                    if (ch == '\n' || ch == ';')
                        ch = ',';
        EXPECT_EQ(got, c.expected);
    } catch (const Vimu::Error& e) {
        ASSERT_FALSE(c.error.empty()) << RequestTest::text(e);
        EXPECT_EQ(e.code(), 1);
        EXPECT_NE(RequestTest::text(e).find(c.error), std::string::npos) << RequestTest::text(e);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, Route, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST(MultiQuery, SlotsTextsNestedCallsAndThePrimaryFlag)
{
    RequestTest::app();
    Ids ids;
    const RouteContext route{{1, 2}, &ids.map};
    CSql::QueryRef first(new CSql::Query);
    first->addProcedure(4, ParamList()).addProcedure(3, ParamList()).addProcedure(4, ParamList());
    first->setClusters({1});
    // A nested call in place of the second placeholder: its text in parentheses, its
    // values between those of the first and the third.
    CSql::QueryRef second(new CSql::Query);
    second->setClusters({1});
    second->addProcedure(158, ParamList() << Param(7) << Param::procedure(103) << Param("b") << Param("c"));
    second->additiveProcedures.insert(103, ParamList() << Param(9));
    second->addProcedure(4, ParamList());
    const MultiQueryRef batch = MultiQuery::build({first, second}, route);
    ASSERT_EQ(batch->results.size(), 5);
    ASSERT_EQ(batch->calls.keys(), QList<int>{1});
    const ClusterCall& call = batch->calls[1];
    EXPECT_EQ(call.resultSlots, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(call.text.contains(
        QStringLiteral("\"pageUserAdd\"(?::integer,(select \"userGetFirstName\"(?::integer))::text,?::text,?::text);")))
        << call.text.toStdString();
    EXPECT_EQ(values(*batch)[1], (std::vector<std::string>{"7", "9", "b", "c"}));
    EXPECT_EQ(call.procedures.size(), 5);
    EXPECT_EQ(call.procedures[3].paramCount, 4);
    // A procedure that creates: its request and the whole batch go to the primary.
    EXPECT_TRUE(batch->needsPrimary);
    EXPECT_TRUE(second->modifying);
    EXPECT_FALSE(first->modifying);
    // The sent record is written afresh on every build.
    MultiQuery::build({first}, route);
    EXPECT_EQ(first->sentStatements.size(), 3);
}

namespace {

JsRpc::ResultRef rows(int cluster, int n)
{
    QJsonArray r;
    for (int i = 0; i < n; ++i)
        r.append(QJsonArray{cluster * 100 + i});
    return JsRpc::ResultRef(new JsRpc::Result(
        QJsonObject{{"columns", QJsonArray{QJsonObject{{"name", "n"}, {"type", "int4"}}}}, {"rows", r}}, 0.01, cluster,
        4));
}

} // namespace

TEST(MultiQuery, AnswersOfTwoClustersMakeOneTableAndMismatchesEndTheBatch)
{
    RequestTest::app();
    const RouteContext route{{1, 2}, nullptr};
    MultiQueryRef batch = MultiQuery::build({one(4, {})}, route);
    EXPECT_EQ(batch->state(), MultiQuery::Waiting);
    batch->applyClusterResult(1, {rows(1, 3)});
    EXPECT_EQ(batch->state(), MultiQuery::Waiting);
    batch->applyClusterResult(2, {rows(2, 4)});
    ASSERT_EQ(batch->state(), MultiQuery::Finished);
    ClusterIdMap map;
    map.registerServerKinds(true);
    const SqlTable table(*batch->results[0], map);
    EXPECT_EQ(table.rows.size(), 7);

    batch = MultiQuery::build({one(4, {})}, route);
    batch->applyClusterResult(1, {rows(1, 1), rows(1, 1)});
    EXPECT_EQ(batch->state(), MultiQuery::Finished);
    EXPECT_EQ(batch->error.code(), 1);
    EXPECT_NE(RequestTest::text(batch->error).find("The Server Result size do not equal sended procedures size"),
              std::string::npos);
    // The first error stays; nothing more is applied.
    batch->applyClusterResult(3, {});
    EXPECT_NE(RequestTest::text(batch->error).find("size"), std::string::npos);

    batch = MultiQuery::build({one(4, {})}, route);
    batch->applyClusterResult(3, {rows(3, 1)});
    EXPECT_EQ(RequestTest::text(batch->error), "The Queries does not cluster. Cluster id: 3");
    batch->reset();
    EXPECT_EQ(batch->state(), MultiQuery::Idle);
    EXPECT_EQ(batch->id, -1);
}

TEST(ClusterEngine, AClusterWithoutALinkStartsNoCall)
{
    RequestTest::app();
    ClusterEngine engine;
    engine.link(7);
    try {
        engine.sendMultiQuery(4, {one(4, {}, {7})});
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6402);
        EXPECT_EQ(RequestTest::text(e), "Cluster is invalid 7#0");
    }
    EXPECT_EQ(engine.pollReplies(), MultiQuery::Idle);
}

TEST(ClusterNotices, EveryKindInReverseListOrder)
{
    QMap<int, ClusterLinkRef> links;
    const auto linked = [&](int id, int flags, const QString& url) {
        ClusterLinkRef link(new ClusterLink);
        link->cluster = ServerClusterRef(new ServerCluster);
        link->cluster->clusterId = id;
        link->cluster->loginFlags = flags;
        link->cluster->rpcUrl = url + "/rpc.php";
        links.insert(id, link);
    };
    const auto active = [](int id, const QString& url, int policy, bool bound, QStringList universes) {
        ActiveClusterRef a(new ActiveCluster);
        a->clusterId = id;
        a->name = QStringLiteral("C%1").arg(id);
        a->mainRpcAddress = url;
        a->listPolicy = policy;
        a->bound = bound;
        a->universeNames = universes;
        a->email = "u@example.org";
        return a;
    };
    linked(1, 0, "http://a/dapi");
    linked(2, 0x100, "http://b/dapi");
    linked(3, 0x100, "http://c/dapi");
    linked(4, 0x100, "http://d/dapi");
    linked(5, 0x101, "http://e/dapi");
    linked(6, 0x100, "http://f/dapi");
    const QList<ActiveClusterRef> list{
        active(1, "http://a/dapi", 0, false, {}),            // old_login
        active(2, "http://moved/dapi", 1, false, {}),        // server_change by address
        active(3, "http://c/dapi", 2, false, {}),            // server_change by policy
        active(4, "http://d/dapi", 1, true, {"U1", "U2"}),   // has_binded_account
        active(5, "http://e/dapi", 1, true, {}),             // none: bound here already
        active(6, "http://f/dapi", 1, false, {}),            // none
        active(8, "http://h/dapi", 0, false, {"New"}),       // server_new
        active(9, "http://i/dapi", 0, false, {}),            // none: no universe
    };
    const QList<ClusterNoticeRef> notices = clusterNotices(links, list);
    QStringList got;
    for (const ClusterNoticeRef& n : notices)
        got << QStringLiteral("%1 %2 %3").arg(n->clusterId).arg(n->kind, n->text);
    EXPECT_EQ(got, (QStringList{"8 server_new New", "4 has_binded_account U1, U2", "3 server_change C3",
                                "2 server_change C2", "1 old_login C1"}));
    EXPECT_EQ(links[2]->cluster->listName, QStringLiteral("C2"));
}
