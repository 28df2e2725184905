// The per-parent id lists.
#include "parentlist.h"

#include <vimu/log.h>

void warnCyclicLink(const char* walk, int id)
{
    Vimu::printWarning("ParentListCache", Vimu::String("%1 stopped: the parent links form a cycle at id %2")
                                              .a(Vimu::String(walk))
                                              .a(id));
}

ParentListCache::ParentListCache(int capacity, bool tree) : lists(capacity), tree(tree) {}

QList<int> ParentListCache::childIds(int id) const
{
    const ParentList* list = find(id);
    return list ? list->ids : QList<int>();
}

void ParentListCache::adoptChildren(int parent, const QList<int>& ids)
{
    for (int child : ids) {
        if (ParentList* own = lists.findForWrite(child)) {
            if (own->parent != parent) {
                own->parent = parent;
                own->stale = true;
            }
        } else {
            ParentList fresh;
            fresh.parent = parent;
            lists.insert(child, fresh);
        }
    }
}

void ParentListCache::markStale(int id)
{
    QList<int> pending{id};
    QSet<int> seen;
    while (!pending.isEmpty()) {
        const int current = pending.takeLast();
        if (seen.contains(current)) {
            warnCyclicLink("markStale", current);
            continue;
        }
        seen.insert(current);
        ParentList* list = lists.findForWrite(current);
        if (!list)
            continue;
        list->stale = true;
        if (!tree || list->ids.contains(current))
            continue;
        // Depth first, in list order.
        for (qsizetype i = list->ids.size() - 1; i >= 0; --i)
            pending.append(list->ids[i]);
    }
}

void ParentListCache::markStaleList(const QList<int>& ids)
{
    for (int id : ids)
        markStale(id);
}

void ParentListCache::removeEntries(const QList<int>& ids, int parent)
{
    for (int id : ids)
        dropChildEntry(id, parent);
}

void ParentListCache::dropChildEntry(int child, int parent)
{
    if (parent != -2 && read(child).parent != parent)
        return;
    lists.remove(child);
}

QList<int> ParentListCache::keysNotIn(const QSet<int>& ids) const
{
    QList<int> out;
    const auto& hash = lists.hash();
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) {
        if (!ids.contains(it.key()))
            out.append(it.key());
    }
    return out;
}

QList<int> ParentListCache::ancestors(int id) const
{
    QList<int> out;
    QSet<int> seen{id};
    int current = id;
    while (current > 0) {
        const ParentList* list = find(current);
        if (!list)
            return {};
        if (seen.contains(list->parent)) {
            warnCyclicLink("ancestors", list->parent);
            break;
        }
        seen.insert(list->parent);
        out.append(list->parent);
        current = list->parent;
    }
    return out;
}

int ParentListCache::rootOf(int id) const
{
    QSet<int> seen{id};
    int current = id;
    for (;;) {
        const int parent = read(current).parent;
        if (parent <= 0)
            return current;
        if (seen.contains(parent)) {
            warnCyclicLink("rootOf", parent);
            return current;
        }
        seen.insert(parent);
        current = parent;
    }
}

bool ParentListCache::isAncestor(int candidate, int id) const
{
    if (id == -2)
        return false;
    QSet<int> seen{id};
    int current = id;
    for (;;) {
        const int parent = read(current).parent;
        if (parent == candidate)
            return true;
        if (parent == -2)
            return false;
        if (seen.contains(parent)) {
            warnCyclicLink("isAncestor", parent);
            return false;
        }
        seen.insert(parent);
        current = parent;
    }
}

void storeParentList(ParentListCache& cache, int parent, int grandParent, const QList<int>& ids,
                     const QDateTime& mark)
{
    cache.lists.grow();
    ParentList list;
    list.stale = ids.isEmpty();
    list.mark = mark;
    list.parent = grandParent;
    list.ids = ids;
    cache.put(parent, list);
    if (cache.tree && !ids.isEmpty())
        cache.adoptChildren(parent, ids);
}

void markListCacheStale(ParentListCache& cache)
{
    for (auto it = cache.begin(); it != cache.end(); ++it)
        it.value().stale = true;
}
