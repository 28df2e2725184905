// IFaceADUsers: the users of the organisation's directory, one model for the session
// (CacheManager::adUsersModel). It is not bound to the task cache: a result of directory
// users replaces its rows, and clearing it announces the removal of them all.
//
//     adUsers->loadUsers(table);      // one row per user, the result's cells
//
// Made by the cache manager as a query receiver named "modelADUsers". GUI thread only.
#pragma once

#include "ifacecacheabstract.h"

#include "engine/querysender.h"

class IFaceADUsers : public IFaceCacheAbstract {
    Q_OBJECT
public:
    explicit IFaceADUsers(QObject* parent = nullptr);

    // Replaces the rows with the result's, announced as a removal and an insertion.
    void loadUsers(const SqlTable& table);
    void clear() override;

    int rowCountOf(const QModelIndex& parent) const override;
    int columnCountOf(const QModelIndex& parent) const override;
    bool hasChildrenOf(const QModelIndex& parent) const override { return !parent.isValid(); }
    int idOfRow(int row, const QModelIndex& parent) const override;
    int rowOfId(int id) const override;
    QVariant cellData(const QModelIndex& index, int role) const override;
    qint64 uidOf(int id) const override;
    QUrl urlOf(int) const override { return QUrl(); }
    qint64 projectIdOf(int) const override { return -2; }
    QString pathOf(int) const override { return QString(); }

    // The users' rows in result order; a row's id is its position plus one.
    QList<RowRef> users;
    QStringList userColumns;
    // The column count once a result has named them, kept while rows come and go.
    int shownColumns = 0;
    // The ids of the directory users that match a user profile of the universe.
    QSet<int> coincidingIds;
};

// The cache manager's receivers of these models (cachemanagerreceivers.cpp).
namespace CSql {
template <> Vimu::Variant QueryReceiver<IFaceADUsers>::result(int tag, const SqlTableRef& table, int queryId,
                                                  const PSql::Params& params);
template <> void QueryReceiver<IFaceADUsers>::error(const QueryRef& query, const Vimu::Error& failure);
} // namespace CSql
