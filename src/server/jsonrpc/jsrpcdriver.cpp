#include "jsonrpc/jsrpcdriver.h"

#include "engine/vimuqt.h"
#include "jsonrpc/qjsonrpchttpclient.h"
#include "jsonrpc/qjsonrpcservicereply.h"

#include <vimu/log.h>
#include <vimu/timer.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QObject>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <random>

namespace JsRpc {

namespace {

constexpr int kQueryWaitMs = 60000;
// What a saved-session task gets beyond its own time-out before the driver stops waiting.
constexpr int kTaskGraceMs = 15000;

const QString kRpcSuffix = QStringLiteral("/rpc.php");

QString member(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

int intMember(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toInt();
}

// A server address that a session start hands out. Behind an HTTPS login it never turns
// plain HTTP, loopback aside: the token goes out with every call to it. The address is read
// as the client will read it (blanks trimmed, no scheme meaning HTTPS).
QString handedOutUrl(const QString& address, const QString& loginUrl)
{
    const QString url = address + kRpcSuffix;
    const QString trimmed = url.trimmed();
    if (!loginUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
        !trimmed.contains(QLatin1String("://")))
        return url;
    QUrl read = QUrl::fromUserInput(trimmed);
    if (read.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || isLoopbackHost(read.host()))
        return url;
    Vimu::printWarning("JsRpc", qStringToVimuString(QStringLiteral("the HTTPS login at %1 named a plain HTTP "
                                                                   "server %2: HTTPS is used")
                                                        .arg(loginUrl, read.host())));
    read.setScheme(QStringLiteral("https"));
    return read.toString();
}

// One element of a session start's answer, in either of the two forms the servers send.
ServerClusterRef clusterFromEntry(const QJsonValue& value, const QString& loginUrl)
{
    const QJsonObject entry = value.toObject();
    ServerClusterRef c(new ServerCluster);
    c->token = member(entry, "token");
    c->longToken = member(entry, "longToken");
    const QJsonObject server = entry.value(QLatin1String("server")).toObject();
    if (server.isEmpty()) {
        c->clusterId = intMember(entry, "id");
        c->rpcUrl = handedOutUrl(member(entry, "jrpc_main"), loginUrl);
        c->name = member(entry, "name");
        c->loginFlags = intMember(entry, "login_flags");
        return c;
    }
    c->name = member(server, "company_name");
    c->clusterId = intMember(server, "cluster_id");
    for (const QJsonValue& i : server.value(QLatin1String("instances")).toArray()) {
        const QJsonObject instance = i.toObject();
        const QString url = handedOutUrl(member(instance, "addr_jrpc"), loginUrl);
        if (instance.value(QLatin1String("primary")).toBool())
            c->rpcUrl = url;
        else
            c->otherRpcUrls << url;
    }
    return c;
}

} // namespace

QList<ServerClusterRef> sessionEntries(const QJsonValue& result, const QString& loginUrl)
{
    QList<ServerClusterRef> clusters;
    for (const QJsonValue& entry : result.toArray())
        clusters << clusterFromEntry(entry, loginUrl);
    return clusters;
}

QList<ServerClusterRef> savedSessionRecords(int clusterId, const SavedSessionEntry& entry,
                                            const QJsonRpcMessage& answer)
{
    QList<ServerClusterRef> clusters;
    const auto failed = [&](const Vimu::Error& error) {
        ServerClusterRef c(new ServerCluster);
        c->clusterId = clusterId;
        c->longToken = entry.longToken;
        c->rpcUrl = entry.rpcUrl;
        c->loginFlags = entry.loginFlags;
        c->error = error;
        clusters << c;
    };
    const Vimu::Error error = errorFromJsonRpcResponse(answer, entry.rpcUrl, QString());
    if (~error) {
        failed(error);
        return clusters;
    }
    const QJsonArray entries = answer.result().toArray();
    if (entries.isEmpty()) {
        // A long token the server no longer takes: the user logs in by password again.
        if (!entry.longToken.isEmpty())
            failed(makeJsonRpcError(QObject::tr("Relogin using your credentials"), Vimu::Error::codeAccessDenied,
                                    QString()));
        return clusters;
    }
    for (const QJsonValue& value : entries) {
        const QJsonObject o = value.toObject();
        ServerClusterRef c(new ServerCluster);
        c->token = member(o, "token");
        c->longToken = member(o, "longToken");
        c->loginFlags = entry.loginFlags;
        c->clusterId = clusterId;
        c->rpcUrl = entry.rpcUrl;
        c->name = QStringLiteral("Direct");
        clusters << c;
    }
    return clusters;
}

QList<ActiveClusterRef> activeClusters(const QJsonValue& result)
{
    QList<ActiveClusterRef> clusters;
    for (const QJsonValue& value : result.toArray()) {
        const QJsonObject o = value.toObject();
        ActiveClusterRef c(new ActiveCluster);
        c->clusterId = intMember(o, "cid");
        c->name = member(o, "name");
        c->mainRpcAddress = member(o, "jrpc_main");
        for (const QJsonValue& universe : o.value(QLatin1String("uni_names")).toArray())
            if (universe.isString())
                c->universeNames << universe.toString();
        c->listPolicy = intMember(o, "hbq_policy");
        c->bound = o.value(QLatin1String("hbq_binded")).toBool();
        c->email = member(o, "email");
        clusters << c;
    }
    return clusters;
}

namespace {

// One blocking call on a client of its own, as a saved-session start on a pool thread
// makes it: a network access manager may serve one thread only.
QJsonRpcMessage callOnOwnClient(const QJsonRpcMessage& request, const QString& url, const QNetworkProxy& proxy,
                                const QSslConfiguration& ssl, int msecs)
{
    QJsonRpcMessage answer;
    {
        auto* manager = new QNetworkAccessManager;
        if (!proxy.hostName().isEmpty())
            manager->setProxy(proxy);
        QJsonRpcHttpClient client(manager);
        client.setSslConfiguration(ssl);
        client.setCookie(QNetworkCookie());
        client.setEndpoint(url);
        answer = client.sendMessageBlocking(request, msecs);
    }
    // The client hands its manager to deleteLater; a pool thread runs no loop to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return answer;
}

} // namespace

Driver::Driver() : zClient(new QJsonRpcHttpClient(new QNetworkAccessManager)) {}

Driver::~Driver()
{
    zSession.clear();
    if (~zQuery)
        zQuery->abort();
    delete zClient;
}

// ---- Sessions ----

Driver::Attempt Driver::tryAddresses(const QJsonRpcMessage& request, const QString& suffix)
{
    Attempt attempt;
    if (zAddressList.isEmpty())
        return attempt;
    QStringList parts = zAddressList.split(QLatin1Char(';'));
    // A fresh order every time, so that logins do not all start at the same server.
    std::mt19937 generator(zAddressSeed ? *zAddressSeed : std::random_device()());
    std::shuffle(parts.begin(), parts.end(), generator);
    for (const QString& part : parts) {
        attempt.url = part.endsWith(QLatin1String("rpc.php")) ? part : part + suffix;
        zClient->setCookie(QNetworkCookie());
        zClient->setEndpoint(attempt.url);
        attempt.answer = zClient->sendMessageBlocking(request, zTimeout);
        attempt.error = errorFromJsonRpcResponse(attempt.answer, attempt.url, QString());
        if (!~attempt.error) {
            attempt.answered = true;
            return attempt;
        }
    }
    return attempt;
}

QList<ServerClusterRef> Driver::sessionStartByPassword(const QString& login, const QString& password, int flags)
{
    const Attempt attempt = tryAddresses(
        QJsonRpcMessage::makeRequest(QStringLiteral("sessionStart"), 0, QJsonArray{login, password, flags}),
        QStringLiteral("/lapi/rpc.php"));
    if (!attempt.answered) {
        if (~attempt.error)
            throw attempt.error;
        return {};
    }
    const QList<ServerClusterRef> clusters = sessionEntries(attempt.answer.result(), attempt.url);
    if (clusters.isEmpty())
        throw makeJsonRpcError(QObject::tr("User login or password is invalid"), Vimu::Error::codeSQLConnectError,
                               attempt.url);
    Vimu::printInfo("JsRpc", qStringToVimuString(QStringLiteral("Connected to %1").arg(attempt.url)));
    return clusters;
}

QList<ServerClusterRef> Driver::sessionStart(RpcAccountRef account)
{
    if (!account)
        throw Vimu::Error(1, "Account is empty");
    const RpcAccount& a = *account;
    if (!a.savedSessions || a.savedSessions->isEmpty())
        return sessionStartByPassword(a.login, a.password, 2);
    const QList<ServerClusterRef> clusters = savedSessionsStart(a);
    account.drop();
    return clusters;
}

QList<ServerClusterRef> Driver::savedSessionsStart(const RpcAccount& account)
{
    const SavedSessions saved = *account.savedSessions;
    QNetworkProxy proxy;
    if (QNetworkAccessManager* manager = zClient->networkAccessManager())
        proxy = manager->proxy();
    const QSslConfiguration ssl = zClient->sslConfiguration();
    const int msecs = zTimeout;

    // One task per cluster, all at once; the answers are taken in ascending cluster id.
    QList<std::shared_future<QJsonRpcMessage>> answers;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        const SavedSessionEntry& entry = it.value();
        const QJsonRpcMessage request =
            entry.longToken.isEmpty()
                ? QJsonRpcMessage::makeRequest(QStringLiteral("sessionDirectStart"), 0,
                                               QJsonArray{account.login, account.password, 0})
                : QJsonRpcMessage::makeRequest(QStringLiteral("sessionStartLToken"), 0,
                                               QJsonArray{entry.longToken, 0});
        auto promise = std::make_shared<std::promise<QJsonRpcMessage>>();
        answers << promise->get_future().share();
        const QString url = entry.rpcUrl;
        QThreadPool::globalInstance()->start([promise, request, url, proxy, ssl, msecs] {
            promise->set_value(callOnOwnClient(request, url, proxy, ssl, msecs));
        });
    }

