// ETable: a shared row table of the session (tasks, messages, attachments, hashtags, users).
//
// Rows sit under small local ids from the table's own IdMap; each row is a counted list of
// cell values, so every model, page and dialog that holds a row sees a write at once. Models
// built on a table are its clients (Server<ETable, TableClient>) and keep it alive.
//
//     Vimu::Ref<ETable> tasks(new ETable);
//     tasks->setColumns({"uid", "mtm", "name"});
//     int id = tasks->newRow();                       // 1, key -100: exists only in the session
//     tasks->setColumn({id}, tasks->nameColumn, {QString("Draft")});
//     QString name = tasks->text(id);
//
// Keys of -100 and below are temporary keys of rows that the server does not have yet.
// GUI thread only; rows are counted references of the base library.
#pragma once

#include "boundedcache.h"
#include "idmap.h"
#include "rowcache.h"

#include <zolinks.h>

#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>

class ETable : public Server<ETable, TableClient> {
public:
    ETable();
    ~ETable();
    ETable(const ETable&) = delete;
    ETable& operator=(const ETable&) = delete;

    // Takes the column names and finds "mtm", "uid" and "name" among them.
    void setColumns(const QStringList& names);
    // Takes a result's column names when they differ from the table's, telling the clients
    // before and after; false when they were the same.
    bool setColumns(const SqlTable& result);
    // Stores result rows under the local ids of their "uid" values (new ids made), replacing
    // older rows; the local ids in row order. Rows without an id are left out.
    QList<int> addRows(const QList<RowRef>& rows);
    // The local ids of those server ids that the table holds a row for.
    QSet<int> heldIds(const QList<qint64>& serverIds) const;
    // Stores a row under an id, replacing the one there.
    void setRow(int id, const RowRef& row);
    // The shared row, or an empty reference.
    RowRef row(int id) const;

    // A copy of a cell; invalid when there is no row. The column must lie inside the row.
    QVariant value(int id, int column) const;
    // The "name" cell as text; empty when there is no row.
    QString text(int id) const;
    // Writes one column of many rows: one value for all ids or one per id (any other count
    // writes nothing). Ids without a row are skipped; returns the ids written, in order.
    // Sends no notice.
    QList<int> setColumn(const QList<int>& ids, int column, const QList<QVariant>& values);
    // Ids of the rows whose cell equals the value, in the hash's order; at most one with
    // `firstOnly`.
    QList<int> findRows(int column, const QVariant& value, bool firstOnly) const;
    // A row that exists only in the session, under the next temporary key; returns its id.
    int newRow();
    QList<int> appendRows(int count);

    BoundedCache<int, RowRef>* rows;
    qint64 nextTempKey = -100;
    IdMap idMap;
    QStringList columns;
    int mtmColumn = -1;
    int uidColumn = -1;
    int nameColumn = -1;
};
