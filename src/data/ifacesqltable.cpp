// The flat model of one server result.
#include "ifacesqltable.h"

#include "cachedbmodels.h"

#include "idmap.h"

#include "catalogue/querycatalogue.h"
#include "engine/vimuqt.h"

#include <zovariants.h>

#include <vimu/log.h>

#include <algorithm>

IFaceSqlTable::IFaceSqlTable(QObject* parent) : IFaceAbstract(parent) {}

Qt::ItemFlags IFaceSqlTable::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = QModelAbstract::flags(index);
    return index.isValid() ? base | Qt::ItemIsEditable : base;
}

int IFaceSqlTable::columnCountOf(const QModelIndex&) const
{
    return ~table ? static_cast<int>(table->columns.size()) : 0;
}

int IFaceSqlTable::rowCountOf(const QModelIndex& parent) const
{
    // A flat table: its rows have no children, or every view would see each row again
    // below every row.
    if (parent.isValid())
        return 0;
    return columnsShown ? tableRows() : 0;
}

int IFaceSqlTable::columnOf(const QString& name, int) const
{
    return ~table ? static_cast<int>(table->columns.indexOf(name)) : -1;
}

QStringList IFaceSqlTable::fieldNames() const
{
    return ~table ? table->columns : QStringList();
}

QString IFaceSqlTable::columnTitle(int column) const
{
    if (!table || column < 0 || column >= table->columns.size())
        return QString();
    const QString& name = table->columns[column];
    return queryCatalogue ? queryCatalogue->fieldTitle(titleQueryId, name) : name;
}

QString IFaceSqlTable::columnKey(int column) const
{
    const int own = columnCountOf(QModelIndex());
    if (column >= 0 && column < own)
        return table->columns[column];
    return IFaceAbstract::columnKey(column - own);
}

QVariant IFaceSqlTable::cellData(const QModelIndex& index, int role) const
{
    if (!table || index.row() < 0 || index.row() >= tableRows())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole && role != IdRole)
        return QVariant();
    return table->rows[index.row()]->value(index.column());
}

int IFaceSqlTable::idAtRow(int row) const
{
    if (!table || row < 0 || row >= tableRows() || idColumn < 0)
        return row;
    const QVariant value = table->rows[row]->value(idColumn);
    if (!idIsUid)
        return value.toInt();
    const qint64 uid = value.toLongLong();
    return idMap && idMap->hasServerId(uid) ? idMap->idFor(uid) : 0;
}

int IFaceSqlTable::idOfRow(int row, const QModelIndex&) const
{
    if (row < 0)
        return row;
    if (!table)
        return -2;
    return idColumn < 0 ? row : idAtRow(row);
}

int IFaceSqlTable::rowOfId(int id) const
{
    if (id < 0 || !table)
        return -1;
    if (idColumn < 0)
        return id;
    const int rows = tableRows();
    for (int row = 0; row < rows; ++row) {
        if (idAtRow(row) == id)
            return row;
    }
    return -1;
}

RowRef IFaceSqlTable::rowRef(int row) const
{
    if (!table || row < 0 || row >= tableRows())
        return RowRef();
    return table->rows[row];
}

void IFaceSqlTable::setRowRef(int row, const RowRef& record)
{
    if (!table || row < 0 || row >= tableRows())
        return;
    if (table->rows[row].constObj() != record.constObj())
        table->rows[row] = record;
    emitRowChanged(this, index(row, 0));
}

void IFaceSqlTable::prepareRows(const SqlTableRef&) {}

void IFaceSqlTable::setUseIdColumn(bool on)
{
    useIdColumn = on;
    if (!on)
        idColumn = -1;
}

