// Sorting and filtering 100 000 tasks through the task proxy, beside the floor.
//
// One flat task model shows 100 000 cached task rows. ProxyTasks sorts it by name, by finish
// and by status, and filters it by progress and status; the floor is QSortFilterProxyModel on
// the same model, sorting the name column and filtering it by a fixed text, with Qt's plain
// text compare. Times are the best of three runs.
//
//   data_proxytasks_bench          prints times in ms and the ratio to the floor
#include "cachedbmodels.h"
#include "cachemanager.h"
#include "ifacetasks.h"
#include "proxytasks.h"
#include "taskrow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kTasks = 100000;
constexpr int kRuns = 3;

double bestMs(const std::function<void()>& work)
{
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CacheManager manager;
    for (int c = 0; c < TaskCol::Count; ++c)
        manager.taskRowCache->columns << QStringLiteral("c%1").arg(c);
    for (qint64 status = 1; status <= 8; ++status)
        manager.cacheDbModels->statusRows.insert(status, RowRef(new SqlTable::Row{status, "s", 0, int(status)}));

    QList<qint64> serverIds;
    for (int i = 0; i < kTasks; ++i)
        serverIds.append(5000000000LL + i);
    const QList<int> ids = manager.localIds(serverIds);
    for (int i = 0; i < kTasks; ++i) {
        SqlTable::Row row(TaskCol::Count);
        row[TaskCol::Id] = serverIds[i];
        row[TaskCol::Name] = QStringLiteral("Task %1").arg((i * 7919) % kTasks);
        row[TaskCol::Progress] = double(i % 5) * 25.0;
        row[TaskCol::Start] = 9000.0 + i % 400;
        row[TaskCol::Duration] = double(i % 7);
        row[TaskCol::Status] = qint64(1 + i % 8);
        row[TaskCol::States] = i % 10 == 0 ? QStringLiteral("3:1 5:2") : QString();
        manager.taskRowCache->store(ids[i], RowRef(new SqlTable::Row(row)));
    }
    const int top = manager.localId(1);
    storeParentList(*manager.listCache(1, "bench"), top, 0, ids, QDateTime());
    IFaceTasks model;
    model.setModelKey(1, QStringLiteral("bench"));
    model.setCacheManager(&manager);
    model.loadParent(top);

    ProxyTasks tasks;
    tasks.setDynamicSortFilter(false);
    tasks.setTasksModel(&model);
    auto* progress = new ProxyFilters::FilterProgress(&tasks, &model);
    auto* status = new ProxyFilters::FilterStatus(&tasks, &model);
    connectFilterChanged(&tasks, progress);
    connectFilterChanged(&tasks, status);

    QSortFilterProxyModel floor;
    floor.setDynamicSortFilter(false);
    floor.setSourceModel(&model);
    floor.setFilterKeyColumn(TaskCol::Name);

    const double byName = bestMs([&] { tasks.changeSortFilter(TaskCol::Name, Qt::AscendingOrder); });
    const double byFinish = bestMs([&] { tasks.changeSortFilter(TaskCol::Duration, Qt::DescendingOrder); });
    const double byStatus = bestMs([&] { tasks.changeSortFilter(TaskCol::BaseStatus, Qt::AscendingOrder); });
    const double filtered = bestMs([&] {
        progress->setValue(3, true);
        status->setValue(QVariantList{qint64(2), qint64(4)}, true);
        tasks.resetFilter();
        progress->setValue(QVariant(), true);
        status->setValue(QVariant(), true);
        tasks.resetFilter();
    });
    const int shownFiltered = [&] {
        progress->setValue(3, true);
        tasks.resetFilter();
        const int rows = tasks.rowCount();
        progress->setValue(QVariant(), true);
        tasks.resetFilter();
        return rows;
    }();

    const double floorSort = bestMs([&] {
        floor.invalidate();
        floor.sort(TaskCol::Name, Qt::AscendingOrder);
    });
    const double floorFilter = bestMs([&] {
        floor.setFilterFixedString(QStringLiteral("Task 1"));
        floor.setFilterFixedString(QString());
    });

    std::printf("%d tasks in a flat task model\n", kTasks);
    std::printf("%-40s %10s\n", "", "best ms");
    std::printf("%-40s %10.1f\n", "ProxyTasks sort by name", byName);
    std::printf("%-40s %10.1f\n", "ProxyTasks sort by finish (column 23)", byFinish);
    std::printf("%-40s %10.1f\n", "ProxyTasks sort by status (column 36)", byStatus);
    std::printf("%-40s %10.1f\n", "ProxyTasks filter on and off", filtered);
    std::printf("%-40s %10.1f\n", "floor: sort by name, plain text", floorSort);
    std::printf("%-40s %10.1f\n", "floor: text filter on and off", floorFilter);
    std::printf("ratio %.2f (name sort), %.2f (finish sort), %.2f (status sort), %.2f (filter); %d rows in progress\n",
                byName / floorSort, byFinish / floorSort, byStatus / floorSort, filtered / floorFilter, shownFiltered);
    return tasks.rowCount() == kTasks && floor.rowCount() == kTasks ? 0 : 1;
}
