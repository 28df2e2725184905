// The request road from a receiving object through the router and the connection object to
// the stand-in and back: posted and blocking catalogue requests, labels, put-off chains and
// next requests, plug-in after events, the busy indication and the router's bookkeeping.
// What both backends must do runs over each of them (BothBackends).

#include "support/requesttest.h"

#include "engine/globalsender.h"
#include "engine/sqlqueryqobject.h"

#include <vimu/log.h>
#include <vimu/outlog.h>

#include <gtest/gtest.h>

using RequestTest::Receiver;
using RequestTest::Recorder;
using RequestTest::BothBackends;
using RequestTest::Session;
using RequestTest::waitFor;

namespace {

QVariant cell(const SqlTableRef& table, int row, int column)
{
    return table->rows.at(row)->at(column);
}

std::vector<int> callIds(const Receiver& r)
{
    std::vector<int> ids;
    for (const Receiver::Call& c : r.calls)
        ids.push_back(c.queryId);
    return ids;
}

} // namespace

TEST_P(BothBackends, PostedAndBlockingCatalogueRequestsGiveTheirTables)
{
    Recorder rec;
    Session s(true, "req", GetParam());
    Receiver r(&s.connection);

    const int tag = r.send(RequestTest::query(3), 2, false);
    EXPECT_GT(tag, 0);
    EXPECT_TRUE(r.isPending(tag));
    EXPECT_TRUE(CSql::GlobalSender::instance()->hasPendingQueries());
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 1; }));
    const Receiver::Call& mark = r.calls[0];
    EXPECT_EQ(mark.tag, tag);
    EXPECT_EQ(mark.queryId, 3);
    ASSERT_EQ(mark.table->columns.size(), 2);
    EXPECT_EQ(mark.table->columns.last(), QStringLiteral("cluster_id"));
    EXPECT_EQ(cell(mark.table, 0, 1), QVariant(1));
    EXPECT_GT(cell(mark.table, 0, 0).toLongLong(), 0);
    EXPECT_EQ(r.pendingCount(), 0);
    EXPECT_FALSE(CSql::GlobalSender::instance()->hasPendingQueries());

    // A blocking request hands its table over before it returns, under tag -1.
    const SqlResult blocking = r.queryBlocking(RequestTest::query(103, {s.userId()}));
    EXPECT_FALSE(blocking.failed());
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].tag, -1);
    EXPECT_EQ(r.calls[1].queryId, 103);
    EXPECT_EQ(cell(r.calls[1].table, 0, 0).toString(), QStringLiteral("Temp"));
    ASSERT_EQ(r.calls[1].params.size(), 1u);
    EXPECT_EQ(r.calls[1].params[0].asInt32(), s.userId());

    EXPECT_EQ(r.send(RequestTest::query(4), 10, false), -1);
    EXPECT_EQ(r.calls.size(), 3u);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(rec.onlineStates, (std::vector<bool>{true, true, true}));
    EXPECT_GE(rec.panelStarts, 3);
    EXPECT_GE(rec.panelStops, 1);
    EXPECT_GT(CSql::QuerySender::totalReceivedBytes(), 0);
}

TEST_P(BothBackends, ANewerRequestWithTheSameNameInterruptsTheOlder)
{
    Recorder rec;
    Session s(true, "req", GetParam());
    Receiver r(&s.connection);
    CSql::QueryRef slow = RequestTest::textQuery(QStringLiteral("select \"testSleep\"(0.3)"));
    CSql::QueryRef first = RequestTest::query(4);
    CSql::QueryRef second = RequestTest::query(4);
    first->tag = second->tag = QStringLiteral("Clock");
    r.send(slow, 2, false);
    r.send(first, 2, false);
    r.send(second, 2, false);
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 2 && r.failures.size() == 1; }));
    EXPECT_EQ(r.failures[0].query.constObj(), first.constObj());
    EXPECT_EQ(r.failures[0].error.code(), 6009);
    EXPECT_TRUE(rec.boxes.empty());
}

