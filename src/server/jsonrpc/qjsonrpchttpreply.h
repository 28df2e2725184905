// QJsonRpcHttpReply: the reply of QJsonRpcHttpClient::sendMessage. It reads the answer of
// one HTTP POST and turns every failure into an error response, so its response() is always
// a message once finished is emitted:
//
//     transfer aborted               -32603 "Request canceled"
//     HTTP or transport error         the body when it is a JSON-RPC message, else -32603
//     body not a JSON object          -32700 "unable to process incoming JSON data"
//     answer to another id            -32603 "invalid response id"
//
// The caller owns it; deleting it ends a transfer still under way.
#pragma once

#include "jsonrpc/qjsonrpcservicereply.h"

#include <QNetworkReply>

class QJsonRpcHttpReplyPrivate;

class QJsonRpcHttpReply : public QJsonRpcServiceReply {
    Q_OBJECT
public:
    // Takes over the posted network reply of `request`.
    QJsonRpcHttpReply(const QJsonRpcMessage& request, QNetworkReply* networkReply, QObject* parent = nullptr);
    ~QJsonRpcHttpReply() override;

    bool isFinished() const override;
    void abort() override;

Q_SIGNALS:
    void messageReceived(const QJsonRpcMessage& message);

private Q_SLOTS:
    void networkReplyFinished();
    void networkReplyError(QNetworkReply::NetworkError code);

private:
    QJsonRpcHttpReplyPrivate* d() const;
};
