// "queryMulti" answers of any shape into the slots of a built batch: requests over both
// clusters (a broadcast, a user list split by cluster, one user's procedure), then answers
// with any cluster, element count and rows, ids in the user columns included, applied as
// the worker applies them and the filled slots made into tables. Nothing may crash; a
// batch ends either with every call answered and its slots made, or with an error and no
// call left; the only table error allowed is 6005 for a row wider than its columns.
//
// Input: answers separated by a 0 byte, each one byte of cluster (0 to 3, as -1 to 2) then
// the answer's "result" as JSON text.
#include "catalogue/querycatalogue.h"
#include "engine/clusteridmap.h"
#include "engine/rpc/multiquery.h"
#include "engine/sqlresult.h"
#include "engine/vimuqt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

CSql::QueryRef request(int id, const ParamList& params, QList<int> clusters = {})
{
    CSql::QueryRef q(new CSql::Query(id, params));
    q->setClusters(clusters);
    return q;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    queryCatalogue = new QueryCatalogue;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ClusterIdMap map = [] {
        ClusterIdMap m;
        m.registerServerKinds(true);
        return m;
    }();
    // Built once: each input answers a copy (its slots start empty, so no answer is shared).
    static const MultiQueryRef built = [] {
        const int user5of1 = map.mapValue(7, 5, 1).toInt();
        const int user5of2 = map.mapValue(7, 5, 2).toInt();
        CSql::QueryRef broadcast(new CSql::Query);
        broadcast->addProcedure(4, ParamList()).addProcedure(3, ParamList());
        Vimu::Variant::StringList users{Vimu::String::number(user5of1), Vimu::String::number(user5of2)};
        return MultiQuery::build({broadcast, request(150, ParamList() << Param(Vimu::Variant(users))),
                                  request(103, ParamList() << Param(user5of2))},
                                 RouteContext{{1, 2}, &map});
    }();
    check(built->state() == MultiQuery::Waiting && built->results.size() == 4);
    const MultiQueryRef batch(new MultiQuery(*built));

    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& answer : input.split('\0')) {
        if (answer.isEmpty() || batch->state() != MultiQuery::Waiting)
            continue;
        const int cluster = int(uint8_t(answer[0]) % 4) - 1;
        const QJsonDocument doc = QJsonDocument::fromJson(answer.mid(1));
        const QJsonValue result = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        const ProcedureList procedures = batch->calls.value(cluster).procedures;
        batch->applyClusterResult(cluster, JsRpc::resultsOf("queryMulti", result, 0.5, cluster, procedures));
        if (batch->failed())
            check(batch->calls.isEmpty());
    }

    if (batch->state() == MultiQuery::Finished && !batch->failed()) {
        check(batch->results.size() == 4);
        for (const JsRpc::ResultRef& slot : batch->results) {
            if (!slot)
                continue;
            try {
                const SqlTable table(*slot, map);
                for (const SqlTable::RowRef& row : table.rows)
                    check(~row && row->size() == table.columns.size());
            } catch (const Vimu::Error& e) {
                check(e.code() == Vimu::Error::codeInvalidArgument);
            }
        }
    }
    if (map.intKindMaps(7).clientToServer.size() > 50000) {
        map.clear();
        map.mapValue(7, 5, 1);
        map.mapValue(7, 5, 2);
    }
    return 0;
}
