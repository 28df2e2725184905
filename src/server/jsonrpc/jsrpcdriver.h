// JsRpc::Driver: the client side of the service's JSON-RPC interface.
//
// The request engine's JSON-RPC worker owns the drivers and uses them on its own thread
// only. One login driver starts sessions (by password, or by the tokens saved from the last
// login, on every cluster at once) and asks for password resets; after the login one driver
// per cluster, attached to that cluster's session by checkSession, carries the queries,
// download addresses and, for the cluster-list server (cluster -1), the active clusters.
//
//     JsRpc::Driver login;
//     login.setAddressList("login.example.org;login2.example.org");   // https:// unless written
//     QList<ServerClusterRef> clusters = login.sessionStart(account);
//     for (const ServerClusterRef& c : clusters)
//         if (!~c->error) { JsRpc::DriverRef d(new JsRpc::Driver); d->checkSession(c); ... }
//
// Failures are thrown as Vimu::Error with the program's codes (jsrpcerror.h). The log shows
// methods, addresses and SQL texts, never a password, a token or a parameter value.
#pragma once

#include "engine/param.h"
#include "engine/sqlresult.h"
#include "jsonrpc/jsrpcerror.h"
#include "jsonrpc/jsrpcresult.h"

#include <vimu/error.h>
#include <vimu/ref.h>

#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QJsonRpcHttpClient;

// One cluster session. Cluster id -1 is the cluster-list server; 0 a database that the
// built-in server list does not know.
class ServerCluster {
public:
    virtual ~ServerCluster() = default;

    int clusterId = 0;
    // The name that the cluster-list server gives the cluster; the request engine fills it.
    QString listName;
    QString name;
    // The session token, a decimal number that also serves as the session id; it travels
    // as the cookie "token".
    QString token;
    QString longToken;
    // The URLs of the cluster's non-primary instances; checkSession puts the primary's here
    // when there are none.
    QStringList otherRpcUrls;
    QString rpcUrl;
    // Low 8 bits: opened through the account's e-mail binding; bits 8 to 10: the login
    // policy number.
    int loginFlags = 0;
    // Empty when the session started, else why not.
    Vimu::Error error;
};

using ServerClusterRef = Vimu::Ref<ServerCluster>;

// One saved session of an account.
struct SavedSessionEntry {
    QString rpcUrl;
    QString longToken;
    int loginFlags = 0;
};

using SavedSessions = QMap<int, SavedSessionEntry>;

// The login request of the JSON-RPC backend.
class RpcAccount {
public:
    virtual ~RpcAccount() = default;

    QString login;
    QString password;
    // Cluster id to the session saved from the last login; may be missing.
    Vimu::Ref<SavedSessions> savedSessions;
};

using RpcAccountRef = Vimu::Ref<RpcAccount>;

// One entry of the user's active clusters.
class ActiveCluster {
public:
    virtual ~ActiveCluster() = default;

    int clusterId = 0;
    QString name;
    // As sent, without "/rpc.php".
    QString mainRpcAddress;
    QStringList universeNames;
    int listPolicy = 0;
    bool bound = false;
    QString email;
};

using ActiveClusterRef = Vimu::Ref<ActiveCluster>;

namespace JsRpc {

class Driver {
public:
    Driver();
    virtual ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // ---- Sessions (login driver) ----

    // By the saved sessions when the account has any (every cluster at once, each record
    // carrying its own error), else by password. The account is released.
    QList<ServerClusterRef> sessionStart(RpcAccountRef account);
    // Tries the login addresses in random order until one answers; throws the last error
    // when none does, 6403 when the answer names no session.
    QList<ServerClusterRef> sessionStartByPassword(const QString& login, const QString& password, int flags);
    // True when a server took the request; every failure gives false.
    bool resetPasswordRequest(const QString& text, unsigned flags);

    // ---- Cluster drivers ----

