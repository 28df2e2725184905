#include "jsonrpc/qjsonrpchttpclient.h"

#include "engine/vimuqt.h"
#include "jsonrpc/qjsonrpcabstractsocket_p.h"
#include "jsonrpc/qjsonrpchttpreply.h"
#include "jsonrpc/qjsonrpcservicereply_p.h"

#include <vimu/log.h>

#include <QAuthenticator>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <memory>

class QJsonRpcHttpClientPrivate : public QJsonRpcAbstractSocketPrivate {
public:
    QUrl endpoint;
    QNetworkAccessManager* manager = nullptr;
    QSslConfiguration sslConfiguration;
    QNetworkCookie cookie;
    // Proxies given their credentials since the last transfer that went through.
    QList<QNetworkProxy> proxiesAnswered;
};

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QJsonRpcHttpClient::QJsonRpcHttpClient(QNetworkAccessManager* manager, QObject* parent)
    : QJsonRpcAbstractSocket(new QJsonRpcHttpClientPrivate, parent)
{
    d()->manager = manager;
    connectManager(manager);
}

QJsonRpcHttpClient::~QJsonRpcHttpClient()
{
    if (QNetworkAccessManager* manager = d()->manager) {
        manager->disconnect();
        manager->deleteLater();
    }
}

QJsonRpcHttpClientPrivate* QJsonRpcHttpClient::d() const
{
    return static_cast<QJsonRpcHttpClientPrivate*>(d_base);
}

void QJsonRpcHttpClient::connectManager(QNetworkAccessManager* manager)
{
    if (!manager)
        return;
    connect(manager, &QNetworkAccessManager::authenticationRequired, this,
            &QJsonRpcHttpClient::handleAuthenticationRequired);
    connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &QJsonRpcHttpClient::handleProxyAuthenticationRequired);
    connect(manager, &QNetworkAccessManager::sslErrors, this, &QJsonRpcHttpClient::handleSslErrors);
    connect(manager, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
        if (reply->error() == QNetworkReply::NoError)
            d()->proxiesAnswered.clear();
    });
}

bool QJsonRpcHttpClient::isReady() const
{
    return d()->manager && !d()->endpoint.isEmpty() && d()->endpoint.isValid();
}

QUrl QJsonRpcHttpClient::endpoint() const
{
    return d()->endpoint;
}

void QJsonRpcHttpClient::setEndpoint(const QUrl& endpoint)
{
    d()->endpoint = endpoint;
    if (endpoint.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 ||
        isLoopbackHost(endpoint.host()))
        return;
    const QByteArray warning =
        QStringLiteral("plain HTTP to %1: the password and the session token travel unencrypted")
            .arg(endpoint.host())
            .toUtf8();
    Vimu::printWarning("QJsonRpcHttpClient", Vimu::String(warning.constData()));
}