TEST_P(BothBackends, PutoffChainNextRequestsAndAfterEvents)
{
    Recorder rec;
    Session s(true, "req", GetParam());
    Receiver r(&s.connection);
    const int uid = s.userId();
    // The page that 158 creates fills 159's put-off parameter.
    r.answer = [](const Receiver::Call& c) {
        return c.queryId == 158 ? Vimu::Variant(static_cast<long long>(cell(c.table, 0, 0).toLongLong()))
                                : Vimu::Variant();
    };
    ParamList instance;
    instance << Param(uid) << Param::putoff();
    CSql::QueryRef putoff(new CSql::Query(159, instance));
    CSql::QueryRef q(new CSql::Query(CSql::WaitAnimation(), QString(), 7, QList<int>()));
    ParamList page;
    page << Param(uid) << Param(Vimu::String("Plan")) << Param(Vimu::String("board")) << Param(Vimu::String("{}"));
    q->addProcedure(158, page, putoff);
    q->addNextQuery(RequestTest::query(103, {uid}));
    // A next request that names its cluster keeps it and runs too.
    CSql::QueryRef named = RequestTest::query(104, {uid});
    named->addCluster(1);
    q->addNextQuery(named);

    r.send(q, 2, false);
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 4; })) << r.calls.size();
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(callIds(r), (std::vector<int>{158, 159, 103, 104}));
    const qlonglong pageId = cell(r.calls[0].table, 0, 0).toLongLong();
    const Receiver::Call& opened = r.calls[1];
    ASSERT_EQ(opened.params.size(), 2u);
    EXPECT_EQ(opened.params[1].asInt64(), pageId);
    EXPECT_EQ(cell(opened.table, 0, 1).toLongLong(), pageId);
    EXPECT_EQ(cell(r.calls[3].table, 0, 0).toString(), QString());
    // The after events wait for the put-off request and fire once.
    EXPECT_EQ(rec.after, (std::vector<QList<int>>{{7}}));
    EXPECT_EQ(r.pendingCount(), 0);
}

TEST_P(BothBackends, PutoffRequestsOfOtherClustersGoInRequestsOfTheirOwn)
{
    Recorder rec;
    Session s(true, "req", GetParam());
    Receiver r(&s.connection);
    r.answer = [](const Receiver::Call&) { return Vimu::Variant(40); };
    const auto putoff = [](const char* sql, QList<int> clusters) {
        CSql::QueryRef p(new CSql::Query(9000, ParamList() << Param::putoff()));
        p->textOverrides.insert(9000, QString::fromLatin1(sql));
        p->setClusters(clusters);
        return p;
    };
    CSql::QueryRef q(new CSql::Query);
    q->addProcedure(4, ParamList(), putoff("select ?::integer + 1 as v", {}));
    q->addProcedure(3, ParamList(), putoff("select ?::integer + 2 as v", {1}));
    r.send(q, 2, false);
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 4; })) << r.calls.size();
    EXPECT_EQ(callIds(r), (std::vector<int>{4, 3, 9000, 9000}));
    EXPECT_EQ(cell(r.calls[2].table, 0, 0), QVariant(41));
    EXPECT_EQ(cell(r.calls[3].table, 0, 0), QVariant(42));
}

TEST_P(BothBackends, ANullPutoffValueSendsNoUnfilledRequest)
{
    Recorder rec;
    Session s(true, "req", GetParam());
    Receiver r(&s.connection);
    CSql::QueryRef waiting(new CSql::Query(103, ParamList() << Param::putoff()));
    CSql::QueryRef plain = RequestTest::query(4);
    CSql::QueryRef q(new CSql::Query);
    q->addProcedure(3, ParamList(), waiting);
    q->addProcedure(3, ParamList(), plain);
    // An empty string list drops a put-off request without a word.
    CSql::QueryRef dropped = RequestTest::query(4);
    q->addProcedure(4, ParamList(), dropped);
    r.answer = [](const Receiver::Call& c) {
        return c.queryId == 4 ? Vimu::Variant(Vimu::Variant::StringList()) : Vimu::Variant();
    };
    r.send(q, 2, false);
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 4; })) << r.calls.size();
    RequestTest::spin(100);
    // The request without put-off parameters goes as before; the unfilled one is reported.
    EXPECT_EQ(callIds(r), (std::vector<int>{3, 3, 4, 4}));
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].query.constObj(), waiting.constObj());
    EXPECT_NE(RequestTest::text(r.failures[0].error).find("got no value"), std::string::npos);
    EXPECT_TRUE(rec.boxes.empty());
}

