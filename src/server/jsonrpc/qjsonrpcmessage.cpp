#include "jsonrpc/qjsonrpcmessage.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

#include <memory>

Q_LOGGING_CATEGORY(lcJsonRpc, "pellora.jsonrpc")

class QJsonRpcMessagePrivate : public QSharedData {
public:
    QJsonRpcMessagePrivate() : object(std::make_unique<QJsonObject>()) {}
    // The detach step: a record of its own with a deep copy of the envelope.
    QJsonRpcMessagePrivate(const QJsonRpcMessagePrivate& other)
        : QSharedData(other), type(other.type),
          object(std::make_unique<QJsonObject>(other.object ? *other.object : QJsonObject()))
    {
    }
    QJsonRpcMessagePrivate& operator=(const QJsonRpcMessagePrivate&) = delete;

    QJsonRpcMessage::Type type = QJsonRpcMessage::Invalid;
    std::unique_ptr<QJsonObject> object;
};

namespace {

// Messages travel as signal arguments across threads and as results of pool tasks.
void registerMessageType()
{
    qRegisterMetaType<QJsonRpcMessage>("QJsonRpcMessage");
}
Q_CONSTRUCTOR_FUNCTION(registerMessageType)

const QString jsonRpcVersion = QStringLiteral("2.0");

// The reading of "id" and "code": a string of decimal digits counts as its number, and
// anything that is not a whole 32-bit number as 0.
int intOf(const QJsonValue& value)
{
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().toInt(&ok, 10);
        return ok ? n : 0;
    }
    return value.toInt(0);
}

const char* typeText(QJsonRpcMessage::Type type)
{
    switch (type) {
    case QJsonRpcMessage::Request:
        return "QJsonRpcMessage::Request";
    case QJsonRpcMessage::Response:
        return "QJsonRpcMessage::Response";
    case QJsonRpcMessage::Notification:
        return "QJsonRpcMessage::Notification";
    case QJsonRpcMessage::Error:
        return "QJsonRpcMessage::Error";
    case QJsonRpcMessage::Invalid:
        break;
    }
    return "QJsonRpcMessage::Invalid";
}

// The makers' envelope: "params" only when there are any, "id" only for a request.
QJsonObject envelope(const QString& method, const QJsonValue& params)
{
    QJsonObject object;
    object.insert(QStringLiteral("jsonrpc"), jsonRpcVersion);
    object.insert(QStringLiteral("method"), method);
    const bool empty = (params.isArray() && params.toArray().isEmpty()) ||
                       (params.isObject() && params.toObject().isEmpty());
    if (!empty)
        object.insert(QStringLiteral("params"), params);
    return object;
}

} // namespace

QJsonRpcMessage::QJsonRpcMessage() : d(new QJsonRpcMessagePrivate) {}

QJsonRpcMessage::QJsonRpcMessage(Type type, const QJsonObject& object) : d(new QJsonRpcMessagePrivate)
{
    *d->object = object;
    d->type = type;
}
QJsonRpcMessage::QJsonRpcMessage(const QJsonRpcMessage& other) = default;
QJsonRpcMessage::QJsonRpcMessage(QJsonRpcMessage&& other) noexcept = default;
QJsonRpcMessage& QJsonRpcMessage::operator=(const QJsonRpcMessage& other) = default;
QJsonRpcMessage& QJsonRpcMessage::operator=(QJsonRpcMessage&& other) noexcept = default;
QJsonRpcMessage::~QJsonRpcMessage() = default;

const QJsonObject& QJsonRpcMessage::object() const
{
    static const QJsonObject empty;
    return d && d->object ? *d->object : empty;
}

QJsonRpcMessage QJsonRpcMessage::makeRequest(const QString& method, int id, const QJsonArray& params)
{
    return madeRequest(method, id, params);
}

QJsonRpcMessage QJsonRpcMessage::makeRequest(const QString& method, int id, const QJsonObject& params)
{
    return madeRequest(method, id, params);
}

QJsonRpcMessage QJsonRpcMessage::makeRequest(const QString& method, int id, const QJsonValue& param)
{
    return madeRequest(method, id, QJsonArray{param});
}

QJsonRpcMessage QJsonRpcMessage::madeRequest(const QString& method, int id, const QJsonValue& params)
{
    QJsonObject object = envelope(method, params);
    object.insert(QStringLiteral("id"), id);
    return QJsonRpcMessage(Request, object);
}

QJsonRpcMessage QJsonRpcMessage::makeNotification(const QString& method, const QJsonArray& params)
{
    return QJsonRpcMessage(Notification, envelope(method, params));
}

QJsonRpcMessage QJsonRpcMessage::makeNotification(const QString& method, const QJsonObject& params)
{
    return QJsonRpcMessage(Notification, envelope(method, params));
}

QJsonRpcMessage QJsonRpcMessage::makeNotification(const QString& method, const QJsonValue& param)
{
    return QJsonRpcMessage(Notification, envelope(method, QJsonArray{param}));
}

QJsonRpcMessage QJsonRpcMessage::makeResponse(const QJsonValue& result) const
{
    const QJsonObject& mine = object();
    const auto id = mine.constFind(QStringLiteral("id"));
    if (id == mine.constEnd())
        return QJsonRpcMessage();
    QJsonObject answer;
    answer.insert(QStringLiteral("jsonrpc"), jsonRpcVersion);
    answer.insert(QStringLiteral("id"), *id);
    answer.insert(QStringLiteral("result"), result);
    return QJsonRpcMessage(Response, answer);
}

