// What the request engine's tests share: the widget library's test application (one
// QCoreApplication, the user's configuration folder with the usage statistics in a
// temporary folder) with the query catalogue installed; a session in database mode with the stand-in (a ServerConnection whose SqlBase is
// logged in as a user of the test's own); a recording receiver; recording stand-ins of the
// application, the plug-in runtime and the error box; and a target that collects result
// events.
//
//     RequestTest::Session s;                              // logged in
//     RequestTest::Receiver r(&s.connection);
//     r.send(RequestTest::query(103, {2}), 2, false);
//     ASSERT_TRUE(RequestTest::waitFor([&] { return r.calls.size() == 1; }));
#pragma once

#include "support/coretest.h"
#include "support/pg_standin.h"

#include "catalogue/query.h"
#include "connection/serverconnection.h"
#include "engine/pg/sqlbase.h"
#include "engine/rpc/rpcbase.h"
#include "engine/querysender.h"
#include "engine/requesthooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace RequestTest {

// The program's application object (made on first use unless a test with widgets has made
// its own) with the catalogue installed.
QCoreApplication* app();
// Runs the event loop until the condition holds or the time is up; the condition's last
// answer.
bool waitFor(const std::function<bool()>& condition, int msec = 10000);
// Runs the event loop for that long.
void spin(int msec);

// A request of one procedure with plain values.
CSql::QueryRef query(int procedureId, std::initializer_list<Vimu::Variant> values = {});
// The same for the free-text entry 9000 (read-only), with the text as its override.
CSql::QueryRef textQuery(const QString& sql, std::initializer_list<Vimu::Variant> values = {});
PSql::Params params(std::initializer_list<Vimu::Variant> values);
// One statement per catalogue id, none of them with values.
ProcedureList procedures(std::initializer_list<int> ids);
std::string text(const Vimu::Error& e);
std::string text(const QVariant& v);

// A ServerConnection with the stand-in, logged in as a user of its own (or not yet, for
// tests of the connect itself): in database mode by default, or in JSON-RPC mode through
// the peer under a namespace of its own, where the user has a session on cluster 1 alone.
class Session {
public:
    explicit Session(bool login = true, const std::string& prefix = "req", int mode = ServerConnection::Database);
    ~Session();

    bool rpcMode() const { return connection.mode() == ServerConnection::Rpc; }
    SqlBase& sql();
    RpcBase& rpc();
    // Points the interface at the stand-in (and gives the database interface its role).
    void aim();
    void login();
    qint64 sid() { return sql().sessionId(); }
    // The user's id as requests carry it: the JSON-RPC interface's client form.
    int userId() const { return clientUserId; }
    // The server process of this session's connection, ended by the superuser.
    void terminateBackend();

    PgTest::TempUser user;
    ServerConnection connection;
    // The peer's namespace of a JSON-RPC session.
    QString ns;

private:
    int clientUserId;
};

// A test that runs over both backends against the stand-in; its parameter is the connection
// mode, given to the Session:
//
//     TEST_P(BothBackends, Labels) { Session s(true, "req", GetParam()); ... }
//     INSTANTIATE_TEST_SUITE_P(Backends, BothBackends, RequestTest::backends(), RequestTest::backendName);
class BothBackends : public ::testing::TestWithParam<int> {};

inline auto backends()
{
    return ::testing::Values(static_cast<int>(ServerConnection::Database), static_cast<int>(ServerConnection::Rpc));
}

inline std::string backendName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == ServerConnection::Rpc ? "JsonRpc" : "PostgreSql";
}

// Records every result table and failure that reaches it; answers put-off values through
// `answer`.
class Receiver : public CSql::QueryReceiver<QObject> {
public:
    struct Call {
        int tag;
        SqlTableRef table;
        int queryId;
        std::vector<Vimu::Variant> params;
    };
    struct Failure {
        CSql::QueryRef query;
        Vimu::Error error;
    };

    explicit Receiver(ServerConnection* connection, const QString& name = QStringLiteral("senderTest"));

    Vimu::Variant result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params) override;
    void error(const CSql::QueryRef& query, const Vimu::Error& error) override;

    // The calls of one catalogue id.
    std::vector<Call> callsOf(int queryId) const;

    std::function<Vimu::Variant(const Call&)> answer;
    std::vector<Call> calls;
    std::vector<Failure> failures;
};

// Stands in for the application, the plug-in runtime and the error box while it lives, and
// records what they are asked.
class Recorder : public CSql::ApplicationHooks, public CSql::PluginHooks {
public:
    struct Box {
        QString title;
        QString message;
        QString detail;
    };

    Recorder();
    ~Recorder() override;

    void setOnlineState(bool online) override { onlineStates.push_back(online); }
    void startPanelTimers() override { ++panelStarts; }
    void stopPanelTimers() override { ++panelStops; }
    void relogin() override { ++relogins; }
    bool isLoggingIn() override { return loggingIn; }
    void failSignIn(const Vimu::Error& error) override { signInFailures.push_back(error); }
    void afterEvents(const QList<int>& eventIds) override { after.push_back(eventIds); }
    void errorEvents(const QList<int>& eventIds, const Vimu::Error& error) override
    {
        failed.push_back({eventIds, error});
    }

    std::vector<bool> onlineStates;
    int panelStarts = 0;
    int panelStops = 0;
    int relogins = 0;
    bool loggingIn = false;
    std::vector<Vimu::Error> signInFailures;
    std::vector<QList<int>> after;
    std::vector<std::pair<QList<int>, Vimu::Error>> failed;
    std::vector<Box> boxes;
};

// Collects the result events posted to it.
class EventSink : public QObject {
public:
    bool event(QEvent* event) override;

    std::vector<QueryResultRef> results;
};

} // namespace RequestTest
