// IdMap: the two-way map between the server's 64-bit ids and the session's local int ids.
//
// Models address rows by local id, so a row lookup is an int hash lookup and a model row fits
// an int. New local ids count up from 1 and are never reused while the map lives: -2 (no id),
// -1 and 0 (the root) map to themselves in both directions. The cache manager keeps one map
// for the whole run, log-offs included; every shared row table (ETable) has its own.
//
//     IdMap map(10000);
//     QList<int> ids = map.localIdsOf({4711, 4712, 4711});   // [1, 2, 1]
//     qint64 key = map.keyFor(2);                            // 4712
//     map.localIds({999});                                   // [0]: unknown, nothing made
//
// The batch operations refuse, with errOutOfRange "Map3264 out of range.", a call whose new
// ids would take the counter within one step of the int range; they change nothing then.
//
// GUI thread only.
#pragma once

#include "boundedcache.h"

#include <QList>
#include <QSet>

class IdMap {
public:
    // Room for `capacity` pairs each way; the reserved pairs are in place.
    explicit IdMap(int capacity);

    // Drops every pair and starts the counter again with the reserved pairs.
    void reset();

    // The local id of a server id, a new one when it is unknown. No limit check, no growth:
    // the single form for callers that map one id at a time.
    int localIdOf(qint64 serverId);
    // The same, in the shared row store's words.
    int idFor(qint64 key) { return localIdOf(key); }
    // Every id mapped in list order, new ones made (duplicates share one); checks the limit
    // and grows both hashes once first.
    QList<int> localIdsOf(const QList<qint64>& serverIds);
    // As localIdsOf, as a set.
    QSet<int> localIdSet(const QList<qint64>& serverIds);

    // Lookups that make nothing: 0 for an id the map does not hold.
    int localId(qint64 serverId) const { return toLocal.value(serverId, 0); }
    qint64 serverId(int localId) const { return toServer.value(localId, 0); }
    qint64 keyFor(int id) const { return serverId(id); }
    QList<int> localIds(const QList<qint64>& serverIds) const;
    QList<qint64> serverIds(const QList<int>& localIds) const;
    bool hasServerId(qint64 serverId) const { return toLocal.contains(serverId); }

    // Draws a local id from the counter without a server id behind it (pair ids).
    int nextId();

    // The last local id handed out.
    int lastId = 0;
    BoundedCache<int, qint64> toServer;
    BoundedCache<qint64, int> toLocal;

private:
    // errOutOfRange unless the new ids of the call fit below the limit.
    void zCheckRoom(const QList<qint64>& serverIds) const;
    void zGrow();
    int zAdd(qint64 serverId);
};
