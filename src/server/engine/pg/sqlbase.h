// SqlBase: the server interface of a session that talks to the server's database directly.
//
// It owns one PSql::Driver and through it at most one database connection, used only by
// its worker thread "base", which waits on its message queue and the connection's socket
// together. The session's connection object configures it and logs in:
//
//     SqlBase* sql = new SqlBase;
//     sql->setAddress("db.example"); sql->setPort(5432); sql->setDatabaseName("tolvare");
//     sql->setIdleTimeout(300);
//     sql->setCredentials(role, rolePassword);      // the database role
//     sql->connectTo(login, password, savedKey);    // the service user's session
//
// Blocking queries run at once on the worker (a running posted query that can be delayed
// is interrupted first, one that cannot is read to its end). Posted queries wait in a
// first-in first-out list and run one at a time; each comes back as a QEventResult to its
// target. A newer posted query with the same non-empty label replaces an older one
// (6009), a cancel ends one (997), a connect or disconnect ends them all (6009), and a
// server that lost the session ("#0" in the resume call's error) gets the running query
// again on a new session, at most maxSessionRestarts times in a row.
//
// Every other thread reaches the worker through messages; only the idle time-out, the
// database credentials and the intervals are written directly, and the session state is
// read through counted copies of the driver's connection.
#pragma once

#include "engine/baseinterface.h"
#include "engine/clusteridmap.h"
#include "engine/pg/driver.h"

#include <atomic>
#include <deque>
#include <memory>

class SqlBase : public BaseInterface {
public:
    static constexpr int maxSessionRestarts = 5;

    // Starts the worker.
    SqlBase();
    // Stops the worker after the messages already queued and delivers nothing more. When
    // the worker has not ended within the stop wait (it waits in libpq), its statement is
    // cancelled on the server and, if that is not enough, its connection cut; the members
    // are freed only once it has ended.
    ~SqlBase() override;

    void resetConnection(const QString& selector) override;
    // Nothing to do: the session is restarted with the stored login when it is lost.
    void relogin() override {}
    // Whether the driver holds a connection, open or idly closed.
    bool isConnected() override;
    bool isEncrypted() override;
    SqlResult blockingQueryText(const QString& sql, const PSql::Params& params, const ProcedureList& procedures,
                                bool modifies) override;
    // Builds the request's text here, then runs it as blockingQueryText does.
    SqlResult blockingQuery(const CSql::QueryRef& query) override;
    // Builds the request's text here and posts it as a text query, so its tag is answered
    // like any other; a request that does not build raises its error and gets no tag.
    int postQuery(QObject* target, const CSql::QueryRef& query, bool canBeDelayed, int priority,
                  const QString& label) override;
    void setAddress(const QString& address) override;
    void setPort(unsigned port) override;
    void setReserveAddress(const QString& address) override;
    void setReservePort(unsigned port) override;
    void setDatabaseName(const QString& name) override;
    void setIdleTimeout(double seconds) override { zIdleTimeout = seconds; }
    void setConnectOptions(const QString& options) override;
    void setConnectTimeout(unsigned seconds) override;
    // One server and its own ids: ids come back unchanged and belong to cluster 1.
    QVariant mapId(int, const QVariant& id) override { return id; }
    QVariant mapIdForCluster(int, int, const QVariant& id) override { return id; }
    int clusterOfId(int, const QVariant&) override { return 1; }
    QList<QVariant> mapIdList(int, const QList<QVariant>& ids) override { return ids; }
    QList<QVariant> mapIdListForCluster(int, int, const QList<QVariant>& ids) override { return ids; }
    QSet<int> clustersOfIdSet(int, const QSet<int>& ids) override { return clusterOne(ids.isEmpty()); }
    QSet<int> clustersOfIdSet64(int, const QSet<qint64>& ids) override { return clusterOne(ids.isEmpty()); }
    QSet<int> clustersOfIntList(int, const QList<int>& ids) override { return clusterOne(ids.isEmpty()); }
    QSet<int> clustersOfInt64List(int, const QList<qint64>& ids) override { return clusterOne(ids.isEmpty()); }
    QSet<int> clustersOfStringList(int, const QList<QString>& ids) override { return clusterOne(ids.isEmpty()); }
    QSet<int> clustersOfVariantList(int, const QList<QVariant>& ids) override { return clusterOne(ids.isEmpty()); }
    // Waiting plus running; the running query is in the list too, so it counts twice.
    int pendingCount() override;
    qint64 sessionId() override;
    // The key that starts further sessions of the current session's user; empty without one.
    Vimu::String sessionKeyText();

    // The login of the current connection; empty without one.
    virtual QString loginName();
    // Replaces the connection with a new one and its session; throws the failure.
    void connectTo(const QString& login, const QString& password, const QString& sid);
    // The SOCKS5 proxy of the main (primary) or the reserve address; empty texts: none.
    void setProxy(bool primary, const QString& host, const QString& user, const QString& password);
    // The database role every later connect uses.
    void setCredentials(const QString& user, const QString& password);
    // The server's public key for the credential starts of later connects; empty: the key
    // the program carries.
    void setServerKey(const QString& keyText);

    // How long the worker waits in one turn before it checks the connection (1 s); tests put
    // a shorter one in.
    void setTurnTimeout(double seconds) { zTurnSeconds = seconds; }

protected:
    bool pollRunning() override;
    void dispatchPending() override;
    void finishRunning(bool wait, bool deliver) override;
    void deliverRunning() override;
    void failQuery(int tag, const Vimu::Error& error) override;
    // Reads and converts one result set of the running query; false once none is left.
    bool readNextResult(const PSql::ConnectionRef& connection);

private:
    using MsgRef = Vimu::SocketQueue::MsgRef;

    int main() override;
    // The time-out turn: a running query on a lost connection comes back, an idle one
    // closes its libpq connection, and waiting queries start.
    void quietTurn();
    void handleMessage(const MsgRef& msg);
    void runBlocking(SqlMsgBlockQuery& msg);
    void addPosted(const MsgRef& msg);
    void applyParam(const SqlMsgParam& msg);
    void connect(SqlMsgConnect& msg);
    // The running query came back with "#0": again on a new session, or the error after
    // too many restarts in a row.
    void restartSession(const PSql::ConnectionRef& connection, const Vimu::Error& error);
    void sendParam(int id, const QVariant& value, const char* operation);

    static QSet<int> clusterOne(bool empty) { return empty ? QSet<int>() : QSet<int>{1}; }

    PendingQueue<SqlMsgDefferedQuery> pending;
    QueryResultRef current;
    std::atomic<bool> hasCurrent{false};
    std::atomic<double> zIdleTimeout{Vimu::Infinity};
    std::unique_ptr<PSql::Driver> driver;
    Vimu::Ref<ClusterIdMap> idMap;
    // Written like the credentials: the worker reads it only when it handles a later connect.
    Vimu::String serverKey;
    // The tag of the query restarted on a new session, and how often in a row.
    int restartedTag = 0;
    int restarts = 0;
    bool running = true;
    std::atomic<double> zTurnSeconds{1.0};
};
