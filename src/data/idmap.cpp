// The id map.
#include "idmap.h"

#include <vimu/error.h>

#include <limits>

IdMap::IdMap(int capacity) : toServer(capacity), toLocal(capacity)
{
    reset();
}

void IdMap::reset()
{
    toServer.clear();
    toLocal.clear();
    lastId = -2;
    for (int id = -2; id <= 0; ++id) {
        toServer.insert(id, id);
        toLocal.insert(id, id);
        lastId = id;
    }
}

int IdMap::zAdd(qint64 serverId)
{
    ++lastId;
    toLocal.insert(serverId, lastId);
    toServer.insert(lastId, serverId);
    return lastId;
}

int IdMap::localIdOf(qint64 serverId)
{
    const int* known = toLocal.find(serverId);
    return known ? *known : zAdd(serverId);
}

void IdMap::zCheckRoom(const QList<qint64>& serverIds) const
{
    const int limit = std::numeric_limits<int>::max() - toServer.step();
    const auto outOfRange = [] { return Vimu::errOutOfRange("Map3264 out of range."); };
    if (lastId >= limit)
        throw outOfRange();
    // Far from the limit even if every id were new: nothing to count.
    if (serverIds.size() <= limit - lastId)
        return;
    // Every new id of the call must stay within the limit, not only the counter before it.
    qsizetype unknown = 0;
    for (qint64 id : serverIds)
        unknown += toLocal.contains(id) ? 0 : 1;
    if (unknown <= limit - lastId)
        return;
    // Repeats of one new id share a local id: count them once before refusing.
    QSet<qint64> fresh;
    for (qint64 id : serverIds) {
        if (!toLocal.contains(id))
            fresh.insert(id);
    }
    if (fresh.size() > limit - lastId)
        throw outOfRange();
}

void IdMap::zGrow()
{
    toServer.grow();
    toLocal.grow();
}

QList<int> IdMap::localIdsOf(const QList<qint64>& serverIds)
{
    zCheckRoom(serverIds);
    QList<int> out;
    out.reserve(qMax<qsizetype>(100, serverIds.size()));
    zGrow();
    for (qint64 id : serverIds)
        out.append(localIdOf(id));
    return out;
}

QSet<int> IdMap::localIdSet(const QList<qint64>& serverIds)
{
    zCheckRoom(serverIds);
    QSet<int> out;
    out.reserve(100);
    zGrow();
    for (qint64 id : serverIds)
        out.insert(localIdOf(id));
    return out;
}

QList<int> IdMap::localIds(const QList<qint64>& serverIds) const
{
    QList<int> out;
    out.reserve(serverIds.size());
    for (qint64 id : serverIds)
        out.append(localId(id));
    return out;
}

QList<qint64> IdMap::serverIds(const QList<int>& localIds) const
{
    QList<qint64> out;
    out.reserve(localIds.size());
    for (int id : localIds)
        out.append(serverId(id));
    return out;
}

int IdMap::nextId()
{
    return ++lastId;
}
