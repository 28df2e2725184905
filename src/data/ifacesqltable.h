// IFaceSqlTable: a flat model of one server result (SqlTable) as it came, one row per result
// row and one column per result column, titled from the catalogue's field titles. A "uid"
// column of 64-bit server ids gives the rows their local ids.
//
// SqlTableModel (CSql::QueryReceiver<IFaceSqlTable>) sends its own queries; every table
// result of them replaces what it shows. The shared model registry (CacheDbModels) keeps one
// such model per kind of reference data:
//
//     SqlTableModel users("db_MODEL_USERS", connection);
//     users.send(CSql::QueryRef(new CSql::Query(10900, ParamList())), 2, false);
//     // later: users.rowCount(), users.rowRef(0), users.findRowByValue(0, 5)
//
// GUI thread only.
#pragma once

#include "ifaceabstract.h"

#include "engine/querysender.h"
#include "engine/sqlresult.h"

class CacheDbModels;
class IdMap;

class IFaceSqlTable : public IFaceAbstract {
    Q_OBJECT
public:
    explicit IFaceSqlTable(QObject* parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int columnCountOf(const QModelIndex& parent) const override;
    int rowCountOf(const QModelIndex& parent) const override;
    int columnOf(const QString& name, int type) const override;
    QStringList fieldNames() const override;
    QString columnTitle(int column) const override;
    QString columnKey(int column) const override;
    QVariant cellData(const QModelIndex& index, int role) const override;
    int idOfRow(int row, const QModelIndex& parent) const override;
    int rowOfId(int id) const override;
    RowRef rowRef(int row) const override;
    void setRowRef(int row, const RowRef& record) override;
    qint64 projectIdOf(int) const override { return -2; }
    QString pathOf(int) const override { return QString(); }

    // Every incoming result with rows passes here before it is shown.
    virtual void prepareRows(const SqlTableRef& table);

    void setResult(const SqlTableRef& table, int idColumn, int titleQueryId);
    void setUseIdColumn(bool on);
    // A uid's local id (0 when it has none) when the id column holds uids, else its int value.
    int idAtRow(int row) const;

    // What a shared model does with a result and a failure of its own queries.
    Vimu::Variant result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params);
    void error(const CSql::QueryRef& query, const Vimu::Error& failure);

    SqlTableRef table;
    int idColumn = -1;
    bool multiUniverse = false;
    bool useIdColumn = true;
    bool idIsUid = false;
    bool columnsShown = false;
    int titleQueryId = 0;
    // Where uids get their local ids; without one a uid row has the id 0.
    IdMap* idMap = nullptr;
    // The registry that made the model; it takes the full user list over to the hub.
    CacheDbModels* registry = nullptr;

signals:
    void changedSqlTable();
    void wasWrongSqlTable();

private:
    int tableRows() const { return ~table ? static_cast<int>(table->rows.size()) : 0; }
};

using SqlTableModel = CSql::QueryReceiver<IFaceSqlTable>;
