// The answer rules of an HTTP reply, apart from the network so that they can be driven
// with any body (tests and fuzzing).
#pragma once

#include "jsonrpc/qjsonrpcmessage.h"

#include <QByteArray>
#include <QString>

namespace JsonRpcHttp {

struct Answer {
    // What the reply's response becomes.
    QJsonRpcMessage response;
    // The message the body held, announced through messageReceived when `received` is set.
    QJsonRpcMessage message;
    bool received = false;
};

// The answer to `request` from the body of a transfer that succeeded.
Answer answerFromBody(const QJsonRpcMessage& request, const QByteArray& body);

// The answer to `request` after a transfer that failed with a QNetworkReply error `code`
// and `errorText`. `bareText` asks for the error text alone, as when the network's state
// is unknown or down.
Answer answerFromFailure(const QJsonRpcMessage& request, int code, const QString& errorText, const QByteArray& body,
                         bool bareText);

} // namespace JsonRpcHttp
