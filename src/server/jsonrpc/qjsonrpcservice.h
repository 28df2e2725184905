// QJsonRpcService: a QObject whose public slots (and signals) are callable by JSON-RPC.
// Registered with a provider under its name, its method "add" is called as "<name>.add";
// overloads are chosen by the JSON kinds of the params, positional or named.
//
//     class CalcService : public QJsonRpcService {
//         Q_OBJECT
//         Q_CLASSINFO("serviceName", "calc")
//     public Q_SLOTS:
//         int add(int a, int b) { return a + b; }
//         void slow(int n) {                       // answers later
//             deferResponse();
//             kept = activeRequest();               // ... kept.respond(QVariant(n));
//         }
//     };
//
// A method may answer later: it calls deferResponse(), keeps activeRequest(), and answers
// through respond() on it or by emitting result().
#pragma once

#include "jsonrpc/qjsonrpcmessage.h"

#include <QJsonArray>
#include <QObject>
#include <QSharedDataPointer>
#include <QVariant>

#include <memory>

class QJsonRpcAbstractSocket;
class QJsonRpcServicePrivate;
class QJsonRpcServiceRequestPrivate;

// One routed call: the request and the socket that answers it.
class QJsonRpcServiceRequest {
public:
    QJsonRpcServiceRequest();
    QJsonRpcServiceRequest(const QJsonRpcMessage& message, QJsonRpcAbstractSocket* peer);
    QJsonRpcServiceRequest(const QJsonRpcServiceRequest& other);
    QJsonRpcServiceRequest& operator=(const QJsonRpcServiceRequest& other);
    ~QJsonRpcServiceRequest();

    // The message is valid and the answering socket still exists.
    bool isLive() const;
    QJsonRpcMessage message() const;
    QJsonRpcAbstractSocket* peer() const;

    // Writes the answer through the peer, from any thread; false when the peer is gone.
    bool respond(const QJsonRpcMessage& response);
    bool respond(const QVariant& value);

private:
    QSharedDataPointer<QJsonRpcServiceRequestPrivate> d;
};

class QJsonRpcService : public QObject {
    Q_OBJECT
public:
    explicit QJsonRpcService(QObject* parent = nullptr);
    ~QJsonRpcService() override;

    // The call being served, or the last one served.
    QJsonRpcServiceRequest activeRequest() const;

    // A method's return value as the JSON of its answer.
    static QJsonValue resultToJson(const QVariant& value);

Q_SIGNALS:
    void result(const QJsonRpcMessage& message);
    void notifyConnectedClients(const QJsonRpcMessage& message);
    void notifyConnectedClients(const QString& method, const QJsonArray& params = QJsonArray());

protected Q_SLOTS:
    // The answer to send: a response, an error response, or Invalid when it is deferred.
    QJsonRpcMessage dispatch(const QJsonRpcMessage& request);

protected:
    // Called by a method that will answer later.
    void deferResponse();

private:
    friend class QJsonRpcServiceProvider;
    std::unique_ptr<QJsonRpcServicePrivate> d;
};
