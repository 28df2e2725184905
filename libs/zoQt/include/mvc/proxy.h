// The proxies of the library's lists: ProxyObject, the sort-and-filter proxy behind a VList,
// and Proxy<T>, which adds pluggable filter objects (PFilter) and sorter objects (PSorter) for
// a source model of type T, owned by the proxy (<zolinks.h>).
//
// A row is hidden by the first filter object that rejects it, unless its id is pinned; every
// row, pinned or not, must pass the typed-text filter of QSortFilterProxyModel as well. Two
// rows are ordered by the first sorter that decides, else by the standard comparison.
//
//     auto* proxy = new Proxy<TagsModel>(list);
//     auto* hidden = new FId<Proxy<TagsModel>, 1>(proxy);  // the proxy deletes it
//     hidden->ids = {4, 7};
//     new SFakeRow<Proxy<TagsModel>, 1>(proxy);             // the extra row goes last
//     proxy->setModel(tags);                                // follows tags' changed()
//
// T is a model with the signal changed() and idOfRow(int); a row's id is the internal id of
// its index in column 0. Sorting runs only on changeSortFilter and Qt's own resets (dynamic
// sorting is off). GUI thread.
#pragma once

#include "zolinks.h"

#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>

class ProxyObject : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ProxyObject(QObject* parent = nullptr);
    ~ProxyObject() override;

    // -1: the source order.
    int sortColumn = -1;

public slots:
    void changeFilter();
    void changeSortFilter();
};

template <class T> class Proxy : public ProxyObject, public ServerOwn<Proxy<T>, PSorter>, public ServerOwn<Proxy<T>, PFilter> {
public:
    using Sorters = ServerOwn<Proxy<T>, PSorter>;
    using Filters = ServerOwn<Proxy<T>, PFilter>;

    explicit Proxy(QObject* parent = nullptr) : ProxyObject(parent) {}

    // Shows the model: a new one moves the changed() connection to it and sorts again.
    void setModel(T* model)
    {
        if (model != source) {
            if (source)
                QObject::disconnect(source, SIGNAL(changed()), this, SLOT(changeSortFilter()));
            source = model;
            if (model)
                QObject::connect(model, SIGNAL(changed()), this, SLOT(changeSortFilter()), Qt::UniqueConnection);
            QSortFilterProxyModel::setSourceModel(model);
            changeSortFilter();
            return;
        }
        QSortFilterProxyModel::setSourceModel(model);
    }
    void setSourceModel(QAbstractItemModel* model) override { QSortFilterProxyModel::setSourceModel(model); }
    // Rows no filter object may hide.
    void setPinnedIds(const QSet<int>& ids)
    {
        pinnedIds = ids;
        invalidateFilter();
    }

    QPointer<T> source;
    QSet<int> pinnedIds;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        const QAbstractItemModel* model = sourceModel();
        if (!model)
            return false;
        const int id = static_cast<int>(model->index(sourceRow, 0, sourceParent).internalId());
        if (!pinnedIds.contains(id))
            for (const PFilter* filter : Filters::clients())
                if (filter->rejects(sourceRow, sourceParent))
                    return false;
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    }
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        for (const PSorter* sorter : Sorters::clients()) {
            const int decision = sorter->compare(left, right);
            if (decision != 0)
                return (decision & 1) != 0;
        }
        return QSortFilterProxyModel::lessThan(left, right);
    }
};

// Hides the rows whose ids it holds.
template <class P, int N = 1> class FId : public ServerOwn<P, PFilter>::Client {
public:
    explicit FId(P* owner) : ServerOwn<P, PFilter>::Client(owner) {}

    bool rejects(int sourceRow, const QModelIndex&) const override
    {
        if (ids.isEmpty())
            return false;
        const auto* model = this->owner()->source.data();
        return model && ids.contains(model->idOfRow(sourceRow));
    }

    QSet<int> ids;
};

// Keeps rows without a display value (the extra row) behind the others.
template <class P, int N = 1> class SFakeRow : public ServerOwn<P, PSorter>::Client {
public:
    explicit SFakeRow(P* owner) : ServerOwn<P, PSorter>::Client(owner) {}

    int compare(const QModelIndex& left, const QModelIndex&) const override
    {
        if (!left.model() || left.data(Qt::DisplayRole).isNull())
            return 2;
        return 0;
    }
};
