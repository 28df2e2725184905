// QJsonRpcAbstractSocket: what every carrier of JSON-RPC messages offers, the HTTP client
// and the stream sockets of the serving side alike: whether it can carry a message now,
// one-way messages, requests answered later through a reply, and blocking requests with a
// bound on the wait. Every answer read is also announced through messageReceived.
//
// The convenience forms that build a request from a method name and variant arguments
// are no-ops in every carrier: callers build their messages with QJsonRpcMessage.
#pragma once

#include "jsonrpc/qjsonrpcmessage.h"

#include <QObject>
#include <QVariant>

class QJsonRpcServiceReply;
class QJsonRpcAbstractSocketPrivate;

class QJsonRpcAbstractSocket : public QObject {
    Q_OBJECT
public:
    explicit QJsonRpcAbstractSocket(QObject* parent = nullptr);
    ~QJsonRpcAbstractSocket() override;

    virtual bool isReady() const;

    // Milliseconds; 60000 at first. A negative value is refused with a log line.
    int requestTimeout() const;
    void setRequestTimeout(int msecs);

Q_SIGNALS:
    void messageReceived(const QJsonRpcMessage& message);

public Q_SLOTS:
    virtual void notify(const QJsonRpcMessage& message) = 0;
    // The answer, or an error response when none came within msecs; never throws.
    virtual QJsonRpcMessage sendMessageBlocking(const QJsonRpcMessage& message, int msecs = 60000);
    // A reply owned by the caller, or null when the message cannot be sent.
    virtual QJsonRpcServiceReply* sendMessage(const QJsonRpcMessage& message, int msecs = 60000);

    virtual QJsonRpcMessage invokeRemoteMethodBlocking(
        const QString& method, const QVariant& arg1 = QVariant(), const QVariant& arg2 = QVariant(),
        const QVariant& arg3 = QVariant(), const QVariant& arg4 = QVariant(), const QVariant& arg5 = QVariant(),
        const QVariant& arg6 = QVariant(), const QVariant& arg7 = QVariant(), const QVariant& arg8 = QVariant(),
        const QVariant& arg9 = QVariant(), const QVariant& arg10 = QVariant());
    virtual QJsonRpcMessage invokeRemoteMethodBlocking(
        const QString& method, int msecs, const QVariant& arg1 = QVariant(), const QVariant& arg2 = QVariant(),
        const QVariant& arg3 = QVariant(), const QVariant& arg4 = QVariant(), const QVariant& arg5 = QVariant(),
        const QVariant& arg6 = QVariant(), const QVariant& arg7 = QVariant(), const QVariant& arg8 = QVariant(),
        const QVariant& arg9 = QVariant(), const QVariant& arg10 = QVariant());
    virtual QJsonRpcServiceReply* invokeRemoteMethod(
        const QString& method, const QVariant& arg1 = QVariant(), const QVariant& arg2 = QVariant(),
        const QVariant& arg3 = QVariant(), const QVariant& arg4 = QVariant(), const QVariant& arg5 = QVariant(),
        const QVariant& arg6 = QVariant(), const QVariant& arg7 = QVariant(), const QVariant& arg8 = QVariant(),
        const QVariant& arg9 = QVariant(), const QVariant& arg10 = QVariant());

protected:
    // For a carrier that brings a private part of its own; the socket owns it.
    QJsonRpcAbstractSocket(QJsonRpcAbstractSocketPrivate* d, QObject* parent);

    QJsonRpcAbstractSocketPrivate* const d_base;
};