void QJsonRpcHttpClient::setEndpoint(const QString& endpoint)
{
    QString text = endpoint.trimmed();
    // Credentials go out in every body: without a scheme the safe one is meant.
    if (!text.isEmpty() && !text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    QUrl url = QUrl::fromUserInput(text);
    // What fromUserInput cannot read it guesses at: "https://host:99999" becomes plain HTTP
    // to a host named "https". An address whose scheme changed on the way is refused.
    if (!text.isEmpty() && url.scheme().compare(text.section(QLatin1String("://"), 0, 0), Qt::CaseInsensitive) != 0) {
        Vimu::printWarning("QJsonRpcHttpClient",
                           qStringToVimuString(QStringLiteral("%1 is no address: nothing is sent").arg(text)));
        url = QUrl();
    }
    setEndpoint(url);
}

QNetworkAccessManager* QJsonRpcHttpClient::networkAccessManager() const
{
    return d()->manager;
}

void QJsonRpcHttpClient::setNetworkAccessManager(QNetworkAccessManager* manager)
{
    d()->manager = manager;
    connectManager(manager);
}

void QJsonRpcHttpClient::setProxy(QNetworkProxy::ProxyType type, const QString& hostName, quint16 port,
                                  const QString& user, const QString& password)
{
    d()->proxiesAnswered.clear();
    if (d()->manager)
        d()->manager->setProxy(QNetworkProxy(type, hostName, port, user, password));
}

QNetworkCookie QJsonRpcHttpClient::cookie() const
{
    return d()->cookie;
}

void QJsonRpcHttpClient::setCookie(const QNetworkCookie& cookie)
{
    d()->cookie = cookie;
}

QSslConfiguration QJsonRpcHttpClient::sslConfiguration() const
{
    return d()->sslConfiguration;
}

void QJsonRpcHttpClient::setSslConfiguration(const QSslConfiguration& configuration)
{
    if (configuration == d()->sslConfiguration)
        return;
    d()->sslConfiguration = configuration;
    // Qt reuses an HTTPS connection per host and port whatever configuration a request
    // names: a changed one (another CA, say) must not ride on what the old one let through.
    if (d()->manager)
        d()->manager->clearConnectionCache();
}

QNetworkReply* QJsonRpcHttpClient::postMessage(const QJsonRpcMessage& message, int msecs)
{
    QNetworkRequest request(d()->endpoint);
    // Not the JSON media type, but what the service's servers expect.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    request.setRawHeader("Accept", "application/json-rpc");
    request.setRawHeader("Cache-Control", "no-store");
    // The session cookie is ours to send: nothing a server set earlier rides along.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!d()->cookie.name().isEmpty())
        request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(QList<QNetworkCookie>{d()->cookie}));
    if (!d()->sslConfiguration.isNull())
        request.setSslConfiguration(d()->sslConfiguration);
    request.setTransferTimeout(msecs);
    return d()->manager->post(request, message.toJson());
}

QJsonRpcServiceReply* QJsonRpcHttpClient::sendMessage(const QJsonRpcMessage& message, int msecs)
{
    if (d()->endpoint.isEmpty()) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "invalid endpoint specified";
        return nullptr;
    }
    if (!d()->manager) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "no network access manager";
        return nullptr;
    }
    auto* reply = new QJsonRpcHttpReply(message, postMessage(message, msecs));
    connect(reply, &QJsonRpcHttpReply::messageReceived, this, &QJsonRpcAbstractSocket::messageReceived);
    return reply;
}

QJsonRpcMessage QJsonRpcHttpClient::sendMessageBlocking(const QJsonRpcMessage& message, int msecs)
{
    // No transfer time-out: msecs bounds the wait, and the reply's deletion ends the transfer.
    const std::unique_ptr<QJsonRpcServiceReply> reply(sendMessage(message, 0));
    return awaitAnswer(reply.get(), message, msecs);
}

void QJsonRpcHttpClient::notify(const QJsonRpcMessage& message)
{
    if (d()->endpoint.isEmpty()) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "invalid endpoint specified";
        return;
    }
    if (!d()->manager) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "no network access manager";
        return;
    }
    QNetworkReply* reply = postMessage(message, 0);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::errorOccurred, reply, &QObject::deleteLater);
}

void QJsonRpcHttpClient::handleAuthenticationRequired(QNetworkReply*, QAuthenticator*)
{
    // The service authenticates in the JSON-RPC body, never by HTTP authentication.
}

void QJsonRpcHttpClient::handleProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator)
{
    // Qt asks again after every refusal and would retry the same credentials for ever: a
    // proxy gets them once until a transfer has gone through it (or setProxy changes it),
    // and is then left to fail the request.
    if (d()->proxiesAnswered.contains(proxy)) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "the proxy refused its credentials:" << proxy.hostName() << proxy.port();
        return;
    }
    d()->proxiesAnswered.append(proxy);
    authenticator->setUser(proxy.user());
    authenticator->setPassword(proxy.password());
}

void QJsonRpcHttpClient::handleSslErrors(QNetworkReply*, const QList<QSslError>& errors)
{
    // Logged only: the transfer fails on them as Qt's default verification wants.
    qCDebug(lcJsonRpc) << errors;
}
