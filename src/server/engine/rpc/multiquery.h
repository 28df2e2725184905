// MultiQuery: a batch of server requests cut into one "queryMulti" call per server cluster.
//
// Every procedure of every request owns one result slot, in request and procedure order.
// Routing decides which clusters get a procedure: the clusters the request names, the
// catalogue entry's routing rule and the ids of its multi-server parameters (ids that the
// cluster id map knows to belong to one cluster, sent there as that cluster's own ids). A
// cluster's call carries the texts of its procedures, each ended by ";", then their values:
//
//     RouteContext route{{1, 2}, &idMap};                    // the linked clusters
//     MultiQueryRef batch = MultiQuery::build({q1, q2}, route);
//     for (auto it = batch->calls.cbegin(); ...)             // one call per cluster
//         driver(it.key())->startQuery("queryMulti", callParameters(it.value()), ...);
//     batch->applyClusterResult(1, tablesOfCluster1);        // answers fill the slots
//     batch->state();                                        // 2 once every call answered
//
// A procedure answered by several clusters gets one table: the rows of the answer applied
// first, then those of the later ones. Building writes each request's sent record (its text,
// values and statements as one server would see them) afresh, so a request that goes again
// is built anew. Used by the JSON-RPC worker only.
#pragma once

#include "catalogue/query.h"
#include "catalogue/querycatalogue.h"
#include "engine/param.h"
#include "engine/sqlresult.h"
#include "jsonrpc/jsrpcresult.h"

#include <vimu/error.h>
#include <vimu/ref.h>

#include <QList>
#include <QMap>
#include <QString>

class ClusterIdMap;

// The work of one cluster.
struct ClusterCall {
    QString text;
    QList<Vimu::Variant> params;
    // The result slot of each procedure, in text order.
    QList<int> resultSlots;
    // {catalogue id, value count} of each procedure, in text order.
    ProcedureList procedures;
};

// Cluster id to its call, in ascending cluster id.
using ClusterMap = QMap<int, ClusterCall>;

struct ProcedureCall {
    QString text;
    QList<Vimu::Variant> params;
    bool needsPrimary = false;
};

// What routing reads of the engine: the clusters that have a link, in ascending id, and
// the id map of the session (may be null: no id is then known).
struct RouteContext {
    QList<int> linkedClusters;
    const ClusterIdMap* idMap = nullptr;
};

// A multi-server parameter's value as per-cluster values: a list (tpStringList) either as
// one string list per cluster or, with listToSingle, one number per id; a single id as its
// cluster's own id. Ids the map does not know go to cluster -1.
ClusterValueList distributeIds(const ClusterIdMap* idMap, int kind, const Vimu::Variant& value, bool listToSingle);

// The parameter vector of a call: its text first, then its values.
PSql::Params callParameters(const ClusterCall& call);

class MultiQuery;
using MultiQueryRef = Vimu::Ref<MultiQuery>;

class MultiQuery {
public:
    enum State : int { Idle = 0, Waiting = 1, Finished = 2 };

    virtual ~MultiQuery() = default;

    // Raises the routing errors (code 1 with the messages of the routing rules, 6005 for a
    // procedure the catalogue does not hold inside a nested call, 6102 for a rule that
    // needs a linked cluster when none is).
    static MultiQueryRef build(const QList<CSql::QueryRef>& queries, const RouteContext& route);
    static MultiQueryRef buildQuery(int slotBase, const CSql::QueryRef& query, const RouteContext& route);

    // Adds a map's calls and that many empty slots.
    void merge(const ClusterMap& map, int slotCount);
    // One cluster's answer into its slots; a mismatch is stored as the error and ends the
    // batch.
    void applyClusterResult(int clusterId, const QList<JsRpc::ResultRef>& tables);
    // Stores the first error and ends the waiting.
    void setError(const Vimu::Error& e);
    void reset();
    int state() const;
    bool failed() const { return error.code() != 0 || ~error; }

    int id = -1;
    Vimu::Error error;
    bool needsPrimary = false;
    ClusterMap calls;
    QList<JsRpc::ResultRef> results;
};
