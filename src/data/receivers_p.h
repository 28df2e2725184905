// Helpers that the cache's query receivers share: catalogue kinds, the sender's log lines,
// server ids as put-off values, and the reading of ids from answers and parameters.
#pragma once

#include "cachemanager.h"
#include "ifaceabstract.h"
#include "procedures_p.h"
#include "qmodelabstract.h"

#include "catalogue/querycatalogue.h"
#include "engine/querysender.h"
#include "engine/vimuqt.h"

#include <zovariants.h>

#include <vimu/log.h>

namespace receivers {

using namespace procedures;

inline int procedureKind(int queryId)
{
    return queryCatalogue ? queryCatalogue->entry(queryId).kind : 0;
}

// The sender's log line at debug level 1.
inline void note(const CSql::QuerySender& sender, const QString& text)
{
    Vimu::printDebug(1, sender.objectErrorText(qStringToVimuString(text)));
}

inline void warn(const CSql::QuerySender& sender, const QString& text)
{
    Vimu::printWarning(sender.objectErrorText(qStringToVimuString(text)));
}

// Server ids as the decimal texts a put-off query takes; an empty list drops the query.
inline Vimu::Variant idTexts(const QList<qint64>& ids)
{
    Vimu::Variant::StringList texts;
    for (qint64 id : ids)
        texts.push_back(qStringToVimuString(QString::number(id)));
    return Vimu::Variant(texts);
}

// Texts that are ids already.
inline Vimu::Variant idTextList(const QStringList& ids)
{
    Vimu::Variant::StringList texts;
    for (const QString& id : ids)
        texts.push_back(qStringToVimuString(id));
    return Vimu::Variant(texts);
}

inline QList<qint64> columnIds(const SqlTable& table, int column)
{
    return toIdList(table.columnValues(column));
}

inline qint64 firstParam(const PSql::Params& params)
{
    return ~params && !params->empty() && !params->front().isNull() ? params->front().asInt64() : 0;
}

// The ids of a parameter: a list of decimal texts, or one number; empty when it is missing.
inline QList<qint64> listParam(const PSql::Params& params, size_t i)
{
    if (!~params || params->size() <= i || params->at(i).isNull())
        return {};
    const Vimu::Variant& value = params->at(i);
    if (value.type() == Vimu::Variant::tpStringList)
        return idsFromStrings(value.asStringList());
    return {value.asInt64()};
}

// The shown rows of these ids changed.
inline void emitRowsOfIds(IFaceAbstract* model, const QList<int>& ids)
{
    for (int id : ids) {
        const QModelIndex index = model->indexOfId(id);
        if (index.isValid())
            emitRowChanged(model, index);
    }
}

} // namespace receivers
