// IFaceFilterTree: the tree of a task filter's choices, shared by name through the cache
// manager (filterTreeModel). It sends no queries of its own: what fills its list cache is
// the filter's business. So far it shows the ids of its cached lists as a tree.
// GUI thread only.
#pragma once

#include "ifacecacheabstract.h"

class IFaceFilterTree : public IFaceCachedRows {
    Q_OBJECT
public:
    explicit IFaceFilterTree(QObject* parent = nullptr) : IFaceCachedRows(parent, 1) {}

    // Binds the model to the list cache of its kind and name.
    void setCacheManager(CacheManager* manager) override
    {
        IFaceCachedRows::setCacheManager(manager);
        attachListCache(modelKind);
    }

    QVariant cellData(const QModelIndex& index, int) const override
    {
        return static_cast<int>(static_cast<qintptr>(index.internalId()));
    }
};
