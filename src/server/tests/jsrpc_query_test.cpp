// Queries of the JSON-RPC driver on the server stand-in: "queryMulti" asynchronous and
// blocking, typed tables, two clusters in one table, the call's time per result, routing to
// the primary instance, errors and cancels, parameter values read back by the server
// exactly as meant, and a log at debug level 4 that holds no password, token or value.
// The process runs in New York's zone, so time stamps meet both daylight-saving changes.

#include "engine/clusteridmap.h"
#include "engine/vimuqt.h"
#include "jsonrpc/jsrpcdriver.h"
#include "jsonrpc/qjsonrpchttpclient.h"
#include "jsonrpc/qjsonrpcservicereply.h"

#include <gtest/gtest.h>

#include "support/jsonrpc_testing.h"
#include "support/jsrpc_standin.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTime>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

using JsRpcStandIn::calls;
using JsRpcStandIn::loginUrl;
using JsonRpcTest::waitFor;

namespace {

const bool gZone = [] {
    setenv("TZ", "America/New_York", 1);
    tzset();
    return true;
}();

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

PSql::Params params(std::initializer_list<Vimu::Variant> values)
{
    return PSql::Params(new PSql::ParamValues(values));
}

// Every statement converted as catalogue id `id`, each taking its share of the values.
ProcedureList procedures(std::initializer_list<int> valueCounts, int id = 500)
{
    ProcedureList list;
    for (int n : valueCounts)
        list.append({id, n});
    return list;
}

Vimu::TimeStamp utc(int year, Vimu::Date::Month month, int day, int h, int m, int s, int micro = 0)
{
    return Vimu::TimeStamp(Vimu::DateTime(Vimu::Date(year, month, day), Vimu::Time(h, m, s, micro)), true);
}

class JsRpcQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gZone);
        ns = new QString(JsRpcStandIn::uniqueNamespace());
        JsRpc::Driver login;
        login.setAddressList(loginUrl() + *ns);
        clusters = new QList<ServerClusterRef>(login.sessionStartByPassword(
            JsRpcStandIn::value("STANDIN_DEMO_LOGIN"), JsRpcStandIn::value("STANDIN_DEMO_PASSWORD"), 2));
    }
    static void TearDownTestSuite()
    {
        JsRpcStandIn::reset(*ns);
        delete clusters;
        delete ns;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void SetUp() override
    {
        ASSERT_EQ(clusters->size(), 3);
        for (int i = 0; i < 2; ++i) {
            drivers[i] = std::make_unique<JsRpc::Driver>();
            drivers[i]->checkSession(clusters->at(i));
        }
        map.registerServerKinds(true);
    }
    void TearDown() override
    {
        for (auto& d : drivers)
            d.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    JsRpc::Driver& cluster(int id) { return *drivers[id - 1]; }

    JsRpc::QueryRef finished(JsRpc::QueryRef q)
    {
        EXPECT_TRUE(waitFor([&] { return q->isFinished(); }));
        return q;
    }

    // The answer's tables, asynchronously (batch number 3) or blocking.
    QList<SqlTableRef> run(int clusterId, const QString& sql, const PSql::Params& values, const ProcedureList& procs,
                           bool blocking)
    {
        PSql::ParamValues all{Vimu::Variant(qStringToVimuString(sql))};
        if (~values)
            all.insert(all.end(), values->begin(), values->end());
        const PSql::Params p(new PSql::ParamValues(all));
        QList<JsRpc::ResultRef> results;
        if (blocking) {
            results = cluster(clusterId).startQueryBlocking("queryMulti", p, procs, false);
        } else {
            JsRpc::QueryRef q = finished(cluster(clusterId).startQuery("queryMulti", p, procs, 3, false));
            const Vimu::Error e = q->error();
            EXPECT_FALSE(~e) << text(e);
            EXPECT_EQ(q->responseId(), 3);
            results = q->results();
        }
        QList<SqlTableRef> tables;
        for (const JsRpc::ResultRef& r : results)
            tables << SqlTableRef(new SqlTable(*r, map));
        return tables;
    }

    static QString* ns;
    static QList<ServerClusterRef>* clusters;
    std::unique_ptr<JsRpc::Driver> drivers[2];
    ClusterIdMap map;
};

QString* JsRpcQueryTest::ns = nullptr;
QList<ServerClusterRef>* JsRpcQueryTest::clusters = nullptr;

TEST_F(JsRpcQueryTest, TablesAreTypedByEveryColumnTypeOnBothPaths)
{
    const QString sql = QStringLiteral(
        "select true as b, 7::int2 as s, ?::int4 as i, ?::int8 as big, 1.5::float4 as f, ?::float8 as d, "
        "12.5::numeric as n, ?::text as t, 'v'::varchar as vc, 'c'::char(2) as bp, 'nm'::name as nm, "
        "'{\"a\": 1}'::json as j, ?::date as day, ?::time as at, ?::timestamptz as ts, "
        "timestamp '2024-01-01 10:00:00' as lts, '00000000-0000-0000-0000-00000000002a'::uuid as u, "
        "pg_sleep(0) as v, null::int4 as nothing;");
    const PSql::Params values =
        params({Vimu::Variant(-5), Vimu::Variant(9007199254740993LL), Vimu::Variant(0.1), Vimu::Variant("grüße"),
                Vimu::Variant(Vimu::Date(2024, Vimu::Date::February, 29)), Vimu::Variant(Vimu::Time(9, 5, 3, 250000)),
                Vimu::Variant(utc(2024, Vimu::Date::July, 1, 16, 30, 0))});
    for (bool blocking : {false, true}) {
        const QList<SqlTableRef> tables = run(1, sql, values, procedures({7}), blocking);
        ASSERT_EQ(tables.size(), 1);
        const SqlTable& t = *tables[0];
        EXPECT_EQ(str(t.columns.join(",")), "b,s,i,big,f,d,n,t,vc,bp,nm,j,day,at,ts,lts,u,v,nothing");
        ASSERT_EQ(t.rows.size(), 1);
        const SqlTable::Row& r = *t.rows[0];
        EXPECT_EQ(r[0], QVariant(true));
        EXPECT_EQ(r[1], QVariant(7));
        EXPECT_EQ(r[2], QVariant(-5));
        EXPECT_EQ(r[3], QVariant(9007199254740993LL));
        EXPECT_EQ(r[4], QVariant(1.5f));
        EXPECT_EQ(r[5], QVariant(0.1));
        EXPECT_EQ(r[6], QVariant(12.5));
        EXPECT_EQ(r[7], QVariant(QString("grüße")));
        EXPECT_EQ(r[8], QVariant(QString("v")));
        EXPECT_EQ(r[9], QVariant(QString("c ")));
        EXPECT_EQ(r[10], QVariant(QString("nm")));
        EXPECT_EQ(QJsonDocument::fromJson(r[11].toString().toUtf8()).object()["a"].toInt(), 1);
        EXPECT_EQ(r[12], QVariant(QDate(2024, 2, 29)));
        EXPECT_EQ(r[13], QVariant(QTime(9, 5, 3, 250)));
        EXPECT_EQ(r[14].toDateTime(), QDateTime(QDate(2024, 7, 1), QTime(16, 30), Qt::UTC));
        EXPECT_EQ(r[14].toDateTime().time(), QTime(12, 30));
        EXPECT_EQ(r[15].toDateTime(), QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
        EXPECT_EQ(r[16], QVariant(QString("00000000-0000-0000-0000-00000000002a")));
        EXPECT_TRUE(r[17].isNull());
        EXPECT_TRUE(r[18].isNull());
        EXPECT_GT(t.bytes, 0);
    }
}

TEST_F(JsRpcQueryTest, TwoClustersMakeOneTableLowerClusterFirst)
{
    const QString sql = QStringLiteral("select ?::int4 as n, current_database()::text as db from generate_series(1, 2);");
    for (int id : {100, 500}) {
        QList<JsRpc::ResultRef> parts;
        for (int c : {2, 1}) {
            const PSql::Params p = params({Vimu::Variant(qStringToVimuString(sql)), Vimu::Variant(c * 10)});
            JsRpc::QueryRef q = finished(cluster(c).startQuery("queryMulti", p, procedures({1}, id), 1, true));
            ASSERT_FALSE(~q->error()) << text(q->error());
            parts << q->results();
        }
        ASSERT_EQ(parts.size(), 2);
        parts[0]->append(*parts[1]);
        const SqlTable t(*parts[0], map);
        ASSERT_EQ(t.rows.size(), 4);
        const QStringList expected = id == 100 ? QStringList{"n", "db", "cluster_id"} : QStringList{"n", "db"};
        EXPECT_EQ(t.columns, expected);
        for (int r = 0; r < 4; ++r) {
            const int c = r < 2 ? 1 : 2;
            EXPECT_EQ((*t.rows[r])[0].toInt(), c * 10);
            EXPECT_EQ(str((*t.rows[r])[1].toString()), c == 1 ? "tolvare" : "tolvare2");
            if (id == 100)
                EXPECT_EQ((*t.rows[r])[2], QVariant(c));
        }
    }
}

TEST_F(JsRpcQueryTest, AsynchronousResultsShareTheCallsTimeBlockingOnesTakeItWhole)
{
    const PSql::Params p = params({Vimu::Variant("select 1 as a; select \"testSleep\"(0.3) as s; select 2 as b;")});
    JsRpc::QueryRef q = finished(cluster(1).startQuery("queryMulti", p, procedures({0, 0, 0}), 9, false));
    const QList<JsRpc::ResultRef> shared = q->results();
    ASSERT_EQ(shared.size(), 3);
    EXPECT_EQ(shared[0]->seconds(), shared[2]->seconds());
    EXPECT_GE(3 * shared[0]->seconds(), 0.3);
    EXPECT_LT(shared[0]->seconds(), 0.3);

    const QList<JsRpc::ResultRef> whole = cluster(1).startQueryBlocking("queryMulti", p, procedures({0, 0, 0}), false);
    ASSERT_EQ(whole.size(), 3);
    for (const JsRpc::ResultRef& r : whole)
        EXPECT_GE(r->seconds(), 0.3);
}

TEST_F(JsRpcQueryTest, WritesGoToThePrimaryReadsToTheOtherInstance)
{
    const PSql::Params p = params({Vimu::Variant("select 1 as one;")});
    const int primary = calls(*ns + "/dapi/rpc.php");
    const int other = calls(*ns + "/dapi2/rpc.php");
    finished(cluster(2).startQuery("queryMulti", p, procedures({0}), 1, true));
    cluster(2).startQueryBlocking("queryMulti", p, procedures({0}), false);
    EXPECT_EQ(calls(*ns + "/dapi/rpc.php"), primary + 1);
    EXPECT_EQ(calls(*ns + "/dapi2/rpc.php"), other + 1);
    EXPECT_EQ(str(replyAddress(cluster(2).currentQuery()->reply())), str(clusters->at(1)->rpcUrl));
}

TEST_F(JsRpcQueryTest, ErrorsCancelsAndMissingServers)
{
    const QString sql = QStringLiteral("select \"testError\"('22012', 'division by nothing');");
    const PSql::Params p = params({Vimu::Variant(qStringToVimuString(sql))});
    const QString url = clusters->at(0)->rpcUrl;
    JsRpc::QueryRef q = finished(cluster(1).startQuery("queryMulti", p, procedures({0}), 2, false));
    EXPECT_EQ(q->error().code(), 6402);
    EXPECT_EQ(text(q->error()), str("division by nothing \nUrl: " + url + ". Details: rpc::queryMulti " + sql));
    const Vimu::Error blocking = errorOf([&] { cluster(1).startQueryBlocking("queryMulti", p, procedures({0}), false); });
    EXPECT_EQ(blocking.code(), 6402);
    EXPECT_EQ(text(blocking), str("division by nothing \nUrl: " + url + "."));

    // A query asked before it finished, then cancelled.
    const PSql::Params slow = params({Vimu::Variant("select \"testSleep\"(5) as s;")});
    JsRpc::QueryRef pending = cluster(1).startQuery("queryMulti", slow, procedures({0}), 4, false);
    EXPECT_FALSE(pending->isFinished());
    EXPECT_EQ(pending->error().code(), 6402);
    EXPECT_EQ(text(pending->error()), str("Query is not finished yet.\nUrl " + url + "."));
    EXPECT_EQ(cluster(1).currentQuery().constObj(), pending.constObj());
    cluster(1).cancelQuery();
    EXPECT_FALSE(cluster(1).currentQuery());
    finished(pending);
    EXPECT_EQ(pending->error().code(), 6102);
    EXPECT_TRUE(pending->results().isEmpty());

    // The pending query handed over.
    JsRpc::QueryRef started = cluster(1).startQuery("queryMulti", params({Vimu::Variant("select 1;")}),
                                                    procedures({0}), 5, false);
    JsRpc::QueryRef taken = cluster(1).queryRef();
    EXPECT_EQ(taken.constObj(), started.constObj());
    EXPECT_FALSE(cluster(1).currentQuery());
    finished(taken);

    JsRpc::Driver detached;
    for (bool blockingCall : {false, true}) {
        const Vimu::Error e = errorOf([&] {
            if (blockingCall)
                detached.startQueryBlocking("queryMulti", p, procedures({0}), false);
            else
                detached.startQuery("queryMulti", p, procedures({0}), 1, false);
        });
        EXPECT_EQ(e.code(), 6403);
        EXPECT_EQ(text(e), "Server wasn't found trying to update session key");
    }
}

TEST_F(JsRpcQueryTest, TheServerReadsEveryValueExactlyAsMeant)
{
    const Vimu::TimeStamp stamps[] = {
        utc(2024, Vimu::Date::March, 10, 6, 59, 59, 500000), // 01:59:59.5 standard time
        utc(2024, Vimu::Date::March, 10, 7, 0, 0),           // 03:00 summer time
        utc(2024, Vimu::Date::November, 3, 5, 30, 0),        // the first 01:30
        utc(2024, Vimu::Date::November, 3, 6, 30, 0),        // the second 01:30
    };
    Vimu::Variant::StringList items;
    for (const char* item : {"a\"b", "}", "{", "back\\slash", " blank ", "", "x,y", "NULL"})
        items.push_back(Vimu::String(item));
    const char bytes[] = "ab\0cd\xff";
    QString sql = QStringLiteral(
        "select to_json(\"testEcho\"(?::text[]))::text as v;"
        "select encode(\"testEcho\"(?::bytea), 'hex') as v;"
        "select \"testEcho\"(?::int8) as v;"
        "select \"testEcho\"(?::text) as v;"
        "select \"testEcho\"(?::float8) as v;"
        "select \"testEcho\"(?::int4) is null as v;"
        "select \"testEcho\"(?::date) as v;");
    PSql::ParamValues values{Vimu::Variant(items),
                             Vimu::Variant(Vimu::Variant::ByteArray(bytes, 6)),
                             Vimu::Variant(-9007199254740993LL),
                             Vimu::Variant("grüße \"q\" \\ } {,}"),
                             Vimu::Variant(0.1),
                             Vimu::Variant(Vimu::Variant::tpInt32),
                             Vimu::Variant(Vimu::Date(2024, Vimu::Date::December, 31))};
    for (const Vimu::TimeStamp& s : stamps) {
        sql += QStringLiteral("select extract(epoch from \"testEcho\"(?::timestamptz)) as v;");
        values.push_back(Vimu::Variant(s));
    }
    const QList<SqlTableRef> tables =
        run(1, sql, PSql::Params(new PSql::ParamValues(values)), procedures({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), false);
    ASSERT_EQ(tables.size(), 11);
    const auto v = [&](int i) { return (*tables[i]->rows.at(0))[0]; };
    const QJsonArray list = QJsonDocument::fromJson(v(0).toString().toUtf8()).array();
    ASSERT_EQ(list.size(), 8);
    int k = 0;
    for (const Vimu::String& item : items)
        EXPECT_EQ(str(list[k++].toString()), std::string(item.isEmpty() ? "" : item.utf8()));
    EXPECT_EQ(str(v(1).toString()), "6162006364ff");
    EXPECT_EQ(v(2), QVariant(-9007199254740993LL));
    EXPECT_EQ(str(v(3).toString()), "grüße \"q\" \\ } {,}");
    EXPECT_EQ(v(4), QVariant(0.1));
    EXPECT_EQ(v(5), QVariant(true));
    EXPECT_EQ(v(6), QVariant(QDate(2024, 12, 31)));
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(v(7 + i).toDouble(), stamps[i].asSecFromMillenium() + 946684800.0) << i;
}

TEST_F(JsRpcQueryTest, TheLogAtLevelFourHoldsNoPasswordTokenOrValue)
{
    const std::string password = JsRpcStandIn::value("STANDIN_DEMO_PASSWORD").toStdString();
    const std::string secretValue = "value-4f1c-never-logged";
    JsonRpcTest::LogCapture log;
    QLoggingCategory::setFilterRules(QStringLiteral("pellora.jsonrpc.debug=true"));
    Vimu::out().setDebugLevel(4);

    JsRpc::Driver login;
    const QString own = JsRpcStandIn::uniqueNamespace();
    login.setAddressList(loginUrl() + own);
    const QList<ServerClusterRef> mine = login.sessionStartByPassword(
        JsRpcStandIn::value("STANDIN_DEMO_LOGIN"), QString::fromStdString(password), 2);
    ASSERT_EQ(mine.size(), 3);
    errorOf([&] { login.sessionStartByPassword("demo", "wrong-pass-77e2", 2); });
    // An answer to another id: its error data is the whole body, tokens and all.
    JsRpcStandIn::fault(own + "/lapi/rpc.php", {{"fault", "wrongid"}}, 1);
    errorOf([&] { login.sessionStartByPassword("demo", QString::fromStdString(password), 2); });

    Vimu::Ref<SavedSessions> saved(new SavedSessions);
    saved->insert(1, {mine[0]->rpcUrl, mine[0]->longToken, 0});
    RpcAccountRef account(new RpcAccount);
    account->login = "demo";
    account->password = QString::fromStdString(password);
    account->savedSessions = saved;
    const QList<ServerClusterRef> again = login.sessionStart(account);
    ASSERT_EQ(again.size(), 1);

    JsRpc::Driver one;
    one.checkSession(mine[0]);
    const PSql::Params p = params({Vimu::Variant("select ?::text as v;"), Vimu::Variant(secretValue.c_str())});
    finished(one.startQuery("queryMulti", p, procedures({1}), 1, false));
    one.startQueryBlocking("queryMulti", p, procedures({1}), true);
    JsRpcStandIn::fault(own + "/dapi/rpc.php", {{"fault", "nonjson"}}, 1);
    errorOf([&] { one.startQueryBlocking("queryMulti", p, procedures({1}), true); });

    Vimu::out().setDebugLevel(0);
    QLoggingCategory::setFilterRules(QString());
    JsRpcStandIn::reset(own);

    EXPECT_FALSE(log.linesWith("Query queryMulti from url").empty()) << "the query lines are not captured";
    std::vector<std::string> secrets{password, "wrong-pass-77e2", secretValue, "longToken"};
    for (const QList<ServerClusterRef>* list : {&mine, &again})
        for (const ServerClusterRef& c : *list) {
            secrets.push_back(str(c->token));
            if (!c->longToken.isEmpty())
                secrets.push_back(str(c->longToken));
        }
    for (const std::string& secret : secrets) {
        ASSERT_FALSE(secret.empty());
        for (const std::string& line : log.linesWith(secret))
            ADD_FAILURE() << "\"" << secret << "\" logged: " << line;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
