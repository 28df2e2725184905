// IdIndexMap: a two-way map between a model's session-local integer indexes and the 64-bit
// server ids of the objects at them. Both directions answer in constant time; the two hashes
// are kept inverse of each other, so an index names at most one id and an id at most one
// index.
//
//     IdIndexMap map;
//     map.rebind({0, 1}, {7001, 7002});
//     map.rebind({2}, {7001});          // 7001 moves: index 0 no longer names it
//     map.indexOf(7001);                // 2
//     map.idAt(0);                      // -1: nothing at index 0
//
// GUI thread only.
#pragma once

#include <QHash>
#include <QList>

class IdIndexMap {
public:
    // Binds indexes[i] to ids[i], position by position; an index's previous id and an id's
    // previous index are dropped. Throws Vimu::Error 6005 when the lists differ in length,
    // before anything changes.
    void rebind(const QList<int>& indexes, const QList<qint64>& ids);
    // The id at an index; -1 when none.
    qint64 idAt(int index) const { return zIdOfIndex.value(index, -1); }
    // The index of an id; -1 when none.
    int indexOf(qint64 id) const { return zIndexOfId.value(id, -1); }
    bool containsIndex(int index) const { return zIdOfIndex.contains(index); }
    bool containsId(qint64 id) const { return zIndexOfId.contains(id); }
    int size() const { return zIdOfIndex.size(); }
    void clear();

    const QHash<int, qint64>& idsByIndex() const { return zIdOfIndex; }
    const QHash<qint64, int>& indexesById() const { return zIndexOfId; }

private:
    QHash<int, qint64> zIdOfIndex;
    QHash<qint64, int> zIndexOfId;
};
