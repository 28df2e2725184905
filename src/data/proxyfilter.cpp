// The proxy filter and its family of filters.
#include "proxyfilter.h"

#include "cachedbmodels.h"
#include "cachemanager.h"
#include "ifaceattachs.h"
#include "ifacecacheabstract.h"
#include "ifacetasks.h"
#include "taskrow.h"
#include "traytasks.h"

#include "zoclock.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace ProxyFilters {

namespace {

bool isZero(double x)
{
    return x * x < 1e-16;
}

bool isHundred(double x)
{
    return (x - 100.0) * (x - 100.0) < 1e-16;
}

QString displayText(const QAbstractItemModel* model, int row, int column, const QModelIndex& parent)
{
    return model ? model->index(row, column, parent).data().toString() : QString();
}

// The status id of a "hex:hex" token as a variant; null for 0 or a text that is not hexadecimal.
QVariant hexId(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 16);
    return ok && id != 0 ? QVariant(id) : QVariant();
}

DateRange rangeOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<DateRange>())
        return value.value<DateRange>();
    if (value.canConvert<DateRange>())
        return value.value<DateRange>();
    const QVariantList pair = value.toList();
    return pair.size() == 2 ? DateRange(pair[0].toDateTime(), pair[1].toDateTime()) : DateRange();
}

} // namespace

// ---- Filter ----

Filter::Filter(int filterType, ProxyFilter* owner)
    : QObject(owner), type(filterType), proxy(owner), sourceModel(owner ? owner->sourceModel() : nullptr)
{
}

bool Filter::setValue(const QVariant& newValue, bool quiet)
{
    const bool on = !newValue.isNull();
    const bool changed = !(newValue == value);
    if (!changed && enabled == on)
        return false;
    if (changed)
        value = newValue;
    enabled = on;
    if (!quiet && proxy)
        proxy->changeSortFilter();
    emit changedFilter(type, enabled, value);
    return changed;
}

bool Filter::setEnabled(bool on, bool quiet)
{
    if (on == enabled)
        return false;
    enabled = on;
    if (!quiet && proxy)
        proxy->changeSortFilter();
    emit changedFilter(type, enabled, value);
    return true;
}

// ---- FilterTask ----

FilterTask::FilterTask(int filterType, ProxyFilter* owner, IFaceAbstract* taskModel)
    : Filter(filterType, owner), model(taskModel)
{
}

CacheManager* FilterTask::cache() const
{
    const auto* cached = qobject_cast<const IFaceCacheAbstract*>(model);
    return cached ? cached->cacheManager : nullptr;
}

int FilterTask::taskId(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!model)
        return -2;
    const int key = model->idOfRow(sourceRow, sourceParent);
    if (model->modelKind == 24 || model->modelKind == 25) {
        const CacheManager* manager = cache();
        return manager ? manager->plannedTaskIds.value(key, -2) : -2;
    }
    return key;
}

RowRef FilterTask::taskRow(int sourceRow, const QModelIndex& sourceParent) const
{
    return modelTaskRow(model, taskId(sourceRow, sourceParent));
}

template <class Base> int UStat<Base>::taskId(int sourceRow, const QModelIndex& sourceParent) const
{
    const int record = FilterTask::taskId(sourceRow, sourceParent);
    const CacheManager* manager = this->cache();
    return manager ? manager->reportPairs->value(record, -2) : -2;
}

template class UStat<FilterUniverse>;
template class UStat<FilterProject>;
template class UStat<FilterStart>;
template class UStat<FilterStatus>;
template class UStat<FilterActivity>;
template class UStat<FilterSubscripted>;
template class UStat<FilterUnwatched>;
template class UStat<FilterReferences>;

// ---- The family ----

FilterParents::FilterParents(ProxyFilter* owner, int textColumn) : Filter(0, owner), column(textColumn) {}

bool FilterParents::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const QString text = displayText(sourceModel, sourceRow, column, sourceParent);
    for (const QString& part : value.toStringList()) {
        if (text.contains(part, Qt::CaseSensitive))
            return true;
    }
    return false;
}

FilterDone::FilterDone(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(1, owner, taskModel) {}

bool FilterDone::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const RowRef row = taskRow(sourceRow, sourceParent);
    return !row || FilterProgress::fits(cellOf(row, TaskCol::Progress).toDouble(), 2);
}

FilterCanDo::FilterCanDo(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(2, owner, taskModel) {}

bool FilterCanDo::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const RowRef row = taskRow(sourceRow, sourceParent);
    return !row || !taskFlag(row, TaskFlag::CannotDo);
}

