// The row caches.
#include "rowcache.h"

RowRef RowCache::row(int id) const
{
    const CachedRow* entry = rows.find(id);
    return entry ? entry->row : RowRef();
}

QVariant RowCache::cell(int id, int column) const
{
    // Views sort by calling this for every comparison: read through the stored reference,
    // since a copy of it takes the process-wide reference lock twice.
    const CachedRow* entry = rows.find(id);
    if (!entry || !entry->row || column < 0 || column >= entry->row->size())
        return QVariant();
    return entry->row->at(column);
}

void RowCache::store(int id, const RowRef& row, bool marked)
{
    // Assigned in place: every copy of a reference takes the process-wide reference lock,
    // and a whole answer of rows passes through here.
    CachedRow& entry = rows[id];
    entry.row = row;
    entry.marked = marked;
}

void RowCache::setFlags(const QList<int>& ids, bool flag)
{
    for (int id : ids)
        setFlag(id, flag);
}

void RowCache::setFlag(int id, bool flag)
{
    if (CachedRow* entry = rows.findForWrite(id))
        entry->marked = flag;
}

bool RowCache::flag(int id) const
{
    const CachedRow* entry = rows.find(id);
    return entry && entry->marked;
}
