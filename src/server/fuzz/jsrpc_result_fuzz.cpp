// Result objects of any shape through the JSON-RPC driver's table making: an answer's
// "result" split into results by procedure, merged across clusters, and each turned into a
// table with an arbitrary catalogue id and id columns. Nothing may crash; the only error
// allowed is 6005 for a row wider than its columns, and a table made has one value per
// column in every row.
//
// Input: two bytes of catalogue id, one of cluster id, one choosing the id columns, then
// the body (a JSON-RPC answer or a bare result object).
#include "engine/clusteridmap.h"
#include "jsonrpc/jsrpcresult.h"

#include <vimu/log.h>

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

void makeTable(const JsRpc::Result& result, ClusterIdMap& map, const QMap<int, int>& idColumns)
{
    SqlTable table;
    try {
        result.toTable(table, map, idColumns);
    } catch (const Vimu::Error& e) {
        check(e.code() == Vimu::Error::codeInvalidArgument);
        return;
    }
    for (const SqlTable::RowRef& row : table.rows)
        check(~row && row->size() == table.columns.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ClusterIdMap map = [] {
        ClusterIdMap m;
        m.registerServerKinds(true);
        return m;
    }();
    if (size < 4)
        return 0;
    const int catalogueId = (data[0] << 8 | data[1]) % 700;
    const int cluster = int(data[2] % 8) - 1;
    QMap<int, int> idColumns;
    for (int bit = 0; bit < 4; ++bit)
        if (data[3] & (1 << bit))
            idColumns.insert(bit, (data[3] >> 4) + 7 * bit);
    const QByteArray body(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());

    // As an answer's "result": one result per element, the procedures running short.
    const ProcedureList procedures{{catalogueId, 1}, {100, 0}};
    const QJsonValue answer = value.toObject().contains("result") ? value.toObject()["result"] : value;
    const QList<JsRpc::ResultRef> results = JsRpc::resultsOf("queryMulti", answer, 1.0, cluster, procedures);
    check(results.size() == answer.toArray().size());
    for (const JsRpc::ResultRef& r : results)
        makeTable(*r, map, idColumns);

    // As one procedure's result, merged with itself from another cluster.
    JsRpc::Result one(value, 0.5, cluster, catalogueId);
    const JsRpc::Result other(value, 0.5, cluster + 1, catalogueId);
    const int sizes = one.size() + other.size();
    one.append(other);
    check(one.size() == sizes);
    makeTable(one, map, idColumns);
    if (map.intKinds.value(7).clientToServer.size() > 100000)
        map.clear();
    return 0;
}
