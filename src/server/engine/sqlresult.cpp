#include "engine/sqlresult.h"

#include "catalogue/querycatalogue.h"
#include "engine/baseinterface.h"
#include "engine/clusteridmap.h"
#include "engine/pg/query.h"
#include "engine/vimuqt.h"

#include <zovariants.h>

// ---- SqlTable ----

SqlTable::SqlTable(const PSql::Result& result, int queryId, ClusterIdMap& idMap) : elapsed(result.elapsed())
{
    if (result.status() == PSql::Result::Failed)
        throw result.error();
    const QMap<int, int> idColumns =
        queryCatalogue ? queryCatalogue->entry(queryId).columnObjects : QMap<int, int>();
    const int columnCount = result.columnCount();
    for (int k = 0; k < columnCount; ++k)
        columns << vimuStringToQString(result.columnName(k));
    const bool clusterColumn = idMap.clusterIdQueries.contains(queryId);
    if (clusterColumn)
        columns << QStringLiteral("cluster_id");

    const int rowCount = result.rowCount();
    rows.reserve(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        RowRef row(new Row(columns.size()));
        for (int k = 0; k < columnCount; ++k) {
            int length = 0;
            QVariant value = variantToQVariant(result.data(r, k, &length));
            const auto kind = idColumns.constFind(k);
            if (kind != idColumns.cend() && !value.isNull())
                value = idMap.mapValue(kind.value(), value, 1);
            (*row)[k] = value;
            bytes += length;
        }
        if (clusterColumn)
            (*row)[columnCount] = 1;
        rows.append(row);
    }
}

QList<QVariant> SqlTable::columnValues(int column) const
{
    QList<QVariant> values;
    values.reserve(rows.size());
    for (const RowRef& row : rows)
        values.append(~row ? row->value(column) : QVariant());
    return values;
}

// ---- SqlResult ----

void SqlResult::setError(const Vimu::Error& e)
{
    if (error.code() == 0 && !~error)
        error = e;
}

const SqlTable& SqlResult::tableAt(int i) const
{
    if (i < 0 || i >= tableCount() || !tables[static_cast<std::size_t>(i)])
        throw Vimu::errOutOfRange("SqlResult::tableAt");
    return *tables[static_cast<std::size_t>(i)];
}

SqlTableRef SqlResult::tableRefAt(int i) const
{
    if (i < 0 || i >= tableCount())
        throw Vimu::errOutOfRange("SqlResult::tableRefAt");
    return tables[static_cast<std::size_t>(i)];
}

double SqlResult::totalElapsed() const
{
    double sum = 0;
    for (const SqlTableRef& t : tables)
        sum += ~t ? t->elapsed : 0;
    return sum;
}

int SqlResult::totalBytes() const
{
    int sum = 0;
    for (const SqlTableRef& t : tables)
        sum += ~t ? t->bytes : 0;
    return sum;
}

// ---- QueryResult ----

QueryResult::QueryResult(const SqlMsgDefferedQuery& msg)
    : target(msg.target),
      params(msg.resultParams),
      label(msg.label),
      priority(msg.priority),
      tag(msg.tag),
      canBeDelayed(msg.canBeDelayed),
      perTable(msg.perTable),
      tableCount(msg.tableCount),
      procedures(msg.procedures)
{
}

QueryResult::QueryResult(const SqlMsgDefferedQueryQRef& msg)
    : target(msg.target),
      label(msg.label),
      priority(msg.priority),
      tag(msg.tag),
      canBeDelayed(msg.canBeDelayed),
      tableCount(~msg.query ? static_cast<int>(msg.query->procedures.size()) : 0)
{
}

QueryResult::QueryResult(const QueryResult& other, int tableIndex)
    : target(other.target),
      params(other.params),
      label(other.label),
      priority(other.priority),
      tag(other.tag),
      tableIndex(tableIndex),
      canBeDelayed(other.canBeDelayed),
      perTable(other.perTable),
      tableCount(other.tableCount),
      procedures(other.procedures)
{
}

// ---- RunningBatch ----

bool RunningBatch::contains(int tag) const
{
    for (const QueryResultRef& r : results) {
        if (~r && r->tag == tag)
            return true;
    }
    return false;
}

bool RunningBatch::cancel(int tag)
{
    if (isCancelled(tag))
        return false;
    if (contains(tag))
        cancelledTags.insert(tag);
    return static_cast<qsizetype>(cancelledTags.size()) == results.size();
}

void RunningBatch::setError(const Vimu::Error& e)
{
    for (QueryResultRef& r : results) {
        if (~r)
            r->result.setError(e);
    }
}
