// Small helpers of the proxy tests: a table of display values and what a proxy shows.
#pragma once

#include <QAbstractItemModel>
#include <QStandardItemModel>
#include <QStringList>

// One row per list, one column per value.
inline QStandardItemModel* tableModel(const QList<QVariantList>& rows, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    for (const QVariantList& values : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& value : values) {
            auto* item = new QStandardItem;
            item->setData(value, Qt::DisplayRole);
            items << item;
        }
        model->appendRow(items);
    }
    return model;
}

// The display texts of one column, in the proxy's order.
inline QStringList shownColumn(const QAbstractItemModel& proxy, int column)
{
    QStringList out;
    for (int row = 0; row < proxy.rowCount(); ++row)
        out << proxy.index(row, column).data().toString();
    return out;
}
