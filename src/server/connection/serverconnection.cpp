#include "connection/serverconnection.h"

#include "connection/connection_p.h"

#include "catalogue/query.h"
#include "connection/serverlist.h"
#include "engine/pg/sqlbase.h"
#include "engine/rpc/rpcbase.h"
#include "engine/vimuqt.h"

#include <mainconf.h>
#include <zostatistics.h>

#include <vimu/log.h>
#include <vimu/netaddr.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

using namespace ConnectionPrivate;

namespace {

// Id kinds of the cluster lookups.
constexpr int kindUniverse = 0;
constexpr int kindProject = 16;

// The service's JSON-RPC endpoint when nothing better is known.
const char* const standardRpcUrl = "https://www.pellora.test/dapi/rpc.php";

QString withoutRpcPhp(const QString& url)
{
    return url.endsWith(QLatin1String("/rpc.php")) ? url.left(url.size() - 8) : url;
}

} // namespace

// ---- The neighbours' defaults: a program without windows ----

int ConnectionHooks::reloginRequest(const QString&, const QString&, const QString& message)
{
    Vimu::printInfo(vs(QStringLiteral("Relogin request without a window: ") + message));
    return 0;
}

QDateTime ConnectionHooks::reloginLastActivated()
{
    return QDateTime();
}

void ConnectionHooks::setReloginLastActivated(const QDateTime&) {}

QDateTime ConnectionHooks::now()
{
    return QDateTime::currentDateTimeUtc();
}

int ConnectionHooks::messageBox(BoxKind, const QString& title, const QString& text, int, int defaultButton)
{
    Vimu::printInfo(vs(title + QStringLiteral(": ") + text));
    return defaultButton;
}

QStringList ConnectionHooks::syncBrands(const QMap<QString, QJsonObject>& brands)
{
    return brands.keys();
}

QString ConnectionHooks::currentLanguageCode()
{
    // The "C" locale of a process without a language setting counts as English.
    const QString code = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
    return code.isEmpty() || code == QLatin1String("C") ? QStringLiteral("en") : code;
}

std::optional<int> ConnectionHooks::pluginCurrentCluster()
{
    return std::nullopt;
}

std::optional<std::uint32_t> ConnectionHooks::loginAddressSeed()
{
    return std::nullopt;
}

// ---- The object ----

ServerConnection::ServerConnection(int mode) : zMode(mode)
{
    backend = makeBackend(mode);
    zProfile = std::make_unique<ProfileReceiver>(QStringLiteral("dbUser"), this, this);
}

ServerConnection::~ServerConnection()
{
    zProfile.reset();
    zClusters.clear();
    backend.drop();
    zUpdateHub.drop();
    zPrimaryFlags.reset();
}

BaseInterfaceRef ServerConnection::makeBackend(int mode) const
{
    if (mode == Database)
        return BaseInterfaceRef(new SqlBase);
    if (mode == Rpc)
        return BaseInterfaceRef(new RpcBase);
    return BaseInterfaceRef();
}

void ServerConnection::setMode(int mode)
{
    zMode = mode;
    if (!backend || (mode != Database && mode != Rpc))
        return;
    backend.drop();
    backend = makeBackend(mode);
}

LoginWindowLink* ServerConnection::attachLoginWindow(LoginWindowLink* window)
{
    zLoginWindow = window;
    if (window)
        window->setConnection(this);
    return window;
}

void ServerConnection::closeSession()
{
    zProfile->clear();
    zProfile->randIds.clear();
    if (~zUpdateHub)
        zUpdateHub->reloadAll();
}

MainConf::Root& ServerConnection::conf() const
{
    if (!zHooks)
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, "The connection has no configuration");
    return zHooks->mainConf();
}

MainConf::Conf& ServerConnection::profileConf() const
{
    return conf().currentAccount();
}

// ---- Requests ----

int ServerConnection::usesRpc()
{
    if (~backend && backend->isConnected())
        return zMode;
    if (!zHooks)
        return zMode == Rpc ? 1 : 0;
    const MainConf::Conf& profile = profileConf();
    return profile.useRpcAddress.xGet() || !profile.useDbAddress.xGet() ? 1 : 0;
}

