#include "engine/rpc/clusterengine.h"

#include "engine/vimuqt.h"
#include "jsonrpc/qjsonrpchttpclient.h"

#include <vimu/log.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

const QString kMethod = QStringLiteral("queryMulti");

Vimu::Error invalidCluster(int clusterId)
{
    // "#0" marks a session to restart for the interface.
    return Vimu::Error(Vimu::Error::codeSQLExecError,
                       qStringToVimuString(QStringLiteral("Cluster is invalid %1#0").arg(clusterId)));
}

void abortReplies(JsRpc::Driver* driver)
{
    if (!driver || !driver->client() || !driver->client()->networkAccessManager())
        return;
    for (QNetworkReply* reply : driver->client()->networkAccessManager()->findChildren<QNetworkReply*>())
        reply->abort();
}

} // namespace

QList<ClusterNoticeRef> clusterNotices(const QMap<int, ClusterLinkRef>& links, const QList<ActiveClusterRef>& active)
{
    QList<ClusterNoticeRef> notices;
    for (qsizetype i = active.size() - 1; i >= 0; --i) {
        const ActiveClusterRef& entry = active[i];
        if (!entry)
            continue;
        const QString text = entry->universeNames.isEmpty() ? entry->name : entry->universeNames.join(", ");
        QString kind;
        const ClusterLinkRef link = links.value(entry->clusterId);
        if (~link && ~link->cluster) {
            ServerCluster& cluster = *ServerClusterRef(link->cluster);
            cluster.listName = entry->name;
            const int flags = cluster.loginFlags;
            if (flags == 0) {
                kind = QStringLiteral("old_login");
            } else {
                QString address = cluster.rpcUrl;
                address.remove(QStringLiteral("/rpc.php"));
                const bool sameAddress = address == entry->mainRpcAddress;
                const bool samePolicy = ((flags >> 8) & 7) == entry->listPolicy;
                if (!sameAddress || !samePolicy)
                    kind = QStringLiteral("server_change");
                else if (entry->bound && (flags & 0xFF) == 0)
                    kind = QStringLiteral("has_binded_account");
            }
        } else if (!entry->universeNames.isEmpty()) {
            kind = QStringLiteral("server_new");
        }
        if (kind.isEmpty())
            continue;
        ClusterNoticeRef notice(new ClusterNotice);
        notice->clusterId = entry->clusterId;
        notice->text = text;
        notice->kind = kind;
        notice->email = entry->email;
        notices.append(notice);
    }
    return notices;
}

ClusterEngine::ClusterEngine(QMutex* mutex)
    : zMain(new JsRpc::Driver), zIdMap(new ClusterIdMap), zCurrent(new MultiQuery), zMutex(mutex)
{
    zIdMap->registerServerKinds(true);
}

ClusterEngine::~ClusterEngine()
{
    zCurrent.drop();
    zIdMap.drop();
    zListLink.drop();
    zLinks.clear();
    zMain.drop();
}

// ---- Sessions ----

ClusterLinkRef ClusterEngine::makeLink(const ServerClusterRef& cluster)
{
    ClusterLinkRef link(new ClusterLink);
    link->driver = JsRpc::DriverRef(new JsRpc::Driver);
    link->driver->checkSession(cluster);
    link->cluster = cluster;
    if (zProxy.type != 2)
        link->driver->setProxy(zProxy.type, zProxy.host, static_cast<quint16>(zProxy.port), zProxy.user,
                               zProxy.password);
    if (zSsl)
        link->driver->setSslConfiguration(*zSsl);
    return link;
}

QList<ServerClusterRef> ClusterEngine::login(const RpcCredentialsRef& credentials)
{
    if (!credentials)
        throw Vimu::errNetConnOffline();
    RpcAccountRef account(new RpcAccount);
    account->login = credentials->login;
    account->password = credentials->password;
    account->savedSessions = credentials->savedSessions;
    const QList<ServerClusterRef> clusters = zMain->sessionStart(account);
    for (const ServerClusterRef& cluster : clusters) {
        if (!cluster)
            continue;
        if (~cluster->error) {
            Vimu::printWarning(cluster->error, qStringToVimuString(QStringLiteral("ClusterEngine: cluster %1 is not "
                                                                                  "logged in")
                                                                       .arg(cluster->clusterId)));
            continue;
        }
        const ClusterLinkRef link = makeLink(cluster);
        QMutexLocker lock(zMutex);
        if (cluster->clusterId == -1) {
            zListLink = link;
        } else {
            zLinks.insert(cluster->clusterId, link);
            zMain->setSession(cluster->token);
        }
    }
    return clusters;
}

