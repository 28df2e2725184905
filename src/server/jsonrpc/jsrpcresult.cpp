#include "jsonrpc/jsrpcresult.h"

#include "catalogue/querycatalogue.h"
#include "engine/clusteridmap.h"
#include "engine/vimuqt.h"
#include "jsonrpc/jsrpcerror.h"
#include "jsonrpc/qjsonrpcservicereply.h"

#include <vimu/log.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QTime>

#include <cstdlib>
#include <vector>

namespace JsRpc {

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString dateText(int year, int month, int day)
{
    return QStringLiteral("%1-%2-%3").arg(year, 4, 10, QLatin1Char('0')).arg(twoDigits(month)).arg(twoDigits(day));
}

QString timeText(int hour, int minute, int second, int microSec)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(twoDigits(hour), twoDigits(minute), twoDigits(second))
        .arg(microSec / 1000, 3, 10, QLatin1Char('0'));
}

// The standard array literal: every item quoted, so that commas, braces, quotes,
// backslashes, blanks at the ends and empty items all reach the server as they are.
QString arrayLiteral(const Vimu::Variant::StringList& items)
{
    QString text = QStringLiteral("{");
    for (const Vimu::String& item : items) {
        if (text.size() > 1)
            text += QLatin1Char(',');
        text += QLatin1Char('"');
        for (const QChar c : vimuStringToQString(item)) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                text += QLatin1Char('\\');
            text += c;
        }
        text += QLatin1Char('"');
    }
    return text + QLatin1Char('}');
}

// PostgreSQL's hex form of bytea: every byte, zeros included.
QString byteaLiteral(const Vimu::Variant::ByteArray& bytes)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.constData(), bytes.size());
    return QStringLiteral("\\x") + QString::fromLatin1(raw.toHex());
}

QString timeStampText(const Vimu::TimeStamp& stamp)
{
    const Vimu::DateTime local = stamp.local();
    // The offset of this instant, daylight saving included, so that the text names the
    // instant meant whatever the season of today.
    const long long delta = stamp.utcDeltaSec();
    const long long minutes = std::llabs(delta) / 60;
    return dateText(local.year(), local.month(), local.day()) + QLatin1Char(' ') +
           timeText(local.hour(), local.minute(), local.second(), local.microSec()) +
           (delta >= 0 ? QLatin1Char('+') : QLatin1Char('-')) + twoDigits(int(minutes / 60)) + QLatin1Char(':') +
           twoDigits(int(minutes % 60));
}

Vimu::Variant::Type typeOfName(const QString& name)
{
    static const QHash<QString, Vimu::Variant::Type> types{
        {QStringLiteral("bool"), Vimu::Variant::tpBool},
        {QStringLiteral("int2"), Vimu::Variant::tpInt32},
        {QStringLiteral("int4"), Vimu::Variant::tpInt32},
        {QStringLiteral("int8"), Vimu::Variant::tpInt64},
        {QStringLiteral("float4"), Vimu::Variant::tpFloat},
        {QStringLiteral("float8"), Vimu::Variant::tpDouble},
        // As the direct backend reads it.
        {QStringLiteral("numeric"), Vimu::Variant::tpDouble},
        {QStringLiteral("varchar"), Vimu::Variant::tpString},
        {QStringLiteral("name"), Vimu::Variant::tpString},
        {QStringLiteral("text"), Vimu::Variant::tpString},
        {QStringLiteral("regconfig"), Vimu::Variant::tpString},
        {QStringLiteral("bpchar"), Vimu::Variant::tpString},
        {QStringLiteral("json"), Vimu::Variant::tpString},
        {QStringLiteral("bytea"), Vimu::Variant::tpByteArray},
        {QStringLiteral("date"), Vimu::Variant::tpDate},
        {QStringLiteral("time"), Vimu::Variant::tpTime},
        {QStringLiteral("timestamptz"), Vimu::Variant::tpTimeStamp},
        {QStringLiteral("timestamp"), Vimu::Variant::tpTimeStamp},
        {QStringLiteral("void"), Vimu::Variant::tpNone},
    };
    const auto it = types.constFind(name);
    if (it != types.cend())
        return it.value();
    // Any other type still carries its value, as text, as the direct backend gives it;
    // the name is logged once so that a new type of the server gets noticed.
    static QMutex lock;
    static QSet<QString> logged;
    bool first = false;
    {
        QMutexLocker hold(&lock);
        if (!logged.contains(name) && logged.size() < 256) {
            logged.insert(name);
            first = true;
        }
    }
    if (first)
        Vimu::printWarning("JsRpc", qStringToVimuString(QStringLiteral("column type \"%1\" read as text").arg(name)));
    return Vimu::Variant::tpString;
}

