// Task rows of any length and cell type (column-38 tokens, assignee texts, day counts that
// are no moment) read through the task-row accessors, the links and the task proxy's filters
// and orderings: nothing may crash or read past a row.

#include "cachedbmodels.h"
#include "cachemanager.h"
#include "ifacetasks.h"
#include "proxytasks.h"
#include "taskrow.h"

#include "support/fuzzsupport.h"

#include <QDateTime>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

const char* const states[] = {"1f:a9",  "1f:a9 2b:c1", "A:1:2", "x 1f:a9:", "N:N", "ffffffffffffffffffff:1",
                              ":",      " ",           "",      "A:zz:1 A:c:1", "7:-1 8:2", "1a:5  2b:0"};
const char* const assignees[] = {"12; ; 40", ";;", " 7 ;x;", "99999999999999999999", "", "12", "; 40 ;"};
const char* const paths[] = {"/Alpha/Design/", "", "/", "//x//", "/a?b#c/%41/", "R&D <b>"};

double days(fuzz::Bytes& in)
{
    switch (in.next() % 6) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return 1e300;
    case 3: return -(in.next() * 97.5);
    default: return in.next() * 13.25 + in.next() / 256.0;
    }
}

// A cell for the column: of the column's own kind or of any other.
QVariant cell(fuzz::Bytes& in, int column)
{
    const int kind = in.next() % 8;
    if (kind == 0)
        return QVariant();
    if (kind == 1)
        return in.pick(states);
    if (kind == 2)
        return in.next() % 5 == 0 ? QVariant(qint64(-1)) : QVariant(qint64(in.next() % 12));
    switch (column) {
    case TaskCol::States: return in.pick(states);
    case TaskCol::Assignees: return in.pick(assignees);
    case TaskCol::Path: return in.pick(paths);
    case TaskCol::Start:
    case TaskCol::Duration:
    case TaskCol::PinnedStart:
    case TaskCol::PinnedFinish: return days(in);
    case TaskCol::Flags: return static_cast<qint64>(static_cast<quint64>(in.next()) << (in.next() % 64));
    case TaskCol::Order:
    case TaskCol::Progress: return in.next() / 2.5;
    default: return QString::number(in.next());
    }
}

CacheManager& manager()
{
    static CacheManager* cache = [] {
        // Projects with no known universe are asked of the registry, which logs.
        fuzz::startProcess("accessors_fuzz");
        auto* made = new CacheManager;
        for (qint64 status = 0; status < 48; ++status)
            made->cacheDbModels->statusRows.insert(status, RowRef(new SqlTable::Row{status, "s", int(status % 8), int(status)}));
        for (qint64 user : {7, 12, 40})
            made->cacheDbModels->userRows.insert(user, RowRef(new SqlTable::Row{user, "u"}));
        for (qint64 project = 0; project < 12; ++project)
            made->projectUniverses.insert(project, int(project % 3));
        for (int c = 0; c < TaskCol::Count; ++c)
            made->taskRowCache->columns << QString::number(c);
        made->webPrefix = QStringLiteral("https://app.example.com/");
        made->clusterLookup = [](qint64 id, int) { return int(id % 3); };
        return made;
    }();
    return *cache;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    CacheManager& cache = manager();
    cache.taskRowCache->clear();
    ParentListCache* tree = cache.listCache(0, QString());
    tree->clear();

    const int parent = cache.localId(1000);
    QList<int> ids;
    SqlTable result;
    const int count = 1 + in.next() % 10;
    for (int i = 0; i < count; ++i) {
        const int width = in.next() % 45;
        SqlTable::Row row;
        for (int c = 0; c < width; ++c)
            row.append(cell(in, c));
        const RowRef shared(new SqlTable::Row(row));
        const int id = cache.localId(2000 + i);
        cache.taskRowCache->store(id, shared);
        result.rows.append(shared);
        ids.append(id);
    }
    storeParentList(*tree, parent, 0, ids, QDateTime());

    for (int id : ids) {
        const RowRef row = cache.taskRowCache->row(id);
        (void)taskStartDays(row);
        (void)taskFinishDays(row);
        (void)cache.taskStart(id);
        (void)cache.taskFinish(id);
        (void)cache.taskParentId(id);
        (void)cache.taskStatusValue(id);
        (void)cache.taskStatusRowById(id);
        (void)cache.taskAssigneesById(id);
        (void)cache.siblingTask(id, in.next() % 2);
        (void)cache.taskProjectName(cache.idMap->serverId(id));
        (void)cache.taskUrl(id, in.next() % 2, in.next() - 2);
    }
    (void)cache.tasksUniverseIds(ids);
    (void)cache.hasChildNamed(in.pick(paths), parent);
    cache.collectRightsMasks(result);
    (void)webLinksOf(cache.taskUrls(ids, false), cache.webPrefix, cache.clusterLookup);

    // The filters and orderings over the same rows.
    IFaceTasks model;
    model.hierarchical = true;
    model.setModelKey(0, QString());
    model.setCacheManager(&cache);
    model.loadParent(parent);
    ProxyTasks proxy;
    proxy.setTasksModel(&model);
    ProxyTasks::settings().isSortHasSubTasks = in.next() % 2;
    ProxyTasks::settings().sortTaskByOrder = in.next() % 2;
    auto* status = new ProxyFilters::FilterStatus(&proxy, &model);
    auto* activity = new ProxyFilters::FilterActivity(&proxy, &model);
    auto* progress = new ProxyFilters::FilterProgress(&proxy, &model);
    connectFilterChanged(&proxy, status);
    connectFilterChanged(&proxy, activity);
    connectFilterChanged(&proxy, progress);
    status->setValue(QVariantList{qint64(in.next() % 48)}, true);
    activity->setValue(QVariantList{qint64(in.next() % 12)}, true);
    progress->setValue(in.next() % 5, true);
    for (int column : {4, 16, 23, 36, 38, 39, 7, 0}) {
        proxy.sort(column, in.next() % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        (void)proxy.rowCount();
    }
    return 0;
}
