#include "jsonrpc/qjsonrpcsocket.h"

#include "jsonrpc/qjsonrpcservice.h"
#include "jsonrpc/qjsonrpcservicereply.h"
#include "jsonrpc/qjsonrpcservicereply_p.h"
#include "jsonrpc/qjsonrpcsocket_p.h"

#include <vimu/error.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

#include <memory>
#include <utility>

qsizetype JsonStreamFramer::scan(const QByteArray& buffer)
{
    const char* data = buffer.constData();
    const qsizetype size = buffer.size();
    if (!zOpen) {
        while (zPos < size && data[zPos] != '{' && data[zPos] != '[')
            ++zPos;
        if (zPos >= size)
            return -1;
        zOpen = data[zPos++];
        zClose = zOpen == '{' ? '}' : ']';
        zDepth = 1;
    }
    while (zPos < size) {
        const char c = data[zPos++];
        if (zEscaped) {
            zEscaped = false;
        } else if (c == '\\') {
            zEscaped = true;
        } else if (c == '"') {
            zInString = !zInString;
        } else if (!zInString) {
            if (c == zOpen)
                ++zDepth;
            else if (c == zClose && --zDepth == 0)
                return zPos;
        }
    }
    return -1;
}

void QJsonRpcSocketPrivate::_q_processIncomingData()
{
    if (!device) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "called without device";
        return;
    }
    // A handler may delete the socket, or run a nested loop that reads on.
    const QPointer<QJsonRpcSocket> alive(owner);
    inputBuffer.append(device->readAll());
    while (!inputBuffer.isEmpty()) {
        const qsizetype end = framer.scan(inputBuffer);
        if (end < 0)
            break;
        const QByteArray chunk = inputBuffer.left(end);
        inputBuffer.remove(0, end);
        framer.reset();

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(chunk, &error);
        if (document.isNull()) {
            // Kept, it would hold back every later message on the stream.
            qCDebug(lcJsonRpc) << Q_FUNC_INFO << error.errorString() << "- dropped" << chunk.size() << "bytes";
            continue;
        }
        if (document.isArray()) {
            qCDebug(lcJsonRpc) << Q_FUNC_INFO << "bulk support is current disabled";
            continue;
        }
        const QJsonRpcMessage message = QJsonRpcMessage::fromJsonObject(document.object());
        qCDebug(lcJsonRpc).nospace().noquote() << "received(" << owner << "): " << jsonRpcSummary(message);
        Q_EMIT owner->messageReceived(message);
        if (!alive)
            return;
        if (message.type() == QJsonRpcMessage::Response || message.type() == QJsonRpcMessage::Error) {
            const QPointer<QJsonRpcServiceReply> reply = pendingReplies.take(message.id());
            if (reply)
                finishReply(reply, message);
        } else {
            owner->onIncomingRequest(message);
        }
        if (!alive)
            return;
    }
    if (inputBuffer.size() > inputBufferLimit)
        cutOff();
}

void QJsonRpcSocketPrivate::finishReply(QJsonRpcServiceReply* reply, const QJsonRpcMessage& response)
{
    reply->d_reply->response = response;
    reply->d_reply->completed = true;
    Q_EMIT reply->finished();
}

void QJsonRpcSocketPrivate::cutOff()
{
    qCWarning(lcJsonRpc).nospace() << "QJsonRpcSocket(" << owner << "): " << inputBuffer.size()
                                   << " bytes without a complete message, over the limit of " << inputBufferLimit
                                   << "; closing the stream";
    inputBuffer.clear();
    framer.reset();
    if (device)
        device->close();
    const auto replies = std::exchange(pendingReplies, {});
    for (const QPointer<QJsonRpcServiceReply>& reply : replies)
        if (reply)
            finishReply(reply, reply->request().makeErrorResponse(Vimu::Error::codeNetProtocolViolated,
                                                                  QStringLiteral("Protocol violation"),
                                                                  QJsonValue(QJsonValue::Null)));
}

QJsonRpcSocket::QJsonRpcSocket(QIODevice* device, QObject* parent)
    : QJsonRpcSocket(new QJsonRpcSocketPrivate(device), parent)
{
}

QJsonRpcSocket::QJsonRpcSocket(QJsonRpcSocketPrivate* d, QObject* parent) : QJsonRpcAbstractSocket(d, parent)
{
    d->owner = this;
    if (d->device)
        connect(d->device.data(), &QIODevice::readyRead, this, &QJsonRpcSocket::_q_processIncomingData);
}

QJsonRpcSocket::~QJsonRpcSocket() = default;

QJsonRpcSocketPrivate* QJsonRpcSocket::d() const
{
    return static_cast<QJsonRpcSocketPrivate*>(d_base);
}

bool QJsonRpcSocket::isReady() const
{
    return d()->device && d()->device->isOpen();
}

qint64 QJsonRpcSocket::inputBufferLimit() const
{
    return d()->inputBufferLimit;
}

void QJsonRpcSocket::setInputBufferLimit(qint64 bytes)
{
    d()->inputBufferLimit = bytes;
}

void QJsonRpcSocket::_q_processIncomingData()
{
    d()->_q_processIncomingData();
}

void QJsonRpcSocket::onIncomingRequest(const QJsonRpcMessage&) {}

void QJsonRpcSocket::notify(const QJsonRpcMessage& message)
{
    if (!d()->device) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "trying to send message without device";
        return;
    }
    // A deferred answer comes through the service's result signal: once per connection.
    if (auto* service = qobject_cast<QJsonRpcService*>(sender()))
        disconnect(service, &QJsonRpcService::result, this, &QJsonRpcAbstractSocket::notify);
    const QByteArray bytes = QJsonDocument(message.toJsonObject()).toJson(QJsonDocument::Compact);
    d()->device->write(bytes);
    qCDebug(lcJsonRpc).nospace().noquote() << "sending(" << this << "): " << jsonRpcSummary(message);
}

QJsonRpcServiceReply* QJsonRpcSocket::sendMessage(const QJsonRpcMessage& message, int)
{
    if (!d()->device) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "trying to send message without device";
        return nullptr;
    }
    auto* reply = new QJsonRpcServiceReply;
    reply->d_reply->request = message;
    // Entered before the write, so that no answer can come before its reply exists.
    d()->pendingReplies.insert(message.id(), reply);
    notify(message);
    return reply;
}

QJsonRpcMessage QJsonRpcSocket::sendMessageBlocking(const QJsonRpcMessage& message, int msecs)
{
    const std::unique_ptr<QJsonRpcServiceReply> reply(sendMessage(message, 0));
    const QJsonRpcMessage answer = awaitAnswer(reply.get(), message, msecs);
    // A late answer then finds no reply and is only announced.
    if (reply && !reply->response().isValid() && d()->pendingReplies.value(message.id()) == reply.get())
        d()->pendingReplies.remove(message.id());
    return answer;
}

QJsonRpcServiceSocket::QJsonRpcServiceSocket(QIODevice* device, QObject* parent) : QJsonRpcSocket(device, parent) {}

QJsonRpcServiceSocket::~QJsonRpcServiceSocket() = default;

void QJsonRpcServiceSocket::onIncomingRequest(const QJsonRpcMessage& message)
{
    routeMessage(this, message);
}
