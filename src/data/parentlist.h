// The per-parent id lists of the session: which children each parent had at its last load.
//
// A ParentListCache keeps one ParentList per parent id, for one kind of list (the children of
// a task, the messages of a task, the rows of a statistics view). In a tree cache every listed
// child has an entry of its own that names its parent, so links can be walked upward and stale
// marks spread downward. Models read their rows from these lists; the cache manager changes
// them and announces every change to the models bound to the cache.
//
//     ParentListCache tree(10000, true);
//     storeParentList(tree, 1, 0, {5, 6}, QDateTime());   // 5 and 6 get entries under 1
//     tree.ancestors(5);                                  // [1, 0]
//
// Every walk along the links stops, with a warning in the log, when an id comes round again,
// so cyclic links from the server never hang the GUI thread.
//
// GUI thread only.
#pragma once

#include "boundedcache.h"
#include "rowcache.h"

#include <QDateTime>
#include <QList>
#include <QSet>

struct ParentList {
    // The list must be fetched from the server before it is trusted.
    bool stale = true;
    // Time mark of the last store (often the parent's modification time).
    QDateTime mark;
    // In tree caches, the id under which this id itself is listed; -2 none, -1 above the top.
    int parent = -2;
    QList<int> ids;
};

// What a list edit did: ids appended, ids whose rows must be read again, ids taken out.
struct ListChange {
    QList<int> added;
    QList<int> changed;
    QList<int> removed;

    bool isEmpty() const { return added.isEmpty() && changed.isEmpty() && removed.isEmpty(); }
};

class ParentListCache {
public:
    ParentListCache(int capacity, bool tree);

    bool contains(int id) const { return lists.contains(id); }
    // The stored entry, or null.
    const ParentList* find(int id) const { return lists.find(id); }
    // The entry, or the default one {stale, null mark, parent -2, no ids} when missing.
    ParentList read(int id) const { return lists.value(id); }
    // The entry for writing, a default one stored first when missing.
    ParentList& entry(int id) { return lists[id]; }
    // A copy of the children of an id (empty without an entry).
    QList<int> childIds(int id) const;
    int size() const { return lists.size(); }

    // Inserts or replaces.
    void put(int id, const ParentList& list) { lists.insert(id, list); }
    // Tree caches: each child's entry names the parent (a changed or new entry is stale).
    void adoptChildren(int parent, const QList<int>& ids);
    // Marks the entry, and in a tree everything below it, stale.
    void markStale(int id);
    void markStaleList(const QList<int>& ids);
    // With parent -2 every listed entry goes; otherwise those that name that parent.
    void removeEntries(const QList<int>& ids, int parent);
    // The child's entry goes unless a parent other than -2 is given and the entry names
    // another one.
    void dropChildEntry(int child, int parent);
    QList<int> keysNotIn(const QSet<int>& ids) const;

    // Parent links upward: ends with the first parent not above 0; empty when an entry on
    // the way is missing.
    QList<int> ancestors(int id) const;
    int depth(int id) const { return static_cast<int>(ancestors(id).size()); }
    // The last id whose parent is not above 0; an id without an entry is its own root.
    int rootOf(int id) const;
    bool isAncestor(int candidate, int id) const;

    // Walks the entries for writing (the storage detached first).
    auto begin() { return lists.hashForWrite().begin(); }
    auto end() { return lists.hashForWrite().end(); }

    // Drops every entry; capacity and step stay.
    void clear() { lists.clear(); }

    BoundedCache<int, ParentList> lists;
    const bool tree;
};

// Stores a parent's whole list (stale when empty), growing the cache by a step when it is
// near its capacity; in a tree the children's entries name the parent. Announces nothing.
void storeParentList(ParentListCache& cache, int parent, int grandParent, const QList<int>& ids,
                     const QDateTime& mark);
// Marks every entry stale.
void markListCacheStale(ParentListCache& cache);

// The task row cache's changed flags.
inline void markRowChanged(RowCache& rows, int id, bool flag)
{
    rows.setFlag(id, flag);
}
inline void markRowsChanged(RowCache& rows, const QList<int>& ids, bool flag)
{
    rows.setFlags(ids, flag);
}

// Logs the id at which a walk along parent links came round again.
void warnCyclicLink(const char* walk, int id);
