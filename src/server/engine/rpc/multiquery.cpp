#include "engine/rpc/multiquery.h"

#include "engine/clusteridmap.h"
#include "engine/sqltext.h"
#include "engine/vimuqt.h"

#include <vimu/log.h>

#include <optional>
#include <utility>

namespace {

Vimu::Error routeError(const QString& text)
{
    return Vimu::Error(1, qStringToVimuString(text));
}

// The procedure's text so far and its parameters, as the routing messages show them.
QString describe(const QString& text, int id, const ParamBlock& block)
{
    return QStringLiteral("Procedure: %1, Params %2").arg(text, CSql::procedureParamsText(id, block));
}

std::optional<long long> parseId(const Vimu::String& item)
{
    bool ok = false;
    const long long n = vimuStringToQString(item).trimmed().toLongLong(&ok, 10);
    if (!ok || n == 0)
        return std::nullopt;
    return n;
}

// The client id's entry in the kind's map: {server id, cluster}, {-2, -1} when unknown.
// Raises the unknown kind.
struct KindLookup {
    bool intKind = false;
    KindMaps<int> ints;
    KindMaps<qint64> int64s;

    IdEntry<qint64> find(long long clientId) const
    {
        if (intKind) {
            const auto it = ints.clientToServer.constFind(static_cast<int>(clientId));
            if (it == ints.clientToServer.cend() || static_cast<long long>(static_cast<int>(clientId)) != clientId)
                return {};
            return {it->id, it->cluster};
        }
        const auto it = int64s.clientToServer.constFind(clientId);
        if (it == int64s.clientToServer.cend())
            return {};
        return {it->id, it->cluster};
    }
};

KindLookup lookupOf(const ClusterIdMap* map, int kind)
{
    KindLookup lookup;
    if (map && map->hasIntKind(kind)) {
        lookup.intKind = true;
        lookup.ints = map->intKindMaps(kind);
    } else if (map && map->hasInt64Kind(kind)) {
        lookup.int64s = map->int64KindMaps(kind);
    } else {
        throw routeError(QStringLiteral("The Multi Server Type Object does not exist. Type %1").arg(kind));
    }
    return lookup;
}

Vimu::Variant idValue(long long id, bool intKind)
{
    return intKind ? Vimu::Variant(static_cast<int>(id)) : Vimu::Variant(id);
}

// Builds one procedure, nested procedures to any depth. The map and the values waiting for
// a cluster are shared with the nested calls, so every cluster gets the values in text
// order whichever call settles the clusters.
class ProcedureBuilder {
public:
    ProcedureBuilder(const CSql::Query& query, const RouteContext& route, ClusterMap& map)
        : query(query), route(route), map(map)
    {
    }