QJsonRpcMessage QJsonRpcMessage::makeErrorResponse(int code, const QString& message, const QJsonValue& data) const
{
    QJsonObject error;
    error.insert(QStringLiteral("code"), code);
    if (!message.isEmpty())
        error.insert(QStringLiteral("message"), message);
    if (!data.isUndefined())
        error.insert(QStringLiteral("data"), data);

    const QJsonObject& mine = object();
    const auto id = mine.constFind(QStringLiteral("id"));
    QJsonObject answer;
    answer.insert(QStringLiteral("jsonrpc"), jsonRpcVersion);
    answer.insert(QStringLiteral("id"), id == mine.constEnd() ? QJsonValue(0) : *id);
    answer.insert(QStringLiteral("error"), error);
    return QJsonRpcMessage(Error, answer);
}

QJsonRpcMessage QJsonRpcMessage::fromJson(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Bodies carry passwords and tokens: a line tells the size, never the bytes.
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcJsonRpc).noquote() << Q_FUNC_INFO << error.errorString()
                                      << QStringLiteral("\n(%1 bytes)").arg(data.size());
        return QJsonRpcMessage();
    }
    if (!document.isObject()) {
        qCDebug(lcJsonRpc).noquote() << Q_FUNC_INFO << "invalid message: not an object," << data.size() << "bytes";
        return QJsonRpcMessage();
    }
    return fromJsonObject(document.object());
}

QJsonRpcMessage QJsonRpcMessage::fromJsonObject(const QJsonObject& object)
{
    Type type = Invalid;
    if (object.contains(QStringLiteral("id"))) {
        const auto error = object.constFind(QStringLiteral("error"));
        const bool hasError = error != object.constEnd();
        if (object.contains(QStringLiteral("result")) || hasError)
            type = hasError && !error->isNull() ? Error : Response;
        else if (object.contains(QStringLiteral("method")))
            type = Request;
    } else if (object.contains(QStringLiteral("method"))) {
        type = Notification;
    }
    return QJsonRpcMessage(type, object);
}

QByteArray QJsonRpcMessage::toJson() const
{
    if (!d || !d->object)
        return QByteArray();
    return QJsonDocument(*d->object).toJson(QJsonDocument::Compact);
}

QJsonObject QJsonRpcMessage::toJsonObject() const
{
    return object();
}

QJsonRpcMessage::Type QJsonRpcMessage::type() const
{
    return d->type;
}

bool QJsonRpcMessage::isValid() const
{
    return d->type != Invalid;
}

int QJsonRpcMessage::id() const
{
    if (d->type == Notification)
        return -1;
    return intOf(object().value(QStringLiteral("id")));
}

QString QJsonRpcMessage::method() const
{
    if (d->type == Response)
        return QString();
    return object().value(QStringLiteral("method")).toString();
}

QJsonValue QJsonRpcMessage::params() const
{
    if (d->type == Response || d->type == Error)
        return QJsonValue(QJsonValue::Undefined);
    return object().value(QStringLiteral("params"));
}

QJsonValue QJsonRpcMessage::result() const
{
    if (d->type != Response)
        return QJsonValue(QJsonValue::Undefined);
    return object().value(QStringLiteral("result"));
}

int QJsonRpcMessage::errorCode() const
{
    if (d->type != Error)
        return 0;
    return intOf(object().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")));
}

QString QJsonRpcMessage::errorMessage() const
{
    if (d->type != Error)
        return QString();
    return object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

QJsonValue QJsonRpcMessage::errorData() const
{
    if (d->type != Error)
        return QJsonValue(QJsonValue::Undefined);
    return object().value(QStringLiteral("error")).toObject().value(QStringLiteral("data"));
}

bool QJsonRpcMessage::operator==(const QJsonRpcMessage& other) const
{
    if (d == other.d)
        return true;
    if (type() != other.type())
        return false;
    switch (type()) {
    case Error:
        return errorCode() == other.errorCode() && errorMessage() == other.errorMessage() &&
               errorData() == other.errorData();
    case Notification:
        return method() == other.method() && params() == other.params();
    default:
        return id() == other.id() && method() == other.method() && params() == other.params();
    }
}

QDebug operator<<(QDebug dbg, const QJsonRpcMessage& message)
{
    dbg.nospace() << "QJsonRpcMessage(type=" << typeText(message.type());
    if (message.type() != QJsonRpcMessage::Notification)
        dbg << ", id=" << message.id();
    switch (message.type()) {
    case QJsonRpcMessage::Request:
    case QJsonRpcMessage::Notification:
        dbg << ", method=" << message.method() << ", params=" << message.params();
        break;
    case QJsonRpcMessage::Response:
        dbg << ", result=" << message.result();
        break;
    case QJsonRpcMessage::Error:
        dbg << ", code=" << message.errorCode() << ", message=" << message.errorMessage()
            << ", data=" << message.errorData();
        break;
    case QJsonRpcMessage::Invalid:
        break;
    }
    dbg << ")";
    return dbg.space();
}

QString jsonRpcSummary(const QJsonRpcMessage& message)
{
    const QString kind = QString::fromLatin1(typeText(message.type())).mid(17);
    QString text = kind;
    const QString method = message.method();
    if (!method.isEmpty())
        text += QStringLiteral(" method=") + method;
    if (message.type() != QJsonRpcMessage::Notification)
        text += QStringLiteral(" id=") + QString::number(message.id());
    text += QStringLiteral(" (%1 bytes)").arg(message.toJson().size());
    return text;
}