    QList<ServerClusterRef> clusters;
    qsizetype k = 0;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it, ++k) {
        const std::shared_future<QJsonRpcMessage>& answer = answers.at(k);
        if (answer.wait_for(std::chrono::milliseconds(msecs + kTaskGraceMs)) != std::future_status::ready) {
            // The task outlives the wait with its own copies; its answer is dropped.
            const QJsonRpcMessage none = QJsonRpcMessage::makeRequest(QString(), 0).makeErrorResponse(
                InternalError, QObject::tr("Network unreachable"));
            clusters << savedSessionRecords(it.key(), it.value(), none);
            continue;
        }
        clusters << savedSessionRecords(it.key(), it.value(), answer.get());
    }
    return clusters;
}

bool Driver::resetPasswordRequest(const QString& text, unsigned flags)
{
    const bool byEmail = (flags & 1u) != 0;
    const QJsonRpcMessage request =
        byEmail ? QJsonRpcMessage::makeRequest(QStringLiteral("vesk_resetPswdRequest_email"), 0,
                                               QJsonArray{QJsonObject{{"email", text}, {"theme", "white"}}})
                : QJsonRpcMessage::makeRequest(QStringLiteral("userResetPassword"), 0, QJsonArray{text, "", 1});
    const Attempt attempt = tryAddresses(request, QStringLiteral("/dapi/rpc.php"));
    if (!attempt.answered)
        return false;
    const QJsonValue result = attempt.answer.result();
    if (byEmail)
        return result.isBool() && result.toBool();
    return result.toInteger() > 0;
}

