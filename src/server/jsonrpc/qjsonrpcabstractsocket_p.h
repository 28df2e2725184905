// The private parts of the JSON-RPC carriers, shared by the HTTP client and the stream
// sockets that derive from QJsonRpcAbstractSocket.
#pragma once

class QJsonRpcAbstractSocketPrivate {
public:
    virtual ~QJsonRpcAbstractSocketPrivate() = default;

    int requestTimeout = 60000;
};
