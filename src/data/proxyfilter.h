// ProxyFilter: a proxy that carries small filter objects, each under a type number; a source
// row passes when every enabled filter accepts it and the proxy's own text filter does too.
//
// The windows make the filters with their type and the proxy (after the proxy's source model
// is set: a filter keeps the source it was made with), install them and feed them from their
// controls. A null value switches a filter off, any other value switches it on:
//
//     auto* proxy = new ProxyFilter(view);
//     proxy->setSourceModel(tasks);
//     connectFilterChanged(proxy, new ProxyFilters::FilterStatus(proxy, tasks));
//     proxy->find(9)->setValue(QVariantList{qint64(0x1a)}, false);   // re-filters
//
// Several changes at once go quiet and end with one resetFilter(). Filters that judge a task
// read its cached row; a row whose task is not cached passes them. GUI thread only.
#pragma once

#include "qmodelabstract.h"
#include "rowcache.h"

#include <QDateTime>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QVariant>

class CacheManager;
class IFaceAbstract;
class IFaceAttachs;

class ProxyFilter;

namespace ProxyFilters {

// The value of the start and stop filter: (from, to).
using DateRange = QPair<QDateTime, QDateTime>;

class Filter : public QObject {
    Q_OBJECT
public:
    Filter(int type, ProxyFilter* proxy);

    // Whether the source row passes; asked only while the filter is enabled.
    virtual bool accepts(int sourceRow, const QModelIndex& sourceParent) const = 0;
    // A new value (null: off); false when neither the value nor the state changed. Quiet: the
    // proxy is not re-filtered. changedFilter is emitted either way.
    bool setValue(const QVariant& newValue, bool quiet);
    bool setEnabled(bool on, bool quiet);

    const int type;
    bool enabled = false;
    ProxyFilter* const proxy;
    QAbstractItemModel* const sourceModel;
    QVariant value;

signals:
    void changedFilter(int type, bool enabled, const QVariant& data);
};

// A filter that judges the task of a row of a data-interface model.
class FilterTask : public Filter {
    Q_OBJECT
public:
    FilterTask(int type, ProxyFilter* proxy, IFaceAbstract* model);

    // The task's local id, or -2.
    virtual int taskId(int sourceRow, const QModelIndex& sourceParent) const;
    // The task's cached row, or an empty reference.
    RowRef taskRow(int sourceRow, const QModelIndex& sourceParent) const;
    // The cache manager of the model; null for a model outside the task cache.
    CacheManager* cache() const;

