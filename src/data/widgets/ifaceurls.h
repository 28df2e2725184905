// IFaceUrls: the address bar's history of visited links, a flat table whose rows the history
// hands over whole. Columns: 0 id, 2 text (HTML unless the type is 3), 4 searchable text,
// 5 a number, 6 type. A row's id (its index's internal id) is its column 0. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>

class IFaceUrls : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int columns = 7;

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the rows (each of `columns` cells) and tells the proxies.
    void setRows(const QList<QVariantList>& rows)
    {
        beginResetModel();
        zRows = rows;
        endResetModel();
        emit changed();
    }

    int idOfRow(int row) const { return row >= 0 && row < zRows.size() ? zRows[row].value(0).toInt() : -2; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(zRows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : columns; }
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (!hasIndex(row, column, parent))
            return QModelIndex();
        return createIndex(row, column, static_cast<quintptr>(static_cast<qintptr>(idOfRow(row))));
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return zRows[index.row()].value(index.column());
    }

signals:
    void changed();

private:
    QList<QVariantList> zRows;
};
