// The item-model bases of the widget library.
//
// QModel is the base of the program's data-interface models: an item model whose rows change
// only through the model's own data (the structural edits of QAbstractItemModel refuse), with
// the two signals its users wait for.
//
// ModelDataList serves rows of named values to QML and to widgets: either rows it holds itself
// or the columns of another model, under role names its owner chooses (role i is 257 + i):
//
//     auto* list = new ModelDataList({"name", "email"}, this);
//     list->setRows({{{"name", "Ann"}, {"email", "ann@example.org"}}}, false);
//     // QML: ListView { model: list; delegate: Text { text: name } }
//
//     auto* view = new ModelDataList(tasksModel, {{"title", 0}, {"status", 3}}, this);
//
// The model utilities bracket structural changes of any item model. Qt Core only; GUI thread
// (the thread of the models).
#pragma once

#include <QAbstractItemModel>
#include <QAbstractListModel>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    // Selectable, editable, drag-enabled and enabled for a valid index.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void changed();
    void changedData();
};

class ModelDataList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)
public:
    // The first role id; role i is FirstRole + i.
    static constexpr int FirstRole = Qt::UserRole + 1;

    // A model of its own rows, empty at first.
    explicit ModelDataList(const QStringList& roleNames, QObject* parent = nullptr);
    // The columns of `source` under the given role names (name, source column), in order.
    ModelDataList(QAbstractItemModel* source, const QList<QPair<QString, int>>& roles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int size() const { return rowCount(); }
    const QStringList& roleNameList() const { return zRoleNames; }
    QAbstractItemModel* source() const { return zSource; }

    // The first row whose value of the role matches (one hit, Qt's match rules); -1 otherwise.
    Q_INVOKABLE int findRow(const QString& roleName, const QVariant& value,
                            Qt::MatchFlags flags = Qt::MatchExactly) const;
    Q_INVOKABLE QVariant rowValue(int row, const QString& roleName) const;
    Q_INVOKABLE QVariantList dataColumn(const QString& roleName) const;
    // The role's values as integers; empty with a source.
    QSet<int> valueSet(const QString& roleName) const;

    // ---- Writes: all ignored while a source is set ----

    // Another source (null: back to own rows), with a reset. Ignored for the current one.
    void setSource(QAbstractItemModel* source);
    // Nothing for equal rows. Without `reset` the common rows change in place and the rest
    // are removed or appended; otherwise all rows go and the new ones come in.
    void setRows(const QList<QVariantMap>& rows, bool reset);
    // Replaces a row (signalled only when it differs), or appends at row == rowCount().
    void setRow(int row, const QVariantMap& values);
    void setValue(int row, const QString& roleName, const QVariant& value);
    void removeRow(int row);
    void moveRow(int from, int to);
    void clear();

signals:
    void sizeChanged();

private slots:
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void sourceRowsAboutToBeInserted(const QModelIndex& parent, int start, int end);
    void sourceRowsInserted(const QModelIndex& parent, int start, int end);
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int start, int end);
    void sourceRowsRemoved(const QModelIndex& parent, int start, int end);

private:
    void zConnectSize();
    QVariant zSourceValue(int row, int column) const;

    QPointer<QAbstractItemModel> zSource;
    QList<QVariantMap> zRows;
    QStringList zRoleNames;
    QList<int> zSourceColumns;
};

// ---- Model utilities: the caller closes each change with QAbstractItemModel's end call ----

void modelBeginInsertRows(QAbstractItemModel* model, int first, int count, const QModelIndex& parent);
void modelBeginRemoveRows(QAbstractItemModel* model, int first, int count, const QModelIndex& parent);
void modelBeginRemoveColumns(QAbstractItemModel* model, int first, int count, const QModelIndex& parent);
// Opens the insertion under `parent`, after announcing it (opened and closed at once) under
// every row of `parent` whose first-column child has children, depth first.
void modelBeginInsertColumns(QAbstractItemModel* model, int first, int count, const QModelIndex& parent);
void modelRowsChanged(QAbstractItemModel* model, int first, int count, const QModelIndex& parent);
void modelColumnsChanged(QAbstractItemModel* model, int first, int count, const QModelIndex& parent);
void resetModel(QAbstractItemModel* model);