    IFaceAbstract* const model;
};

// Type 0: the display text of `column` holds one of the strings (an empty list passes nothing).
class FilterParents : public Filter {
    Q_OBJECT
public:
    FilterParents(ProxyFilter* proxy, int column);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
    const int column;
};

// Type 1: progress not 100.
class FilterDone : public FilterTask {
    Q_OBJECT
public:
    FilterDone(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 2: flag 60 clear.
class FilterCanDo : public FilterTask {
    Q_OBJECT
public:
    FilterCanDo(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 3: direction 1 keeps the rows whose `column` reads "to", 2 those that read "from".
class FilterLinks : public Filter {
    Q_OBJECT
public:
    FilterLinks(ProxyFilter* proxy, int column);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
    const int column;
};

// Type 4: the task's project lies in the universe (0: any).
class FilterUniverse : public FilterTask {
    Q_OBJECT
public:
    FilterUniverse(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 5: the task's project is one of the list.
class FilterProject : public FilterTask {
    Q_OBJECT
public:
    FilterProject(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 6: the task starts no later than today plus the value in days.
class FilterStart : public FilterTask {
    Q_OBJECT
public:
    FilterStart(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 7: the task overlaps the range (from, to); rows whose index id is kept always pass.
class FilterStartStop : public FilterTask {
    Q_OBJECT
public:
    FilterStartStop(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
    bool setKeptIds(const QSet<int>& ids);
    QSet<int> keptIds;
};

// Type 8: 1 not started, 2 not done, 3 in progress, 4 done; any other mode passes all.
class FilterProgress : public FilterTask {
    Q_OBJECT
public:
    FilterProgress(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
    // Whether a progress fits the mode.
    static bool fits(double progress, int mode);
};

// Type 9: the task has a status (its own, or one of its assignees') that is not hidden.
class FilterStatus : public FilterTask {
    Q_OBJECT
public:
    FilterStatus(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 10: the task has an activity (its own, or one of its assignees') that is not hidden.
class FilterActivity : public FilterTask {
    Q_OBJECT
public:
    FilterActivity(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 11: a favourite of the tray.
class FilterFavorite : public FilterTask {
    Q_OBJECT
public:
    FilterFavorite(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 12: subscribed (flag 39, or in the tray's subscriptions).
class FilterSubscripted : public FilterTask {
    Q_OBJECT
public:
    FilterSubscripted(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 13: the tray has something unwatched for the task.
class FilterUnwatched : public FilterTask {
    Q_OBJECT
public:
    FilterUnwatched(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 14: not a reference (flag 61 clear).
class FilterReferences : public FilterTask {
    Q_OBJECT
public:
    FilterReferences(ProxyFilter* proxy, IFaceAbstract* model);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Type 15: a plug-in whose state (column 4) has neither bit 0 nor bit 1 (not deleted).
class FilterDelPlugins : public Filter {
    Q_OBJECT
public:
    explicit FilterDelPlugins(ProxyFilter* proxy);
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Types 16 to 19 judge the attachments of an attachment model (IFaceAttachs) that is the
// proxy's source when asked; rows of any other model, and attachments the model does not
// hold, pass.
class FilterAttachs : public Filter {
    Q_OBJECT
public:
    using Filter::Filter;
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;

protected:
    // The held attachment of the row (its local id) in the model.
    virtual bool acceptsAttachment(const IFaceAttachs& model, int id, const QModelIndex& index) const = 0;
};

// Type 16: the latest attachment of its group.
class FilterLatestAttachs : public FilterAttachs {
    Q_OBJECT
public:
    explicit FilterLatestAttachs(ProxyFilter* proxy) : FilterAttachs(16, proxy) {}

protected:
    bool acceptsAttachment(const IFaceAttachs& model, int id, const QModelIndex& index) const override;
};

// Type 17: among the latest reviews of its group.
class FilterLatestReviews : public FilterAttachs {
    Q_OBJECT
public:
    explicit FilterLatestReviews(ProxyFilter* proxy) : FilterAttachs(17, proxy) {}

protected:
    bool acceptsAttachment(const IFaceAttachs& model, int id, const QModelIndex& index) const override;
};

// Type 18: a version (bit 1 of the record's flags); type 19: approved (bit 0).
class FilterAttachFlag : public FilterAttachs {
    Q_OBJECT
public:
    FilterAttachFlag(int type, ProxyFilter* proxy, int bit) : FilterAttachs(type, proxy), bit(bit) {}
    const int bit;

protected:
    bool acceptsAttachment(const IFaceAttachs& model, int id, const QModelIndex& index) const override;
};

class FilterVersions : public FilterAttachFlag {
    Q_OBJECT
public:
    explicit FilterVersions(ProxyFilter* proxy) : FilterAttachFlag(18, proxy, 1) {}
};

class FilterApproved : public FilterAttachFlag {
    Q_OBJECT
public:
    explicit FilterApproved(ProxyFilter* proxy) : FilterAttachFlag(19, proxy, 0) {}
};

// The variants for a user's task statistics (model kind 5), whose rows are statistics records:
// the record's task is judged.
template <class Base> class UStat : public Base {
public:
    using Base::Base;
    int taskId(int sourceRow, const QModelIndex& sourceParent) const override;
};

extern template class UStat<FilterUniverse>;
extern template class UStat<FilterProject>;
extern template class UStat<FilterStart>;
extern template class UStat<FilterStatus>;
extern template class UStat<FilterActivity>;
extern template class UStat<FilterSubscripted>;
extern template class UStat<FilterUnwatched>;
extern template class UStat<FilterReferences>;

using FilterUniverseUStat = UStat<FilterUniverse>;
using FilterProjectUStat = UStat<FilterProject>;
using FilterStartUStat = UStat<FilterStart>;
using FilterStatusUStat = UStat<FilterStatus>;
using FilterActivityUStat = UStat<FilterActivity>;
using FilterSubscriptedUStat = UStat<FilterSubscripted>;
using FilterUnwatchedUStat = UStat<FilterUnwatched>;
using FilterReferencesUStat = UStat<FilterReferences>;

// Type 8 over statistics records: the progress is the record's summed progress (column 10)
// over its count of tasks (column 11).
class FilterProgressUStat : public FilterProgress {
    Q_OBJECT
public:
    using FilterProgress::FilterProgress;
    bool accepts(int sourceRow, const QModelIndex& sourceParent) const override;
};

} // namespace ProxyFilters

class ProxyFilter : public QModelProxy {
    Q_OBJECT
public:
    explicit ProxyFilter(QObject* parent = nullptr);
    ~ProxyFilter() override;

    // The filter of the type, or null.
    ProxyFilters::Filter* find(int type) const { return filters.value(type); }

    QMap<int, ProxyFilters::Filter*> filters;

signals:
    void changedFilter(int type, bool enabled, const QVariant& data);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Installs the filter under its type (a filter there before leaves the map and lives on as the
// proxy's child) and passes its changes on as the proxy's.
void connectFilterChanged(ProxyFilter* proxy, ProxyFilters::Filter* filter);

// The cached task row of an id in a data-interface model's row table; empty when not there.
RowRef modelTaskRow(const IFaceAbstract* model, int id);