bool ServerConnection::isConnected()
{
    return ~backend && backend->isConnected();
}

int ServerConnection::postQueryText(QObject* target, const QString& sql, int tableCount, bool canBeDelayed,
                                    const PSql::Params& params, const ProcedureList& procedures,
                                    const PSql::Params& resultParams, int priority, const QString& label,
                                    bool perTable, bool modifies)
{
    if (!backend)
        return -1;
    return backend->postQueryText(target, sql, tableCount, canBeDelayed, params, procedures, resultParams, priority,
                                  label, perTable, modifies);
}

int ServerConnection::postQuery(QObject* target, const CSql::QueryRef& query, bool canBeDelayed, int priority,
                                const QString& label)
{
    if (!backend)
        return -1;
    return backend->postQuery(target, query, canBeDelayed, priority, label);
}

SqlResult ServerConnection::blockingQueryText(const QString& sql, const PSql::Params& params,
                                              const ProcedureList& procedures, bool modifies)
{
    if (!backend)
        return SqlResult();
    return backend->blockingQueryText(sql, params, procedures, modifies);
}

SqlResult ServerConnection::blockingQuery(const CSql::QueryRef& query)
{
    if (!backend)
        return SqlResult();
    return backend->blockingQuery(query);
}

void ServerConnection::cancelQuery(int tag, bool wait)
{
    if (~backend)
        backend->cancelQuery(tag, wait);
}

int ServerConnection::queueDepth()
{
    return ~backend ? backend->pendingCount() : 0;
}

void ServerConnection::disconnect()
{
    if (!backend)
        return;
    try {
        backend->resetConnection(QString());
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("ServerConnection::disconnect"));
    }
}

void ServerConnection::sendNow(const CSql::QueryRef& query, const char* what)
{
    zProfile->takeLastError();
    const int sent = zProfile->send(query, 10, false);
    const Vimu::Error failure = zProfile->takeLastError();
    if (sent == -1 && failure.code() == 0 && !~failure)
        return;
    // The failure has been reported by the request engine; the caller stops here with it.
    if (failure.code() != 0 || ~failure)
        throw failure;
    throw Vimu::Error(1, vs(tr(what)));
}

// ---- Addresses ----

QString ServerConnection::rpcUrl()
{
    const MainConf::Root& root = conf();
    const MainConf::Conf& profile = root.currentAccount();
    const QString login = qs(root.rpc.address.xGet());
    QString address;
    if (!profile.useRpcAddress.xGet() && !login.isEmpty() && !login.contains(QLatin1Char(';'))
        && root.rpc.address.xGet() != root.rpc.address.xDefault())
        address = login;
    else if (profile.useRpcAddress.xGet())
        address = qs(profile.rpcAddress.xGet());
    if (address.isEmpty())
        return address;
    if (!address.startsWith(QLatin1String("http")))
        address.prepend(QLatin1String("https://"));
    if (!address.contains(QLatin1String("/dapi")))
        address += QLatin1String("/dapi/rpc.php");
    else if (!address.endsWith(QLatin1String("/rpc.php")))
        address += QLatin1String("/rpc.php");
    return address;
}

QString ServerConnection::thumbnailUrl(quint64 projectId)
{
    QString url = QLatin1String(standardRpcUrl);
    if (zMode == Rpc) {
        if (~backend) {
            const int cluster = backend->clusterOfId(kindProject, QVariant(projectId));
            for (const ServerClusterRef& c : clusters())
                if (~c && c->clusterId == cluster) {
                    if (!c->rpcUrl.isEmpty())
                        url = c->rpcUrl;
                    break;
                }
        }
    } else {
        const MainConf::Conf& profile = profileConf();
        try {
            const QString key = hostOf(qs(profile.db.address.xGet())) + QLatin1Char(':') + qs(profile.db.name.xGet());
            if (const BuiltInServer* known = builtInServer(key))
                url = known->rpcUrl;
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, Vimu::String("ServerConnection::thumbnailUrl"));
        }
    }
    return withoutRpcPhp(url) + QLatin1String("/thumba.php");
}

QString ServerConnection::sessionUserText()
{
    if (zMode == Rpc) {
        RpcBase* rpc = dynamic_cast<RpcBase*>(backend.obj());
        return rpc ? rpc->sessionText() : QString();
    }
    return zProfile->currentUserText();
}