void ClusterEngine::dropSessions()
{
    zMain->clearSession();
    for (const ClusterLinkRef& link : std::as_const(zLinks))
        if (~link && ~link->driver)
            link->driver->clearSession();
    if (~zListLink && ~zListLink->driver)
        zListLink->driver->clearSession();
    zListLink.drop();
    abortAll();
    zLinks.clear();
}

QList<ServerClusterRef> ClusterEngine::relogin(const RpcCredentialsRef& credentials)
{
    {
        QMutexLocker lock(zMutex);
        dropSessions();
    }
    return login(credentials);
}

void ClusterEngine::disconnect(const QString& selector)
{
    QMutexLocker lock(zMutex);
    if (selector.isEmpty()) {
        dropSessions();
        zIdMap->clear();
        return;
    }
    const int n = selector.trimmed().toInt();
    if (n == -1) {
        if (~zListLink && ~zListLink->driver)
            zListLink->driver->clearSession();
        return;
    }
    const ClusterLinkRef link = zLinks.value(n);
    if (!link)
        return;
    if (~link->driver)
        link->driver->clearSession();
    abortAll();
    zIdMap->clear();
    zLinks.remove(n);
}

QList<ClusterNoticeRef> ClusterEngine::checkActiveClusters()
{
    if (!zListLink || !zListLink->driver)
        return {};
    try {
        const QList<ActiveClusterRef> active = zListLink->driver->userActiveServers();
        QMutexLocker lock(zMutex);
        return clusterNotices(zLinks, active);
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("ClusterEngine: the active clusters"));
        return {};
    }
}

QString ClusterEngine::downloadUrl(int clusterId, const QString& key, qint64 id)
{
    const ClusterLinkRef link = zLinks.value(clusterId);
    if (!link || !link->driver)
        return QString();
    return link->driver->downloadUrl(key, id);
}

int ClusterEngine::requestPasswordReset(const QString& email, int theme)
{
    return zMain->resetPasswordRequest(email, static_cast<unsigned>(theme)) ? 1 : 0;
}

// ---- Settings ----

void ClusterEngine::setAddress(const QString& address)
{
    zMain->setAddressList(address);
}

void ClusterEngine::setReserveAddress(const QString& address)
{
    zMain->setSpare(address);
}

void ClusterEngine::setTimeout(int seconds)
{
    zMain->setTimeout(seconds * 1000);
}

void ClusterEngine::setProxy(int type, const QString& host, int port, const QString& user, const QString& password)
{
    zProxy = ProxySettings{type, host, port, user, password};
    zMain->setProxy(type, host, static_cast<quint16>(port), user, password);
}

void ClusterEngine::setSslConfiguration(const QSslConfiguration& configuration)
{
    zSsl = configuration;
    zMain->setSslConfiguration(configuration);
    for (const ClusterLinkRef& link : std::as_const(zLinks))
        if (~link && ~link->driver)
            link->driver->setSslConfiguration(configuration);
    if (~zListLink && ~zListLink->driver)
        zListLink->driver->setSslConfiguration(configuration);
}

QString ClusterEngine::sessionText() const
{
    return ~zMain ? zMain->session() : QString();
}

ClusterLinkRef ClusterEngine::link(int clusterId)
{
    QMutexLocker lock(zMutex);
    auto it = zLinks.find(clusterId);
    if (it == zLinks.end())
        it = zLinks.insert(clusterId, ClusterLinkRef(new ClusterLink));
    return it.value();
}

