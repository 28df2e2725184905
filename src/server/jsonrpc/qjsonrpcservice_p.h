// The service's method tables, built once when a provider adds the service.
#pragma once

#include "jsonrpc/qjsonrpcservice.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QVarLengthArray>

#include <unordered_map>

struct ParameterBinding {
    int typeId = 0;
    // The kind a JSON value must have for this parameter; Undefined takes any.
    QJsonValue::Type jsonKind = QJsonValue::Undefined;
    QByteArray name;
    bool isOut = false;
};

struct MethodBinding {
    QVarLengthArray<ParameterBinding, 256> parameters;
    int returnTypeId = 0;
    bool valid = false;
    bool hasOut = false;
};

class QJsonRpcServicePrivate {
public:
    explicit QJsonRpcServicePrivate(QJsonRpcService* service) : service(service) {}

    static QJsonValue::Type jsonKindOf(int typeId);
    static MethodBinding bindMethod(const QMetaMethod& method);
    void indexMethods();

    // Node-based: a binding is large (its parameters are inline), so no spare slots.
    std::unordered_map<int, MethodBinding> bindingsByIndex;
    // Candidate indexes per name, in the order they are tried.
    QHash<QByteArray, QList<int>> indexesByName;
    QJsonRpcServiceRequest activeRequest;
    bool responseDeferred = false;
    QJsonRpcService* service;
};