// ---- Cluster drivers ----

void Driver::checkSession(ServerClusterRef cluster)
{
    if (!cluster || cluster->rpcUrl.isEmpty())
        throw makeJsonRpcError(QObject::tr("Server is not valid"), Vimu::Error::codeSQLConnectError, QString());
    if (cluster->token.isEmpty())
        throw makeJsonRpcError(QObject::tr("Session id is not valid"), Vimu::Error::codeSQLConnectError, QString());
    zCluster = cluster;
    // Read-only batches go to the first other instance, which from now on always exists.
    if (zCluster->otherRpcUrls.isEmpty())
        zCluster->otherRpcUrls << zCluster->rpcUrl;
    zSession = zCluster->token;
    zClient->setCookie(QNetworkCookie(QByteArrayLiteral("token"), zCluster->token.toUtf8()));
    zRpcUrl = zCluster->rpcUrl;
}

QList<ActiveClusterRef> Driver::userActiveServers()
{
    if (!zCluster) {
        Vimu::printError("JsRpc", Vimu::String("userActiveServers: HBQ server is null"));
        throw makeJsonRpcError(QObject::tr("HBQ Server wasn't found trying to restart session"),
                               Vimu::Error::codeSQLConnectError, QString());
    }
    const QString method = QStringLiteral("userActivePelloraClusters_json");
    const QString url = zCluster->rpcUrl;
    zClient->setEndpoint(url);
    Vimu::printDebug(3, "JsRpc", qStringToVimuString(QStringLiteral("Hbq query %1 from url %2").arg(method, url)));
    Vimu::Timer clock;
    clock.mark();
    const QJsonRpcMessage answer = zClient->sendMessageBlocking(QJsonRpcMessage::makeRequest(method, 1), zTimeout);
    Vimu::printDebug(3, "JsRpc",
                     qStringToVimuString(QStringLiteral("Hbq query time: %1 secs").arg(clock.elapsedSec(), 0, 'g', 6)));
    const Vimu::Error error = errorFromJsonRpcResponse(answer, url, QString());
    if (~error)
        throw error;
    const QJsonArray list = answer.result().toArray();
    if (list.isEmpty()) {
        Vimu::printError("JsRpc", Vimu::String("Active user servers are empty"));
        throw makeJsonRpcError(QObject::tr("Active user servers not found"), Vimu::Error::codeSQLConnectError,
                               QString());
    }
    return activeClusters(list);
}

