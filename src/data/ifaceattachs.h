// IFaceAttachs: a list of attachments (the attachments of a page, of a message, or the hits
// of a search), shared by name through the cache manager (createAttachsModel).
//
// Its rows are attachment ids listed per parent in its list cache (parent 0 for a flat
// list); the cells are the cached attachment rows, whose column 10 is the attachment's id
// and column 1 its message. A result of attachment rows is stored and listed in one step:
//
//     attachs->applyListResult(table, {0});      // rows cached, parent 0 lists them
//
// Made by the cache manager as a query receiver with its own sender. GUI thread only.
#pragma once

#include "filerow.h"
#include "ifacecacheabstract.h"

#include "engine/querysender.h"

class IFaceAttachs : public IFaceCachedRows {
    Q_OBJECT
public:
    // Column of an attachment row that holds the attachment's server id.
    static constexpr int idColumn = 10;
    static constexpr int attachColumns = 12;

    explicit IFaceAttachs(QObject* parent = nullptr);

    // Binds the model to its list cache and the attachment rows.
    void setCacheManager(CacheManager* manager) override;

    // Stores the rows and makes each listed parent's list the rows' attachments, with row
    // notices; refreshes those parents and emits listChanged with the stored ids.
    void applyListResult(const SqlTable& table, const QList<int>& parentIds);
    // With exactly one shown parent: its list becomes the ids, with row notices.
    void applyChangedList(const QList<int>& ids);
    // With exactly one shown parent: stores the rows and adds their ids to its list.
    void applyRowsToParent(const SqlTable& table);
    // The rows of every shown parent changed.
    void refreshParents();

    // The local ids of the attachments of the rows, new ones made.
    QList<int> attachmentIds(const SqlTable& table);

    // Whether the model's row table holds the attachment.
    bool holds(int id) const { return rowSource && rowSource->contains(id); }
    // The group of a held attachment (column 3 of its row); -2 when it is not held.
    int groupOf(int id) const;
    // The file record of the attachment of an index, with its flags word; empty when the
    // attachment or its group is not cached.
    AttachmentRecord attachmentRecord(const QModelIndex& index) const;

    // Per group: the latest attachment, and the latest reviews; filled by the viewer.
    QHash<int, int> latestAttachs;
    QHash<int, QSet<int>> latestReviews;
};

// The cache manager's receivers of these models (cachemanagerreceivers.cpp).
namespace CSql {
template <> Vimu::Variant QueryReceiver<IFaceAttachs>::result(int tag, const SqlTableRef& table, int queryId,
                                                  const PSql::Params& params);
template <> void QueryReceiver<IFaceAttachs>::error(const QueryRef& query, const Vimu::Error& failure);
} // namespace CSql