QString ServerConnection::webAuthToken()
{
    // 145 renews the keys on the primary instance; 101, read-only, may reach a replica.
    CSql::QueryRef query(new CSql::Query);
    query->addProcedure(145, ParamList());
    try {
        sendNow(query, "The keys of the session were not renewed");
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("ServerConnection::webAuthToken"));
        return QString();
    }
    QJsonArray servers;
    for (const ServerClusterRef& c : clusters()) {
        if (!c)
            continue;
        QString main = c->rpcUrl;
        main.remove(QStringLiteral("/rpc.php"));
        servers.append(QJsonObject{{QStringLiteral("id"), c->clusterId},
                                   {QStringLiteral("rand_id"), zProfile->randIds.value(c->clusterId, 0)},
                                   {QStringLiteral("jrpc_main"), main},
                                   {QStringLiteral("name"), c->listName.isEmpty() ? c->name : c->listName}});
    }
    const QJsonObject token{{QStringLiteral("user"), sessionUserText()}, {QStringLiteral("srvs"), servers}};
    const QByteArray json = QJsonDocument(token).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(json.toPercentEncoding(QByteArray(), QByteArray(".")));
}

QString ServerConnection::downloadUrl(const QString& fileKey, qint64 objectId)
{
    RpcBase* rpc = dynamic_cast<RpcBase*>(backend.obj());
    if (!rpc || zMode != Rpc || !rpc->isConnected())
        return QString();
    try {
        return rpc->downloadUrl(fileKey, objectId);
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("ServerConnection::downloadUrl"));
        return QString();
    }
}

bool ServerConnection::resetPassword(const QString& email)
{
    RpcBase* rpc = dynamic_cast<RpcBase*>(backend.obj());
    if (!rpc) {
        Vimu::printError(Vimu::String("Tried to reset password with invalid RPC connection"));
        return false;
    }
    QString address = rpcUrl();
    int listFlag = 0;
    if (address.isEmpty()) {
        address = qs(conf().rpc.hbqUrl.xGet());
        listFlag = 1;
    }
    rpc->setAddress(address);
    rpc->setReserveAddress(QString());
    rpc->setConnectTimeout(static_cast<unsigned>(conf().rpc.timeout.xGet()));
    return rpc->requestPasswordReset(email, listFlag);
}

// ---- Clusters and the connection description ----

int ServerConnection::currentCluster()
{
    if (zHooks)
        if (const std::optional<int> cluster = zHooks->pluginCurrentCluster())
            return *cluster;
    const QList<int> ids = zProfile->clusterIds();
    return ids.isEmpty() ? 0 : ids.first();
}

int ServerConnection::clusterOf(quint64 objectId, int kind)
{
    if (zMode == Rpc)
        return ~backend ? backend->clusterOfId(kind, QVariant(objectId)) : -1;
    const MainConf::Conf& profile = profileConf();
    const QString key = hostOf(qs(profile.db.address.xGet())) + QLatin1Char(':') + qs(profile.db.name.xGet());
    const BuiltInServer* known = builtInServer(key);
    return known ? known->cluster : 0;
}

QList<ServerClusterRef> ServerConnection::rpcClusters()
{
    if (zMode == Rpc) {
        RpcBase* rpc = dynamic_cast<RpcBase*>(backend.obj());
        return rpc ? rpc->allClusters() : QList<ServerClusterRef>();
    }
    return clusters();
}

qint64 ServerConnection::sessionId()
{
    if (!backend || !backend->isConnected())
        return -1;
    if (zMode != Rpc)
        return backend->sessionId();
    const int current = currentCluster();
    for (const ServerClusterRef& c : clusters())
        if (~c && c->clusterId == current)
            return c->token.toLongLong();
    Vimu::printError(vs(QStringLiteral("URLMapRPC: Cluster does not determinated: %1").arg(current)));
    return -1;
}

QString ServerConnection::userInfo(const QString& user, const QString& password)
{
    if (user.isEmpty())
        return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char(':')
           + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QLatin1Char('@');
}

