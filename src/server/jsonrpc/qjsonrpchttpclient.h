// QJsonRpcHttpClient: JSON-RPC 2.0 over HTTP(S) POST to one endpoint. Each message is the
// body of one request; the answer comes back as a QJsonRpcHttpReply (sendMessage) or as the
// returned message (sendMessageBlocking), failures included as error responses.
//
//     QJsonRpcHttpClient client(new QNetworkAccessManager);
//     client.setEndpoint("rpc.example.org/lapi/rpc.php");   // https:// when no scheme is written
//     client.setCookie(QNetworkCookie("token", token));
//     QJsonRpcMessage answer = client.sendMessageBlocking(request, 30000);
//
// The client owns its manager and schedules it for deletion when it goes; clients sharing a
// manager therefore go together. The server's certificate is verified as Qt does by default
// and nothing here ignores a certificate error.
#pragma once

#include "jsonrpc/qjsonrpcabstractsocket.h"

#include <QList>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QJsonRpcHttpClientPrivate;

class QJsonRpcHttpClient : public QJsonRpcAbstractSocket {
    Q_OBJECT
public:
    explicit QJsonRpcHttpClient(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~QJsonRpcHttpClient() override;

    bool isReady() const override;

    QUrl endpoint() const;
    void setEndpoint(const QUrl& endpoint);
    // An address without a scheme is taken as HTTPS; plain HTTP only when written so. An
    // address that does not read as a URL leaves the endpoint empty (nothing is sent).
    void setEndpoint(const QString& endpoint);

    QNetworkAccessManager* networkAccessManager() const;
    // Connects the new manager's signals; the one held before is neither released nor disconnected.
    void setNetworkAccessManager(QNetworkAccessManager* manager);
    // Installed on the manager, so every client sharing it uses the proxy.
    void setProxy(QNetworkProxy::ProxyType type, const QString& hostName, quint16 port, const QString& user,
                  const QString& password);

    // Sent with every request; a cookie without a name sends no Cookie header.
    QNetworkCookie cookie() const;
    void setCookie(const QNetworkCookie& cookie);

    // Applied to every request when not null.
    QSslConfiguration sslConfiguration() const;
    void setSslConfiguration(const QSslConfiguration& configuration);

public Q_SLOTS:
    // Posts the message and drops the answer.
    void notify(const QJsonRpcMessage& message) override;
    // msecs bounds the wait only; the request itself carries no transfer time-out.
    QJsonRpcMessage sendMessageBlocking(const QJsonRpcMessage& message, int msecs = 60000) override;
    // msecs is the transfer time-out: Qt gives up once no data moved for that long (0: never).
    QJsonRpcServiceReply* sendMessage(const QJsonRpcMessage& message, int msecs = 60000) override;

protected Q_SLOTS:
    virtual void handleAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    virtual void handleProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    virtual void handleSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    QJsonRpcHttpClientPrivate* d() const;
    void connectManager(QNetworkAccessManager* manager);
    QNetworkReply* postMessage(const QJsonRpcMessage& message, int msecs);
};

// "localhost" or a loopback address: where plain HTTP carries nothing over a network.
bool isLoopbackHost(const QString& host);
