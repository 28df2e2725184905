// The query side of the JSON-RPC driver: one "queryMulti" call in flight (JsRpc::Query),
// the answer of one procedure (JsRpc::Result) and the encoding of parameter values.
//
// A call carries the SQL text of every procedure sent to one cluster, then their values;
// the answer holds one result object per procedure, {"columns": [{"name", "type"}...],
// "rows": [[cells]...]}. A Result keeps the server's arrays untouched until toTable types
// every cell by its column's PostgreSQL type name, once:
//
//     JsRpc::QueryRef q = driver->startQuery("queryMulti", params, procedures, batch, false);
//     ... the worker lets events run until q->isFinished() ...
//     if (Vimu::Error e = q->error(); ~e) fail(e);
//     for (const JsRpc::ResultRef& r : q->results())
//         SqlTableRef t(new SqlTable(*r, idMap));       // ids through the map, "cluster_id"
//
// Results of one procedure from several clusters merge with append before the table is
// made; the table then holds the lower cluster's rows first.
#pragma once

#include "engine/param.h"
#include "engine/sqlresult.h"

#include <vimu/error.h>
#include <vimu/ref.h>
#include <vimu/timer.h>
#include <vimu/variant.h>

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

class ClusterIdMap;
class QJsonRpcServiceReply;

namespace JsRpc {

// A parameter value as the service's server reads it: integers and texts as JSON strings,
// floating numbers as numbers, string lists as PostgreSQL array literals, bytes in
// PostgreSQL's hex form, dates, times and time stamps as ISO texts (a time stamp with the
// offset that its zone has at that instant), nulls and value-less types as null.
QJsonValue variantToJsonValue(const Vimu::Variant& value);

class Result {
public:
    // The result object of one procedure from one cluster; a value that is not an object
    // counts as an empty one, missing "rows" or "columns" as empty arrays.
    Result(const QJsonValue& object, double seconds, int clusterId, int catalogueId);
    virtual ~Result() = default;

    // The other cluster's rows join these (a cluster present in both takes the other's);
    // the sizes add up.
    void append(const Result& other);

    // Bytes of the result objects as compact JSON.
    int size() const { return zSize; }
    double seconds() const { return zSeconds; }
    int catalogueId() const { return zCatalogueId; }
    const QJsonArray& columns() const { return zColumns; }
    // Cluster id to that cluster's rows.
    const QMap<int, QJsonArray>& rows() const { return zRows; }

    // The value type of column i by its PostgreSQL type name; 6005 past the last column.
    // "numeric" is a double, "void" no value, any name not known here a string.
    Vimu::Variant::Type columnType(int i) const;
    // Fills the table's columns and rows: each cell typed by its column, the columns that
    // columnObjects marks passed through the id map with the cluster that sent the row, a
    // trailing "cluster_id" for the catalogue ids the map names. A row with more cells than
    // columns throws 6005 and leaves the table unfinished.
    void toTable(SqlTable& table, ClusterIdMap& idMap, const QMap<int, int>& columnObjects) const;

private:
    QMap<int, QJsonArray> zRows;
    QJsonArray zColumns;
    double zSeconds;
    int zSize;
    int zCatalogueId;
};

using ResultRef = Vimu::Ref<Result>;

// One asynchronous call. It owns its reply, so the last reference ends a transfer still
// under way.
class Query {
public:
    // `reply` may be null: the query then counts as finished without an answer.
    Query(QJsonRpcServiceReply* reply, int clusterId, const QString& method, const PSql::Params& parameters,
          const ProcedureList& procedures);
    virtual ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool isFinished() const;
    // 6402 "Query is not finished yet." while it runs; afterwards the mapped error of the
    // answer, 6102 "Network unreachable" when no answer came at all, else no error.
    Vimu::Error error() const;
    // The answer's id, -1 without a reply.
    int responseId() const;
    // One result per element of the answer (the call's time shared out among them); none
    // until a valid answer is in. Elements beyond the procedures sent carry catalogue id -1,
    // so that the caller still sees how many came.
    QList<ResultRef> results() const;
    void abort();

    const QString& method() const { return zMethod; }
    int clusterId() const { return zClusterId; }
    const ProcedureList& procedures() const { return zProcedures; }
    QJsonRpcServiceReply* reply() const { return zReply; }

private:
    QString zMethod;
    Vimu::Timer zStart;
    PSql::Params zParameters;
    ProcedureList zProcedures;
    int zClusterId;
    QJsonRpcServiceReply* zReply;
};

using QueryRef = Vimu::Ref<Query>;

// The results of an answer's "result": one per element for "queryMulti", each taking the
// catalogue id of its procedure (-1 past the last), else the whole result as one.
QList<ResultRef> resultsOf(const QString& method, const QJsonValue& result, double seconds, int clusterId,
                           const ProcedureList& procedures);

// The first parameter (the SQL text) as a log may show it; empty when there is none.
QString firstParameterText(const PSql::Params& parameters);

} // namespace JsRpc
