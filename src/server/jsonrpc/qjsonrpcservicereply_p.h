// The private part of a reply; the HTTP reply extends it with its network reply.
#pragma once

#include "jsonrpc/qjsonrpcmessage.h"

class QJsonRpcServiceReplyPrivate {
public:
    virtual ~QJsonRpcServiceReplyPrivate() = default;

    QJsonRpcMessage request;
    QJsonRpcMessage response;
    bool completed = false;
};

class QJsonRpcServiceReply;

// The wait of a blocking send: runs the calling thread's events until `reply` finishes or
// msecs pass. The reply's answer, or the time-out error (-32100) for `request`; with no
// reply at all (nothing could be sent), error -32603.
QJsonRpcMessage awaitAnswer(QJsonRpcServiceReply* reply, const QJsonRpcMessage& request, int msecs);