void IFaceSqlTable::setResult(const SqlTableRef& incoming, int column, int queryId)
{
    titleQueryId = queryId;
    const int count = ~incoming ? static_cast<int>(incoming->rows.size()) : 0;
    if (useIdColumn) {
        multiUniverse = false;
        idColumn = column;
        if (column >= 0 && count > 0) {
            idIsUid = incoming->rows.last()->value(column).typeId() == QMetaType::LongLong;
            if (idIsUid && idMap) {
                QList<qint64> uids;
                uids.reserve(count);
                for (const QVariant& v : incoming->columnValues(column))
                    uids.append(v.toLongLong());
                idMap->localIdsOf(uids);
            }
        }
        const int unid = ~incoming ? static_cast<int>(incoming->columns.indexOf(QStringLiteral("unid"))) : -1;
        if (unid >= 0) {
            qint64 first = 0;
            for (const SqlTable::RowRef& row : incoming->rows) {
                const qint64 value = row->value(unid).toLongLong();
                if (value == 0)
                    continue;
                if (first == 0) {
                    first = value;
                } else if (value != first) {
                    multiUniverse = true;
                    break;
                }
            }
        }
    }

    const int old = rowCountOf(QModelIndex());
    // While rows are announced, the rows that stay keep their old values: the new values
    // follow as a change of those rows.
    SqlTableRef between = incoming;
    if (~table && ~incoming && old > 0 && old != count) {
        between = SqlTableRef(new SqlTable);
        between->columns = incoming->columns;
        const int kept = std::min(old, count);
        between->rows = table->rows.mid(0, kept) + incoming->rows.mid(kept);
    }
    bool announced = columnsShown;
    if (~incoming && !columnsShown) {
        const int columnsNow = static_cast<int>(incoming->columns.size());
        if (columnsNow > 0)
            beginInsertColumns(QModelIndex(), 0, columnsNow - 1);
        table = incoming;
        if (columnsNow > 0)
            endInsertColumns();
        announced = true;
    }
    if (count > 0)
        prepareRows(incoming);

    if (old < count) {
        beginInsertRows(QModelIndex(), old, count - 1);
        columnsShown = announced;
        table = between;
        endInsertRows();
        table = incoming;
    } else if (count < old) {
        beginRemoveRows(QModelIndex(), count, old - 1);
        columnsShown = announced;
        table = between;
        endRemoveRows();
        table = incoming;
    } else {
        columnsShown = announced;
        if (~incoming || !columnsShown)
            table = incoming;
    }
    if (count > 0)
        emitRowsChanged(this, 0, count, QModelIndex());
    emit changedSqlTable();
}

Vimu::Variant IFaceSqlTable::result(int, const SqlTableRef& result, int queryId, const PSql::Params&)
{
    const int kind = queryCatalogue ? queryCatalogue->entry(queryId).kind : 0;
    if (kind == QueryCatalogueEntry::Change) {
        // A week start of a work schedule feeds the request's put-off queries.
        if (queryId == 10111 && ~result && !result->rows.isEmpty() && !result->rows.first()->isEmpty()) {
            try {
                return variantFromQVariant(result->rows.first()->first());
            } catch (const Vimu::Error&) {
                return Vimu::Variant();
            }
        }
        return Vimu::Variant();
    }
    if (kind != QueryCatalogueEntry::Read) {
        Vimu::printDebug(1, qStringToVimuString(QStringLiteral("Object %1. WARNING. Procedure type is not receive: %2")
                                                    .arg(objectName())
                                                    .arg(kind)));
        return Vimu::Variant();
    }
    if (queryId == 426)
        noToolTipColumns = {5, 6, 8, 9};
    if (queryId == 10900 && registry)
        registry->applyUserList(result);
    const int uid = ~result ? static_cast<int>(result->columns.indexOf(QStringLiteral("uid"))) : -1;
    setResult(result, uid, queryId);
    return Vimu::Variant();
}

void IFaceSqlTable::error(const CSql::QueryRef&, const Vimu::Error&)
{
    Vimu::printWarning(
        qStringToVimuString(QStringLiteral("Object %1. Not treated with the query error.").arg(objectName())));
}