QVariant cellValue(const QJsonValue& cell, Vimu::Variant::Type type)
{
    const QVariant v = cell.toVariant();
    switch (type) {
    case Vimu::Variant::tpBool:
        return v.toBool();
    case Vimu::Variant::tpInt32:
        return v.toInt();
    case Vimu::Variant::tpInt64:
        return v.toLongLong();
    case Vimu::Variant::tpFloat:
        return v.toFloat();
    case Vimu::Variant::tpDouble:
        return v.toDouble();
    case Vimu::Variant::tpString:
    case Vimu::Variant::tpStringList:
        return v.toString();
    case Vimu::Variant::tpByteArray:
        return v.toByteArray();
    case Vimu::Variant::tpDate: {
        const QString text = v.toString();
        return text.isEmpty() ? QVariant() : QVariant(QDate::fromString(text, Qt::ISODate));
    }
    case Vimu::Variant::tpTime: {
        const QString text = v.toString();
        return text.isEmpty() ? QVariant() : QVariant(QTime::fromString(text, Qt::ISODateWithMs));
    }
    case Vimu::Variant::tpTimeStamp: {
        const QString text = v.toString();
        return text.isEmpty() ? QVariant()
                              : QVariant(QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime());
    }
    case Vimu::Variant::tpNone:
        break;
    }
    return QVariant();
}

} // namespace

