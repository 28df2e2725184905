// IFaceTable: a flat model over a shared row table (ETable) of the live-update hub: its rows
// are a list of the table's local ids, its columns the table's columns. The hub's user list is
// one (table 5, kind 4): a new full user list goes in with setRows, which keeps the rows that
// are still waiting for their changes.
//
//     IFaceTable users(userRows, 5, 4);
//     users.setRows(result);          // rows stored in the table, shown in result order
//     users.setIds({3, 1});           // any list of the table's ids, with row notices
//
// GUI thread only.
#pragma once

#include "etable.h"
#include "ifaceabstract.h"

#include <array>

// The waiting lists of a live-updated model: lists 0 and 3 hold rows that changed and wait
// to be read again, lists 1 and 4 rows that wait to be inserted; list 2 is not read here.
class UpModel {
public:
    std::array<QList<int>, 5> waiting;
};

class IFaceTable : public IFaceAbstract, public UpModel, public Server<ETable, TableClient>::Client {
    Q_OBJECT
public:
    // `tableIndex` is the hub's number of the table, `kind` the model's kind.
    IFaceTable(const Vimu::Ref<ETable>& table, int tableIndex, int kind, QObject* parent = nullptr);

    // Stores the result's rows in the table and shows them, with the rows waiting to be read
    // again kept and those waiting to be inserted left out.
    void setRows(const SqlTableRef& result);
    // Shows these ids: the tail rows announced as inserted or removed, then a reset and
    // listChanged.
    void setIds(const QList<int>& shown);
    // Empties the waiting lists and the shown list.
    void clear();

    const QList<int>& shownIds() const { return ids; }
    ETable& table() const { return *server(); }

    int rowCountOf(const QModelIndex& parent) const override;
    int columnCountOf(const QModelIndex& parent) const override;
    QStringList fieldNames() const override;
    QString columnTitle(int column) const override;
    QVariant cellData(const QModelIndex& index, int role) const override;
    int idOfRow(int row, const QModelIndex& parent) const override;
    int rowOfId(int id) const override;
    RowRef rowRef(int row) const override;
    qint64 projectIdOf(int) const override { return -2; }
    QString pathOf(int) const override { return QString(); }

    void columnsAboutToChange(const QStringList& newNames, const QStringList& oldNames) override;
    void columnsChanged(bool inserted) override;

    const int tableIndex;

private:
    QList<int> ids;
};
