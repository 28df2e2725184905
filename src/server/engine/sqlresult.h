// What a server query answers, in the same objects for both server interfaces.
//
// A SqlTable is one result set: column names, rows of QVariant values, how long it took
// and how many bytes it carried. A SqlResult is the tables of one query with its first
// error; a blocking query returns one. A QueryResult is a SqlResult together with what a
// posted query needs to come back to its sender (target, tag, label, flags); a
// QEventResult (engine/baseinterface.h) carries it to the GUI thread. A RunningBatch is
// the set of posted queries that an interface has in flight.
//
//     SqlTableRef t(new SqlTable(*pgResult, 3, idMap));   // ids through the map, "cluster_id"
//     result.tables.push_back(t);
//     result.setError(e);                                  // the first error stays
//
// Tables are built on an interface thread and never changed afterwards; the GUI thread
// shares them through counted references.
#pragma once

#include "catalogue/query.h"
#include "engine/param.h"

#include <vimu/error.h>
#include <vimu/ref.h>

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <set>
#include <vector>

class ClusterIdMap;
class QObject;
class SqlMsgDefferedQuery;
class SqlMsgDefferedQueryQRef;

namespace PSql {
class Result;
}

namespace JsRpc {
class Result;
}

class SqlTable {
public:
    using Row = QList<QVariant>;
    using RowRef = Vimu::Ref<Row>;

    SqlTable() = default;
    // The PostgreSQL form: the columns and rows of the result, each value of a column that
    // the catalogue entry of queryId marks with an id kind passed through the map (cluster
    // 1), and a trailing "cluster_id" column of 1 for the queries the map names. Raises the
    // result's error (6402) when it is one.
    SqlTable(const PSql::Result& result, int queryId, ClusterIdMap& idMap);
    // The JSON-RPC form: the result's own columns and rows, typed by their column types,
    // ids passed through the map with the cluster that sent each row (jsonrpc/jsrpcresult.cpp).
    SqlTable(const JsRpc::Result& result, ClusterIdMap& idMap);
    virtual ~SqlTable() = default;

    // The value of that column from every row, in row order; a row too short gives a null
    // value.
    QList<QVariant> columnValues(int column) const;

    QStringList columns;
    QList<RowRef> rows;
    // Seconds the result took, as its producer measured them.
    double elapsed = 0;
    // The byte lengths of all values (PostgreSQL), or the table's length as compact JSON.
    int bytes = 0;
};

using SqlTableRef = Vimu::ObjRef<SqlTable>;

class SqlResult {
public:
    // Stores the error unless one is stored already: the first error stays.
    void setError(const Vimu::Error& e);
    // Whether an error is stored: a code other than 0 or a text (a cancel carries its code
    // alone).
    bool failed() const { return error.code() != 0 || ~error; }
    // errOutOfRange (6013) for an index outside the tables.
    const SqlTable& tableAt(int i) const;
    SqlTableRef tableRefAt(int i) const;
    int tableCount() const { return static_cast<int>(tables.size()); }
    double totalElapsed() const;
    int totalBytes() const;

    std::vector<SqlTableRef> tables;
    Vimu::Error error;
};

// One statement of a built text: the catalogue id its result set is converted with and
// how many of the values are its.
using ProcedureList = QList<CSql::SentStatement>;

class QueryResult {
public:
    // From a posted text query: its target, result parameters, label, priority, tag, flags,
    // table count and procedures; a whole result (table index -1), no tables yet.
    explicit QueryResult(const SqlMsgDefferedQuery& msg);
    // From a posted query reference (the JSON-RPC interface's form).
    explicit QueryResult(const SqlMsgDefferedQueryQRef& msg);
    // The per-table copy: every field but the result, which starts empty.
    QueryResult(const QueryResult& other, int tableIndex);
    virtual ~QueryResult() = default;

    SqlResult result;
    QObject* target = nullptr;
    PSql::Params params;
    QString label;
    int priority = 0;
    int tag = 0;
    int tableIndex = -1;
    bool canBeDelayed = false;
    bool perTable = false;
    int tableCount = 0;
    ProcedureList procedures;
};

using QueryResultRef = Vimu::ObjRef<QueryResult>;

// The posted queries an interface has in flight, in dispatch order, and the tags cancelled
// while they run.
class RunningBatch {
public:
    RunningBatch(int batchNumber, int canBeDelayed) : canBeDelayed(canBeDelayed), batchNumber(batchNumber) {}
    virtual ~RunningBatch() = default;

    bool contains(int tag) const;
    // False when the tag was cancelled already; otherwise the tag is recorded when a result
    // of the batch has it, and the answer is whether every result is cancelled now.
    bool cancel(int tag);
    bool isCancelled(int tag) const { return cancelledTags.count(tag) != 0; }
    // SqlResult::setError on every result.
    void setError(const Vimu::Error& e);

    QList<QueryResultRef> results;
    std::set<int> cancelledTags;
    int canBeDelayed;
    int batchNumber;
};

Q_DECLARE_METATYPE(SqlTableRef)
Q_DECLARE_METATYPE(PSql::Params)