QJsonValue variantToJsonValue(const Vimu::Variant& value)
{
    if (value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.type()) {
    case Vimu::Variant::tpBool:
        return value.asBool();
    case Vimu::Variant::tpInt32:
    case Vimu::Variant::tpInt64:
    case Vimu::Variant::tpString:
        return vimuStringToQString(value.asString());
    case Vimu::Variant::tpFloat:
        return double(value.asFloat());
    case Vimu::Variant::tpDouble:
        return value.asDouble();
    case Vimu::Variant::tpStringList:
        return arrayLiteral(value.asStringList());
    case Vimu::Variant::tpByteArray:
        return byteaLiteral(value.asByteArray());
    case Vimu::Variant::tpDate: {
        const Vimu::Date d = value.asDate();
        return dateText(d.year(), d.month(), d.day());
    }
    case Vimu::Variant::tpTime: {
        const Vimu::Time t = value.asTime();
        return timeText(t.hour(), t.minute(), t.second(), t.microSec());
    }
    case Vimu::Variant::tpTimeStamp:
        return timeStampText(value.asTimeStamp());
    case Vimu::Variant::tpNone:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// ---- Result ----

Result::Result(const QJsonValue& object, double seconds, int clusterId, int catalogueId)
    : zSeconds(seconds), zCatalogueId(catalogueId)
{
    const QJsonObject o = object.toObject();
    zRows.insert(clusterId, o.value(QLatin1String("rows")).toArray());
    zColumns = o.value(QLatin1String("columns")).toArray();
    zSize = static_cast<int>(QJsonDocument(o).toJson(QJsonDocument::Compact).size());
}

void Result::append(const Result& other)
{
    zRows.insert(other.zRows);
    zSize += other.zSize;
}

Vimu::Variant::Type Result::columnType(int i) const
{
    if (i < 0 || i >= zColumns.size()) {
        Vimu::Error e = Vimu::Error::err(Vimu::Error::codeInvalidArgument);
        e << qStringToVimuString(QObject::tr("Result::type: Column index out of range"));
        throw e;
    }
    return typeOfName(zColumns.at(i).toObject().value(QLatin1String("type")).toString());
}

void Result::toTable(SqlTable& table, ClusterIdMap& idMap, const QMap<int, int>& columnObjects) const
{
    const int columnCount = static_cast<int>(zColumns.size());
    QStringList names;
    names.reserve(columnCount + 1);
    std::vector<Vimu::Variant::Type> types;
    types.reserve(static_cast<std::size_t>(columnCount));
    for (int i = 0; i < columnCount; ++i) {
        names << zColumns.at(i).toObject().value(QLatin1String("name")).toString();
        types.push_back(columnType(i));
    }
    const bool clusterColumn = idMap.clusterIdQueries.contains(zCatalogueId);
    if (clusterColumn)
        names << QStringLiteral("cluster_id");

    qsizetype rowCount = 0;
    for (const QJsonArray& rows : zRows)
        rowCount += rows.size();
    QList<SqlTable::RowRef> rows;
    rows.reserve(rowCount);
    // QMap keeps the clusters in ascending id: the lower cluster's rows come first.
    for (auto cluster = zRows.cbegin(); cluster != zRows.cend(); ++cluster) {
        for (const QJsonValue& rowValue : cluster.value()) {
            SqlTable::RowRef row(new SqlTable::Row(names.size()));
            const QJsonArray cells = rowValue.toArray();
            for (int i = 0; i < cells.size(); ++i) {
                if (i >= columnCount)
                    columnType(i); // throws: a cell beyond the columns
                const QJsonValue cell = cells.at(i);
                if (cell.isNull())
                    continue;
                QVariant value = cellValue(cell, types[static_cast<std::size_t>(i)]);
                const auto kind = columnObjects.constFind(i);
                if (kind != columnObjects.cend())
                    value = idMap.mapValue(kind.value(), value, cluster.key());
                (*row)[i] = value;
            }
            if (clusterColumn)
                (*row)[names.size() - 1] = QVariant(cluster.key());
            rows.append(row);
        }
    }
    table.columns = names;
    table.rows = rows;
}

// ---- Query ----

Query::Query(QJsonRpcServiceReply* reply, int clusterId, const QString& method, const PSql::Params& parameters,
             const ProcedureList& procedures)
    : zMethod(method), zParameters(parameters), zProcedures(procedures), zClusterId(clusterId), zReply(reply)
{
    zStart.mark();
}

Query::~Query()
{
    delete zReply;
}

bool Query::isFinished() const
{
    return !zReply || zReply->isFinished();
}

Vimu::Error Query::error() const
{
    const QString address = replyAddress(zReply);
    if (!isFinished())
        return makeJsonRpcError(QObject::tr("Query is not finished yet."), Vimu::Error::codeSQLExecError, address);
    const QJsonRpcMessage response = zReply ? zReply->response() : QJsonRpcMessage();
    const QString details = QObject::tr("rpc::%1 %2").arg(zMethod, firstParameterText(zParameters));
    Vimu::Error e = errorFromJsonRpcResponse(response, address, details);
    // Batches count from 1: id 0 is a call that got no answer at all.
    if (e.code() == 0 && response.id() == 0)
        e = makeJsonRpcError(QObject::tr("Network unreachable"), Vimu::Error::codeNetConnOffline, address);
    return e;
}

int Query::responseId() const
{
    return zReply ? zReply->response().id() : -1;
}

QList<ResultRef> Query::results() const
{
    if (!zReply || !zReply->isFinished() || !zReply->response().isValid())
        return {};
    const double seconds = zStart.elapsedSec();
    const QJsonValue result = zReply->response().result();
    // The asynchronous path shares the call's time out among its results.
    const qsizetype n = zMethod == QLatin1String("queryMulti") ? result.toArray().size() : 1;
    return resultsOf(zMethod, result, n > 0 ? seconds / double(n) : seconds, zClusterId, zProcedures);
}

void Query::abort()
{
    if (zReply)
        zReply->abort();
}

QList<ResultRef> resultsOf(const QString& method, const QJsonValue& result, double seconds, int clusterId,
                           const ProcedureList& procedures)
{
    QList<ResultRef> results;
    if (method != QLatin1String("queryMulti")) {
        const int id = procedures.isEmpty() ? -1 : procedures.first().procedureId;
        results.append(ResultRef(new Result(result, seconds, clusterId, id)));
        return results;
    }
    const QJsonArray elements = result.toArray();
    results.reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const int id = i < procedures.size() ? procedures.at(i).procedureId : -1;
        results.append(ResultRef(new Result(elements.at(i), seconds, clusterId, id)));
    }
    return results;
}

QString firstParameterText(const PSql::Params& parameters)
{
    if (!parameters || parameters->empty())
        return QString();
    const Vimu::Variant& first = parameters->front();
    return first.isNull() ? QString() : vimuStringToQString(first.asString());
}

} // namespace JsRpc

// ---- SqlTable from a JSON-RPC result ----

SqlTable::SqlTable(const JsRpc::Result& result, ClusterIdMap& idMap) : elapsed(result.seconds())
{
    const QMap<int, int> idColumns =
        queryCatalogue ? queryCatalogue->entry(result.catalogueId()).columnObjects : QMap<int, int>();
    result.toTable(*this, idMap, idColumns);
    bytes = result.size();
}
