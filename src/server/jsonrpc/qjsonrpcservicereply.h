// QJsonRpcServiceReply: the pending answer to one request. It keeps the request and, once
// known, the response, and emits finished when the answer is in. The caller of sendMessage
// owns it.
//
//     QJsonRpcServiceReply* reply = client->sendMessage(request);
//     connect(reply, &QJsonRpcServiceReply::finished, this, [reply] {
//         use(reply->response());
//         reply->deleteLater();
//     });
#pragma once

#include "jsonrpc/qjsonrpcmessage.h"

#include <QObject>

class QJsonRpcServiceReplyPrivate;

class QJsonRpcServiceReply : public QObject {
    Q_OBJECT
public:
    explicit QJsonRpcServiceReply(QObject* parent = nullptr);
    ~QJsonRpcServiceReply() override;

    QJsonRpcMessage request() const;
    // Invalid until an answer is known.
    QJsonRpcMessage response() const;

    // True once an answer is in: a response, or an error the reply was completed with.
    virtual bool isFinished() const;
    virtual void abort();

Q_SIGNALS:
    void finished();

protected:
    QJsonRpcServiceReply(QJsonRpcServiceReplyPrivate* d, QObject* parent);

    QJsonRpcServiceReplyPrivate* const d_reply;

private:
    friend class QJsonRpcSocket;
    friend class QJsonRpcSocketPrivate;
};

// The server a reply went to, as the sender stored it in the reply's "address" property;
// empty when none was stored.
QString replyAddress(const QJsonRpcServiceReply* reply);