QString Driver::downloadUrl(const QString& hash, qint64 projectId)
{
    if (!zCluster) {
        Vimu::printError("JsRpc", Vimu::String("downloadUrl: RPC server is null"));
        throw makeJsonRpcError(QObject::tr("Server wasn't found trying to resolve download url"),
                               Vimu::Error::codeSQLConnectError, QString());
    }
    const QString method = QStringLiteral("resolveDownloadUrl");
    const QString url = zCluster->rpcUrl;
    zClient->setEndpoint(url);
    Vimu::printDebug(3, "JsRpc",
                     qStringToVimuString(QStringLiteral("Blocking query %1 from url %2 with params %3 %4")
                                             .arg(method, url, hash, QString::number(projectId))));
    const QJsonRpcMessage answer = zClient->sendMessageBlocking(
        QJsonRpcMessage::makeRequest(method, 1, QJsonArray{hash, projectId}), kQueryWaitMs);
    const Vimu::Error error = errorFromJsonRpcResponse(answer, url, QString());
    if (~error)
        throw error;
    return answer.result().toString();
}

QString Driver::queryEndpoint(bool primary) const
{
    if (primary || zCluster->otherRpcUrls.isEmpty())
        return zCluster->rpcUrl;
    return zCluster->otherRpcUrls.first();
}

QJsonRpcMessage Driver::queryRequest(const QString& method, const PSql::Params& parameters, int id) const
{
    QJsonArray params;
    if (~parameters)
        for (const Vimu::Variant& value : *parameters)
            params.append(variantToJsonValue(value));
    return QJsonRpcMessage::makeRequest(method, id, params);
}

QueryRef Driver::startQuery(const QString& method, const PSql::Params& parameters, const ProcedureList& procedures,
                            int id, bool primary)
{
    if (!zCluster) {
        Vimu::printError("JsRpc", Vimu::String("startQuery: RPC server is null"));
        throw makeJsonRpcError(QObject::tr("Server wasn't found trying to update session key"),
                               Vimu::Error::codeSQLConnectError, QString());
    }
    const QString endpoint = queryEndpoint(primary);
    zClient->setEndpoint(endpoint);
    // The SQL text only: the values may carry anything a user typed.
    Vimu::printDebug(3, "JsRpc",
                     qStringToVimuString(QStringLiteral("Query %1 from url %2 with params %3")
                                             .arg(method, endpoint, firstParameterText(parameters))));
    QJsonRpcServiceReply* reply = zClient->sendMessage(queryRequest(method, parameters, id), kQueryWaitMs);
    if (reply)
        reply->setProperty("address", endpoint);
    zQuery = QueryRef(new Query(reply, zCluster->clusterId, method, parameters, procedures));
    return zQuery;
}

QList<ResultRef> Driver::startQueryBlocking(const QString& method, const PSql::Params& parameters,
                                            const ProcedureList& procedures, bool primary)
{
    if (!zCluster) {
        Vimu::printError("JsRpc", Vimu::String("startQueryBlocking: RPC server is null"));
        throw makeJsonRpcError(QObject::tr("Server wasn't found trying to update session key"),
                               Vimu::Error::codeSQLConnectError, QString());
    }
    Vimu::Timer clock;
    clock.mark();
    const QString endpoint = queryEndpoint(primary);
    zClient->setEndpoint(endpoint);
    Vimu::printDebug(3, "JsRpc",
                     qStringToVimuString(QStringLiteral("Blocking query %1 from url %2 with params %3")
                                             .arg(method, endpoint, firstParameterText(parameters))));
    const QJsonRpcMessage answer = zClient->sendMessageBlocking(queryRequest(method, parameters, 1), kQueryWaitMs);
    const Vimu::Error error = errorFromJsonRpcResponse(answer, endpoint, QString());
    if (~error)
        throw error;
    // Each result takes the whole time here; the asynchronous path shares it out.
    return resultsOf(method, answer.result(), clock.elapsedSec(), zCluster->clusterId, procedures);
}

QueryRef Driver::queryRef()
{
    QueryRef query = zQuery;
    zQuery.drop();
    return query;
}

void Driver::cancelQuery()
{
    if (!zQuery)
        return;
    zQuery->abort();
    zQuery.drop();
}

// ---- Settings ----

void Driver::setProxy(int type, const QString& host, quint16 port, const QString& user, const QString& password)
{
    zClient->setProxy(static_cast<QNetworkProxy::ProxyType>(type), host, port, user, password);
}

void Driver::setSslConfiguration(const QSslConfiguration& configuration)
{
    zClient->setSslConfiguration(configuration);
}

QSslConfiguration Driver::sslConfiguration() const
{
    return zClient->sslConfiguration();
}

} // namespace JsRpc
