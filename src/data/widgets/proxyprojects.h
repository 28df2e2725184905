// ProxyADUsers and ProxyProjects: the filters of two administration lists.
//
// ProxyADUsers narrows the directory users to those that match a user profile; ProxyProjects
// keeps the projects whose date (column 5) lies in a range, hiding flagged ones (column 3)
// unless asked to keep them:
//
//     projects->setDateFilter(from, to, !hideClosed->isChecked());
//     projects->setFilterEnabled(false);   // the page's filter is off
//
// Both leave the typed-text filter of QSortFilterProxyModel in force. GUI thread only.
#pragma once

#include "qmodelabstract.h"

class IFaceADUsers;

class ProxyADUsers : public QModelProxy {
    Q_OBJECT
public:
    using QModelProxy::QModelProxy;

    void setOnlyCoinciding(bool only);

    IFaceADUsers* model = nullptr;
    bool onlyCoinciding = false;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

class ProxyProjects : public QModelProxy {
    Q_OBJECT
public:
    static constexpr int flagColumn = 3;
    static constexpr int dateColumn = 5;

    using QModelProxy::QModelProxy;

    // Both bounds come together; `keepFlagged` keeps the flagged projects in.
    void setDateFilter(const QVariant& lower, const QVariant& upper, const QVariant& keepFlagged);
    void setFilterEnabled(bool enabled);

    bool filterEnabled = false;
    QVariant lowerDate;
    QVariant upperDate;
    QVariant keepFlagged;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
