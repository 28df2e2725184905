#include "engine/clusteridmap.h"

#include <limits>

namespace {

template <class Id> Id readId(const QVariant& value);

template <> int readId<int>(const QVariant& value)
{
    bool ok = false;
    const int id = value.toInt(&ok);
    return ok ? id : 0;
}

template <> qint64 readId<qint64>(const QVariant& value)
{
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    return ok ? id : 0;
}

template <class Id> void record(KindMaps<Id>& maps, Id serverId, Id clientId, int cluster)
{
    maps.clientToServer.insert(clientId, IdEntry<Id>{serverId, cluster});
    maps.serverToClient.insert(serverId, IdEntry<Id>{clientId, cluster});
}

// The client id of `serverId` from `cluster`, recorded on first sight. An untagged id is
// its own client id, and the first cluster that delivers it keeps it.
template <class Id> Id mapId(KindMaps<Id>& maps, Id serverId, int cluster, bool tagged)
{
    if (!tagged) {
        if (!maps.clientToServer.contains(serverId))
            record(maps, serverId, serverId, cluster);
        return serverId;
    }
    const auto known = maps.serverToClient.equal_range(serverId);
    for (auto it = known.first; it != known.second; ++it) {
        if (it->cluster == cluster)
            return it->id;
    }
    // (cluster << 16) | id only while both fit their bits: beyond that two users of one
    // cluster, or of two clusters, would share one client id and requests would act on
    // the wrong one.
    if (serverId >= 0 && serverId <= 0xFFFF && cluster >= 0 && cluster <= 0x7FFF) {
        const Id form = static_cast<Id>((static_cast<quint32>(cluster) << 16) | static_cast<quint32>(serverId));
        if (!maps.clientToServer.contains(form)) {
            record(maps, serverId, form, cluster);
            return form;
        }
    }
    while (maps.clientToServer.contains(maps.nextFreshId))
        --maps.nextFreshId;
    const Id fresh = maps.nextFreshId--;
    record(maps, serverId, fresh, cluster);
    return fresh;
}

template <class Id> IdEntry<Id> lookupClient(const KindMaps<Id>& maps, const QVariant& clientId)
{
    return maps.clientToServer.value(readId<Id>(clientId));
}

template <class Id> QVariant lookupServer(const KindMaps<Id>& maps, int cluster, const QVariant& serverId)
{
    const auto known = maps.serverToClient.equal_range(readId<Id>(serverId));
    for (auto it = known.first; it != known.second; ++it) {
        if (it->cluster == cluster)
            return QVariant::fromValue<Id>(it->id);
    }
    return QVariant();
}

template <class Id, class Container, class Read>
QSet<int> clustersIn(const QMap<int, KindMaps<Id>>& table, int kind, const Container& ids, Read read)
{
    QSet<int> clusters;
    if (ids.isEmpty())
        return clusters;
    const KindMaps<Id> maps = table.value(kind);
    for (const auto& id : ids)
        clusters.insert(maps.clientToServer.value(read(id)).cluster);
    return clusters;
}

template <class Id> Id fromText(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<Id>::min() || v > std::numeric_limits<Id>::max())
        return 0;
    return static_cast<Id>(v);
}

} // namespace

void ClusterIdMap::addIntKind(int kind)
{
    intKinds.insert(kind, KindMaps<int>());
}

void ClusterIdMap::addInt64Kind(int kind)
{
    int64Kinds.insert(kind, KindMaps<qint64>());
}

void ClusterIdMap::registerServerKinds(bool tagged)
{
    for (int kind : {0, 1, 7, 28})
        addIntKind(kind);
    for (int kind = 2; kind <= 29; ++kind) {
        if (kind != 7 && kind != 24 && kind != 28)
            addInt64Kind(kind);
    }
    setListKind(24, 7);
    setTaggedKinds(tagged ? QSet<int>{7, 28} : QSet<int>());
    // 145 renews the random key like 101, on the primary instance: its answer names its
    // cluster the same way.
    setClusterIdQueries({3, 4, 9, 13, 14, 15, 100, 101, 145});
}

QVariant ClusterIdMap::mapValue(int kind, const QVariant& value, int cluster)
{
    const bool tagged = taggedKinds.contains(kind);
    auto i32 = intKinds.find(kind);
    if (i32 != intKinds.end())
        return QVariant(mapId<int>(*i32, readId<int>(value), cluster, tagged));
    auto i64 = int64Kinds.find(kind);
    if (i64 != int64Kinds.end())
        return QVariant(mapId<qint64>(*i64, readId<qint64>(value), cluster, tagged));
    if (listKinds.contains(kind))
        return mapList(kind, value, cluster);
    return value;
}