FilterLinks::FilterLinks(ProxyFilter* owner, int textColumn) : Filter(3, owner), column(textColumn) {}

bool FilterLinks::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const int direction = value.toInt();
    if (direction != 1 && direction != 2)
        return true;
    const QString word = direction == 1 ? QCoreApplication::translate("ProxyFilters::FilterLinks", "to")
                                        : QCoreApplication::translate("ProxyFilters::FilterLinks", "from");
    return displayText(sourceModel, sourceRow, column, sourceParent) == word;
}

FilterUniverse::FilterUniverse(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(4, owner, taskModel) {}

bool FilterUniverse::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const int universe = value.toInt();
    if (universe == 0)
        return true;
    const RowRef row = taskRow(sourceRow, sourceParent);
    CacheManager* manager = cache();
    if (!row || !manager)
        return true;
    const RowRef project = manager->cacheDbModels->projectRow(QVariant(cellOf(row, TaskCol::Project).toLongLong()));
    return !project || cellOf(project, 9).toInt() == universe;
}

FilterProject::FilterProject(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(5, owner, taskModel) {}

bool FilterProject::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const RowRef row = taskRow(sourceRow, sourceParent);
    if (!row)
        return true;
    const qint64 project = cellOf(row, TaskCol::Project).toLongLong();
    for (const QVariant& id : value.toList()) {
        if (id.toLongLong() == project)
            return true;
    }
    return false;
}

FilterStart::FilterStart(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(6, owner, taskModel) {}

bool FilterStart::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const RowRef row = taskRow(sourceRow, sourceParent);
    if (!row)
        return true;
    const QDateTime start = taskStartTime(row);
    if (!start.isValid())
        return true;
    return !(ZoClock::today().addDays(value.toInt()) < start.date());
}

FilterStartStop::FilterStartStop(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(7, owner, taskModel) {}

bool FilterStartStop::setKeptIds(const QSet<int>& ids)
{
    keptIds = ids;
    return true;
}

bool FilterStartStop::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!keptIds.isEmpty() && sourceModel) {
        const int id = static_cast<int>(static_cast<qintptr>(sourceModel->index(sourceRow, 0, sourceParent).internalId()));
        if (id < 0 || keptIds.contains(id))
            return true;
    }
    const RowRef row = taskRow(sourceRow, sourceParent);
    if (!row)
        return true;
    const DateRange range = rangeOf(value);
    return taskStartTime(row) < range.second && range.first < taskFinishTime(row);
}

FilterProgress::FilterProgress(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(8, owner, taskModel) {}

bool FilterProgress::fits(double x, int mode)
{
    switch (mode) {
    case 1:
        return isZero(x);
    case 2:
        return !isHundred(x);
    case 3:
        return !isZero(x) && !isHundred(x);
    case 4:
        return isHundred(x);
    default:
        return true;
    }
}

bool FilterProgress::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const RowRef row = taskRow(sourceRow, sourceParent);
    return !row || fits(cellOf(row, TaskCol::Progress).toDouble(), value.toInt());
}

bool FilterProgressUStat::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const CacheManager* manager = cache();
    const RowRef record = manager ? manager->userReportRows->row(taskId(sourceRow, sourceParent)) : RowRef();
    if (!record)
        return true;
    const double summed = cellOf(record, 10).toDouble();
    const int count = cellOf(record, 11).toInt();
    return fits(count == 0 ? summed : summed / count, value.toInt());
}

FilterStatus::FilterStatus(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(9, owner, taskModel) {}

bool FilterStatus::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const QVariantList hidden = value.toList();
    const RowRef row = taskRow(sourceRow, sourceParent);
    if (!row)
        return true;
    const QString states = cellOf(row, TaskCol::States).toString();
    if (states.isEmpty())
        return !hidden.contains(cellOf(row, TaskCol::Status));
    for (const QString& part : states.split(QLatin1Char(' '))) {
        const QStringList fields = part.split(QLatin1Char(':'));
        if (fields.size() != 2)
            continue;
        if (!hidden.contains(hexId(fields[0])))
            return true;
    }
    return false;
}