QString ServerConnection::databaseUrl()
{
    if (!backend || !backend->isConnected())
        return QString();
    if (zMode == Rpc)
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(clusterMap())).toJson(QJsonDocument::Compact));
    const MainConf::Conf& profile = profileConf();
    return QStringLiteral("pq://") + userInfo(qs(profile.db.webRole.xGet()), qs(profile.db.webPassword.xGet()))
           + qs(profile.db.address.xGet()) + QLatin1Char('/') + qs(profile.db.name.xGet());
}

QVariantMap ServerConnection::clusterMap()
{
    if (!backend || !backend->isConnected() || zMode != Rpc)
        return QVariantMap();
    const int current = currentCluster();
    QVariantList servers;
    QVariantMap matched;
    bool found = false;
    for (const ServerClusterRef& c : clusters()) {
        if (!c)
            continue;
        QVariantMap server;
        server.insert(QStringLiteral("name"), c->listName.isEmpty() ? c->name : c->listName);
        server.insert(QStringLiteral("token"), QString::number(c->token.toLongLong()));
        server.insert(QStringLiteral("primary"), c->rpcUrl);
        server.insert(QStringLiteral("secondary"), c->otherRpcUrls.isEmpty() ? QString() : c->otherRpcUrls.first());
        servers.append(server);
        if (c->clusterId == current) {
            matched = server;
            found = true;
        }
    }
    if (!found) {
        Vimu::printError(vs(QStringLiteral("URLMapRPC: Server not found for cluster: %1").arg(current)));
        return QVariantMap();
    }
    QVariantMap map;
    map.insert(QStringLiteral("primary"), matched.value(QStringLiteral("primary")));
    map.insert(QStringLiteral("secondary"), matched.value(QStringLiteral("secondary")));
    map.insert(QStringLiteral("proxy"), proxyUrl());
    map.insert(QStringLiteral("servers"), servers);
    return map;
}

QString ServerConnection::databaseAddress()
{
    if (zMode != Rpc)
        return qs(profileConf().db.address.xGet());
    if (!backend || !backend->isConnected())
        return QString();
    const int current = currentCluster();
    for (const ServerClusterRef& c : clusters()) {
        if (!c || c->clusterId != current)
            continue;
        const QString url = !c->otherRpcUrls.isEmpty() ? c->otherRpcUrls.first() : c->rpcUrl;
        const QString host = QUrl(url).host();
        if (host.isEmpty())
            return QString();
        return host + (c->name.compare(QLatin1String("China"), Qt::CaseInsensitive) == 0 ? QStringLiteral(":5432")
                                                                                         : QStringLiteral(":45432"));
    }
    Vimu::printError(vs(QStringLiteral("URLMapRPC: Cluster does not determinated: %1").arg(current)));
    return QString();
}

QString ServerConnection::proxyUrl()
{
    const MainConf::Conf& profile = profileConf();
    if (!profile.useProxy.xGet())
        return QString();
    const QString socks = qs(profile.proxy.address.xGet());
    const QString socksUser = qs(profile.proxy.user.xGet());
    if (zMode == Rpc) {
        const QString http = qs(profile.httpProxy.address.xGet());
        QString httpHost;
        try {
            httpHost = hostOf(http);
        } catch (const Vimu::Error&) {
            // An HTTP proxy that is no host:port is none.
        }
        if (!httpHost.isEmpty())
            return userInfo(qs(profile.httpProxy.user.xGet()), qs(profile.httpProxy.password.xGet())) + http;
        if (!socks.isEmpty())
            return QStringLiteral("socks5://") + userInfo(socksUser, qs(profile.proxy.password.xGet())) + socks;
        return QString();
    }
    if (socks.isEmpty())
        return QString();
    return userInfo(socksUser, qs(profile.proxy.password.xGet())) + socks;
}

// ---- Profile and rights ----

int ServerConnection::requestProfileReload(bool setLanguage, int priority)
{
    if (priority == 10)
        zProfile->clear();
    CSql::QueryRef query(new CSql::Query);
    if (setLanguage) {
        const QString code = zHooks ? zHooks->currentLanguageCode() : QString();
        const int language = code == QLatin1String("ru") ? 2 : 1;
        query->addProcedure(126, ParamList() << Param::null() << Param(Vimu::Variant(language)));
    }
    query->addProcedure(100, ParamList());
    query->addProcedure(102, ParamList());
    return zProfile->send(query, priority, false);
}

