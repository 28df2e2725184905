#include "jsonrpc/qjsonrpcservice.h"

#include "jsonrpc/qjsonrpcabstractsocket.h"
#include "jsonrpc/qjsonrpcservice_p.h"

#include <QDebug>
#include <QJsonObject>
#include <QMetaMethod>
#include <QPointer>
#include <QStringList>

class QJsonRpcServiceRequestPrivate : public QSharedData {
public:
    QJsonRpcMessage message;
    QPointer<QJsonRpcAbstractSocket> peer;
};

QJsonRpcServiceRequest::QJsonRpcServiceRequest() : d(new QJsonRpcServiceRequestPrivate) {}

QJsonRpcServiceRequest::QJsonRpcServiceRequest(const QJsonRpcMessage& message, QJsonRpcAbstractSocket* peer)
    : d(new QJsonRpcServiceRequestPrivate)
{
    d->message = message;
    d->peer = peer;
}

QJsonRpcServiceRequest::QJsonRpcServiceRequest(const QJsonRpcServiceRequest& other) = default;
QJsonRpcServiceRequest& QJsonRpcServiceRequest::operator=(const QJsonRpcServiceRequest& other) = default;
QJsonRpcServiceRequest::~QJsonRpcServiceRequest() = default;

bool QJsonRpcServiceRequest::isLive() const
{
    return d->message.isValid() && d->peer;
}

QJsonRpcMessage QJsonRpcServiceRequest::message() const
{
    return d->message;
}

QJsonRpcAbstractSocket* QJsonRpcServiceRequest::peer() const
{
    return d->peer;
}

bool QJsonRpcServiceRequest::respond(const QJsonRpcMessage& response)
{
    if (!d->peer) {
        qCDebug(lcJsonRpc) << Q_FUNC_INFO << "socket was closed";
        return false;
    }
    // Queued when the peer lives on another thread.
    return QMetaObject::invokeMethod(d->peer.data(), "notify", Qt::AutoConnection,
                                     Q_ARG(QJsonRpcMessage, response));
}

bool QJsonRpcServiceRequest::respond(const QVariant& value)
{
    return respond(d->message.makeResponse(QJsonRpcService::resultToJson(value)));
}

QJsonValue::Type QJsonRpcServicePrivate::jsonKindOf(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
        return QJsonValue::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Float:
        return QJsonValue::Double;
    case QMetaType::QString:
        return QJsonValue::String;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QJsonValue::Array;
    case QMetaType::QVariantMap:
        return QJsonValue::Object;
    default:
        return QJsonValue::Undefined;
    }
}

MethodBinding QJsonRpcServicePrivate::bindMethod(const QMetaMethod& method)
{
    MethodBinding binding;
    binding.returnTypeId = method.returnType();
    if (binding.returnTypeId == QMetaType::UnknownType) {
        qCDebug(lcJsonRpc) << "QJsonRpcService: can't bind method's return type" << method.name();
        return binding;
    }
    const QList<QByteArray> types = method.parameterTypes();
    const QList<QByteArray> names = method.parameterNames();
    for (qsizetype i = 0; i < types.size(); ++i) {
        ParameterBinding parameter;
        QByteArray type = types.at(i);
        if (type.endsWith('&')) {
            parameter.isOut = true;
            binding.hasOut = true;
            type.chop(1);
        }
        parameter.typeId = QMetaType::fromName(type).id();
        if (parameter.typeId == QMetaType::UnknownType) {
            qCDebug(lcJsonRpc) << "QJsonRpcService: can't bind method's parameter" << type;
            return binding;
        }
        parameter.jsonKind = jsonKindOf(parameter.typeId);
        parameter.name = names.value(i);
        binding.parameters.append(parameter);
    }
    binding.valid = true;
    return binding;
}

void QJsonRpcServicePrivate::indexMethods()
{
    // Built afresh, so that a service added again (or to another provider) has no doubles.
    bindingsByIndex.clear();
    indexesByName.clear();
    const QMetaObject* meta = service->metaObject();
    for (int index = QJsonRpcService::staticMetaObject.methodCount(); index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        const bool callable = method.methodType() == QMetaMethod::Signal ||
                              (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public);
        if (!callable)
            continue;
        MethodBinding binding = bindMethod(method);
        if (!binding.valid)
            continue;
        // Overloads that take variants accept almost anything: they are tried last.
        QList<int>& candidates = indexesByName[method.name()];
        if (method.methodSignature().contains("QVariant"))
            candidates.append(index);
        else
            candidates.prepend(index);
        bindingsByIndex.emplace(index, std::move(binding));
    }
}

namespace {

QJsonRpcMessage failure(const QJsonRpcMessage& request, int code, const QString& text)
{
    return request.makeErrorResponse(code, text, QJsonValue(QJsonValue::Null));
}

bool matchesNamed(const MethodBinding& binding, const QJsonObject& params)
{
    for (const ParameterBinding& parameter : binding.parameters) {
        const auto value = params.constFind(QString::fromUtf8(parameter.name));
        if (value == params.constEnd()) {
            if (!parameter.isOut)
                return false;
        } else if (parameter.jsonKind != QJsonValue::Undefined && parameter.jsonKind != value->type()) {
            return false;
        }
    }
    return true;
}

bool matchesPositional(const MethodBinding& binding, const QJsonArray& params)
{
    qsizetype cursor = 0;
    for (const ParameterBinding& parameter : binding.parameters) {
        if (cursor >= params.size())
            break;
        if (parameter.jsonKind == QJsonValue::Undefined || parameter.jsonKind == params.at(cursor).type())
            ++cursor;
        else if (!parameter.isOut)
            return false;
    }
    return cursor == params.size();
}

// One argument of a meta-call, held in a variant; a QVariant parameter is the variant itself.
struct Argument {
    QVariant value;
    bool isVariant = false;

