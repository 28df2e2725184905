// What a query sender does with failures, against the stand-in: deadlock retries, the
// server's error texts in the box and the usage statistics, the re-login, interrupted
// requests, repeats while the connection is down, a lost connection of a request that
// changes data, and the failures that used to pass as success or disturb the repeats.

#include "support/requesttest.h"
#include "support/jsrpc_standin.h"

#include "engine/queryerrors.h"

#include <zostatistics.h>

#include <gtest/gtest.h>

#include <optional>

using RequestTest::Receiver;
using RequestTest::Recorder;
using RequestTest::Session;
using RequestTest::waitFor;

namespace {

// Shortened intervals for one test, and the defaults back afterwards.
class ErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RequestTest::app();
        CSql::requestIntervals().deadlockPauseSeconds = 0;
        CSql::requestIntervals().repeatMs = 60000;
    }
    void TearDown() override { CSql::requestIntervals() = CSql::RequestIntervals(); }

    static void failResumes(Session& s, int times, const char* message, const char* state)
    {
        PgTest::superuser().exec("select ctl_fail_resume($1, $2, $3, $4)",
                                 {std::to_string(s.sid()), std::to_string(times), message, state});
    }

    static int countOf(const Vimu::xmlArray<Statistics::Error>& errors, int code)
    {
        for (int i = 0; i < errors.xSize(); ++i) {
            if (errors[i].errorCode.xGet() == code)
                return errors[i].errorCount.xGet();
        }
        return 0;
    }
};

// The cases that both backends share.
class ErrorsOverBoth : public ErrorsTest, public ::testing::WithParamInterface<int> {};

} // namespace

TEST(ServerErrorText, MessageNumberAndSessionEnd)
{
    struct Case {
        const char* text;
        const char* message;
        int number;
    };
    const Case cases[] = {
        {"<P0001>: ERROR:  msg--Task locked#42--", "Task locked", 42},
        {"ERROR: msg--Session ended#1--\nCONTEXT: x", "Session ended", 1},
        {"msg--No number here-- and more", "No number here", -1},
        {"msg--Open end", "<none>", -1},
        {"msg--Bad#4x--", "Bad", -1},
        {"Session ended #1", "Session ended ", 1},
        {"Error #12 and #1", "Error ", -1},
        {"#1 at the start", "#1 at the start", 1},
        {"first line\nsecond", "first line", -1},
    };
    for (const Case& c : cases) {
        const CSql::ServerErrorText read = CSql::readServerError(QString::fromUtf8(c.text));
        const std::string expected = std::string(c.message) == "<none>" ? std::string(c.text) : c.message;
        EXPECT_EQ(read.message.toStdString(), expected) << c.text;
        EXPECT_EQ(read.number, c.number) << c.text;
    }
}

TEST_F(ErrorsTest, DeadlocksAreRetriedFourTimesThenReported)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);

    // Four in a row: the fifth attempt succeeds (inside the send, whose own attempt failed).
    failResumes(s, 4, "deadlock detected", "40P01");
    EXPECT_EQ(r.send(RequestTest::query(4), 10, false), -2);
    EXPECT_EQ(r.calls.size(), 1u);
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_EQ(r.deadlockRetries(), 0);

    // One, then a success: the count starts again.
    failResumes(s, 1, "deadlock detected", "40P01");
    r.send(RequestTest::query(4), 10, false);
    EXPECT_EQ(r.calls.size(), 2u);

    // Five in a row: four retries, then the box and the receiver's error.
    failResumes(s, 5, "deadlock detected", "40P01");
    EXPECT_EQ(r.send(RequestTest::query(4), 10, false), -2);
    EXPECT_EQ(r.calls.size(), 2u);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("Sql query error"));
    EXPECT_TRUE(rec.boxes[0].message.contains(QStringLiteral("deadlock detected")));
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.deadlockRetries(), 0);
    failResumes(s, 0, "", "");
}

TEST_F(ErrorsTest, TheLastErrorCodesAreKept)
{
    CSql::RecentQueryErrors limited(3);
    for (int code : {1, 2, 3, 4, 5})
        limited.add(code);
    EXPECT_EQ(limited.codes(), (QList<int>{3, 4, 5}));
    limited.clear();
    EXPECT_TRUE(limited.codes().isEmpty());

    // Every failure the senders handle, retried or not.
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    CSql::RecentQueryErrors record;
    EXPECT_EQ(record.limit(), 20);
    EXPECT_FALSE(record.boxShowing());
    CSql::recentQueryErrors = &record;
    failResumes(s, 5, "deadlock detected", "40P01");
    r.send(RequestTest::query(4), 10, false);
    failResumes(s, 0, "", "");
    CSql::recentQueryErrors = nullptr;
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(record.codes().size(), 5);
    EXPECT_EQ(record.codes().last(), r.failures[0].error.code());
}