FilterActivity::FilterActivity(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(10, owner, taskModel) {}

bool FilterActivity::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    static const QRegularExpression token(QStringLiteral("(A:[A-Fa-fN0-9]+:[A-Fa-fN0-9]+)"));
    const QVariantList hidden = value.toList();
    const RowRef row = taskRow(sourceRow, sourceParent);
    if (!row)
        return true;
    const QString states = cellOf(row, TaskCol::States).toString();
    const QVariant own = cellOf(row, TaskCol::Activity);
    if (states.isEmpty())
        return !hidden.contains(own);
    if (own.toLongLong() != 0 && !hidden.contains(own))
        return true;
    QRegularExpressionMatchIterator it = token.globalMatch(states);
    while (it.hasNext()) {
        const QStringList fields = it.next().captured(1).split(QLatin1Char(':'));
        bool ok = false;
        const qint64 activity = fields.value(1).toLongLong(&ok, 16);
        if (!hidden.contains(QVariant(ok ? activity : qint64(0))))
            return true;
    }
    return false;
}

FilterFavorite::FilterFavorite(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(11, owner, taskModel) {}

bool FilterFavorite::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const CacheManager* manager = cache();
    return manager && manager->tray && manager->tray->inSet(TrayTasks::Favorites, taskId(sourceRow, sourceParent));
}

FilterSubscripted::FilterSubscripted(ProxyFilter* owner, IFaceAbstract* taskModel)
    : FilterTask(12, owner, taskModel)
{
}

bool FilterSubscripted::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const int id = taskId(sourceRow, sourceParent);
    const RowRef row = modelTaskRow(model, id);
    if (!row)
        return true;
    const CacheManager* manager = cache();
    return taskFlag(row, TaskFlag::Subscribed)
           || (manager && manager->tray && manager->tray->inSet(TrayTasks::Subscriptions, id));
}

FilterUnwatched::FilterUnwatched(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(13, owner, taskModel) {}

bool FilterUnwatched::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const CacheManager* manager = cache();
    return manager && manager->tray && manager->tray->hasUnwatched(taskId(sourceRow, sourceParent));
}

FilterReferences::FilterReferences(ProxyFilter* owner, IFaceAbstract* taskModel) : FilterTask(14, owner, taskModel)
{
}

bool FilterReferences::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const RowRef row = taskRow(sourceRow, sourceParent);
    return !row || !taskFlag(row, TaskFlag::Reference);
}

FilterDelPlugins::FilterDelPlugins(ProxyFilter* owner) : Filter(15, owner) {}

bool FilterDelPlugins::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* current = proxy ? proxy->sourceModel() : nullptr;
    if (!current)
        return true;
    return (current->index(sourceRow, 4, sourceParent).data().toInt() & 3) == 0;
}

bool FilterAttachs::accepts(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* attachs = qobject_cast<const IFaceAttachs*>(proxy ? proxy->sourceModel() : nullptr);
    if (!attachs)
        return true;
    const QModelIndex index = attachs->index(sourceRow, 0, sourceParent);
    const int id = static_cast<int>(static_cast<qintptr>(index.internalId()));
    if (!attachs->holds(id))
        return true;
    return acceptsAttachment(*attachs, id, index);
}

bool FilterLatestAttachs::acceptsAttachment(const IFaceAttachs& model, int id, const QModelIndex&) const
{
    // A group without an entry shows none of its attachments.
    const auto latest = model.latestAttachs.constFind(model.groupOf(id));
    return latest != model.latestAttachs.constEnd() ? *latest == id : id == -2;
}

bool FilterLatestReviews::acceptsAttachment(const IFaceAttachs& model, int id, const QModelIndex&) const
{
    return model.latestReviews.value(model.groupOf(id)).contains(id);
}

bool FilterAttachFlag::acceptsAttachment(const IFaceAttachs& model, int, const QModelIndex& index) const
{
    return (model.attachmentRecord(index).flags >> bit) & 1;
}

} // namespace ProxyFilters

// ---- ProxyFilter ----

ProxyFilter::ProxyFilter(QObject* parent) : QModelProxy(parent) {}

ProxyFilter::~ProxyFilter()
{
    qDeleteAll(filters);
    filters.clear();
}

bool ProxyFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    for (const ProxyFilters::Filter* filter : filters) {
        if (filter->enabled && !filter->accepts(sourceRow, sourceParent))
            return false;
    }
    return QModelProxy::filterAcceptsRow(sourceRow, sourceParent);
}

void connectFilterChanged(ProxyFilter* proxy, ProxyFilters::Filter* filter)
{
    proxy->filters.insert(filter->type, filter);
    QObject::connect(filter, &ProxyFilters::Filter::changedFilter, proxy, &ProxyFilter::changedFilter,
                     Qt::UniqueConnection);
}

RowRef modelTaskRow(const IFaceAbstract* model, int id)
{
    const auto* cached = qobject_cast<const IFaceCachedRows*>(model);
    return cached && cached->rowSource ? cached->rowSource->row(id) : RowRef();
}