    void* pointer() { return isVariant ? static_cast<void*>(&value) : value.data(); }
};

// The argument for `value` (Undefined when absent); false when it cannot be made.
bool makeArgument(const ParameterBinding& parameter, const QJsonValue& value, Argument& argument)
{
    const QMetaType type(parameter.typeId);
    if (parameter.typeId == QMetaType::QVariant) {
        argument.isVariant = true;
        argument.value = value.isUndefined() ? QVariant() : value.toVariant();
        return true;
    }
    if (value.isUndefined()) {
        argument.value = QVariant(type);
        return argument.value.isValid();
    }
    if (parameter.typeId == QMetaType::QJsonValue) {
        argument.value = QVariant::fromValue(value);
        return true;
    }
    if (parameter.typeId >= QMetaType::User) {
        argument.value = QVariant::fromValue(value);
        if (argument.value.canConvert(type))
            argument.value.convert(type);
    } else {
        argument.value = value.toVariant();
        if (argument.value.metaType() != type) {
            if (argument.value.canConvert(type)) {
                argument.value.convert(type);
            } else {
                argument.value = QVariant::fromValue(value);
                if (argument.value.canConvert(type))
                    argument.value.convert(type);
            }
        }
    }
    // The method reads the argument as its declared type: anything else must not reach it.
    return argument.value.metaType() == type;
}

} // namespace

QJsonRpcService::QJsonRpcService(QObject* parent) : QObject(parent), d(std::make_unique<QJsonRpcServicePrivate>(this))
{
}

QJsonRpcService::~QJsonRpcService() = default;

QJsonRpcServiceRequest QJsonRpcService::activeRequest() const
{
    return d->activeRequest;
}

void QJsonRpcService::deferResponse()
{
    d->responseDeferred = true;
}

QJsonValue QJsonRpcService::resultToJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QJsonObject:
        return value.toJsonObject();
    case QMetaType::QJsonArray:
        return value.toJsonArray();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QString:
    case QMetaType::QStringList:
        return QJsonValue::fromVariant(value);
    default:
        break;
    }
    if (value.canConvert<QJsonValue>())
        return value.value<QJsonValue>();
    return QJsonValue(QJsonValue::Null);
}

QJsonRpcMessage QJsonRpcService::dispatch(const QJsonRpcMessage& request)
{
    if (request.type() != QJsonRpcMessage::Request && request.type() != QJsonRpcMessage::Notification)
        return failure(request, InvalidRequest, QStringLiteral("invalid request"));

    const QString method = request.method();
    const QByteArray name = method.section(QLatin1Char('.'), -1).toLatin1();
    const auto candidates = d->indexesByName.constFind(name);
    if (candidates == d->indexesByName.constEnd())
        return failure(request, MethodNotFound, QStringLiteral("invalid method called"));

    const QJsonValue params = request.params();
    const bool named = params.isObject();
    const QJsonObject namedParams = params.toObject();
    const QJsonArray positional = params.toArray();

    const MethodBinding* binding = nullptr;
    int index = -1;
    for (int candidate : *candidates) {
        const MethodBinding& b = d->bindingsByIndex.at(candidate);
        if (named ? matchesNamed(b, namedParams) : matchesPositional(b, positional)) {
            binding = &b;
            index = candidate;
            break;
        }
    }
    if (!binding)
        return failure(request, InvalidParams, QStringLiteral("invalid parameters"));

    Argument returned;
    returned.isVariant = binding->returnTypeId == QMetaType::QVariant;
    if (!returned.isVariant && binding->returnTypeId != QMetaType::Void)
        returned.value = QVariant(QMetaType(binding->returnTypeId));

    QVarLengthArray<Argument, 16> arguments(binding->parameters.size());
    for (qsizetype j = 0; j < binding->parameters.size(); ++j) {
        const ParameterBinding& parameter = binding->parameters.at(j);
        const QJsonValue value = named ? namedParams.value(QString::fromUtf8(parameter.name))
                                       : (j < positional.size() ? positional.at(j) : QJsonValue(QJsonValue::Undefined));
        if (!makeArgument(parameter, value, arguments[j])) {
            const QString text = value.isUndefined() ? QStringLiteral("failed to construct default object for '%1'")
                                                     : QStringLiteral("failed to convert from JSON for '%1'");
            return failure(request, InvalidParams, text.arg(QString::fromUtf8(parameter.name)));
        }
    }

    QVarLengthArray<void*, 17> vector;
    vector.append(binding->returnTypeId == QMetaType::Void ? nullptr : returned.pointer());
    for (Argument& argument : arguments)
        vector.append(argument.pointer());
    if (qt_metacall(QMetaObject::InvokeMetaMethod, index, vector.data()) >= 0)
        return failure(request, InvalidRequest,
                       QStringLiteral("dispatch for method '%1' failed").arg(QString::fromLatin1(name)));

    if (d->responseDeferred) {
        d->responseDeferred = false;
        return QJsonRpcMessage();
    }
    if (binding->hasOut) {
        QJsonArray results;
        if (binding->returnTypeId != QMetaType::Void)
            results.append(resultToJson(returned.value));
        for (qsizetype j = 0; j < binding->parameters.size(); ++j)
            if (binding->parameters.at(j).isOut)
                results.append(resultToJson(arguments[j].value));
        return request.makeResponse(results.size() < 2 ? results.first() : QJsonValue(results));
    }
    return request.makeResponse(resultToJson(returned.value));
}
