// The PostgreSQL server interface against the stand-in: its queue of posted queries (labels,
// cancels, targets, per-table copies, blocking queries beside posted ones, several
// statements, resets, lost sessions), a connection that breaks during a query, and its
// destruction while a statement runs.

#include "support/requesttest.h"

#include "engine/globalsender.h"

#include <vimu/timer.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <thread>

using RequestTest::EventSink;
using RequestTest::Session;
using RequestTest::waitFor;

namespace {

// A posted text query and the sink its results come to.
struct Queue {
    Session session;
    EventSink sink;

    int post(const QString& sql, bool canBeDelayed = false, const QString& label = QString(), bool perTable = false,
             int tables = 1, QObject* target = nullptr)
    {
        return session.sql().postQueryText(target ? target : &sink, sql, tables, canBeDelayed, PSql::Params(),
                                           RequestTest::procedures({0, 0, 0}), PSql::Params(), 2, label, perTable,
                                           false);
    }
    // The whole results (table index -1) that came back, by tag.
    QueryResultRef whole(int tag)
    {
        for (const QueryResultRef& r : sink.results) {
            if (r->tag == tag && r->tableIndex == -1)
                return r;
        }
        return QueryResultRef();
    }
    bool back(int tag, int msec = 10000)
    {
        return waitFor([&] { return ~whole(tag); }, msec);
    }
    // The statement runs on the server (its text is in pg_stat_activity).
    bool running(const std::string& part)
    {
        return waitFor(
            [&] {
                return PgTest::superuser().value(
                           "select count(*) from pg_stat_activity where state = 'active' and query like "
                           "'%webResume2\"(' || $1 || ')%' || $2 || '%'",
                           {std::to_string(session.sid()), part})
                       != std::optional<std::string>("0");
            },
            10000);
    }
};

int code(const QueryResultRef& r)
{
    return r->result.error.code();
}

std::string firstValue(const QueryResultRef& r)
{
    return RequestTest::text(r->result.tableAt(0).rows.at(0)->at(0));
}

struct QueueCase {
    const char* name;
    std::function<void(Queue&)> run;
};

const QueueCase kQueueCases[] = {
    {"LabelReplacesAWaitingQuery",
     [](Queue& q) {
         const int blocker = q.post(QStringLiteral("select \"testSleep\"(0.3)"));
         const int first = q.post(QStringLiteral("select 1"), false, QStringLiteral("senderXlist"));
         const int second = q.post(QStringLiteral("select 2"), false, QStringLiteral("senderXlist"));
         ASSERT_TRUE(q.back(second));
         ASSERT_TRUE(q.back(first));
         EXPECT_EQ(code(q.whole(first)), 6009);
         EXPECT_EQ(q.whole(first)->result.tableCount(), 0);
         EXPECT_EQ(code(q.whole(second)), 0);
         EXPECT_EQ(firstValue(q.whole(second)), "2");
         EXPECT_EQ(code(q.whole(blocker)), 0);
     }},
    {"LabelCancelsARunningQueryOnTheServer",
     [](Queue& q) {
         QElapsedTimer clock;
         clock.start();
         const int first = q.post(QStringLiteral("select \"testSleep\"(30)"), false, QStringLiteral("senderXlist"));
         ASSERT_TRUE(q.running("testSleep"));
         const int second = q.post(QStringLiteral("select 2"), false, QStringLiteral("senderXlist"));
         ASSERT_TRUE(q.back(second));
         EXPECT_EQ(code(q.whole(first)), 6009);
         EXPECT_EQ(firstValue(q.whole(second)), "2");
         EXPECT_LT(clock.elapsed(), 20000);
     }},
    {"EmptyLabelsBothRunInOrder",
     [](Queue& q) {
         const int first = q.post(QStringLiteral("select 1"));
         const int second = q.post(QStringLiteral("select 2"));
         ASSERT_TRUE(q.back(second));
         ASSERT_TRUE(~q.whole(first));
         EXPECT_EQ(firstValue(q.whole(first)), "1");
         EXPECT_LT(first, second);
         // Results come back in posting order.
         EXPECT_EQ(q.sink.results.front()->tag, first);
     }},
    {"CancelOfAWaitingQuery",
     [](Queue& q) {
         const int blocker = q.post(QStringLiteral("select \"testSleep\"(0.5)"));
         const int waiting = q.post(QStringLiteral("select 1"), false, QString(), true);
         q.session.sql().cancelQuery(waiting, false);
         ASSERT_TRUE(q.back(waiting));
         EXPECT_EQ(code(q.whole(waiting)), 997);
         EXPECT_EQ(q.whole(waiting)->result.tableCount(), 0);
         EXPECT_FALSE(~q.whole(blocker)) << "the cancelled query comes back before the one ahead of it";
         // Failing while it waits: one copy with index 0 and no table, then the whole result.
         ASSERT_GE(q.sink.results.size(), 2u);
         EXPECT_EQ(q.sink.results[0]->tableIndex, 0);
         EXPECT_EQ(q.sink.results[0]->result.tableCount(), 0);
         ASSERT_TRUE(q.back(blocker));
     }},
    {"CancelOfTheRunningQueryReadsItToTheEnd",
     [](Queue& q) {
         const int running = q.post(QStringLiteral("select \"testSleep\"(0.5)"));
         ASSERT_TRUE(q.running("testSleep"));
         q.session.sql().cancelQuery(running, true);
         ASSERT_TRUE(q.back(running));
         EXPECT_EQ(code(q.whole(running)), 997);
         ASSERT_EQ(q.whole(running)->result.tableCount(), 1);
         EXPECT_EQ(firstValue(q.whole(running)), "true");
         // A tag that no query has: nothing happens.
         q.session.sql().cancelQuery(running + 100000, true);
         EXPECT_EQ(q.session.sql().pendingCount(), 0);
     }},
    {"NullTargetRunsAndPostsNothing",
     [](Queue& q) {
         EventSink none;
         const int silent = q.session.sql().postQueryText(nullptr, QStringLiteral("select 1"), 1, false,
                                                          PSql::Params(), RequestTest::procedures({0}), PSql::Params(),
                                                          2, QString(), true, false);
         const int after = q.post(QStringLiteral("select 2"));
         ASSERT_TRUE(q.back(after));
         EXPECT_GT(silent, 0);
         EXPECT_EQ(q.sink.results.size(), 1u);
         EXPECT_EQ(q.session.sql().pendingCount(), 0);
     }},
    {"PerTableCopiesThenTheWholeResult",
     [](Queue& q) {
         const int tag = q.post(QStringLiteral("select 1; select 2; select 3"), false, QString(), true, 3);
         ASSERT_TRUE(q.back(tag));
         std::vector<int> indexes;
         std::vector<int> tables;
         for (const QueryResultRef& r : q.sink.results) {
             indexes.push_back(r->tableIndex);
             tables.push_back(r->result.tableCount());
         }
         EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 0, -1}));
         EXPECT_EQ(tables, (std::vector<int>{1, 1, 1, 0, 3}));
         EXPECT_EQ(firstValue(q.sink.results[2]), "3");
     }},
    {"BlockingQueryPreemptsADelayableOne",
     [](Queue& q) {
         QElapsedTimer clock;
         clock.start();
         const int posted = q.post(QStringLiteral("select \"testSleep\"(30)"), true);
         ASSERT_TRUE(q.running("testSleep"));
         const int behind = q.post(QStringLiteral("select 7"));
         const SqlResult blocking =
             q.session.sql().blockingQueryText(QStringLiteral("select 5"), PSql::Params(), RequestTest::procedures({0}),
                                               false);
         EXPECT_FALSE(blocking.failed()) << RequestTest::text(blocking.error);
         EXPECT_LT(clock.elapsed(), 20000);
         ASSERT_TRUE(q.back(posted));
         EXPECT_EQ(code(q.whole(posted)), 6009);
         // The queries behind it run afterwards.
         ASSERT_TRUE(q.back(behind));
         EXPECT_EQ(firstValue(q.whole(behind)), "7");
     }},
    {"BlockingQueryWaitsForOneThatCannotBeDelayed",
     [](Queue& q) {
         const int posted = q.post(QStringLiteral("select \"testSleep\"(0.5)"), false);
         ASSERT_TRUE(q.running("testSleep"));
         const SqlResult blocking =
             q.session.sql().blockingQueryText(QStringLiteral("select 5"), PSql::Params(), RequestTest::procedures({0}),
                                               false);
         EXPECT_FALSE(blocking.failed());
         // The posted query was read to its end and delivered before the blocking one ran.
         QCoreApplication::processEvents();
         ASSERT_TRUE(~q.whole(posted));
         EXPECT_EQ(code(q.whole(posted)), 0);
         EXPECT_EQ(firstValue(q.whole(posted)), "true");
     }},
    {"ThreeStatementsGiveThreeTables",
     [](Queue& q) {
         const SqlResult r = q.session.sql().blockingQueryText(
             QStringLiteral("select \"getBaseMTM\"() as mtm; select 'x' as a, 'y' as b; select now()"),
             PSql::Params(), RequestTest::procedures({3, 0, 4}), false);
         ASSERT_FALSE(r.failed()) << RequestTest::text(r.error);
         ASSERT_EQ(r.tableCount(), 3);
         // Each converted with its own statement's catalogue id: 3 and 4 get the cluster column.
         EXPECT_EQ(r.tableAt(0).columns, QStringList({"mtm", "cluster_id"}));
         EXPECT_EQ(r.tableAt(1).columns, QStringList({"a", "b"}));
         EXPECT_EQ(r.tableAt(2).columns, QStringList({"now", "cluster_id"}));
     }},
    {"FailingSecondStatementKeepsTheFirstTable",
     [](Queue& q) {
         const SqlResult r = q.session.sql().blockingQueryText(
             QStringLiteral("select 1 as a; select \"testError\"('P0001', 'the second fails'); select 3"),
             PSql::Params(), RequestTest::procedures({0, 0, 0}), false);
         EXPECT_EQ(r.tableCount(), 1);
         EXPECT_EQ(r.error.code(), 6402);
         EXPECT_EQ(RequestTest::text(r.error).rfind("<P0001>: ", 0), 0u) << RequestTest::text(r.error);
         EXPECT_NE(RequestTest::text(r.error).find("the second fails"), std::string::npos);
         // The connection is free for the next one.
         const SqlResult next = q.session.sql().blockingQueryText(QStringLiteral("select 4"), PSql::Params(),
                                                                  RequestTest::procedures({0}), false);
         EXPECT_FALSE(next.failed());
     }},
    {"ResetEndsTheRunningAndTheWaitingQueries",
     [](Queue& q) {
         const int running = q.post(QStringLiteral("select \"testSleep\"(30)"));
         ASSERT_TRUE(q.running("testSleep"));
         const int second = q.post(QStringLiteral("select 2"));
         const int third = q.post(QStringLiteral("select 3"));
         q.session.sql().resetConnection(QString());
         for (int tag : {running, second, third}) {
             ASSERT_TRUE(q.back(tag));
             EXPECT_EQ(code(q.whole(tag)), 6009) << tag;
         }
         EXPECT_FALSE(q.session.sql().isConnected());
         EXPECT_EQ(q.session.sql().pendingCount(), 0);
         const int offline = q.post(QStringLiteral("select 1"));
         ASSERT_TRUE(q.back(offline));
         EXPECT_EQ(code(q.whole(offline)), 6102);
         EXPECT_EQ(RequestTest::text(q.whole(offline)->result.error), "Database connection is off-line");
     }},
    {"LostSessionOnceRunsOnANewSession",
     [](Queue& q) {
         const qint64 before = q.session.sid();
         PgTest::superuser().exec("select ctl_fail_resume($1, 1)", {std::to_string(before)});
         const int tag = q.post(QStringLiteral("select 42"));
         ASSERT_TRUE(q.back(tag));
         RequestTest::spin(200);
         EXPECT_EQ(q.sink.results.size(), 1u);
         EXPECT_EQ(code(q.whole(tag)), 0);
         EXPECT_EQ(firstValue(q.whole(tag)), "42");
         EXPECT_NE(q.session.sid(), before);
         PgTest::superuser().exec("select ctl_fail_resume($1, 0)", {std::to_string(before)});
     }},
    {"LostSessionAlwaysGivesTheErrorAfterFiveRestarts",
     [](Queue& q) {
         const int startsBefore = q.session.user.logCount("webStart");
         PgTest::superuser().exec("select ctl_fail_user_resume($1, -1)", {std::to_string(q.session.user.id)});
         const int tag = q.post(QStringLiteral("select 42"));
         ASSERT_TRUE(q.back(tag, 30000));
         EXPECT_EQ(code(q.whole(tag)), 6402);
         EXPECT_NE(RequestTest::text(q.whole(tag)->result.error).find("#0"), std::string::npos);
         EXPECT_EQ(q.session.user.logCount("webStart") - startsBefore, SqlBase::maxSessionRestarts);
     }},
};