TEST(QuerySender, TablesBeyondTheStatementsAreNotHandedOver)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    // Two result sets from a text with one statement entry: only the first reaches result().
    CSql::QueryRef q = RequestTest::textQuery(QStringLiteral("select 1 as a; select 2 as b"));
    r.send(q, 10, false);
    EXPECT_EQ(r.calls.size(), 1u);
    EXPECT_TRUE(r.failures.empty());
}

TEST_P(BothBackends, DestroyedWithPendingRequestsCancelsThemAndLogsZero)
{
    Recorder rec;
    Session s(true, "req", GetParam());
    CSql::GlobalSender* router = CSql::GlobalSender::instance();
    Vimu::out().setDebugLevel(4);
    Vimu::out().setHistoryLimit(100000);
    int tag = 0;
    {
        Receiver r(&s.connection, QStringLiteral("senderGone"));
        r.send(RequestTest::textQuery(QStringLiteral("select \"testSleep\"(0.2)")), 2, false);
        tag = r.send(RequestTest::query(4), 2, false);
        EXPECT_EQ(r.pendingCount(), 2);
    }
    // The cancelled results still come back to the router, which finds no receiver.
    ASSERT_TRUE(waitFor([&] { return !router->hasPendingQueries(); }));
    EXPECT_EQ(s.connection.queueDepth(), 0);
    Vimu::OutLog::History history;
    Vimu::out().fetchHistory(history, 0, -1);
    Vimu::out().setDebugLevel(0);
    bool zero = false;
    bool gone = false;
    for (const auto& line : history) {
        const std::string t = line.text.isEmpty() ? std::string() : std::string(line.text.utf8());
        zero = zero || t.find("Object senderGone. Delete sql query sender. Sql queries sended count(must be 0) 0")
                           != std::string::npos;
        gone = gone || t.find("reserver object does not exist") != std::string::npos;
    }
    EXPECT_TRUE(zero);
    EXPECT_TRUE(gone);
    EXPECT_GT(tag, 0);
    EXPECT_GE(rec.panelStops, 1);
}

TEST(GlobalSender, ReceiverTagsAreNeverReused)
{
    RequestTest::app();
    CSql::GlobalSender* router = CSql::GlobalSender::instance();
    QObject a;
    QObject b;
    const int first = router->registerReceiver(&a);
    router->unregisterReceiver(first);
    const int second = router->registerReceiver(&b);
    EXPECT_EQ(second, first + 1);
    router->unregisterReceiver(second);
    // Events of other types reach QObject, which does not take this one.
    QEvent other(QEvent::MouseButtonPress);
    EXPECT_FALSE(router->event(&other));
}

TEST_P(BothBackends, SqlQueryQObjectResultsAndFailuresBecomeSignals)
{
    Recorder rec;
    Session s(true, "req", GetParam());
    CSql::QueryReceiver<SqlQueryQObject> receiver(QStringLiteral("senderSignals"), &s.connection);
    EXPECT_EQ(receiver.objectName(), QStringLiteral("senderSignals"));
    std::vector<int> procedures;
    QList<int> failed;
    QObject::connect(&receiver, &SqlQueryQObject::returnedResult,
                     [&](int procedure, SqlTableRef) { procedures.push_back(procedure); });
    QObject::connect(&receiver, &SqlQueryQObject::returnedError, [&](QList<int> procs) { failed = procs; });

    CSql::QueryRef two = RequestTest::query(3);
    two->addProcedure(4, ParamList());
    receiver.send(two, 10, false);
    EXPECT_EQ(procedures, (std::vector<int>{3, 4}));
    // Limited to the first table of each answer (told apart by their tags, -1 for every
    // blocking one).
    receiver.firstTableOnly = true;
    receiver.send(two, 2, false);
    ASSERT_TRUE(waitFor([&] { return procedures.size() == 3; }));
    receiver.send(two, 10, false);
    EXPECT_EQ(procedures, (std::vector<int>{3, 4, 3, 3}));

    receiver.send(RequestTest::textQuery(QStringLiteral("select 1/0")), 10, false);
    EXPECT_EQ(failed, QList<int>{9000});
}

INSTANTIATE_TEST_SUITE_P(Backends, BothBackends, RequestTest::backends(), RequestTest::backendName);
