#include "jsonrpc/qjsonrpcabstractsocket.h"

#include "jsonrpc/qjsonrpcabstractsocket_p.h"

#include <QDebug>

QJsonRpcAbstractSocket::QJsonRpcAbstractSocket(QObject* parent)
    : QObject(parent), d_base(new QJsonRpcAbstractSocketPrivate)
{
}

QJsonRpcAbstractSocket::QJsonRpcAbstractSocket(QJsonRpcAbstractSocketPrivate* d, QObject* parent)
    : QObject(parent), d_base(d)
{
}

QJsonRpcAbstractSocket::~QJsonRpcAbstractSocket()
{
    delete d_base;
}

bool QJsonRpcAbstractSocket::isReady() const
{
    return false;
}

int QJsonRpcAbstractSocket::requestTimeout() const
{
    return d_base->requestTimeout;
}

void QJsonRpcAbstractSocket::setRequestTimeout(int msecs)
{
    if (msecs < 0) {
        qCDebug(lcJsonRpc) << "Cannot set a negative request timeout msecs value";
        return;
    }
    d_base->requestTimeout = msecs;
}

QJsonRpcMessage QJsonRpcAbstractSocket::sendMessageBlocking(const QJsonRpcMessage&, int)
{
    return QJsonRpcMessage();
}

QJsonRpcServiceReply* QJsonRpcAbstractSocket::sendMessage(const QJsonRpcMessage&, int)
{
    return nullptr;
}

QJsonRpcMessage QJsonRpcAbstractSocket::invokeRemoteMethodBlocking(
    const QString& method, const QVariant& arg1, const QVariant& arg2, const QVariant& arg3, const QVariant& arg4,
    const QVariant& arg5, const QVariant& arg6, const QVariant& arg7, const QVariant& arg8, const QVariant& arg9,
    const QVariant& arg10)
{
    return invokeRemoteMethodBlocking(method, requestTimeout(), arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9,
                                      arg10);
}

QJsonRpcMessage QJsonRpcAbstractSocket::invokeRemoteMethodBlocking(const QString&, int, const QVariant&,
                                                                   const QVariant&, const QVariant&, const QVariant&,
                                                                   const QVariant&, const QVariant&, const QVariant&,
                                                                   const QVariant&, const QVariant&, const QVariant&)
{
    return QJsonRpcMessage();
}

QJsonRpcServiceReply* QJsonRpcAbstractSocket::invokeRemoteMethod(const QString&, const QVariant&, const QVariant&,
                                                                  const QVariant&, const QVariant&, const QVariant&,
                                                                  const QVariant&, const QVariant&, const QVariant&,
                                                                  const QVariant&, const QVariant&)
{
    return nullptr;
}