    ProcedureCall build(int id, const QueryCatalogueEntry& entry, const ParamBlock& block)
    {
        if (chain.contains(id))
            throw Vimu::Error(Vimu::Error::codeInvalidArgument, "The nested procedure calls itself") << id;
        chain.append(id);
        ProcedureCall call;
        const QString text = query.textOverrides.value(id, entry.text);
        call.needsPrimary = entry.modifies();
        // The placeholders of the working text: an override or a nested call changes where
        // they stand in the catalogue's text.
        const QList<int> at = sqlPlaceholders(text);
        QList<std::pair<int, QString>> nested;
        for (int i = 0; i < block.params.size(); ++i) {
            const Param& p = block.params[i];
            if (p.state == Param::Procedure) {
                const int inner = p.value.asInt32();
                if (i >= at.size())
                    throw Vimu::Error(Vimu::Error::codeInvalidArgument,
                                      "The statement has no placeholder for nested procedure")
                        << inner;
                const QueryCatalogueEntry innerEntry =
                    queryCatalogue ? queryCatalogue->entry(inner) : QueryCatalogueEntry();
                const ProcedureCall innerCall = build(inner, innerEntry, query.additiveProcedures.value(inner));
                nested.append({at[i], QLatin1Char('(') + innerCall.text + QLatin1Char(')')});
                call.params += innerCall.params;
                call.needsPrimary = call.needsPrimary || innerCall.needsPrimary;
            } else if (p.state == Param::PerCluster || entry.paramObjects.contains(i)) {
                placeMultiServer(i, p, id, entry, block, text, call);
            } else {
                const Vimu::Variant v = p.state == Param::Null ? Vimu::Variant() : p.value;
                pending.append(v);
                call.params.append(v);
            }
            flushPending();
        }
        QString out = text;
        for (auto it = nested.crbegin(); it != nested.crend(); ++it)
            out.replace(it->first, 1, it->second);
        call.text = out;
        if (map.isEmpty()) {
            if (entry.flags > 1)
                throw routeError(QStringLiteral("The Multi Servers do not exists. %1").arg(describe(out, id, block)));
            for (int cluster : route.linkedClusters)
                map[cluster];
        }
        flushPending();
        chain.removeLast();
        return call;
    }

private:
    void flushPending()
    {
        if (map.isEmpty() || pending.isEmpty())
            return;
        for (ClusterCall& c : map)
            c.params += pending;
        pending.clear();
    }

    void placeMultiServer(int i, const Param& p, int id, const QueryCatalogueEntry& entry, const ParamBlock& block,
                          const QString& text, ProcedureCall& call)
    {
        ClusterValueList list;
        Vimu::Variant added;
        const Vimu::Variant raw = p.state == Param::Null ? Vimu::Variant() : p.value;
        bool listToSingle = false;
        if (p.state == Param::PerCluster) {
            if (entry.paramObjects.contains(i))
                throw routeError(
                    QStringLiteral("The Multi Server Cluster Param have ids. %1").arg(describe(text, id, block)));
            list = p.clusterValues;
            if (list.values.isEmpty())
                throw routeError(
                    QStringLiteral("The Multi Server Params do not exist. %1").arg(describe(text, id, block)));
            added = Vimu::Variant(qStringToVimuString(p.toString()));
        } else {
            listToSingle = raw.type() == Vimu::Variant::tpStringList &&
                           entry.paramTypes.value(i, -1) != Vimu::Variant::tpStringList;
            list = distributeIds(route.idMap, entry.paramObjects.value(i), raw, listToSingle);
            added = raw;
        }
        if (list.untranslated || (list.values.size() == 1 && list.values.front().cluster == -1)) {
            if (list.untranslated && listToSingle)
                Vimu::printWarning(qStringToVimuString(
                    QStringLiteral("The Multi Servers has unknown cluster in 'list to single'. %1")
                        .arg(describe(text, id, block))));
            pending.append(raw);
            call.params.append(added);
            return;
        }
        QList<ClusterValue> values = list.values;
        const qsizetype m = map.size();
        const qsizetype k = values.size();
        if (m > 0) {
            if (k == m) {
                for (ClusterValue& v : values)
                    if (!map.contains(v.cluster))
                        v.cluster = map.firstKey();
            } else if (k > m) {
                for (qsizetype j = values.size() - 1; j >= 0; --j)
                    if (!map.contains(values[j].cluster))
                        values.removeAt(j);
            } else {
                throw routeError(QStringLiteral("The Multi Server Query do not equal param size. %1, current value %2")
                                     .arg(describe(text, id, block),
                                          entry.hidesValues ? QStringLiteral("***") : Param::valueText(raw)));
            }
        }
        for (const ClusterValue& v : values) {
            if (v.cluster == -1) {
                Vimu::printWarning(qStringToVimuString(
                    QStringLiteral("The Multi Servers do not exist. %1").arg(describe(text, id, block))));
                continue;
            }
            ClusterCall& c = map[v.cluster];
            c.params += pending;
            c.params.append(v.value);
        }
        pending.clear();
        call.params.append(added);
    }

