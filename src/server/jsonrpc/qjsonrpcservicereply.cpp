#include "jsonrpc/qjsonrpcservicereply.h"

#include "jsonrpc/qjsonrpcservicereply_p.h"

#include <QEventLoop>
#include <QTimer>

QJsonRpcServiceReply::QJsonRpcServiceReply(QObject* parent)
    : QObject(parent), d_reply(new QJsonRpcServiceReplyPrivate)
{
}

QJsonRpcServiceReply::QJsonRpcServiceReply(QJsonRpcServiceReplyPrivate* d, QObject* parent)
    : QObject(parent), d_reply(d)
{
}

QJsonRpcServiceReply::~QJsonRpcServiceReply()
{
    delete d_reply;
}

QJsonRpcMessage QJsonRpcServiceReply::request() const
{
    return d_reply->request;
}

QJsonRpcMessage QJsonRpcServiceReply::response() const
{
    return d_reply->response;
}

bool QJsonRpcServiceReply::isFinished() const
{
    return d_reply->completed || d_reply->response.type() == QJsonRpcMessage::Response;
}

void QJsonRpcServiceReply::abort() {}

QString replyAddress(const QJsonRpcServiceReply* reply)
{
    return reply ? reply->property("address").toString() : QString();
}

QJsonRpcMessage awaitAnswer(QJsonRpcServiceReply* reply, const QJsonRpcMessage& request, int msecs)
{
    if (!reply)
        return request.makeErrorResponse(InternalError, QStringLiteral("something went wrong"),
                                         QJsonValue(QJsonValue::Null));
    // A loop of its own, so that threads without an event loop can wait too.
    QTimer timer;
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QJsonRpcServiceReply::finished, &loop, &QEventLoop::quit);
    timer.setSingleShot(true);
    timer.start(msecs);
    loop.exec();
    timer.stop();

    const QJsonRpcMessage response = reply->response();
    if (response.isValid())
        return response;
    return request.makeErrorResponse(TimeoutError, QStringLiteral("request timed out"), QJsonValue(QJsonValue::Null));
}
