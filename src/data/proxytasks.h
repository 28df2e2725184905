// ProxyTasks: the proxy between every task view and its task model. It carries the task
// filters (ProxyFilter) and orders task rows: tasks with subtasks may come first, each column
// has its own key (finish, unwatched score, status, remaining hours, order among siblings,
// name), and equal keys fall back to the task name, always ascending. Names can be shown and
// sorted as custom path-qualified names.
//
//     auto* proxy = new ProxyTasks(view);
//     proxy->setTasksModel(tasks);
//     proxy->setDynamicSortFilter(false);
//     proxy->changeSortFilter(23, Qt::DescendingOrder);   // by finish, names ascending within
//
// ProxyFar keeps a model's shown parent row (parent-row mode 1) on top in both orders.
//
// The settings are the application's, read at each comparison; GUI thread only.
#pragma once

#include "proxyfilter.h"

#include <QString>

// The naming parts of a view's column settings: (first part, dropped trailing parts) for names
// and for parent paths; a first part of 0 means the plain form.
struct ColumnsSetting {
    QPair<int, int> nameParts{0, 0};
    QPair<int, int> parentParts{0, 0};
};

// What the task proxies read of the local settings and the GUI configuration.
struct TaskSortSettings {
    bool customNames = false;
    QString nameSeparator = QString(QChar(0x2023));
    QString parentNameSeparator = QStringLiteral(" ") + QChar(0x2023) + QStringLiteral(" ");
    bool sortTaskByOrder = false;
    bool isSortHasSubTasks = false;
};

class ProxyTasks : public ProxyFilter {
    Q_OBJECT
public:
    explicit ProxyTasks(QObject* parent = nullptr);

    // The session's settings, set by the application from its configuration.
    static TaskSortSettings& settings();

    void setTasksModel(IFaceAbstract* tasks);
    // Null switches custom names off for this proxy.
    void setColumnSettings(const ColumnsSetting* columns) { columnSettings = columns; }
    // Column 7 sorts by the modification time (20); column 0 of a tree by the name (4),
    // except for tracking (kind 23).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The name with the parts of its path from the first name part on, joined by the name
    // separator; the plain name without custom names.
    QString customName(const QString& parentPath, const QString& name) const;
    // The path's parts from the first parent-path part on, joined by the parent separator;
    // the path's inner part with that separator otherwise.
    QString customParentPath(const QString& parentPath) const;

    IFaceAbstract* model = nullptr;
    const ColumnsSetting* columnSettings = nullptr;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool zCustom(int firstPart) const;
    // The ordering by names, ascending in both orders.
    bool zNameRule(const QModelIndex& left, const QModelIndex& right, int a, int b) const;
    bool zNameColumnRule(const QModelIndex& left, const QModelIndex& right, const RowRef& ra, const RowRef& rb) const;
    // (order of the status, the assignee state that gave it)
    QPair<int, int> zStatusKey(const RowRef& row) const;
    int zUnwatchedScore(int id) const;
    CacheManager* zCache() const;
};

class ProxyFar : public ProxyTasks {
    Q_OBJECT
public:
    using ProxyTasks::ProxyTasks;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool zShowsParentRow() const;
};
