// QJsonRpcMessage: one JSON-RPC 2.0 envelope (request, notification, response or error)
// with its kind worked out from its members. It is an implicitly shared value: copies are
// cheap and may cross threads; the makers build new messages and nothing changes a message
// in place afterwards.
//
//     QJsonRpcMessage req = QJsonRpcMessage::makeRequest("sessionStart", 0, QJsonArray{"ann", "pw", 2});
//     req.toJson();  // {"id":0,"jsonrpc":"2.0","method":"sessionStart","params":["ann","pw",2]}
//     QJsonRpcMessage answer = QJsonRpcMessage::fromJson(body);
//     if (answer.type() == QJsonRpcMessage::Error)
//         qDebug() << answer.errorCode() << answer.errorMessage();
//
// Parsing never throws: what cannot be read is an Invalid message.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>

// Every diagnostic line of the JSON-RPC message, HTTP and serving layers.
Q_DECLARE_LOGGING_CATEGORY(lcJsonRpc)

// Error codes of the JSON-RPC layer: the standard ones and the time-out of a blocking send.
enum JsonRpcErrorCode {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    TimeoutError = -32100
};

class QJsonRpcMessagePrivate;

class QJsonRpcMessage {
public:
    enum Type { Invalid = 0, Request = 1, Response = 2, Notification = 3, Error = 4 };

    QJsonRpcMessage();
    QJsonRpcMessage(const QJsonRpcMessage& other);
    QJsonRpcMessage(QJsonRpcMessage&& other) noexcept;
    QJsonRpcMessage& operator=(const QJsonRpcMessage& other);
    QJsonRpcMessage& operator=(QJsonRpcMessage&& other) noexcept;
    ~QJsonRpcMessage();

    // Params are sent only when not empty; the one-value forms always send a one-element array.
    static QJsonRpcMessage makeRequest(const QString& method, int id, const QJsonArray& params = QJsonArray());
    static QJsonRpcMessage makeRequest(const QString& method, int id, const QJsonObject& params);
    static QJsonRpcMessage makeRequest(const QString& method, int id, const QJsonValue& param);
    static QJsonRpcMessage makeNotification(const QString& method, const QJsonArray& params = QJsonArray());
    static QJsonRpcMessage makeNotification(const QString& method, const QJsonObject& params);
    static QJsonRpcMessage makeNotification(const QString& method, const QJsonValue& param);
    // The answers to this message; a message without "id" cannot be answered (Invalid).
    QJsonRpcMessage makeResponse(const QJsonValue& result) const;
    // Always an Error; its "id" is this message's, or 0 when it has none.
    QJsonRpcMessage makeErrorResponse(int code, const QString& message = QString(),
                                      const QJsonValue& data = QJsonValue(QJsonValue::Undefined)) const;

    static QJsonRpcMessage fromJson(const QByteArray& data);
    static QJsonRpcMessage fromJsonObject(const QJsonObject& object);
    // Compact UTF-8 JSON.
    QByteArray toJson() const;
    QJsonObject toJsonObject() const;

    Type type() const;
    bool isValid() const;
    // -1 for a notification; 0 where the member is missing or not a 32-bit whole number.
    int id() const;
    QString method() const;
    QJsonValue params() const;
    QJsonValue result() const;
    int errorCode() const;
    QString errorMessage() const;
    QJsonValue errorData() const;

    bool operator==(const QJsonRpcMessage& other) const;
    bool operator!=(const QJsonRpcMessage& other) const { return !(*this == other); }

private:
    QJsonRpcMessage(Type type, const QJsonObject& object);
    static QJsonRpcMessage madeRequest(const QString& method, int id, const QJsonValue& params);
    const QJsonObject& object() const;

    QSharedDataPointer<QJsonRpcMessagePrivate> d;
};

QDebug operator<<(QDebug dbg, const QJsonRpcMessage& message);

// What a log line may say about a message: kind, method, id and size, never a value.
QString jsonRpcSummary(const QJsonRpcMessage& message);

Q_DECLARE_METATYPE(QJsonRpcMessage)
