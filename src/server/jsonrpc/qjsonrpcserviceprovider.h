// QJsonRpcServiceProvider: services registered under their names, and the routing of an
// incoming request "<service>.<method>" to the service's method. A service without a
// QObject parent is deleted with the provider.
#pragma once

#include "jsonrpc/qjsonrpcmessage.h"

#include <QByteArray>

#include <memory>

class QJsonRpcAbstractSocket;
class QJsonRpcService;
class QJsonRpcServiceProviderPrivate;

class QJsonRpcServiceProvider {
public:
    QJsonRpcServiceProvider();
    virtual ~QJsonRpcServiceProvider();
    QJsonRpcServiceProvider(const QJsonRpcServiceProvider&) = delete;
    QJsonRpcServiceProvider& operator=(const QJsonRpcServiceProvider&) = delete;

    // False, with a log line, for a name already taken or an empty "serviceName" class info.
    virtual bool addService(QJsonRpcService* service);
    // Ends the provider's ownership without deleting the service.
    virtual bool removeService(QJsonRpcService* service);

    // The first class info "serviceName", base classes first; else the class name in lower case.
    static QByteArray serviceNameOf(const QJsonRpcService* service);

    // Serves one incoming message; answers go out through `socket`.
    void routeMessage(QJsonRpcAbstractSocket* socket, const QJsonRpcMessage& message);

private:
    std::unique_ptr<QJsonRpcServiceProviderPrivate> d;
};
