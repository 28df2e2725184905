// The first load of a large task tree and a refresh with 1 % changed, beside the floor.
//
// One result table of 100 000 task rows (1 000 parents under the top, 99 children each) is
// stored in the task cache, regrouped into the per-parent lists and announced to a flat and
// a tree task model, each with the program's sorting proxy (QModelProxy) on top; then a second
// answer in which 1 % of the rows carry a new mark is applied. The floor puts the same rows
// into a QHash and resets one model under the same proxy. Each side runs in a process of its
// own, so each peak memory figure is that side's alone (the table included, which both build).
//
//   data_taskload_bench            prints times in ms and peak memory in MB
//
// The aim is a first load under one second on the CI machine.
#include "cachemanager.h"
#include "ifacetasks.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int kTasks = 100000;
constexpr int kParents = 1000;
// Rows whose mark changes in the second answer: every hundredth.
constexpr int kChangedEvery = 100;
constexpr int kNameColumn = 4;

const QDateTime firstMark = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

qint64 serverIdOf(int i)
{
    return 7000000000LL + i;
}

// Rows 0 to 999 are the parents (under the top), the others their children in turn.
SqlTable taskTable(int round)
{
    SqlTable table;
    table.columns = {"mtm", "uid", "parent_uid", "priority", "name"};
    table.rows.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        const qint64 parent = i < kParents ? 0 : serverIdOf(i % kParents);
        const bool changed = round == 1 && i % kChangedEvery == 0;
        const QDateTime mark = changed ? firstMark.addSecs(60) : firstMark;
        table.rows.append(RowRef(new SqlTable::Row{mark, serverIdOf(i), parent, i % 4,
                                                   QStringLiteral("Task %1").arg((i * 7919) % kTasks)}));
    }
    return table;
}

// CPU time of this process in ms: on a loaded machine the wall time also holds the waits
// for a core.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Qt's default order (case-sensitive), that of the earlier figures: case folding is Qt's own
// cost, the same on both sides.
void sortByName(QModelProxy& proxy, QAbstractItemModel* model)
{
    proxy.setSortCaseSensitivity(Qt::CaseSensitive);
    proxy.setSourceModel(model);
    proxy.sort(kNameColumn);
}

struct Figures {
    double firstMs = 0;
    double firstCpuMs = 0;
    double secondMs = 0;
    double peakMb = 0;
    int rows = 0;
};

Figures cacheSide()
{
    Figures out;
    const SqlTable first = taskTable(0);
    const SqlTable second = taskTable(1);
    CacheManager manager;
    IFaceTasks flat;
    IFaceTasks tree;
    for (IFaceTasks* model : {&flat, &tree}) {
        model->setModelKey(0, QStringLiteral("bench"));
        model->setCacheManager(&manager);
        manager.taskModels.insert(model == &flat ? QStringLiteral("flat") : QStringLiteral("tree"), model);
    }
    tree.hierarchical = true;
    QModelProxy flatProxy;
    QModelProxy treeProxy;
    sortByName(flatProxy, &flat);
    sortByName(treeProxy, &tree);

    QList<qint64> serverIds;
    serverIds.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i)
        serverIds.append(serverIdOf(i));
    ParentListCache* lists = manager.listCache(0, QString());

    QElapsedTimer timer;
    const double cpuStart = cpuMs();
    timer.start();
    const QList<int> ids = manager.localIds(serverIds);
    // The views have the top and every parent open.
    tree.loadParent(0);
    for (int i = 0; i < kParents; ++i)
        flat.loadParent(ids[i]);
    manager.storeTaskRows(ids, first);
    manager.updateListsByParents(lists, manager.taskRowCache, first);
    out.firstMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    out.firstCpuMs = cpuMs() - cpuStart;
    out.rows = flatProxy.rowCount();

    timer.restart();
    manager.storeTaskRows(manager.localIds(serverIds), second);
    const ListChange change = manager.updateListsByParents(lists, manager.taskRowCache, second);
    out.secondMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (change.changed.size() != kTasks / kChangedEvery)
        std::fprintf(stderr, "unexpected: %lld rows to read again\n", static_cast<long long>(change.changed.size()));
    out.peakMb = peakMegabytes();
    manager.taskModels.clear();
    return out;
}

// The rows of one table, reset in one step.
class FloorModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? rows[index.row()]->value(index.column()) : QVariant();
    }
    void reset(const QList<RowRef>& fresh)
    {
        beginResetModel();
        rows = fresh;
        endResetModel();
    }

    QList<RowRef> rows;
};

Figures floorSide()
{
    Figures out;
    const SqlTable first = taskTable(0);
    const SqlTable second = taskTable(1);
    FloorModel model;
    QModelProxy proxy;
    sortByName(proxy, &model);
    QHash<qint64, RowRef> rows;

    QElapsedTimer timer;
    const double cpuStart = cpuMs();
    timer.start();
    rows.reserve(kTasks);
    for (const RowRef& row : first.rows)
        rows.insert(row->value(1).toLongLong(), row);
    model.reset(first.rows);
    out.firstMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    out.firstCpuMs = cpuMs() - cpuStart;
    out.rows = proxy.rowCount();

    timer.restart();
    for (const RowRef& row : second.rows)
        rows.insert(row->value(1).toLongLong(), row);
    model.reset(second.rows);
    out.secondMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    out.peakMb = peakMegabytes();
    return out;
}

// Runs one side in a child process and reads its figures back.
bool runApart(const std::function<Figures()>& side, Figures& figures)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(channel[0]);
        const Figures f = side();
        const ssize_t written = write(channel[1], &f, sizeof f);
        _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(channel[1]);
    const ssize_t got = read(channel[0], &figures, sizeof figures);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == static_cast<ssize_t>(sizeof figures) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Figures cache;
    Figures floor;
    if (!runApart(cacheSide, cache) || !runApart(floorSide, floor)) {
        std::fprintf(stderr, "a side of the benchmark failed\n");
        return 1;
    }
    std::printf("%d tasks under %d parents, flat and tree model with a sorting proxy each\n", kTasks, kParents);
    std::printf("%-28s %10s %12s %12s %10s\n", "", "first ms", "first CPU ms", "1 % again ms", "peak MB");
    std::printf("%-28s %10.1f %12.1f %12.1f %10.1f\n", "task cache", cache.firstMs, cache.firstCpuMs, cache.secondMs,
                cache.peakMb);
    std::printf("%-28s %10.1f %12.1f %12.1f %10.1f\n", "floor (QHash, one reset)", floor.firstMs, floor.firstCpuMs,
                floor.secondMs, floor.peakMb);
    std::printf("ratio %.2f (first load), %.2f (first load CPU), %.2f (peak memory); rows shown: %d and %d\n",
                cache.firstMs / floor.firstMs, cache.firstCpuMs / floor.firstCpuMs, cache.peakMb / floor.peakMb,
                cache.rows, floor.rows);
    return cache.rows == kTasks - kParents && floor.rows == kTasks ? 0 : 1;
}
