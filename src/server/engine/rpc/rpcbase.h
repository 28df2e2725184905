// RpcBase: the server interface of a session that talks JSON-RPC over HTTP(S).
//
// Its worker thread "base" runs Qt events of its own, owns the cluster engine and every
// network object of it, and batches the posted requests per server cluster: requests
// posted within the pacing interval (25 ms) travel together, an urgent one (priority 3 or
// more) starts a batch at once with the other urgent ones, and a batch holds fewer than 50
// procedures unless one request alone has more. The connection object logs in and posts:
//
//     RpcBase* rpc = new RpcBase;
//     rpc->setAddress("login.example.org");
//     RpcCredentialsRef account(new RpcCredentials); account->login = ...;
//     ServerListRef servers = rpc->queryServers(account, 0);   // clusters and notices
//     rpc->postQuery(router, query, false, 2, label);          // a QEventResult comes back
//
// A batch that meets an expired session ("#0" and the like) is sent again after a new
// login, at most restartLimit times in a row. The id operations answer on the caller's
// thread under the interface's mutex; everything else goes through the worker's queue.
#pragma once

#include "engine/baseinterface.h"
#include "engine/rpc/clusterengine.h"

#include <QMutex>
#include <QSslConfiguration>

#include <atomic>
#include <cstdint>
#include <optional>
#include <deque>

class QObject;

// What a login gave: the logged-in clusters and the notices for the user.
class ServerList {
public:
    virtual ~ServerList() = default;

    QList<ServerClusterRef> clusters;
    QList<ClusterNoticeRef> notices;
};

using ServerListRef = Vimu::Ref<ServerList>;

class SqlMsgServersQuery : public SqlMsg {
public:
    SqlMsgServersQuery() : SqlMsg(ServersQuery) {}

    RpcCredentialsRef credentials;
    // Bit 0: check the active clusters.
    int flags = 0;
    ServerListRef servers;
    Vimu::Error error;
};

class RpcBase : public BaseInterface {
public:
    // Starts the worker.
    RpcBase();
    // Stops the worker after the messages already queued; delivers nothing more. When it
    // has not ended within the stop wait (it waits in a call), every transfer is aborted so
    // that its waits end, and the members go only once it has.
    ~RpcBase() override;

    void resetConnection(const QString& selector) override;
    void relogin() override;
    bool isConnected() override;
    bool isEncrypted() override { return false; }
    // Text queries are the PostgreSQL interface's: 6012.
    SqlResult blockingQueryText(const QString& sql, const PSql::Params& params, const ProcedureList& procedures,
                                bool modifies) override;
    SqlResult blockingQuery(const CSql::QueryRef& query) override;
    int postQuery(QObject* target, const CSql::QueryRef& query, bool canBeDelayed, int priority,
                  const QString& label) override;
    void setAddress(const QString& address) override;
    void setPort(unsigned) override {}
    void setReserveAddress(const QString& address) override;
    void setReservePort(unsigned) override {}
    void setDatabaseName(const QString&) override {}
    void setIdleTimeout(double) override {}
    void setConnectOptions(const QString&) override {}
    void setConnectTimeout(unsigned seconds) override;
    QVariant mapId(int kind, const QVariant& id) override;
    QVariant mapIdForCluster(int kind, int cluster, const QVariant& id) override;
    int clusterOfId(int kind, const QVariant& id) override;
    QList<QVariant> mapIdList(int kind, const QList<QVariant>& ids) override;
    QList<QVariant> mapIdListForCluster(int kind, int cluster, const QList<QVariant>& ids) override;
    QSet<int> clustersOfIdSet(int kind, const QSet<int>& ids) override;
    QSet<int> clustersOfIdSet64(int kind, const QSet<qint64>& ids) override;
    QSet<int> clustersOfIntList(int kind, const QList<int>& ids) override;
    QSet<int> clustersOfInt64List(int kind, const QList<qint64>& ids) override;
    QSet<int> clustersOfStringList(int kind, const QList<QString>& ids) override;
    QSet<int> clustersOfVariantList(int kind, const QList<QVariant>& ids) override;
    int pendingCount() override;
    qint64 sessionId() override { return 0; }

    QString loginName();
    // The session text of the login driver (the token it holds); empty without a session.
    QString sessionText();
    // The linked clusters in ascending id; allClusters adds the cluster-list server's.
    QList<ServerClusterRef> clusters();
    QList<ServerClusterRef> allClusters();
    // Logs in; raises the login's error and that of any cluster but the cluster-list server.
    ServerListRef queryServers(const RpcCredentialsRef& credentials, int flags);
    bool requestPasswordReset(const QString& email, int theme);
    QString downloadUrl(const QString& fileKey, qint64 fileId);
    void setProxy(int proxyType, const Vimu::String& host, int port, const Vimu::String& user,
                  const Vimu::String& password);
    void setSslConfiguration(const QSslConfiguration& configuration);
    // A fixed order of the login addresses (tests); none: a fresh random one at every login.
    void setAddressSeed(std::optional<std::uint32_t> seed);

    // The intervals, for tests: the pacing of batches (0.025 s), the expired-session
    // restarts in a row (5) and the wait after which a long batch is reported (10 s).
    void setPacing(double seconds) { zPacing = seconds; }
    void setRestartLimit(int restarts) { zRestartLimit = restarts; }
    void setLongWait(double seconds) { zLongWait = seconds; }

protected:
    bool pollRunning() override;
    void dispatchPending() override;
    void finishRunning(bool wait, bool deliver) override;
    void deliverRunning() override;
    void failQuery(int tag, const Vimu::Error& error) override;
    void collectResults();
    void failRunning(const Vimu::Error& error);

private:
    using MsgRef = Vimu::SocketQueue::MsgRef;

    int main() override;
    void handleMessage(const MsgRef& msg);
    void runBlocking(SqlMsgBlockQueryQRef& msg);
    void addPosted(const MsgRef& msg);
    void connect(SqlMsgConnect& msg);
    void servers(SqlMsgServersQuery& msg);
    // The stored login again on every cluster; the first cluster's error is raised.
    void reloginClusters();
    // Interrupts the batch in flight and every posted query.
    void endAll();
    void runEvents();
    // The tables of the filled slots, through the id map.
    void appendTables(const QList<JsRpc::ResultRef>& answers, SqlResult& result);
    SqlTableRef tableOf(const JsRpc::Result& result);
    template <class F> auto keyed(F f);


    ClusterEngineRef engine;
    RpcCredentialsRef credentials;
    Vimu::Ref<RunningBatch> running;
    PendingQueue<SqlMsgDefferedQueryQRef> pending;
    QMutex mutex;

    std::atomic<int> runningSize{0};
    // The restarts of an expired session in a row, and when pending work was last looked at.
    int restarts = 0;
    Vimu::Timer dispatchClock;
    bool loop = true;
    // A worker-thread object that takes the destructor's abort; guarded by contextLock.
    QObject* context = nullptr;
    QMutex contextLock;
    std::atomic<double> zPacing{0.025};
    std::atomic<int> zRestartLimit{5};
    std::atomic<double> zLongWait{10.0};
};
