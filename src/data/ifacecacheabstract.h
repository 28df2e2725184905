// IFaceCacheAbstract: the base of every model whose rows are objects the task cache keeps.
//
// It holds no rows either: its rows are the child lists of its loaded parents (`parents`),
// read from one of the cache manager's per-parent list caches, which all models of one list
// kind share. A flat model shows the loaded parents' lists one after another; a tree model
// (`hierarchical`) shows them at the top and the children of each row below it. The cache
// manager announces every change of a list to the models bound to that list cache, so views
// follow row by row.
//
//     model->setModelKey(11, "tasks");
//     model->setCacheManager(manager);      // a subclass then calls attachListCache(kind)
//     model->loadParent(42);                // rows: the cached children of 42
//
// A subclass supplies the cells (cellData) and the server side of its ids (uidOf, urlOf,
// projectIdOf, pathOf). GUI thread only.
#pragma once

#include "ifaceabstract.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QUrl>

class CacheManager;
class IdMap;
class ParentListCache;

class IFaceCacheAbstract : public IFaceAbstract {
    Q_OBJECT
public:
    struct PendingQuery {
        int count = 0;
        bool replace = false;
    };

    explicit IFaceCacheAbstract(QObject* parent = nullptr);
    // Unbinds from the cache manager while the list cache still exists.
    ~IFaceCacheAbstract() override;

    virtual void setCacheManager(CacheManager* manager);
    virtual void loadParent(int parentId);
    virtual void removeParent(int parentId);
    virtual void clear();
    virtual qint64 uidOf(int id) const = 0;
    virtual QUrl urlOf(int id) const = 0;

    // The rows read from the list cache: the loaded parents' lists at the top, in `parents`
    // order, and in a tree each row's own list below it.
    int firstRowOf(int parentId) const override;
    int rowOfId(int id) const override;
    int idOfRow(int row, const QModelIndex& parent) const override;
    int parentIdOf(int id) const override;
    int rowCountOf(const QModelIndex& parent) const override;
    bool hasChildrenOf(const QModelIndex& parent) const override;

    // Binds the model to the list cache of the kind (under the model's name).
    void attachListCache(int kind);
    // The cache manager lets go of the model (it is going away first).
    void detachCacheManager();
    QList<int> cachedIds() const;
    QList<int> childIds(int parentId) const;
    IdMap* idMap() const;
    bool showsParent(int parentId) const { return parents.contains(parentId); }
    void reloadParent(int parentId);
    void reloadParents(const QList<int>& parentIds);

    // The list requests in flight by query tag: how many answers are awaited and whether
    // every listed child must be read again (the force flag of the merge).
    bool isListPending(int tag) const { return pendingQueries.contains(tag); }
    bool pendingListFlag(int tag) const { return pendingQueries.value(tag).replace; }
    // One answer of the tag came: its count goes down, and at 0 the entry goes.
    void finishPendingList(int tag);

    ParentListCache* listCache = nullptr;
    CacheManager* cacheManager = nullptr;
    QMap<int, QDateTime> mtmById;
    QHash<int, PendingQuery> pendingQueries;
    QHash<int, int> pendingExpansions;

signals:
    void refreshed(const QList<int>& ids, bool force);
    void refreshed(qint64 uid, const QDateTime& mtm);
    void expanded(const QList<int>& ids, int count);
    void rowsChanged(const QList<int>& add, const QList<int>& removed);
    void errorUpdated(int procedure);
    void endQueried();
    void listParentChanged(const QList<int>& ids);
    void changedProjects(int usid, const QSet<qint64>& prj_ids);
    void changedProject(qint64 prj_id, const QDateTime& mtm);
    void changedInfo();
    void changedReports(const QSet<int>& ids, int user);
    void searchListChanged(const QList<int>& ids);
    void changedResource(int id);
    void sortChanged();

private:
    // Whether the id's row can be reached from the loaded parents; its parent's id when so.
    bool zReachable(int id, int* parentId) const;
    // The first top-level row of each loaded parent's block, and the row count at the end;
    // made on demand and forgotten at every row notice, since the lists change only between
    // a notice's two halves.
    const QList<int>& zRowBlocks() const;

    mutable QList<int> zBlocks;
    mutable QList<int> zBlocksParents;
};

// A cache-backed model whose cells are the cells of the rows one of the cache manager's row
// caches holds under the listed ids: column c of a row shows cell c of its cached row. Its
// column count is fixed (`shownColumns`), or, at -1, the number of the row cache's column
// names, which only models told of column insertions (the task models) may follow.
class IFaceCachedRows : public IFaceCacheAbstract {
    Q_OBJECT
public:
    explicit IFaceCachedRows(QObject* parent = nullptr, int shownColumns = -1);

    int columnCountOf(const QModelIndex& parent) const override;
    QVariant cellData(const QModelIndex& index, int role) const override;
    // The server id of the row's object; 0 when the id map does not hold it.
    qint64 uidOf(int id) const override;
    QUrl urlOf(int) const override { return QUrl(); }
    qint64 projectIdOf(int) const override { return -2; }
    QString pathOf(int) const override { return QString(); }

    RowCache* rowSource = nullptr;
    const int shownColumns;
};
