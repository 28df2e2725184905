// ClusterEngine: what the JSON-RPC worker needs to talk to the server clusters of one
// account: the login driver, one link (cluster record and driver) per logged-in cluster,
// the cluster-list server's link, the session's id map, the batch in flight and the proxy
// and TLS settings every driver gets.
//
//     ClusterEngine engine(&mutex);
//     engine.login(credentials);                    // links for the account's clusters
//     engine.sendMultiQuery(batch, queries);        // one "queryMulti" per cluster
//     while (engine.pollReplies() == 1) ... run the thread's events ...
//     QList<JsRpc::ResultRef> answers = engine.takeResults();
//
// The worker thread alone uses it and owns its network objects. The mutex given at
// construction (the interface's) is taken while the session, the links or the id map
// change, so that other threads reading them under it never see them half-changed.
#pragma once

#include "engine/clusteridmap.h"
#include "engine/rpc/multiquery.h"
#include "jsonrpc/jsrpcdriver.h"

#include <vimu/ref.h>

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSslConfiguration>
#include <QString>

#include <optional>

class ClusterLink {
public:
    virtual ~ClusterLink() = default;

    ServerClusterRef cluster;
    JsRpc::DriverRef driver;
};

using ClusterLinkRef = Vimu::Ref<ClusterLink>;

// What the active-cluster check tells the login: a cluster that moved, a new one, a login
// of the old kind, an account bound elsewhere ("lid_depricated" is the interface's own).
class ClusterNotice {
public:
    virtual ~ClusterNotice() = default;

    int clusterId = -1;
    QString text;
    QString kind;
    QString email;
};

using ClusterNoticeRef = Vimu::Ref<ClusterNotice>;

// The login of the JSON-RPC interface and the sessions it gave.
class RpcCredentials {
public:
    struct Session {
        QString address;
        QString name;
        int loginFlags = 0;
    };

    virtual ~RpcCredentials() = default;

    // Lower-cased, blanks simplified, as the connection object passes it.
    QString login;
    QString password;
    QMap<int, Session> sessions;
    // The sessions saved from an earlier login, started by their long tokens when the
    // password is empty; may be missing.
    Vimu::Ref<SavedSessions> savedSessions;
};

using RpcCredentialsRef = Vimu::Ref<RpcCredentials>;

// The notices of the active-cluster list against the links, walked from its last entry to
// its first; every linked cluster takes the list's name for it.
QList<ClusterNoticeRef> clusterNotices(const QMap<int, ClusterLinkRef>& links, const QList<ActiveClusterRef>& active);

class ClusterEngine {
public:
    struct ProxySettings {
        // QNetworkProxy::ProxyType; 2 is none.
        int type = 2;
        QString host;
        int port = -1;
        QString user;
        QString password;
    };

    explicit ClusterEngine(QMutex* mutex = nullptr);
    virtual ~ClusterEngine();
    ClusterEngine(const ClusterEngine&) = delete;
    ClusterEngine& operator=(const ClusterEngine&) = delete;

    // Every cluster of the account as the session start gave it, failed ones included (they
    // get no link); raises what the session start raises and a link that cannot be made.
    QList<ServerClusterRef> login(const RpcCredentialsRef& credentials);
    // Drops the sessions, links and batch (the id map stays) and logs in again.
    QList<ServerClusterRef> relogin(const RpcCredentialsRef& credentials);
    // "" every session, links and ids; "-1" the cluster-list server's session only; a
    // cluster's number that cluster's link and the ids; anything else read as a number.
    void disconnect(const QString& selector);
    // Never raises: an error is logged and the notices gathered so far are returned.
    QList<ClusterNoticeRef> checkActiveClusters();
    QString downloadUrl(int clusterId, const QString& key, qint64 id);
    int requestPasswordReset(const QString& email, int theme);

    void setAddress(const QString& address);
    void setReserveAddress(const QString& address);
    void setTimeout(int seconds);
    // For the login driver and the links made afterwards; existing links keep theirs.
    void setProxy(int type, const QString& host, int port, const QString& user, const QString& password);
    // For every driver, present and later: a pinned authority holds for every cluster.
    void setSslConfiguration(const QSslConfiguration& configuration);

    QString sessionText() const;
    Vimu::Ref<ClusterIdMap> idMapRef() const { return zIdMap; }
    // The cluster's link, an empty one inserted when missing.
    ClusterLinkRef link(int clusterId);
    QMap<int, ClusterLinkRef> links() const { return zLinks; }
    ClusterLinkRef listLink() const { return zListLink; }
    JsRpc::Driver& mainDriver() { return *zMain; }
    RouteContext route() const;

    // ---- The batch ----

    // Builds the batch and starts one call per cluster; raises (leaving no batch and no call
    // running) when it cannot be built or a cluster has no link.
    void sendMultiQuery(int batchNumber, const QList<CSql::QueryRef>& queries);
    // One request, cluster after cluster, waiting for each; one slot per procedure.
    QList<JsRpc::ResultRef> runMultiQuery(const CSql::QueryRef& query);
    // 0 idle, 1 answers outstanding, 2 finished (the batch's error may be set).
    int pollReplies();
    QList<JsRpc::ResultRef> takeResults();
    void abortAll();
    // Aborts every transfer of every driver, a blocking one included: whoever waits for it
    // returns. For a worker that must end now.
    void abortTransfers();
    const MultiQuery& current() const { return *zCurrent; }

private:
    ClusterLinkRef makeLink(const ServerClusterRef& cluster);
    // Clears every driver's session, drops the cluster-list link, the batch and the links.
    void dropSessions();

    ProxySettings zProxy;
    JsRpc::DriverRef zMain;
    QMap<int, ClusterLinkRef> zLinks;
    ClusterLinkRef zListLink;
    Vimu::Ref<ClusterIdMap> zIdMap;
    MultiQueryRef zCurrent;
    std::optional<QSslConfiguration> zSsl;
    QMutex* zMutex;
};

using ClusterEngineRef = Vimu::Ref<ClusterEngine>;