TEST_F(ErrorsTest, PostedDeadlocksWaitAsRepeats)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    CSql::requestIntervals().repeatMs = 20;
    failResumes(s, 2, "deadlock detected", "40P01");
    r.send(RequestTest::query(4), 2, false);
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 1; }));
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(r.repeatCount(), 0);
    EXPECT_EQ(r.deadlockRetries(), 0);
}

TEST_F(ErrorsTest, TheServersMessageInTheBoxAndItsNumberCounted)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    Statistics::XmlStatistics& doc = *usageStatistics();
    ASSERT_TRUE(statisticsEnabled(doc));
    const int before = countOf(statisticsToday(doc).errors.sqlErrors, 42);
    r.send(RequestTest::textQuery(QStringLiteral("select \"testMsgError\"(42, 'Task locked')")), 2, false);
    ASSERT_TRUE(waitFor([&] { return r.failures.size() == 1; }));
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].message, QStringLiteral("Task locked"));
    const QString full = QString::fromStdString(RequestTest::text(r.failures[0].error));
    EXPECT_EQ(rec.boxes[0].detail, full);
    EXPECT_TRUE(full.contains(QStringLiteral("msg--Task locked#42--")));
    EXPECT_EQ(countOf(statisticsToday(doc).errors.sqlErrors, 42), before + 1);
    EXPECT_EQ(rec.relogins, 0);
}

TEST_F(ErrorsTest, AnEndedSessionStartsTheReloginWithoutABox)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    r.send(RequestTest::textQuery(QStringLiteral("select \"testError\"('P0001', 'Session ended #1')")), 2, false);
    ASSERT_TRUE(waitFor([&] { return rec.relogins == 1; }));
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_EQ(r.failures.size(), 1u);
}

TEST_F(ErrorsTest, DuringASignInTheEndedSessionGoesToTheSignIn)
{
    Recorder rec;
    rec.loggingIn = true;
    Session s;
    Receiver r(&s.connection);
    // Posted: caught where the result is handed on, and given to the sign-in.
    r.send(RequestTest::textQuery(QStringLiteral("select \"testError\"('P0001', 'msg--Session ended#1--')")), 2,
           false);
    ASSERT_TRUE(waitFor([&] { return rec.signInFailures.size() == 1; }));
    EXPECT_EQ(RequestTest::text(rec.signInFailures[0]), "Session ended");
    EXPECT_EQ(rec.relogins, 0);
    EXPECT_TRUE(rec.boxes.empty());
    // Blocking: the sign-in that sent it gets the error.
    try {
        r.send(RequestTest::textQuery(QStringLiteral("select \"testError\"('P0001', 'msg--Session ended#1--')")), 10,
               false);
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(RequestTest::text(e), "Session ended");
    }
}

TEST_P(ErrorsOverBoth, AnInterruptedRequestReachesOnlyTheReceiver)
{
    Recorder rec;
    Session s(true, "req", GetParam());
    Receiver r(&s.connection);
    CSql::QueryRef first = RequestTest::textQuery(QStringLiteral("select \"testSleep\"(5)"));
    CSql::QueryRef second = RequestTest::query(4);
    first->tag = second->tag = QStringLiteral("Same");
    r.send(first, 2, false);
    r.send(second, 2, false);
    ASSERT_TRUE(waitFor([&] { return r.failures.size() == 1 && r.calls.size() == 1; }));
    EXPECT_EQ(r.failures[0].error.code(), 6009);
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_EQ(rec.relogins, 0);
}

TEST_P(ErrorsOverBoth, AReadRequestThatCannotConnectIsSentAgainAfterTheInterval)
{
    Recorder rec;
    std::optional<PgTest::TempRole> role;
    Session s(false, "req", GetParam());
    // The database interface's idle connection closes, and reopening it then fails with
    // 6403; the JSON-RPC cluster answers HTTP 503 (6102).
    const auto breakConnection = [&] {
        if (s.rpcMode()) {
            JsRpcStandIn::fault(s.ns + "/dapi/rpc.php", {{"fault", "status"}, {"status", 503}});
            return;
        }
        RequestTest::spin(300);
        PgTest::superuser().exec("alter role \"" + role->name + "\" password 'changed'");
    };
    const auto mend = [&] {
        if (s.rpcMode())
            JsRpcStandIn::reset(s.ns);
        else
            PgTest::superuser().exec("alter role \"" + role->name + "\" password '" + role->password + "'");
    };
    if (!s.rpcMode()) {
        role.emplace();
        s.sql().setCredentials(QString::fromStdString(role->name), QString::fromStdString(role->password));
        s.sql().setIdleTimeout(0.05);
        s.sql().setTurnTimeout(0.05);
    }
    s.login();
    Receiver r(&s.connection);
    breakConnection();
    CSql::requestIntervals().repeatMs = 200;
    r.send(RequestTest::query(4), 2, false);
    ASSERT_TRUE(waitFor([&] { return r.repeatCount() == 1; }));
    EXPECT_TRUE(s.connection.isConnected());
    ASSERT_FALSE(rec.onlineStates.empty());
    EXPECT_FALSE(rec.onlineStates.front());
    mend();
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 1; }));
    EXPECT_TRUE(r.failures.empty());
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_EQ(r.repeatCount(), 0);
    EXPECT_EQ(rec.onlineStates.back(), true);
}