bool ServerConnection::refreshProfile(bool setLanguage)
{
    zProfile->takeLastError();
    const int sent = requestProfileReload(setLanguage, 10);
    const Vimu::Error failure = zProfile->takeLastError();
    return sent == -1 && failure.code() == 0 && !~failure;
}

void ServerConnection::regenerateUserRand()
{
    CSql::QueryRef query(new CSql::Query(CSql::WaitAnimation(), QStringLiteral("userRandRegen")));
    query->addProcedure(145, ParamList());
    query->addProcedure(100, ParamList());
    zProfile->send(query, 10, false);
}

QList<int> ServerConnection::universeIds() const
{
    return zProfile->rootRights.keys();
}

namespace {

// A right outside the mask's 64 bits is never held.
bool holds(qint64 mask, int right)
{
    return right >= 0 && right < 64 && (static_cast<quint64>(mask) >> right) & 1u;
}

} // namespace

QList<int> ServerConnection::universesWithRights(const QList<int>& rights) const
{
    QList<int> ids;
    const QMap<int, qint64>& map = zProfile->rootRights;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (std::all_of(rights.begin(), rights.end(), [&](int r) { return holds(it.value(), r); }))
            ids.append(it.key());
    return ids;
}

QList<int> ServerConnection::universesWithRight(int right) const
{
    return universesWithRights({right});
}

bool ServerConnection::hasRightsInUniverse(int universeId, const QList<int>& rights) const
{
    const qint64 mask = zProfile->rootRights.value(universeId, 0);
    return std::all_of(rights.begin(), rights.end(), [&](int r) { return holds(mask, r); });
}

bool ServerConnection::hasRights(int universeId, int right) const
{
    return holds(zProfile->rootRights.value(universeId, 0), right);
}

bool ServerConnection::clusterFlagOf(int universeId)
{
    if (!backend || !zPrimaryFlags)
        return false;
    return zPrimaryFlags->value(backend->clusterOfId(kindUniverse, QVariant(universeId)), false);
}

bool ServerConnection::hasPrimaryCluster() const
{
    if (!zPrimaryFlags)
        return false;
    return std::any_of(zPrimaryFlags->cbegin(), zPrimaryFlags->cend(), [](bool f) { return f; });
}

void ServerConnection::fakeLogin(int universeId, int userId)
{
    CSql::QueryRef query(new CSql::Query);
    query->addProcedure(11, ParamList() << Param(Vimu::Variant(userId)) << Param(Vimu::Variant(universeId)));
    zProfile->takeLastError();
    const int sent = zProfile->send(query, 10, false);
    const Vimu::Error refused = zProfile->takeLastError();
    // A refused request leaves every session as it was: only a user the server let us
    // work as closes the other clusters.
    if (sent == -2 || refused.code() != 0 || ~refused) {
        requestProfileReload(false, 10);
        throw Vimu::Error(refused.code() != 0 ? refused.code() : 5,
                          ~refused ? refused.msg() : vs(tr("You may not work as this user")));
    }
    const QList<int> ids = zProfile->clusterIds();
    if (ids.size() > 1 && ~backend) {
        const int keep = backend->clusterOfId(kindUniverse, QVariant(universeId));
        for (int cluster : ids)
            if (cluster != keep)
                backend->resetConnection(QString::number(cluster));
    }
    requestProfileReload(false, 10);
    const QList<QVariant> active = zProfile->columnValues(ProfileUser::ColFakeLoginActive);
    if (active.size() != 1 || !active.first().toBool()) {
        // Back to the own sessions before the failure is told.
        try {
            endFakeLogin();
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, Vimu::String("ServerConnection::fakeLogin: the own sessions"));
        }
        throw Vimu::Error(1, vs(tr("The server did not switch to the user")));
    }
    if (~zUpdateHub)
        zUpdateHub->reloadAll();
}

void ServerConnection::endFakeLogin()
{
    CSql::QueryRef query(new CSql::Query);
    query->addProcedure(11, ParamList() << Param::null() << Param::null());
    zProfile->send(query, 10, false);
    if (~backend)
        backend->relogin();
    requestProfileReload(false, 10);
    if (~zUpdateHub)
        zUpdateHub->reloadAll();
}

