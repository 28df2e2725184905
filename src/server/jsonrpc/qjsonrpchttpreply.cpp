#include "jsonrpc/qjsonrpchttpreply.h"

#include "jsonrpc/qjsonrpchttpreply_p.h"
#include "jsonrpc/qjsonrpcservicereply_p.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkInformation>
#include <QPointer>

class QJsonRpcHttpReplyPrivate : public QJsonRpcServiceReplyPrivate {
public:
    // Guarded: the network reply belongs to its manager, which may go first.
    QPointer<QNetworkReply> networkReply;
};

namespace JsonRpcHttp {

Answer answerFromBody(const QJsonRpcMessage& request, const QByteArray& body)
{
    Answer answer;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isEmpty() || document.isNull() || !document.isObject()) {
        answer.response = request.makeErrorResponse(
            ParseError, QStringLiteral("unable to process incoming JSON data"), QString::fromUtf8(body));
        return answer;
    }
    answer.message = QJsonRpcMessage::fromJsonObject(document.object());
    answer.received = true;
    if (request.type() == QJsonRpcMessage::Request && request.id() != answer.message.id())
        answer.response =
            request.makeErrorResponse(InternalError, QStringLiteral("invalid response id"), QString::fromUtf8(body));
    else
        answer.response = answer.message;
    return answer;
}

Answer answerFromFailure(const QJsonRpcMessage& request, int code, const QString& errorText, const QByteArray& body,
                         bool bareText)
{
    Answer answer;
    if (code == QNetworkReply::OperationCanceledError) {
        answer.response = request.makeErrorResponse(InternalError, QStringLiteral("Request canceled"), QString(""));
        return answer;
    }
    // A server that fails the HTTP status may still explain itself in JSON-RPC.
    answer.message = QJsonRpcMessage::fromJson(body);
    if (answer.message.isValid()) {
        answer.received = true;
        answer.response = answer.message;
        return answer;
    }
    const QJsonValue null(QJsonValue::Null);
    if (bareText)
        answer.response = request.makeErrorResponse(InternalError, errorText, null);
    else
        answer.response = request.makeErrorResponse(
            InternalError, QStringLiteral("error with http request: %1 (%2)").arg(code).arg(errorText), null);
    return answer;
}

} // namespace JsonRpcHttp

QJsonRpcHttpReply::QJsonRpcHttpReply(const QJsonRpcMessage& request, QNetworkReply* networkReply, QObject* parent)
    : QJsonRpcServiceReply(new QJsonRpcHttpReplyPrivate, parent)
{
    d()->request = request;
    d()->networkReply = networkReply;
    if (networkReply) {
        connect(networkReply, &QNetworkReply::finished, this, &QJsonRpcHttpReply::networkReplyFinished);
        connect(networkReply, &QNetworkReply::errorOccurred, this, &QJsonRpcHttpReply::networkReplyError);
    }
}

QJsonRpcHttpReply::~QJsonRpcHttpReply()
{
    if (QNetworkReply* reply = d()->networkReply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
    }
}

QJsonRpcHttpReplyPrivate* QJsonRpcHttpReply::d() const
{
    return static_cast<QJsonRpcHttpReplyPrivate*>(d_reply);
}

bool QJsonRpcHttpReply::isFinished() const
{
    const QNetworkReply* reply = d()->networkReply;
    if (!reply)
        return d()->completed;
    return reply->isFinished() || !reply->isRunning() || d()->completed;
}

void QJsonRpcHttpReply::abort()
{
    if (QNetworkReply* reply = d()->networkReply)
        reply->abort();
}

void QJsonRpcHttpReply::networkReplyError(QNetworkReply::NetworkError code)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "invalid reply";
        return;
    }
    if (code == QNetworkReply::NoError)
        return;
    const QByteArray body = code == QNetworkReply::OperationCanceledError ? QByteArray() : reply->readAll();
    const QNetworkInformation* network = QNetworkInformation::instance();
    const bool bareText = reply->manager() &&
                          (!network || network->reachability() == QNetworkInformation::Reachability::Disconnected);
    const JsonRpcHttp::Answer answer =
        JsonRpcHttp::answerFromFailure(d()->request, code, reply->errorString(), body, bareText);
    d()->response = answer.response;
    if (answer.received)
        Q_EMIT messageReceived(answer.message);
}

void QJsonRpcHttpReply::networkReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "invalid reply";
        return;
    }
    // After an error networkReplyError has set the answer already.
    if (reply->error() == QNetworkReply::NoError) {
        const JsonRpcHttp::Answer answer = JsonRpcHttp::answerFromBody(d()->request, reply->readAll());
        if (answer.received)
            Q_EMIT messageReceived(answer.message);
        d()->response = answer.response;
    }
    d()->completed = true;
    Q_EMIT finished();
}