TEST_F(ErrorsTest, AConnectionAbortOfAChangeCancelsTheSenderAndTellsTheUser)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    failResumes(s, 1, "connection aborted by the test", "08006");
    const int uid = static_cast<int>(s.user.id);
    ParamList page;
    page << Param(uid) << Param(Vimu::String("Plan")) << Param(Vimu::String("board")) << Param(Vimu::String("{}"));
    CSql::QueryRef change(new CSql::Query(158, page));
    r.send(change, 2, false);
    r.send(RequestTest::textQuery(QStringLiteral("select \"testSleep\"(0.3)")), 2, false);
    ASSERT_TRUE(waitFor([&] { return r.failures.size() == 1; }));
    EXPECT_EQ(r.failures[0].query.constObj(), change.constObj());
    EXPECT_EQ(r.pendingCount(), 0);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_TRUE(rec.boxes[0].message.startsWith(QStringLiteral("Connection lost.")));
    EXPECT_EQ(rec.relogins, 0);
    RequestTest::spin(600);
    // The cancelled request gets no error call and hands over no table.
    EXPECT_EQ(r.failures.size(), 1u);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(rec.onlineStates, (std::vector<bool>{false}));
}

TEST_F(ErrorsTest, WithoutABackendRequestsFailAsOffline)
{
    Recorder rec;
    ServerConnection none(-1);
    Receiver r(&none);
    EXPECT_EQ(r.send(RequestTest::query(4), 2, false), -2);
    EXPECT_EQ(r.pendingCount(), 0);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].error.code(), 6102);
    EXPECT_TRUE(rec.boxes.empty());

    const SqlResult blocking = r.queryBlocking(RequestTest::query(4));
    EXPECT_TRUE(r.calls.empty());
    ASSERT_EQ(r.failures.size(), 2u);
    EXPECT_EQ(r.failures[1].error.code(), 6102);
    // Run at once, it has the connection-lost handling: the session counts as gone.
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_EQ(rec.relogins, 1);
    EXPECT_EQ(blocking.tableCount(), 0);
}

TEST_P(ErrorsOverBoth, ACancelCarryingItsCodeAloneIsAFailure)
{
    Recorder rec;
    Session s(true, "req", GetParam());
    Receiver r(&s.connection);
    const int tag = r.send(RequestTest::textQuery(QStringLiteral("select \"testSleep\"(0.2)")), 2, false);
    // Cancelled past the sender: the result comes back to it with the cancel's code, 997
    // and no text from the database interface, 6009 from the JSON-RPC one.
    s.connection.cancelQuery(tag, true);
    ASSERT_TRUE(waitFor([&] { return r.failures.size() == 1; }));
    EXPECT_EQ(r.failures[0].error.code(), s.rpcMode() ? 6009 : 997);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(rec.boxes.empty());
}

TEST_F(ErrorsTest, AFailureWithoutATagLeavesTheWaitingRepeatsAlone)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    failResumes(s, 1, "deadlock detected", "40P01");
    const int first = r.send(RequestTest::query(4), 2, false);
    ASSERT_TRUE(waitFor([&] { return r.repeatCount() == 1; }));
    // A request that fails before it has a tag: an id the catalogue does not hold.
    EXPECT_EQ(r.send(RequestTest::query(987654), 2, false), -2);
    EXPECT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.repeatCount(), 1);
    // A success sends the waiting repeat at once.
    r.send(RequestTest::query(3), 2, false);
    ASSERT_TRUE(waitFor([&] { return r.calls.size() == 2; }));
    EXPECT_EQ(r.calls[0].queryId, 3);
    EXPECT_EQ(r.calls[1].queryId, 4);
    EXPECT_GT(first, 0);
    EXPECT_EQ(r.repeatCount(), 0);
}

TEST_F(ErrorsTest, ARepeatThatFailsAtOnceOnItsTickIsHandledOnce)
{
    Recorder rec;
    Session s;
    Receiver r(&s.connection);
    CSql::requestIntervals().repeatMs = 20;
    failResumes(s, 1, "deadlock detected", "40P01");
    r.send(RequestTest::query(4), 2, false);
    ASSERT_TRUE(waitFor([&] { return r.repeatCount() == 1; }));
    // The backend goes before the tick: the re-send fails before it gets a tag.
    s.connection.interfaceRef().drop();
    ASSERT_TRUE(waitFor([&] { return r.failures.size() == 1; }));
    RequestTest::spin(100);
    EXPECT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].error.code(), 6102);
    EXPECT_EQ(r.repeatCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ErrorsOverBoth, RequestTest::backends(), RequestTest::backendName);
