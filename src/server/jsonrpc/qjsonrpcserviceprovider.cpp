#include "jsonrpc/qjsonrpcserviceprovider.h"

#include "jsonrpc/qjsonrpcabstractsocket.h"
#include "jsonrpc/qjsonrpcservice_p.h"

#include <QDebug>
#include <QHash>
#include <QMetaClassInfo>
#include <QObjectCleanupHandler>
#include <QPointer>

class QJsonRpcServiceProviderPrivate {
public:
    // Guarded: a service with a parent may be deleted while registered.
    QHash<QByteArray, QPointer<QJsonRpcService>> servicesByName;
    QObjectCleanupHandler ownedServices;
};

QJsonRpcServiceProvider::QJsonRpcServiceProvider() : d(std::make_unique<QJsonRpcServiceProviderPrivate>()) {}

QJsonRpcServiceProvider::~QJsonRpcServiceProvider() = default;

QByteArray QJsonRpcServiceProvider::serviceNameOf(const QJsonRpcService* service)
{
    const QMetaObject* meta = service->metaObject();
    for (int i = 0; i < meta->classInfoCount(); ++i) {
        const QMetaClassInfo info = meta->classInfo(i);
        if (qstrcmp(info.name(), "serviceName") == 0)
            return QByteArray(info.value());
    }
    return QByteArray(meta->className()).toLower();
}

bool QJsonRpcServiceProvider::addService(QJsonRpcService* service)
{
    const QByteArray name = serviceNameOf(service);
    if (name.isEmpty()) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "service added without serviceName classinfo, aborting";
        return false;
    }
    if (d->servicesByName.value(name)) {
        qCDebug(lcJsonRpc).nospace() << Q_FUNC_INFO << " service with name " << name << " already exist";
        return false;
    }
    service->d->indexMethods();
    d->servicesByName.insert(name, service);
    if (!service->parent())
        d->ownedServices.add(service);
    return true;
}

bool QJsonRpcServiceProvider::removeService(QJsonRpcService* service)
{
    const QByteArray name = serviceNameOf(service);
    const auto found = d->servicesByName.find(name);
    if (found == d->servicesByName.end() || !found.value()) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "can not find service with name" << name;
        return false;
    }
    d->ownedServices.remove(found.value());
    d->servicesByName.erase(found);
    return true;
}

void QJsonRpcServiceProvider::routeMessage(QJsonRpcAbstractSocket* socket, const QJsonRpcMessage& message)
{
    const QJsonValue null(QJsonValue::Null);
    switch (message.type()) {
    case QJsonRpcMessage::Request:
    case QJsonRpcMessage::Notification: {
        const QByteArray name = message.method().section(QLatin1Char('.'), 0, -2).toLatin1();
        QJsonRpcService* service = name.isEmpty() ? nullptr : d->servicesByName.value(name);
        if (!service) {
            if (message.type() == QJsonRpcMessage::Request)
                socket->notify(message.makeErrorResponse(
                    MethodNotFound, QStringLiteral("service '%1' not found").arg(QString::fromLatin1(name)), null));
            return;
        }
        service->d->activeRequest = QJsonRpcServiceRequest(message, socket);
        if (message.type() == QJsonRpcMessage::Request)
            QObject::connect(service, &QJsonRpcService::result, socket, &QJsonRpcAbstractSocket::notify,
                             Qt::UniqueConnection);
        const QJsonRpcMessage answer = service->dispatch(message);
        if (answer.isValid())
            socket->notify(answer);
        return;
    }
    case QJsonRpcMessage::Response:
        return;
    case QJsonRpcMessage::Invalid:
    case QJsonRpcMessage::Error:
        socket->notify(message.makeErrorResponse(InvalidRequest, QStringLiteral("invalid request"), null));
        return;
    }
}