QList<ServerClusterRef> ServerConnection::clusters()
{
    if (zMode == Rpc) {
        RpcBase* rpc = dynamic_cast<RpcBase*>(backend.obj());
        return rpc ? rpc->clusters() : QList<ServerClusterRef>();
    }
    QList<ServerClusterRef> list;
    const QString session = ~backend ? QString::number(backend->sessionId()) : QString();
    for (const ServerClusterRef& c : std::as_const(zClusters)) {
        if (!c || c->clusterId == -1)
            continue;
        ServerClusterRef entry = c;
        entry->token = session;
        list.append(entry);
    }
    return list;
}

bool ServerConnection::applyUrl(const QString& url)
{
    if (url.isEmpty())
        return false;
    QUrl parsed = QUrl::fromEncoded(url.toUtf8(), QUrl::TolerantMode);
    if (parsed.toString().isEmpty())
        parsed.setUrl(url, QUrl::TolerantMode);
    const QUrlQuery items(parsed);
    if (!items.hasQueryItem(QStringLiteral("db_host")))
        return false;
    const auto item = [&](const char* key) {
        return items.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    const QString host = item("db_host");
    bool numeric = false;
    int port = item("db_port").toInt(&numeric);
    if (!numeric)
        port = 0;
    const QString universe = item("universe");
    const QString user = item("usr");
    if (items.hasQueryItem(QStringLiteral("pwd")))
        Vimu::printWarning(Vimu::String("A program URL carries a password: it is not used"));

    bool changed = false;
    if (!host.isEmpty() && port > 0 && port < 65536) {
        MainConf::Root& root = conf();
        const Vimu::String address = Vimu::IpAddr::composeAddrStr(vs(host), port);
        if (root.currentAccount().db.address.xGet() != address) {
            int chosen = -1;
            for (int i = 0; i < root.conf.xSize(); ++i)
                if (root.conf[i].db.address.xGet() == address) {
                    chosen = i;
                    break;
                }
            if (chosen >= 0) {
                root.activeConf.xSet(root.conf[chosen].name.xGet());
                changed = true;
            } else {
                // A page on the web can open a program URL: a server the user has never
                // used becomes a profile only when the user agrees.
                const QString name = universe.isEmpty() ? host : universe;
                const int answer =
                    zHooks ? zHooks->messageBox(ConnectionHooks::Question, tr("New server"),
                                                tr("Add the server %1 (%2) to your connection profiles and use it?")
                                                    .arg(name, qs(address)),
                                                ConnectionHooks::Yes | ConnectionHooks::No, ConnectionHooks::No)
                           : ConnectionHooks::No;
                if (answer == ConnectionHooks::Yes) {
                    const int index = root.conf.xSize();
                    root.conf.xInsert(index);
                    root.conf[index].name.xSet(vs(name));
                    root.conf[index].db.address.xSet(address);
                    root.activeConf.xSet(vs(name));
                    changed = true;
                }
            }
            if (changed && zLoginWindow)
                zLoginWindow->resetTestStates();
        }
    }
    if (zLoginWindow && !user.isEmpty() && zLoginWindow->setCurrentUser(user, QString()))
        changed = true;
    return changed;
}

void ServerConnection::subscribeUpdates(int id)
{
    if (~zUpdateHub)
        zUpdateHub->subscribeAll(id, 3);
}

void ServerConnection::storeUsageStatistics()
{
    Statistics::XmlStatistics& doc = *usageStatistics();
    if (!statisticsEnabled(doc))
        return;
    Statistics::UserData& data = statisticsToday(doc).userData;
    const QMap<int, qint64>& rights = zProfile->rootRights;
    data.userUniverses.xResize(0);
    for (int id : rights.keys())
        data.userUniverses.xAppend().xSet(id);
    data.languagePellora.xSet(vs(zHooks ? zHooks->currentLanguageCode() : QString()));
    data.roles.xResize(0);
    QSet<qint64> seen;
    for (qint64 mask : rights)
        if (!seen.contains(mask)) {
            seen.insert(mask);
            data.roles.xAppend().xSet(mask);
        }
}
