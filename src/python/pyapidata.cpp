#include "pyapidata.h"

#include "pyhost.h"
#include "pytext_p.h"

#include "cachedbmodels.h"
#include "cachemanager.h"

#include <vimu/error.h>

namespace {

// Shared models are loaded at once (blocking) when missing, and kept for a day.
constexpr int modelAge = 86400;
constexpr int blocking = 10;

RowRef rowOf(SqlTableModel* model, int column, const QVariant& value)
{
    if (!model)
        return RowRef();
    const int row = model->findRowByValue(column, value);
    return row < 0 ? RowRef() : model->rowRef(row);
}

} // namespace

CacheManager& pyCacheManager()
{
    CacheManager* cache = pyHost().cacheManager();
    if (!cache)
        throw Vimu::Error("Task cache is not available");
    return *cache;
}

CacheDbModels& pyDbModels()
{
    CacheManager& cache = pyCacheManager();
    if (!cache.cacheDbModels)
        throw Vimu::Error("Task cache is not available");
    return *cache.cacheDbModels;
}

RowRef pyModelRow(int kind, int column, const QVariant& value)
{
    return rowOf(pyDbModels().model(kind, QVariant(), modelAge, blocking), column, value);
}

RowRef pyBindingRow(int kind, const QVariant& param, int column, const QVariant& value)
{
    return rowOf(pyDbModels().bindingModel(kind, param, modelAge, blocking), column, value);
}

int userIdToServer(int id, int cluster)
{
    return pyHost().fromServerId(PyHost::KindUser, cluster, QVariant(id)).toInt();
}

QList<QVariant> userIdsToServer(const QList<QVariant>& ids, int cluster)
{
    QList<QVariant> out;
    out.reserve(ids.size());
    for (const QVariant& id : ids)
        out.append(pyHost().fromServerId(PyHost::KindUser, cluster, QVariant(id.toInt())));
    return out;
}

int userIdFromServer(int id)
{
    return pyHost().toServerId(PyHost::KindUser, QVariant(id)).toInt();
}

QString apiText(const char* format, qint64 first)
{
    return QString::fromLatin1(format).arg(first);
}

QString apiText(const char* format, qint64 first, qint64 second)
{
    return QString::fromLatin1(format).arg(first).arg(second);
}

Vimu::Variant idArray(const QList<qint64>& ids)
{
    Vimu::Variant::StringList texts;
    for (const qint64 id : ids)
        texts.push_back(toVimu(QString::number(id)));
    return Vimu::Variant(texts);
}

Vimu::Variant textArray(const QList<QVariant>& values)
{
    Vimu::Variant::StringList texts;
    for (const QVariant& value : values)
        texts.push_back(toVimu(value.toString()));
    return Vimu::Variant(texts);
}

Vimu::Variant int64Value(qint64 value)
{
    return Vimu::Variant(static_cast<long long>(value));
}
