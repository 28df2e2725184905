// IFaceEvents and IFaceEventSearch: the messages of tasks and the message search hits.
//
// Both show cached message rows (the cache manager's message row cache) listed per parent in
// their list cache: IFaceEvents under the tasks it shows, IFaceEventSearch under parent 0.
// Every message that IFaceEvents shows and whose row is cached has two fixed child rows (its
// text and its attachments), which the cache manager announces when it stores the row:
//
//     IFaceCacheAbstract* messages = cache->createEventsModel(connection, 13, "forum");
//     messages->loadParent(taskId);       // the "eventList" answer fills the list
//
// Both are made by the cache manager as query receivers. GUI thread only.
#pragma once

#include "ifacecacheabstract.h"

#include "engine/querysender.h"

class IFaceEvents : public IFaceCachedRows {
    Q_OBJECT
public:
    // The message row columns shown.
    static constexpr int eventColumns = 14;

    explicit IFaceEvents(QObject* parent = nullptr);

    // Binds the model to its list cache and the message rows.
    void setCacheManager(CacheManager* manager) override;

    // Messages at the top; under a message with a cached row its two fixed rows.
    int rowCountOf(const QModelIndex& parent) const override;
    bool hasChildrenOf(const QModelIndex& parent) const override;
    int idOfRow(int row, const QModelIndex& parent) const override;
    int rowOfId(int id) const override;
    int parentIdOf(int id) const override;
    QVariant cellData(const QModelIndex& index, int role) const override;

    // Re-sorts the shown messages: the views lay them out again.
    void resort();

    // The id of fixed row `row` (0 or 1) of a message, and back: ids below -2 are fixed rows.
    static int fixedRowId(int message, int row) { return -3 - 2 * message - row; }
    static bool isFixedRow(int id) { return id < -2; }
    static int messageOf(int fixedId) { return (-3 - fixedId) / 2; }
};

class IFaceEventSearch : public IFaceCachedRows {
    Q_OBJECT
public:
    explicit IFaceEventSearch(QObject* parent = nullptr);

    void setCacheManager(CacheManager* manager) override;
};

// The cache manager's receivers of these models (cachemanagerreceivers.cpp).
namespace CSql {
template <> Vimu::Variant QueryReceiver<IFaceEvents>::result(int tag, const SqlTableRef& table, int queryId,
                                                  const PSql::Params& params);
template <> void QueryReceiver<IFaceEvents>::error(const QueryRef& query, const Vimu::Error& failure);
template <> Vimu::Variant QueryReceiver<IFaceEventSearch>::result(int tag, const SqlTableRef& table, int queryId,
                                                  const PSql::Params& params);
template <> void QueryReceiver<IFaceEventSearch>::error(const QueryRef& query, const Vimu::Error& failure);
} // namespace CSql