void PrintTo(const QueueCase& c, std::ostream* out)
{
    *out << c.name;
}

class SqlBaseQueue : public ::testing::TestWithParam<QueueCase> {};

} // namespace

TEST_P(SqlBaseQueue, Case)
{
    Queue q;
    GetParam().run(q);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlBaseQueue, ::testing::ValuesIn(kQueueCases),
                         [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

TEST(SqlBase, ParametersDropTheConnectionAndUnknownOnesChangeNothing)
{
    Session s;
    EXPECT_TRUE(s.sql().isConnected());
    EXPECT_GT(s.sid(), 1);
    EXPECT_EQ(s.sql().loginName().toStdString(), s.user.login);
    EXPECT_FALSE(s.sql().isEncrypted());
    s.sql().setConnectTimeout(5);
    EXPECT_FALSE(s.sql().isConnected());
    EXPECT_EQ(s.sid(), 0);
    const SqlResult offline = s.sql().blockingQueryText(QStringLiteral("select 1"), PSql::Params(),
                                                        RequestTest::procedures({0}), false);
    EXPECT_EQ(offline.error.code(), 6102);
    EXPECT_EQ(RequestTest::text(offline.error), "Database connection is off-line");
    s.login();
    EXPECT_TRUE(s.sql().isConnected());
}

TEST(SqlBase, AFailedConnectThrowsAndLeavesNoConnection)
{
    Session s(false);
    try {
        s.sql().connectTo(QString::fromStdString(s.user.login), QStringLiteral("wrong"), QString());
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 5) << RequestTest::text(e);
    }
    EXPECT_FALSE(s.sql().isConnected());
}

TEST(SqlBase, ClusterOperationsOfOneServer)
{
    Session s(false);
    SqlBase& sql = s.sql();
    EXPECT_EQ(sql.mapId(7, 5), QVariant(5));
    EXPECT_EQ(sql.clusterOfId(7, 5), 1);
    EXPECT_EQ(sql.clustersOfIntList(7, {5, 6}), QSet<int>{1});
    EXPECT_TRUE(sql.clustersOfIntList(7, {}).isEmpty());
    EXPECT_EQ(sql.clustersOfStringList(7, {QStringLiteral("5")}), QSet<int>{1});
}

TEST(SqlBase, TagsComeFromOneCounter)
{
    Session s;
    EventSink sink;
    CSql::QueryRef q = RequestTest::query(4);
    const int text = s.sql().postQueryText(&sink, QStringLiteral("select 1"), 1, false, PSql::Params(),
                                           RequestTest::procedures({0}), PSql::Params(), 2, QString(), false, false);
    const int byQuery = s.sql().postQuery(&sink, q, false, 2, QString());
    const int again = s.sql().postQueryText(&sink, QStringLiteral("select 1"), 1, false, PSql::Params(),
                                            RequestTest::procedures({0}), PSql::Params(), 2, QString(), false, false);
    EXPECT_EQ(byQuery, text + 1);
    EXPECT_EQ(again, byQuery + 1);
    // A request posted by reference is answered like a text query.
    ASSERT_TRUE(waitFor([&] { return sink.results.size() == 3; }));
    for (const QueryResultRef& r : sink.results)
        EXPECT_FALSE(r->result.failed()) << RequestTest::text(r->result.error);
    EXPECT_EQ(sink.results[1]->result.tableAt(0).columns.last(), QStringLiteral("cluster_id"));
}

TEST(SqlBase, ABrokenConnectionComesBackAsLostThenResets)
{
    Queue q;
    const int sleeping = q.post(QStringLiteral("select \"testSleep\"(30)"));
    ASSERT_TRUE(q.running("testSleep"));
    QElapsedTimer clock;
    clock.start();
    q.session.terminateBackend();
    ASSERT_TRUE(q.back(sleeping, 5000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(code(q.whole(sleeping)), 6102);
    EXPECT_EQ(RequestTest::text(q.whole(sleeping)->result.error), "SQL connection lost");

    // The next start finds the connection broken and resets it; the one after runs on a
    // new connection and session without any further message.
    const int broken = q.post(QStringLiteral("select 1"));
    const int after = q.post(QStringLiteral("select 2"));
    ASSERT_TRUE(q.back(broken));
    EXPECT_EQ(code(q.whole(broken)), 6102);
    EXPECT_EQ(RequestTest::text(q.whole(broken)->result.error), "Database connection has broken");
    ASSERT_TRUE(q.back(after));
    EXPECT_EQ(code(q.whole(after)), 0);
    EXPECT_EQ(firstValue(q.whole(after)), "2");
}

TEST(SqlBase, DestroyedDuringAStatementReturnsQuicklyAndPostsNothing)
{
    for (bool workerWaits : {false, true}) {
        SCOPED_TRACE(workerWaits ? "the worker reads the cancelled statement to its end" : "the statement runs");
        Queue q;
        q.session.sql().setStopWait(0.3);
        const int tag = q.post(QStringLiteral("select \"testSleep\"(30)"));
        q.post(QStringLiteral("select 2"));
        ASSERT_TRUE(q.running("testSleep"));
        if (workerWaits) {
            // A cancel of the running query waits for its end on the worker.
            q.session.sql().cancelQuery(tag, false);
            RequestTest::spin(200);
        }
        QElapsedTimer clock;
        clock.start();
        q.session.connection.interfaceRef().drop();
        EXPECT_LT(clock.elapsed(), 2000);
        RequestTest::spin(300);
        EXPECT_TRUE(q.sink.results.empty());
    }
}

TEST(SqlBase, DestroyedWhileACallerWaitsLetsTheCallerLeaveFirst)
{
    // The worker answers the blocking call, then meets the stop: the caller it has just woken
    // still holds the queue's semaphores, which go with the interface.
    Queue q;
    SqlResult result;
    std::thread caller([&] {
        result = q.session.sql().blockingQueryText(QStringLiteral("select \"testSleep\"(0.3), 7"), PSql::Params(),
                                                   RequestTest::procedures({0}), false);
    });
    EXPECT_TRUE(q.running("testSleep"));
    q.session.connection.interfaceRef().drop();
    caller.join();
    ASSERT_FALSE(result.failed()) << RequestTest::text(result.error);
    EXPECT_EQ(RequestTest::text(result.tableAt(0).rows.at(0)->at(1)), "7");
}
