// The local WebSocket channel: transport, connection wrapper and server.
#include "zowebsocket.h"

#include "zovalues.h"

#include <vimu/log.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocketCorsAuthenticator>

// ---- WebSocketTransport ----

WebSocketTransport::WebSocketTransport(QWebSocket* socket) : QWebChannelAbstractTransport(nullptr)
{
    if (!socket || !socket->isValid())
        return;
    zSocket = socket;
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketTransport::textMessageReceived);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketTransport::socketDisconnect);
}

WebSocketTransport::~WebSocketTransport()
{
    if (zSocket)
        zSocket->deleteLater();
}

void WebSocketTransport::sendMessage(const QJsonObject& message)
{
    if (!zSocket || !zSocket->isValid())
        return;
    zSocket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

bool WebSocketTransport::parseMessage(const QString& text, QJsonObject& object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        Vimu::printWarning(toVimuString(
            QStringLiteral("Failed to parse text message as JSON object: %1. Error is: %2").arg(text, error.errorString())));
        return false;
    }
    if (!document.isObject()) {
        Vimu::printWarning(toVimuString(QStringLiteral("Received JSON message that is not an object: %1").arg(text)));
        return false;
    }
    object = document.object();
    return true;
}

void WebSocketTransport::textMessageReceived(const QString& message)
{
    QJsonObject object;
    if (parseMessage(message, object))
        emit messageReceived(object, this);
}

void WebSocketTransport::socketDisconnect()
{
    if (!zSocket)
        return;
    zSocket->deleteLater();
    zSocket = nullptr;
}

// ---- WebSocketClientWrapper ----

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer* server, QObject* parent)
    : QObject(parent), zServer(server)
{
    connect(server, &QWebSocketServer::newConnection, this, &WebSocketClientWrapper::handleNewConnection);
}

void WebSocketClientWrapper::handleNewConnection()
{
    // The server may have refused the connection on the way: then there is nothing to wrap.
    if (QWebSocket* socket = zServer->nextPendingConnection())
        emit clientConnected(new WebSocketTransport(socket));
}

// ---- ZoQWebSocketServer ----

namespace {

QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

// Compares in time that does not depend on where the texts differ.
bool sameSecret(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a.at(i).unicode() ^ b.at(i).unicode();
    return difference == 0;
}

} // namespace

ZoQWebSocketServer::ZoQWebSocketServer(QObject* parent, quint16 port)
    : QWebSocketServer(QStringLiteral("QWebChannel Server"), QWebSocketServer::NonSecureMode, parent),
      zWrapper(new WebSocketClientWrapper(this)), zToken(newToken()),
      zOrigins{QStringLiteral("file://"), QStringLiteral("null")}
{
    connect(zWrapper, &WebSocketClientWrapper::clientConnected, this, &ZoQWebSocketServer::setTransport);
    // A foreign page is refused at the handshake already.
    connect(this, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* authenticator) {
                authenticator->setAllowed(zOrigins.contains(authenticator->origin()));
            });
    if (!listen(QHostAddress::LocalHost, port))
        Vimu::printError(toVimuString(QStringLiteral("Local web socket server: %1").arg(errorString())));
}

ZoQWebSocketServer::~ZoQWebSocketServer()
{
    delete zWrapper;
    delete zTransport;
}

QString ZoQWebSocketServer::pageAddress() const
{
    return QStringLiteral("ws://127.0.0.1:%1/?t=%2").arg(serverPort()).arg(zToken);
}

bool ZoQWebSocketServer::zAuthenticated(const QWebSocket* socket) const
{
    const QString token = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("t"));
    return sameSecret(token, zToken) && zOrigins.contains(socket->origin());
}

QWebSocket* ZoQWebSocketServer::nextPendingConnection()
{
    while (QWebSocket* socket = QWebSocketServer::nextPendingConnection()) {
        if (zAuthenticated(socket))
            return socket;
        Vimu::printWarning(toVimuString(
            QStringLiteral("Local web socket server: a connection from %1 without the page's token or origin was closed")
                .arg(socket->peerAddress().toString())));
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    }
    return nullptr;
}

void ZoQWebSocketServer::setTransport(WebSocketTransport* transport)
{
    delete zTransport;
    zTransport = transport;
    connect(transport, &QWebChannelAbstractTransport::messageReceived, this,
            [this](const QJsonObject& message, QWebChannelAbstractTransport*) { receiveMessage(message); });
    emit transportChanged();
}

bool ZoQWebSocketServer::commandFromMessage(const QJsonObject& message, QString& method, QVariant& params)
{
    if (message.isEmpty() || !message.contains(QLatin1String("method")))
        return false;
    const QVariantMap values = message.toVariantMap();
    method = values.value(QStringLiteral("method")).toString();
    params = values.value(QStringLiteral("params"));
    return true;
}

void ZoQWebSocketServer::receiveMessage(const QJsonObject& message)
{
    QString method;
    QVariant params;
    if (commandFromMessage(message, method, params))
        emit commandReceived(method, params);
}

void ZoQWebSocketServer::sendCall(const QString& method, const QJsonValue& params)
{
    if (!zTransport)
        return;
    if (!zTransport->socket()) {
        emit transportInvalidated();
        return;
    }
    QJsonObject message;
    message.insert(QStringLiteral("method"), method);
    message.insert(QStringLiteral("params"), params);
    zTransport->sendMessage(message);
}

void ZoQWebSocketServer::sendJsCall(const QString& method, const QVariantList& args)
{
    const QJsonDocument document = QJsonDocument::fromVariant(args);
    sendCall(method, args.isEmpty() || !document.isArray() ? QJsonValue(QJsonValue::Null) : QJsonValue(document.array()));
}

void ZoQWebSocketServer::sendJsCall(const QString& method, const QVariantMap& args)
{
    const QJsonDocument document = QJsonDocument::fromVariant(args);
    sendCall(method, args.isEmpty() || !document.isObject() ? QJsonValue(QJsonValue::Null) : QJsonValue(document.object()));
}