    const CSql::Query& query;
    const RouteContext& route;
    ClusterMap& map;
    QList<Vimu::Variant> pending;
    QList<int> chain;
};

// The starting clusters of one procedure.
ClusterMap chooseClusters(const CSql::Query& query, const QueryCatalogueEntry& entry, const RouteContext& route)
{
    ClusterMap map;
    for (int cluster : query.clusters)
        map[cluster];
    switch (entry.flags) {
    case 0:
    case 4:
        break;
    case 1:
        if (query.clusters.isEmpty())
            for (int cluster : route.linkedClusters)
                map[cluster];
        break;
    case 2:
        if (query.clusters.isEmpty())
            throw routeError(QStringLiteral("The Specified Server Query does not exist in query"));
        break;
    case 3:
        // Without a linked cluster there is nowhere to send it: as a session that is off.
        if (route.linkedClusters.isEmpty())
            throw Vimu::errNetConnOffline();
        map[route.linkedClusters.front()];
        break;
    case 5:
        throw routeError(
            QStringLiteral("The Sql Server Query does not try send by new protocol. Procedure: %1").arg(entry.text));
    default:
        throw routeError(
            QStringLiteral("The Type Server Query does not specified. Procedure: %1").arg(entry.text));
    }
    return map;
}

ClusterMap addProcedure(int slot, int id, const QueryCatalogueEntry& entry, const ParamBlock& block,
                        CSql::Query& query, const RouteContext& route)
{
    ClusterMap map = chooseClusters(query, entry, route);
    ProcedureBuilder builder(query, route, map);
    ProcedureCall call = builder.build(id, entry, block);
    call.text += QLatin1Char(';');
    const CSql::SentStatement statement{id, static_cast<int>(call.params.size())};
    for (ClusterCall& c : map) {
        c.resultSlots.append(slot);
        c.procedures.append(statement);
        c.text = call.text;
    }
    query.addSentParams(call.params);
    query.addSentStatement(statement);
    query.appendSentText(call.text);
    if (call.needsPrimary)
        query.modifying = true;
    return map;
}

} // namespace

ClusterValueList distributeIds(const ClusterIdMap* idMap, int kind, const Vimu::Variant& value, bool listToSingle)
{
    ClusterValueList out;
    if (value.type() == Vimu::Variant::tpStringList) {
        const KindLookup lookup = lookupOf(idMap, kind);
        QMap<int, Vimu::Variant::StringList> perCluster;
        Vimu::Variant::StringList others;
        for (const Vimu::String& item : value.asStringList()) {
            const std::optional<long long> n = parseId(item);
            if (!n) {
                others.push_back(item);
                continue;
            }
            IdEntry<qint64> entry = lookup.find(*n);
            if (entry.cluster == -1) {
                entry.id = *n;
                out.untranslated = true;
            }
            if (listToSingle)
                out.values.append({entry.cluster, idValue(entry.id, lookup.intKind)});
            else
                perCluster[entry.cluster].push_back(Vimu::String::number(static_cast<long long>(entry.id)));
        }
        if (listToSingle)
            return out;
        if (!others.empty()) {
            if (perCluster.isEmpty())
                perCluster[0];
            for (auto& list : perCluster)
                list.insert(list.end(), others.begin(), others.end());
        }
        for (auto it = perCluster.cbegin(); it != perCluster.cend(); ++it)
            out.values.append({it.key(), Vimu::Variant(it.value())});
        return out;
    }
    long long n = 0;
    if (!value.isNull()) {
        try {
            n = value.asInt64();
        } catch (const Vimu::Error&) {
            // Not a number: no id of any cluster, sent as it is.
            n = 0;
        }
    }
    if (n == 0) {
        out.values.append({-1, value});
        return out;
    }
    const KindLookup lookup = lookupOf(idMap, kind);
    const IdEntry<qint64> entry = lookup.find(n);
    if (entry.cluster != -1)
        out.values.append({entry.cluster, idValue(entry.id, lookup.intKind)});
    else
        out.values.append({-1, idValue(n, lookup.intKind)});
    return out;
}