RouteContext ClusterEngine::route() const
{
    RouteContext route;
    for (auto it = zLinks.cbegin(); it != zLinks.cend(); ++it)
        if (~it.value() && ~it.value()->driver)
            route.linkedClusters.append(it.key());
    route.idMap = zIdMap.obj();
    return route;
}

// ---- The batch ----

void ClusterEngine::sendMultiQuery(int batchNumber, const QList<CSql::QueryRef>& queries)
{
    try {
        abortAll();
        MultiQueryRef batch = MultiQuery::build(queries, route());
        batch->id = batchNumber;
        // Every cluster must be reachable before any call starts: a write sent to one
        // cluster would otherwise run again when the batch is sent anew.
        for (auto it = batch->calls.cbegin(); it != batch->calls.cend(); ++it) {
            const ClusterLinkRef link = zLinks.value(it.key());
            if (!link || !link->driver)
                throw invalidCluster(it.key());
        }
        zCurrent = batch;
        for (auto it = batch->calls.cbegin(); it != batch->calls.cend(); ++it)
            zLinks.value(it.key())->driver->startQuery(kMethod, callParameters(it.value()), it->procedures,
                                                       batchNumber, batch->needsPrimary);
    } catch (const Vimu::Error&) {
        abortAll();
        throw;
    }
}

QList<JsRpc::ResultRef> ClusterEngine::runMultiQuery(const CSql::QueryRef& query)
{
    const MultiQueryRef part = MultiQuery::buildQuery(0, query, route());
    for (auto it = part->calls.cbegin(); it != part->calls.cend(); ++it)
        if (!zLinks.value(it.key()) || !zLinks.value(it.key())->driver)
            throw invalidCluster(it.key());
    while (!part->calls.isEmpty()) {
        const int clusterId = part->calls.firstKey();
        const ClusterCall call = part->calls.first();
        const ClusterLinkRef link = zLinks.value(clusterId);
        if (!link || !link->driver)
            throw invalidCluster(clusterId);
        const QList<JsRpc::ResultRef> tables =
            link->driver->startQueryBlocking(kMethod, callParameters(call), call.procedures, part->needsPrimary);
        part->applyClusterResult(~link->cluster ? link->cluster->clusterId : clusterId, tables);
        if (part->failed())
            throw Vimu::Error(part->error);
    }
    return part->results;
}

int ClusterEngine::pollReplies()
{
    MultiQuery& batch = *zCurrent;
    if (batch.state() != MultiQuery::Waiting)
        return batch.state();
    try {
        for (auto it = zLinks.cbegin(); it != zLinks.cend() && batch.state() == MultiQuery::Waiting; ++it) {
            const ClusterLinkRef& link = it.value();
            if (!link || !link->driver)
                continue;
            const JsRpc::QueryRef reply = link->driver->currentQuery();
            if (!reply || !reply->isFinished())
                continue;
            const Vimu::Error error = reply->error();
            if (~error) {
                batch.setError(error);
                break;
            }
            if (reply->responseId() != batch.id)
                throw Vimu::Error(Vimu::Error::codeNetConnOffline,
                                  qStringToVimuString(QStringLiteral("Unexpected query id. Query ID: %1, Result ID: %2")
                                                          .arg(reply->responseId())
                                                          .arg(batch.id)));
            link->driver->queryRef();
            batch.applyClusterResult(~link->cluster ? link->cluster->clusterId : it.key(), reply->results());
        }
    } catch (const Vimu::Error& e) {
        batch.setError(e);
    }
    return batch.state();
}

QList<JsRpc::ResultRef> ClusterEngine::takeResults()
{
    const QList<JsRpc::ResultRef> results = zCurrent->results;
    zCurrent->reset();
    return results;
}

void ClusterEngine::abortAll()
{
    for (const ClusterLinkRef& link : std::as_const(zLinks))
        if (~link && ~link->driver)
            link->driver->cancelQuery();
    zCurrent->reset();
}

void ClusterEngine::abortTransfers()
{
    abortReplies(zMain.obj());
    for (const ClusterLinkRef& link : std::as_const(zLinks))
        if (~link)
            abortReplies(link->driver.obj());
    if (~zListLink)
        abortReplies(zListLink->driver.obj());
}
