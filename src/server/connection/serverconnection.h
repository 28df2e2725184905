// ServerConnection: the one object through which the program talks to the server during a
// run. It chooses the backend at every login (a SqlBase for direct PostgreSQL, mode 0, or
// a RpcBase for JSON-RPC, mode 1), logs the user in, checks the server's API version,
// keeps the user's profile, clusters and rights per universe, and forms the connection
// parameters and addresses that the backends, plug-ins and web pages use.
//
//     ServerConnection connection(ServerConnection::Rpc);
//     connection.setHooks(&appHooks);                       // main configuration, windows
//     connection.attachLoginWindow(&loginWindow);
//     // the login window's routine:
//     connection.setClusters(connection.login(login, password, savedSessions));
//     connection.checkApiVersion();
//     connection.refreshProfile(false);
//     if (connection.hasRights(universeId, 3)) ...
//
// The active connection profile is never copied: each operation reads it from the main
// configuration when it needs it. GUI thread only; the backend runs its own worker thread.
#pragma once

#include "connection/connectionhooks.h"
#include "connection/modelupdatehub.h"
#include "connection/profileuser.h"
#include "engine/baseinterface.h"
#include "jsonrpc/jsrpcdriver.h"

#include <vimu/error.h>
#include <vimu/ref.h>

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace MainConf {
class Conf;
class Root;
}
namespace Vimu {
class String;
}
class ClusterNotice;

// What the handshake reads from its answer: the lowest API version, the primary flag of
// each cluster and the brands, with the names of the answers that were missing.
struct HandshakeAnswer {
    int minApiVersion = -1;
    QMap<int, bool> primaryFlags;
    QMap<QString, QJsonObject> brands;
    bool hasVersion = false;
    bool hasPrimary = false;
};

class ServerConnection {
public:
    enum Mode : int { Database = 0, Rpc = 1 };
    // The server API the client speaks, and the recovery and directory logins.
    static constexpr int supportedApiVersion = 25;
    static constexpr int buildNumber = 23334;

    // Mode 0 builds a SqlBase, mode 1 a RpcBase; any other value starts without a backend.
    explicit ServerConnection(int mode);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // The program around the connection; must be set before the first login.
    void setHooks(ConnectionHooks* hooks) { zHooks = hooks; }
    ConnectionHooks* hooks() const { return zHooks; }
    LoginWindowLink* attachLoginWindow(LoginWindowLink* window);
    LoginWindowLink* loginWindow() const { return zLoginWindow; }

    // ---- The object ----

    // Stores the mode and, when there is a backend, replaces it with a fresh one of that
    // kind, without a session.
    void setMode(int mode);
    int mode() const { return zMode; }
    // The active backend; callers may keep their own reference.
    BaseInterfaceRef& interfaceRef() { return backend; }
    void cancelQuery(int tag, bool wait);
    // After a log-off: the previous user's profile and the hub's models go.
    void closeSession();

    // ---- Login ----

    // Picks the backend for the login and the active profile, and starts the session.
    QList<ServerClusterRef> login(const QString& login, const QString& password,
                                  const Vimu::Ref<SavedSessions>& saved);
    // The saved account's automatic login (true) or the interactive login window (false).
    bool loginWithDialog(bool automatic);
    // The handshake after a login: API versions, primary flags, brands, the logon record
    // and the update hub. The brand names to offer.
    QList<QString> checkApiVersion();
    // Reads the handshake's answer (also for the fuzz target and tests).
    static HandshakeAnswer readHandshake(const SqlResult& result, const QString& brandFile);
    // Raises 6106 naming the answer the handshake lacks.
    static void requireAnswers(const HandshakeAnswer& answer);
    // The brands of one JSON text (an array of objects with a "name") into the map.
    static void readBrands(const QByteArray& json, QMap<QString, QJsonObject>& brands);

    // ---- Clusters and the connection description ----

    qint64 sessionId();
    QString databaseUrl();
    QVariantMap clusterMap();
    QList<ServerClusterRef> rpcClusters();
    int clusterOf(quint64 objectId, int kind);

    // ---- Database parameters and proxies ----

