// JSON-RPC 2.0 over any open byte stream (a QLocalSocket, a QTcpSocket...): messages are
// bare JSON objects one after another, framed by their brackets.
//
// QJsonRpcSocket sends requests and matches the answers to their replies; incoming
// requests are only announced. QJsonRpcServiceSocket also serves them, by calling public
// slots of the services registered with it:
//
//     auto* socket = new QJsonRpcServiceSocket(localSocket, parent);
//     socket->addService(new CalcService);     // class info "serviceName" = "calc"
//     // the peer writes {"jsonrpc":"2.0","id":1,"method":"calc.add","params":[1,2]}
//
// The socket neither opens nor closes the device, except that a peer which sends more than
// inputBufferLimit() bytes without completing a message is cut off: the device is closed
// and pending replies end with error 6106 "Protocol violation". A complete chunk that is
// not JSON is dropped with a log line.
#pragma once

#include "jsonrpc/qjsonrpcabstractsocket.h"
#include "jsonrpc/qjsonrpcserviceprovider.h"

class QIODevice;
class QJsonRpcSocketPrivate;

class QJsonRpcSocket : public QJsonRpcAbstractSocket {
    Q_OBJECT
public:
    explicit QJsonRpcSocket(QIODevice* device, QObject* parent = nullptr);
    ~QJsonRpcSocket() override;

    // The device is set and open.
    bool isReady() const override;

    // Bytes kept of a message not yet complete; 64 MiB at first.
    qint64 inputBufferLimit() const;
    void setInputBufferLimit(qint64 bytes);

public Q_SLOTS:
    void notify(const QJsonRpcMessage& message) override;
    // msecs bounds the wait for the answer.
    QJsonRpcMessage sendMessageBlocking(const QJsonRpcMessage& message, int msecs = 60000) override;
    // msecs plays no part: the reply waits until its answer comes or the caller drops it.
    QJsonRpcServiceReply* sendMessage(const QJsonRpcMessage& message, int msecs = 60000) override;

protected:
    QJsonRpcSocket(QJsonRpcSocketPrivate* d, QObject* parent);
    // A request, notification or invalid message read from the stream; ignored here.
    virtual void onIncomingRequest(const QJsonRpcMessage& message);

private Q_SLOTS:
    void _q_processIncomingData();

private:
    QJsonRpcSocketPrivate* d() const;
    friend class QJsonRpcSocketPrivate;
};

class QJsonRpcServiceSocket : public QJsonRpcSocket, public QJsonRpcServiceProvider {
    Q_OBJECT
public:
    explicit QJsonRpcServiceSocket(QIODevice* device, QObject* parent = nullptr);
    ~QJsonRpcServiceSocket() override;

protected:
    void onIncomingRequest(const QJsonRpcMessage& message) override;
};