PSql::Params callParameters(const ClusterCall& call)
{
    PSql::Params params(new PSql::ParamValues);
    params->reserve(static_cast<std::size_t>(call.params.size()) + 1);
    params->push_back(Vimu::Variant(qStringToVimuString(call.text)));
    params->insert(params->end(), call.params.cbegin(), call.params.cend());
    return params;
}

// ---- MultiQuery ----

MultiQueryRef MultiQuery::build(const QList<CSql::QueryRef>& queries, const RouteContext& route)
{
    MultiQueryRef batch(new MultiQuery);
    int base = 0;
    for (const CSql::QueryRef& query : queries) {
        const MultiQueryRef part = buildQuery(base, query, route);
        batch->merge(part->calls, static_cast<int>(part->results.size()));
        if (part->needsPrimary)
            batch->needsPrimary = true;
        base += static_cast<int>(query->sentStatements.size());
    }
    return batch;
}

MultiQueryRef MultiQuery::buildQuery(int slotBase, const CSql::QueryRef& ref, const RouteContext& route)
{
    MultiQueryRef part(new MultiQuery);
    CSql::Query& query = *CSql::QueryRef(ref);
    // A request that goes again (a new session, a repeat) is built anew.
    query.clearSent();
    for (int i = 0; i < query.procedures.size(); ++i) {
        const int id = query.procedures[i];
        const QueryCatalogueEntry entry = queryCatalogue ? queryCatalogue->entry(id) : QueryCatalogueEntry();
        part->merge(addProcedure(slotBase + i, id, entry, query.params.value(i), query, route), 1);
    }
    part->needsPrimary = query.modifying;
    return part;
}

void MultiQuery::merge(const ClusterMap& map, int slotCount)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        ClusterCall& call = calls[it.key()];
        call.text += it->text;
        call.params += it->params;
        call.resultSlots += it->resultSlots;
        call.procedures += it->procedures;
    }
    for (int i = 0; i < slotCount; ++i)
        results.append(JsRpc::ResultRef());
}

void MultiQuery::applyClusterResult(int clusterId, const QList<JsRpc::ResultRef>& tables)
{
    const auto it = calls.constFind(clusterId);
    if (it == calls.cend()) {
        setError(routeError(QStringLiteral("The Queries does not cluster. Cluster id: %1").arg(clusterId)));
        return;
    }
    const ClusterCall& call = it.value();
    if (call.resultSlots.size() != tables.size()) {
        setError(routeError(
            QStringLiteral("The Server Result size do not equal sended procedures size. Query %1").arg(call.text)));
        return;
    }
    for (int slot : call.resultSlots) {
        if (slot < 0 || slot >= results.size()) {
            setError(Vimu::Error(Vimu::Error::codeSQLConnectError,
                                 qStringToVimuString(QStringLiteral("The Server Result positions do not equal "
                                                                    "sended procedures array. Query %1")
                                                         .arg(call.text))));
            return;
        }
    }
    for (qsizetype i = 0; i < tables.size(); ++i) {
        JsRpc::ResultRef& slot = results[call.resultSlots[i]];
        if (~slot && ~tables[i])
            slot->append(*tables[i]);
        else if (!slot)
            slot = tables[i];
    }
    calls.remove(clusterId);
}

void MultiQuery::setError(const Vimu::Error& e)
{
    if (!failed())
        error = e.code() == 0 ? Vimu::Error(1, e.msg()) : e;
    calls.clear();
}

void MultiQuery::reset()
{
    calls.clear();
    results.clear();
    error = Vimu::Error();
    id = -1;
}

int MultiQuery::state() const
{
    if (!calls.isEmpty())
        return Waiting;
    return results.isEmpty() ? Idle : Finished;
}