QVariant ClusterIdMap::mapList(int kind, const QVariant& value, int cluster)
{
    const int element = listKinds.value(kind, 0);
    const bool narrow = hasIntKind(element);
    QStringList mapped;
    const QStringList parts = value.toString().split(QStringLiteral("; "), Qt::SkipEmptyParts, Qt::CaseSensitive);
    for (const QString& part : parts) {
        const QVariant id = narrow ? QVariant(fromText<int>(part)) : QVariant(fromText<qint64>(part));
        mapped << mapValue(element, id, cluster).toString();
    }
    return QVariant(mapped.join(QStringLiteral("; ")));
}

int ClusterIdMap::clusterOf(int kind, const QVariant& clientId) const
{
    if (hasIntKind(kind))
        return lookupClient(intKindMaps(kind), clientId).cluster;
    return lookupClient(int64KindMaps(kind), clientId).cluster;
}

QVariant ClusterIdMap::serverId(int kind, const QVariant& clientId) const
{
    if (hasIntKind(kind))
        return QVariant(lookupClient(intKindMaps(kind), clientId).id);
    return QVariant(lookupClient(int64KindMaps(kind), clientId).id);
}

QVariant ClusterIdMap::clientId(int kind, int cluster, const QVariant& serverId) const
{
    if (hasIntKind(kind))
        return lookupServer(intKindMaps(kind), cluster, serverId);
    return lookupServer(int64KindMaps(kind), cluster, serverId);
}

QList<QVariant> ClusterIdMap::serverIds(int kind, const QList<QVariant>& clientIds) const
{
    QList<QVariant> out;
    out.reserve(clientIds.size());
    if (hasIntKind(kind)) {
        const KindMaps<int> maps = intKindMaps(kind);
        for (const QVariant& id : clientIds)
            out << QVariant(lookupClient(maps, id).id);
    } else {
        const KindMaps<qint64> maps = int64KindMaps(kind);
        for (const QVariant& id : clientIds)
            out << QVariant(lookupClient(maps, id).id);
    }
    return out;
}

QList<QVariant> ClusterIdMap::clientIds(int kind, int cluster, const QList<QVariant>& serverIds) const
{
    QList<QVariant> out;
    const auto collect = [&](const auto& maps) {
        for (const QVariant& id : serverIds) {
            const QVariant client = lookupServer(maps, cluster, id);
            if (!client.isNull())
                out << client;
        }
    };
    if (hasIntKind(kind))
        collect(intKindMaps(kind));
    else
        collect(int64KindMaps(kind));
    return out;
}

QSet<int> ClusterIdMap::clustersOf(int kind, const QSet<int>& ids) const
{
    return clustersIn(intKinds, kind, ids, [](int id) { return id; });
}

QSet<int> ClusterIdMap::clustersOf(int kind, const QList<int>& ids) const
{
    return clustersIn(intKinds, kind, ids, [](int id) { return id; });
}

QSet<int> ClusterIdMap::clustersOf(int kind, const QSet<qint64>& ids) const
{
    return clustersIn(int64Kinds, kind, ids, [](qint64 id) { return id; });
}

QSet<int> ClusterIdMap::clustersOf(int kind, const QList<qint64>& ids) const
{
    return clustersIn(int64Kinds, kind, ids, [](qint64 id) { return id; });
}

QSet<int> ClusterIdMap::clustersOf(int kind, const QStringList& ids) const
{
    if (hasIntKind(kind))
        return clustersIn(intKinds, kind, ids, [](const QString& id) { return fromText<int>(id); });
    return clustersIn(int64Kinds, kind, ids, [](const QString& id) { return fromText<qint64>(id); });
}

QSet<int> ClusterIdMap::clustersOf(int kind, const QList<QVariant>& ids) const
{
    if (hasIntKind(kind))
        return clustersIn(intKinds, kind, ids, [](const QVariant& id) { return readId<int>(id); });
    return clustersIn(int64Kinds, kind, ids, [](const QVariant& id) { return readId<qint64>(id); });
}

void ClusterIdMap::clear()
{
    // Fresh maps in place of the old ones: a reader that copied a kind's maps keeps its
    // copy.
    for (KindMaps<int>& maps : intKinds)
        maps = KindMaps<int>();
    for (KindMaps<qint64>& maps : int64Kinds)
        maps = KindMaps<qint64>();
}
