// IFaceAbstract: the base of every data-interface model.
//
// It holds no rows. It keeps the model's column records, addresses every row by a 32-bit id
// (the internal id of each index; -2 means none) and turns Qt's item-model calls into a few
// virtual operations that each model implements: rowCountOf, idOfRow, rowOfId, parentIdOf,
// cellData. Only roles 0, 2, 3 and 257 (the id role) reach cellData; header role 256 gives a
// column's persistent key, roles 3 and 257 its title.
//
//     class UserList : public IFaceAbstract {
//         int rowCountOf(const QModelIndex& p) const override { return p.isValid() ? 0 : ids.size(); }
//         int idOfRow(int row, const QModelIndex&) const override { return ids[row]; }
//         QVariant cellData(const QModelIndex& i, int role) const override { ... }
//         ...
//     };
//     model.addColumn(0, "name");
//
// The members that the task cache manager's registry reads on every model (kind, name, the
// loaded parents) live here too. GUI thread only.
#pragma once

#include "qmodelabstract.h"
#include "rowcache.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

struct IFaceColumn {
    int type = 0;
    QString name;
    QVariant extra;
};

class IFaceAbstract : public QModelAbstract {
    Q_OBJECT
public:
    // The id role.
    static constexpr int IdRole = Qt::UserRole + 1;
    // The header role of a column's persistent key.
    static constexpr int KeyRole = Qt::UserRole;

    explicit IFaceAbstract(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return rowCountOf(parent); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return columnCountOf(parent); }
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override { return hasChildrenOf(parent); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    using QModelAbstract::parent;

    virtual QString columnName(int column) const;
    virtual QStringList fieldNames() const;
    virtual int columnOfExtra(const QVariant& extra, int type) const;
    virtual int columnOf(const QString& name, int type) const;
    // The row at which a loaded parent's rows begin.
    virtual int firstRowOf(int parentId) const;
    // The row of an id under its parent; -1 when it has none.
    virtual int rowOfId(int id) const;
    virtual int idOfRow(int row, const QModelIndex& parent) const;
    virtual int parentIdOf(int id) const;
    virtual RowRef rowRef(int row) const;
    virtual void setRowRef(int row, const RowRef& record);
    virtual qint64 projectIdOf(int id) const = 0;
    virtual QString pathOf(int id) const = 0;
    virtual int columnCountOf(const QModelIndex& parent) const;
    virtual int rowCountOf(const QModelIndex& parent) const = 0;
    virtual bool hasChildrenOf(const QModelIndex& parent) const;
    virtual QString columnTitle(int column) const;
    virtual QString columnKey(int column) const;
    virtual QVariant columnExtra(int column) const;
    virtual int columnType(int column) const;
    virtual QVariant cellData(const QModelIndex& index, int role) const = 0;

    void addColumn(int type, const QString& name, const QVariant& extra = QVariant());
    bool removeColumn(int type, const QString& name);
    bool removeColumnByExtra(int type, const QVariant& extra);
    QList<QVariant> columnExtras(int type) const;
    QList<QVariant> columnValues(int column, const QModelIndex& parent = QModelIndex()) const;
    // The row of the first match under the root; -2 when none.
    int findRowByValue(int column, const QVariant& value, Qt::MatchFlags flags = Qt::MatchExactly) const;
    int findRowByColumnName(const QString& name, const QVariant& value, Qt::MatchFlags flags = Qt::MatchExactly) const;
    int findRowMatching(int column, int checkColumn, const QVariant& value, const QVariant& checkValue,
                        Qt::MatchFlags flags = Qt::MatchExactly) const;
    QModelIndex indexOfId(int id, int column = 0) const;
    void setModelKey(int kind, const QString& name);
    void setParentAsRoot(bool on);

    bool hierarchical = false;
    int modelKind = -1;
    int parentAsRoot = 0;
    QString modelName;
    QList<IFaceColumn> columns;
    QList<int> parents;
    QSet<int> noToolTipColumns;

signals:
    void listChanged(const QList<int>& ids);
};
