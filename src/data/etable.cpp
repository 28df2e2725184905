// The shared row table.
#include "etable.h"

ETable::ETable() : rows(new BoundedCache<int, RowRef>(5000)), idMap(10000) {}

ETable::~ETable()
{
    delete rows;
}

void ETable::setColumns(const QStringList& names)
{
    columns = names;
    mtmColumn = static_cast<int>(names.indexOf(QStringLiteral("mtm")));
    uidColumn = static_cast<int>(names.indexOf(QStringLiteral("uid")));
    nameColumn = static_cast<int>(names.indexOf(QStringLiteral("name")));
}

bool ETable::setColumns(const SqlTable& result)
{
    if (result.columns == columns)
        return false;
    const QStringList old = columns;
    // A copy: a client may leave while it is told.
    const QSet<TableClient*> told = clients();
    for (TableClient* client : told)
        client->columnsAboutToChange(result.columns, old);
    setColumns(result.columns);
    for (TableClient* client : told)
        client->columnsChanged(columns.size() > old.size());
    return true;
}

QList<int> ETable::addRows(const QList<RowRef>& added)
{
    QList<int> ids;
    if (uidColumn < 0)
        return ids;
    ids.reserve(added.size());
    for (const RowRef& r : added) {
        if (!r || r->size() <= uidColumn || r->at(uidColumn).isNull())
            continue;
        bool ok = false;
        const qint64 key = r->at(uidColumn).toLongLong(&ok);
        if (!ok)
            continue;
        // Readers index the row by the table's columns: never hand them a shorter one.
        if (r->size() < columns.size())
            r->resize(columns.size());
        const int id = idMap.idFor(key);
        rows->insert(id, r);
        ids.append(id);
    }
    return ids;
}

QSet<int> ETable::heldIds(const QList<qint64>& serverIds) const
{
    QSet<int> held;
    for (const qint64 key : serverIds) {
        const int id = idMap.localId(key);
        if (id != 0 && rows->contains(id))
            held.insert(id);
    }
    return held;
}

void ETable::setRow(int id, const RowRef& row)
{
    rows->insert(id, row);
}

RowRef ETable::row(int id) const
{
    return rows->value(id);
}

QVariant ETable::value(int id, int column) const
{
    const RowRef r = row(id);
    return !r ? QVariant() : r->at(column);
}

QString ETable::text(int id) const
{
    const RowRef r = row(id);
    return !r ? QString() : r->at(nameColumn).toString();
}

QList<int> ETable::setColumn(const QList<int>& ids, int column, const QList<QVariant>& values)
{
    QList<int> written;
    if (values.size() != 1 && values.size() != ids.size())
        return written;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // The row object is the one every holder shares: write into it, not into a copy.
        const RowRef r = rows->value(ids[i]);
        if (!r)
            continue;
        (*r)[column] = values.size() == 1 ? values.first() : values[i];
        written.append(ids[i]);
    }
    return written;
}

QList<int> ETable::findRows(int column, const QVariant& value, bool firstOnly) const
{
    QList<int> found;
    const auto& hash = rows->hash();
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) {
        if (it.value()->at(column) != value)
            continue;
        found.append(it.key());
        if (firstOnly)
            break;
    }
    return found;
}

int ETable::newRow()
{
    RowRef r(new QList<QVariant>(columns.size()));
    const qint64 key = nextTempKey--;
    (*r)[uidColumn] = key;
    const int id = idMap.idFor((*r)[uidColumn].toLongLong());
    rows->insert(id, r);
    return id;
}

QList<int> ETable::appendRows(int count)
{
    QList<int> ids;
    for (int i = 0; i < count; ++i)
        ids.append(newRow());
    return ids;
}
