// The row caches of the session: shared result rows under local ids, with the column names of
// the result they came from.
//
// A cache never copies a row: it holds a counted reference to the row object of the result
// table, so every model and cache that refers to the row sees one object, and the row lives
// while anyone holds it. Models find columns by name in `columns`.
//
//     RowCache tasks(10000);
//     tasks.rows.grow();
//     tasks.rows.insert(localId, CachedRow{table->rows[i]});
//     QString name = tasks.cell(localId, 4).toString();
//
// RowCache keys rows by local id, PairRowCache by a pair of ids (a tag and a task, a task and
// a check), GroupCache keeps a group of rows under a key (a kind in the high 32 bits and the
// owner's local id in the low ones, or a task's local id).
//
// GUI thread only.
#pragma once

#include "boundedcache.h"

#include "engine/sqlresult.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>

using RowRef = SqlTable::RowRef;

struct CachedRow {
    RowRef row;
    // False when stored from a result; set on rows that a list change added or that must be
    // read again.
    bool marked = false;
};

struct RowGroup {
    QList<RowRef> rows;
    bool flag = false;
};

template <class Key, class Entry> class KeyedRowCache {
public:
    explicit KeyedRowCache(int capacity) : rows(capacity) {}
    virtual ~KeyedRowCache() = default;

    // Position of a column by exact name; -1 when absent.
    int columnOf(const QString& name) const { return static_cast<int>(columns.indexOf(name)); }
    bool contains(const Key& key) const { return rows.contains(key); }
    // Empties the rows; the column names stay.
    void clear() { rows.clear(); }

    BoundedCache<Key, Entry> rows;
    QStringList columns;
};

class RowCache : public KeyedRowCache<int, CachedRow> {
public:
    using KeyedRowCache::KeyedRowCache;

    // The shared row, or an empty reference.
    RowRef row(int id) const;
    // A copy of one cell; an invalid value when the row or the column is missing.
    QVariant cell(int id, int column) const;
    void store(int id, const RowRef& row, bool marked = false);
    // Sets the mark of every listed row the cache holds.
    void setFlags(const QList<int>& ids, bool flag);
    void setFlag(int id, bool flag);
    bool flag(int id) const;
};

using PairRowCache = KeyedRowCache<QPair<int, int>, CachedRow>;
using GroupCache = KeyedRowCache<qint64, RowGroup>;

// The row's cells for writing, a short row padded with invalid values first, so a write never
// runs past its end. The row stays the shared one: every holder sees the change.
inline SqlTable::Row& widened(const RowRef& row, int size)
{
    SqlTable::Row& cells = *row.operator->();
    while (cells.size() < size)
        cells.append(QVariant());
    return cells;
}

// The group key of an owner's rows of one kind.
inline qint64 groupKey(int kind, int ownerId)
{
    return (static_cast<qint64>(kind) << 32) | static_cast<quint32>(ownerId);
}