    // Attaches the driver to the cluster's session; 6403 without an address or a token.
    void checkSession(ServerClusterRef cluster);
    // The cluster-list server's active clusters; 6403 when it names none.
    QList<ActiveClusterRef> userActiveServers();
    QString downloadUrl(const QString& hash, qint64 projectId);

    // Sends a batch and returns at once; the query is also kept as the pending one.
    QueryRef startQuery(const QString& method, const PSql::Params& parameters, const ProcedureList& procedures,
                        int id, bool primary);
    // Sends a batch and waits for its answer (60 s at most); each result takes the whole time.
    QList<ResultRef> startQueryBlocking(const QString& method, const PSql::Params& parameters,
                                        const ProcedureList& procedures, bool primary);
    QueryRef currentQuery() const { return zQuery; }
    // Hands the pending query over and forgets it.
    QueryRef queryRef();
    // Aborts the pending query's transfer and forgets it.
    void cancelQuery();

    // ---- Settings ----

    void setSession(const QString& text) { zSession = text; }
    void clearSession() { zSession.clear(); }
    QString session() const { return zSession; }
    // Milliseconds; bounds session starts, the active-cluster request and password resets.
    int timeout() const { return zTimeout; }
    void setTimeout(int msecs) { zTimeout = msecs; }
    // Login addresses separated by ";".
    QString addressList() const { return zAddressList; }
    void setAddressList(const QString& list) { zAddressList = list; }
    void setSpare(const QString& text) { zSpare = text; }
    // type is Qt's QNetworkProxy::ProxyType.
    void setProxy(int type, const QString& host, quint16 port, const QString& user, const QString& password);
    // Used for every call of this driver and of the saved-session starts it runs.
    void setSslConfiguration(const QSslConfiguration& configuration);
    QSslConfiguration sslConfiguration() const;
    // A fixed seed for the order of the login addresses (tests); none: a fresh random one.
    void setAddressSeed(std::optional<std::uint32_t> seed) { zAddressSeed = seed; }

    ServerClusterRef cluster() const { return zCluster; }
    QString rpcUrl() const { return zRpcUrl; }
    QJsonRpcHttpClient* client() const { return zClient; }

private:
    struct Attempt {
        QJsonRpcMessage answer;
        QString url;
        Vimu::Error error;
        bool answered = false;
    };
    // Each login address in random order until one answers without an error.
    Attempt tryAddresses(const QJsonRpcMessage& request, const QString& suffix);
    QList<ServerClusterRef> savedSessionsStart(const RpcAccount& account);
    // The endpoint of a query: the primary instance or the first other one.
    QString queryEndpoint(bool primary) const;
    QJsonRpcMessage queryRequest(const QString& method, const PSql::Params& parameters, int id) const;

    QString zSession;
    int zTimeout = 10000;
    QJsonRpcHttpClient* zClient;
    QueryRef zQuery;
    ServerClusterRef zCluster;
    QString zRpcUrl;
    QString zAddressList;
    QString zSpare;
    std::optional<std::uint32_t> zAddressSeed;
};

using DriverRef = Vimu::Ref<Driver>;

// The readers of the servers' answers, each record as the driver hands it out.
// A session start's entries; addresses handed out behind an HTTPS login stay HTTPS.
QList<ServerClusterRef> sessionEntries(const QJsonValue& result, const QString& loginUrl);
// What a saved session's start answered: its sessions named "Direct", or one record that
// carries the error (5 "Relogin using your credentials" for a long token no longer taken).
QList<ServerClusterRef> savedSessionRecords(int clusterId, const SavedSessionEntry& entry,
                                            const QJsonRpcMessage& answer);
QList<ActiveClusterRef> activeClusters(const QJsonValue& result);

// Makes the layer's compiled-in translations available under ":/translationsJsRpc/"
// ("jsonrpc_<language>.qm" for ko, zh, ru and ja); the process calls it once at start.
void registerJsonRpcTranslations();

} // namespace JsRpc
