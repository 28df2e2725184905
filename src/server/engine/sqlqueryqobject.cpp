#include "engine/sqlqueryqobject.h"

Vimu::Variant SqlQueryQObject::result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params)
{
    const bool first = tag != lastTag;
    lastTag = tag;
    if (firstTableOnly && !first)
        return Vimu::Variant();
    Q_EMIT returnedResult(queryId, table);
    Q_EMIT returnedResultExt(queryId, table, params);
    return Vimu::Variant();
}

void SqlQueryQObject::error(const CSql::QueryRef& query, const Vimu::Error&)
{
    Q_EMIT returnedError(~query ? query->procedures : QList<int>());
}
