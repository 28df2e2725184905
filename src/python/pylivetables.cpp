#include "pylivetables.h"

PyLiveTables::PyLiveTables()
{
    attachmentRows.setColumns({QStringLiteral("mtm"), QStringLiteral("message"), QStringLiteral("name"),
                               QStringLiteral("group"), QStringLiteral("kind"), QStringLiteral("hash"),
                               QStringLiteral("size"), QStringLiteral("flags"), QStringLiteral("comment"),
                               QStringLiteral("created"), QStringLiteral("uid")});
    hashtagRows.setColumns({QStringLiteral("mtm"), QStringLiteral("uid"), QStringLiteral("name")});
}

QList<int> PyLiveTables::addAttachmentRows(const QList<qint64>& ids)
{
    QList<int> local;
    for (const qint64 id : ids) {
        RowRef row(new QList<QVariant>(attachmentRows.columns.size()));
        (*row)[attachmentRows.uidColumn] = id;
        const int localId = attachmentRows.idMap.idFor(id);
        attachmentRows.setRow(localId, row);
        local.append(localId);
    }
    return local;
}

QList<RowRef> PyLiveTables::attachmentRowsForIds(const QList<qint64>& ids) const
{
    QList<RowRef> rows;
    for (const int localId : attachmentRows.idMap.localIds(ids)) {
        const RowRef row = attachmentRows.row(localId);
        if (~row)
            rows.append(row);
    }
    return rows;
}

int PyLiveTables::hashtagId(const QString& text, bool create)
{
    const QList<int> found = hashtagRows.findRows(hashtagRows.nameColumn, text, true);
    if (!found.isEmpty())
        return found.first();
    if (!create)
        return 0;
    const int id = hashtagRows.newRow();
    hashtagRows.setColumn({id}, hashtagRows.nameColumn, {text});
    return id;
}

QStringList PyLiveTables::hashtagTexts(const QSet<int>& hashtagIds) const
{
    QStringList texts;
    for (const int id : hashtagIds) {
        if (~hashtagRows.row(id))
            texts.append(hashtagRows.text(id));
    }
    return texts;
}

QSet<int> PyLiveTables::collect(const Relation& relation, const QSet<int>& ids)
{
    QSet<int> all;
    for (const int id : ids)
        all.unite(relation.value(id));
    return all;
}

void PyLiveTables::link(Relation& relation, const QSet<int>& ids, const QSet<int>& hashtags)
{
    for (const int id : ids)
        relation[id].unite(hashtags);
}

void PyLiveTables::unlink(Relation& relation, const QSet<int>& ids, const QSet<int>& hashtags)
{
    for (const int id : ids) {
        auto it = relation.find(id);
        if (it == relation.end())
            continue;
        it->subtract(hashtags);
        if (it->isEmpty())
            relation.erase(it);
    }
}

PyLiveTables& pyLiveTables()
{
    // Never destroyed: its rows are counted by the base library, which ends before static
    // objects do.
    static PyLiveTables* tables = new PyLiveTables;
    return *tables;
}
