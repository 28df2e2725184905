// QModelAbstract and QModelProxy: the program's conventions for Qt item models.
//
// QModelAbstract is the base of every data-interface model. Its rows change only through the
// model's own data: the structural edits of QAbstractItemModel announce and return false, and
// the cache manager opens and closes row changes through the start*/finish* operations, which
// derived models may adjust to their own row layout. Every valid item is selectable,
// drag-enabled and enabled; match() takes regular expressions and wildcards against the whole
// text.
//
// QModelProxy is the base of the sort and filter proxies: case-insensitive sorting, slots that
// re-filter and re-sort on request, and children reported straight from the source model, so
// a lazily loaded tree shows its expanders before anything is fetched. It sorts in Qt's order
// but reads each row's sort value once per sort rather than twice per comparison; the values
// read are forgotten at every change the source announces and at every re-sort, so a source
// that changes its cells without dataChanged must have the proxy re-sorted (invalidate, sort).
//
// The emit* functions signal changes of any model. GUI thread only.
#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QSortFilterProxyModel>

class QModelAbstract : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit QModelAbstract(QObject* parent = nullptr);

    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    // 37 (selectable, drag-enabled, enabled) for a valid index, 0 otherwise.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    // Opens a column insertion under the parent and, opened and closed at once, under every
    // row with children below it; the caller closes the outermost one.
    virtual void startInsertColumns(int column, int count, const QModelIndex& parent);
    virtual void startRemoveColumns(int column, int count, const QModelIndex& parent);
    virtual void startInsertRows(int row, int count, const QModelIndex& parent);
    virtual void startRemoveRows(int row, int count, const QModelIndex& parent);
    virtual void finishInsertRows();
    // The end of a column insertion, for callers outside the model.
    void finishInsertColumns() { endInsertColumns(); }
    // The end of a removal, for callers outside the model.
    void finishRemoveRows() { endRemoveRows(); }
    // A reset, for callers outside the model that change too much to tell row by row.
    void startReset() { beginResetModel(); }
    void finishReset() { endResetModel(); }
};

class QModelProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit QModelProxy(QObject* parent = nullptr);

    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // Follows the model's changes ahead of the sorting, so no value read before a change is
    // compared after it.
    void setSourceModel(QAbstractItemModel* model) override;
    virtual void setFilterText(const QString& text);

    // Set: the re-sort slots recompute only the filter; clear: the whole mapping.
    bool refilterOnly = false;

signals:
    void resetedFilter();

public slots:
    void changeSortFilter();
    void changeSortFilter(int col, int order);
    void resetFilter();

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The sort value of a source row, kept in the slot of its row number; the row's internal
    // id tells rows of different parents apart (Qt's index identity is row, column and id).
    struct SortKey {
        quintptr id = 0;
        int column = -1;
        quint32 round = 0;
        QVariant value;
    };

    const QVariant& zSortValue(const QModelIndex& index, int role) const;
    // Every value read so far is stale; the slots stay for the next sort.
    void zForgetKeys() const;

    mutable QList<SortKey> zKeys;
    mutable quint32 zRound = 1;
    mutable int zKeysRole = -1;
    // The model whose changes reach zForgetKeys; values are read once only from it.
    QPointer<QAbstractItemModel> zKeysSource;
    QList<QMetaObject::Connection> zSourceLinks;
};

void emitLayoutChanged(QAbstractItemModel* model);
void emitCellChanged(QAbstractItemModel* model, int row, int column, const QModelIndex& parent);
// Nothing when the range reaches past the last column.
void emitColumnsChanged(QAbstractItemModel* model, int first, int count, const QModelIndex& parent);
void emitRowChanged(QAbstractItemModel* model, const QModelIndex& index);
void emitRowsChanged(QAbstractItemModel* model, int first, int count, const QModelIndex& parent);
