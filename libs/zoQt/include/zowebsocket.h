// The program's end of the command channel to a local web page (the Markdown editor, the
// dashboard): a WebSocket server on the loopback address. Each message either way is one
// compact JSON object {"method": string, "params": any JSON value}.
//
// Only the owner's page may connect: the server makes a random token part of the address it
// gives its owner, and a connection without that token, or from an origin other than the
// page's ("file://" or "null" for a page from a local file, unless the owner names others),
// is closed before it is adopted. The newest authenticated page replaces the one before.
//
//     auto* server = new ZoQWebSocketServer(this, 0);
//     page->setUrl(pageUrl + "#" + server->pageAddress());    // ws://127.0.0.1:PORT/?t=TOKEN
//     connect(server, &ZoQWebSocketServer::commandReceived, this, &Editor::processCommand);
//     server->sendJsCall("formatMarkdown", {"heading", 2});
//
// WebSocketTransport carries JSON objects over one socket; WebSocketClientWrapper turns each
// accepted connection into a transport. GUI thread.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWebChannelAbstractTransport>
#include <QWebSocket>
#include <QWebSocketServer>

class WebSocketTransport : public QWebChannelAbstractTransport {
    Q_OBJECT
public:
    // Holds a valid socket; an invalid or null one leaves the transport without a socket.
    explicit WebSocketTransport(QWebSocket* socket);
    ~WebSocketTransport() override;

    // One compact JSON text message; nothing without a socket.
    void sendMessage(const QJsonObject& message) override;
    // Null once the socket has gone.
    QWebSocket* socket() const { return zSocket; }

    // The object a text message holds; false (with a warning in the log) for text that is no
    // JSON object.
    static bool parseMessage(const QString& text, QJsonObject& object);

private slots:
    void textMessageReceived(const QString& message);
    void socketDisconnect();

private:
    QPointer<QWebSocket> zSocket;
};

class WebSocketClientWrapper : public QObject {
    Q_OBJECT
public:
    WebSocketClientWrapper(QWebSocketServer* server, QObject* parent = nullptr);

signals:
    // The receiver owns the transport.
    void clientConnected(WebSocketTransport* client);

private slots:
    void handleNewConnection();

private:
    QWebSocketServer* zServer;
};

class ZoQWebSocketServer : public QWebSocketServer {
    Q_OBJECT
public:
    // Listens on 127.0.0.1 at `port` (0: a free port the system picks).
    ZoQWebSocketServer(QObject* parent, quint16 port);
    ~ZoQWebSocketServer() override;

    // The address the page connects to: "ws://127.0.0.1:PORT/?t=TOKEN".
    QString pageAddress() const;
    const QString& token() const { return zToken; }
    // The Origin values a page may send; "file://" and "null" at first.
    void setAllowedOrigins(const QStringList& origins) { zOrigins = origins; }
    const QStringList& allowedOrigins() const { return zOrigins; }
    WebSocketTransport* transport() const { return zTransport; }

    // The next connection that carries the token from an allowed origin; the others are
    // closed and dropped on the way.
    QWebSocket* nextPendingConnection() override;

    // {"method": method, "params": params} to the page; nothing before a page connected, and
    // transportInvalidated() when the page has gone.
    void sendCall(const QString& method, const QJsonValue& params);
    // The arguments as a JSON array, or object; null when empty or not convertible.
    void sendJsCall(const QString& method, const QVariantList& args);
    void sendJsCall(const QString& method, const QVariantMap& args);

    // A command of a message: a non-empty object with "method"; params invalid when absent.
    static bool commandFromMessage(const QJsonObject& message, QString& method, QVariant& params);

signals:
    void commandReceived(const QString& method, const QVariant& params);
    void transportChanged();
    void transportInvalidated();

private slots:
    void setTransport(WebSocketTransport* transport);
    void receiveMessage(const QJsonObject& message);

private:
    bool zAuthenticated(const QWebSocket* socket) const;

    WebSocketClientWrapper* zWrapper;
    WebSocketTransport* zTransport = nullptr;
    QString zToken;
    QStringList zOrigins;
};
