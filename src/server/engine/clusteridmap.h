// ClusterIdMap: where every object id of a session came from.
//
// With several server clusters, each numbers its objects on its own, so one number can
// name two users. Every id that a result column carries (the catalogue marks those columns
// with an id kind) passes through mapValue with the cluster that answered: the map records
// the id's cluster and, for the tagged kinds (users and chat bots), gives the client an id
// that is unique across clusters. Later requests ask the map for the cluster of an id and
// for the id its cluster knows.
//
//     ClusterIdMap map;
//     map.registerServerKinds(true);                       // as the JSON-RPC interface
//     QVariant id = map.mapValue(7, 5, 3);                 // user 5 of cluster 3: 196613
//     map.clusterOf(7, id);                                // 3
//     map.serverId(7, id);                                 // 5
//
// The client form of a tagged id is (cluster << 16) | server id. A server id that does not
// fit in 16 bits, or whose form another id already holds, gets a fresh client id counted
// down from 2^31 - 1 instead; such ids are only ever found through the map, never decoded.
//
// The map has no lock: its owner holds it through a counted reference and serialises
// writers with readers; readers copy a kind's maps (Qt implicit sharing) before they look.
#pragma once

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QSet>
#include <QStringList>
#include <QVariant>

// One side of a recorded id: the id on the other side and its cluster. A lookup that finds
// nothing gives {-2, -1}.
template <class Id> struct IdEntry {
    Id id = -2;
    int cluster = -1;
};

// The two maps of one id kind.
template <class Id> struct KindMaps {
    // Server id to {client id, cluster}; one entry per cluster that delivered the id, the
    // newest first.
    QMultiMap<Id, IdEntry<Id>> serverToClient;
    // Client id to {server id, cluster}; at most one entry per client id.
    QMap<Id, IdEntry<Id>> clientToServer;
    // The next candidate for a client id that the tagged form cannot give.
    Id nextFreshId = 0x7FFFFFFF;
};

class ClusterIdMap {
public:
    // ---- Configuration, right after the map is made ----

    // Registering a kind again empties its maps.
    void addIntKind(int kind);
    void addInt64Kind(int kind);
    void setListKind(int listKind, int elementKind) { listKinds.insert(listKind, elementKind); }
    void setTaggedKinds(const QSet<int>& kinds) { taggedKinds = kinds; }
    void setClusterIdQueries(const QSet<int>& ids) { clusterIdQueries = ids; }
    // The kinds, list kind and cluster-column queries that both server interfaces use;
    // `tagged` (the JSON-RPC interface) tags users and chat bots.
    void registerServerKinds(bool tagged);

    // ---- Recording, from the result conversions ----

    // Records one value of an id column from `cluster` and returns the id the client uses;
    // a kind that is neither registered nor a list kind gives the value back unchanged.
    QVariant mapValue(int kind, const QVariant& value, int cluster);
    // A text of ids separated by "; ", each mapped as the list kind's element kind.
    QVariant mapList(int kind, const QVariant& value, int cluster);

    // ---- Lookups ----

    // The cluster of a client id, or -1.
    int clusterOf(int kind, const QVariant& clientId) const;
    // The server id of a client id, or -2 (an int for 32-bit kinds, else a 64-bit integer).
    QVariant serverId(int kind, const QVariant& clientId) const;
    // The client id that server id `serverId` of `cluster` has, or a null QVariant.
    QVariant clientId(int kind, int cluster, const QVariant& serverId) const;
    // Each element's server id, -2 where unknown.
    QList<QVariant> serverIds(int kind, const QList<QVariant>& clientIds) const;
    // Each element's client id; unknown ones are left out.
    QList<QVariant> clientIds(int kind, int cluster, const QList<QVariant>& serverIds) const;
    // The clusters of the ids, -1 standing for every id not recorded. The int forms look
    // among the 32-bit kinds only, the qint64 forms among the 64-bit ones, the text and
    // QVariant forms in whichever table holds the kind.
    QSet<int> clustersOf(int kind, const QSet<int>& ids) const;
    QSet<int> clustersOf(int kind, const QList<int>& ids) const;
    QSet<int> clustersOf(int kind, const QSet<qint64>& ids) const;
    QSet<int> clustersOf(int kind, const QList<qint64>& ids) const;
    QSet<int> clustersOf(int kind, const QStringList& ids) const;
    QSet<int> clustersOf(int kind, const QList<QVariant>& ids) const;

    bool hasIntKind(int kind) const { return intKinds.contains(kind); }
    bool hasInt64Kind(int kind) const { return int64Kinds.contains(kind); }
    // A copy of the kind's maps, or `fallback` when the kind is not registered that way.
    KindMaps<int> intKindMaps(int kind, const KindMaps<int>& fallback = KindMaps<int>()) const
    {
        return intKinds.value(kind, fallback);
    }
    KindMaps<qint64> int64KindMaps(int kind, const KindMaps<qint64>& fallback = KindMaps<qint64>()) const
    {
        return int64Kinds.value(kind, fallback);
    }

    // Empties the maps of every kind; registrations and sets stay.
    void clear();

    QMap<int, KindMaps<int>> intKinds;
    QMap<int, KindMaps<qint64>> int64Kinds;
    QSet<int> taggedKinds;
    // Catalogue ids whose result rows get a trailing "cluster_id" column.
    QSet<int> clusterIdQueries;
    // List kind to element kind.
    QMap<int, int> listKinds;
};