    QList<ServerClusterRef> databaseConnectionString(const QString& login, const QString& password,
                                                     const Vimu::Ref<SavedSessions>& saved);
    QString databaseAddress();
    QString proxyUrl();
    // The address unchanged; raises when it has no host or port.
    static Vimu::String checkAddress(const Vimu::String& address, const QString& label);
    static QString findCertificate(const QString& folder, const QString& name, const QString& tag,
                                   const QString& extension);
    // The libpq options of the TLS settings of the database record.
    static QString sslOptions(bool useSsl, const QString& certFolder);

    // ---- Requests and addresses ----

    // 1 when the session talks JSON-RPC, 0 when it talks SQL to the database.
    int usesRpc();
    bool isConnected();
    int postQueryText(QObject* target, const QString& sql, int tableCount, bool canBeDelayed,
                      const PSql::Params& params, const ProcedureList& procedures, const PSql::Params& resultParams,
                      int priority, const QString& label, bool perTable, bool modifies);
    int postQuery(QObject* target, const CSql::QueryRef& query, bool canBeDelayed, int priority, const QString& label);
    SqlResult blockingQueryText(const QString& sql, const PSql::Params& params, const ProcedureList& procedures,
                                bool modifies);
    SqlResult blockingQuery(const CSql::QueryRef& query);
    // Posted queries waiting or running in the backend.
    int queueDepth();
    // Ends the backend's sessions; its errors are logged.
    void disconnect();
    void noop() {}
    QString rpcUrl();
    QString thumbnailUrl(quint64 projectId);
    // Renews the random keys and gives the "?dauth=" parameter of the service's pages.
    QString webAuthToken();
    QString sessionUserText();
    QString downloadUrl(const QString& fileKey, qint64 objectId);
    bool resetPassword(const QString& email);

    // ---- Profile, rights and working as another user ----

    ProfileReceiver* profile() const { return zProfile.get(); }
    int requestProfileReload(bool setLanguage, int priority);
    bool refreshProfile(bool setLanguage);
    void regenerateUserRand();
    QList<int> universeIds() const;
    QList<int> universesWithRights(const QList<int>& rights) const;
    QList<int> universesWithRight(int right) const;
    bool hasRightsInUniverse(int universeId, const QList<int>& rights) const;
    bool hasRights(int universeId, int right) const;
    bool clusterFlagOf(int universeId);
    bool hasPrimaryCluster() const;
    void fakeLogin(int universeId, int userId);
    void endFakeLogin();
    QList<ServerClusterRef> clusters();
    void setClusters(const QList<ServerClusterRef>& list) { zClusters = list; }
    bool applyUrl(const QString& url);
    void subscribeUpdates(int id);
    void storeUsageStatistics();

    int minApiVersion() const { return zMinApiVersion; }
    QSharedPointer<const QMap<int, bool>> primaryFlags() const { return zPrimaryFlags; }
    ModelUpdateHubRef updateHub() const { return zUpdateHub; }

    // The login text as the server gets it: lower case, blanks trimmed and collapsed.
    static QString normalizedLogin(const QString& login);
    // The mode a login takes under the active profile.
    static int loginMode(const MainConf::Conf& profile, const QString& login);
    // A "user:password@" part with both percent-encoded; empty without a user.
    static QString userInfo(const QString& user, const QString& password);

private:
    BaseInterfaceRef makeBackend(int mode) const;
    QList<ServerClusterRef> loginSteps(const QString& login, const QString& password,
                                       const Vimu::Ref<SavedSessions>& saved);
    void reloginDialogue(const ClusterNotice& reason);
    MainConf::Root& conf() const;
    MainConf::Conf& profileConf() const;
    // The cluster that plug-ins and the connection description treat as current.
    int currentCluster();
    // Sends through the profile receiver at once; raises what failed.
    void sendNow(const CSql::QueryRef& query, const char* what);

    LoginWindowLink* zLoginWindow = nullptr;
    std::unique_ptr<ProfileReceiver> zProfile;
    int zMinApiVersion = -1;
    QSharedPointer<QMap<int, bool>> zPrimaryFlags;
    ModelUpdateHubRef zUpdateHub;
    BaseInterfaceRef backend;
    int zMode;
    QList<ServerClusterRef> zClusters;
    ConnectionHooks* zHooks = nullptr;
};
