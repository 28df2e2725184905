// The task cache's two hot paths beside the same work on plain Qt containers (the floor):
//  - mapping 100 000 fresh server ids to local ids;
//  - merging the child lists of 1 000 parents with 100 children each into the task tree,
//    first fresh and then with 1 % of the children changed, while a flat model (all parents)
//    and a tree model (from the top) are bound and follow every change.
// The ratios are printed at the end.
//
//   data_cache_bench [--benchmark_filter=...]

#include "cachemanager.h"
#include "ifacecacheabstract.h"

#include <benchmark/benchmark.h>

#include "../../../libs/vimu/bench/support/timesreporter.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>

namespace {

constexpr int kIds = 100000;
constexpr int kParents = 1000;
constexpr int kChildren = 100;
// Children replaced per parent in the second merge: 1 %.
constexpr int kChanged = 1;

QList<qint64> serverIds()
{
    QList<qint64> ids;
    ids.reserve(kIds);
    for (int i = 0; i < kIds; ++i)
        ids.append(1000000007LL * (i + 1));
    return ids;
}

// A model that shows ids; the cells are not read here.
class Model : public IFaceCacheAbstract {
public:
    explicit Model(bool tree) { hierarchical = tree; addColumn(0, QStringLiteral("id")); }
    QVariant cellData(const QModelIndex&, int) const override { return QVariant(); }
    qint64 uidOf(int) const override { return 0; }
    QUrl urlOf(int) const override { return QUrl(); }
    qint64 projectIdOf(int) const override { return -2; }
    QString pathOf(int) const override { return QString(); }
};

// Child i of parent p, before (round 0) and after (round 1) the change.
int childId(int parent, int i, int round)
{
    const int base = kParents + 1 + parent * (kChildren + kChanged);
    return round == 1 && i < kChanged ? base + kChildren + i : base + i;
}

QList<int> childrenOf(int parent, int round)
{
    QList<int> ids;
    ids.reserve(kChildren);
    for (int i = 0; i < kChildren; ++i)
        ids.append(childId(parent, i, round));
    return ids;
}

struct Session {
    Session()
    {
        cache = manager.listCache(11, QString());
        QList<int> parents;
        for (int p = 1; p <= kParents; ++p)
            parents.append(p);
        storeParentList(*cache, 0, -1, parents, QDateTime());
        flat.setModelKey(11, QString());
        flat.setCacheManager(&manager);
        flat.attachListCache(11);
        for (int p : parents)
            flat.loadParent(p);
        tree.setModelKey(11, QString());
        tree.setCacheManager(&manager);
        tree.attachListCache(11);
        tree.loadParent(0);
        for (int p = 1; p <= kParents; ++p) {
            QList<RowRef> rows;
            for (int i = 0; i < kChildren; ++i)
                rows.append(RowRef(new QList<QVariant>{QDateTime()}));
            marks.append(rows);
        }
    }

    void merge(int round)
    {
        for (int p = 1; p <= kParents; ++p) {
            ListChange change;
            manager.storeChildList(change, cache, manager.taskRowCache, marks[p - 1], 0, p, childrenOf(p, round));
            benchmark::DoNotOptimize(change);
        }
    }

    CacheManager manager;
    ParentListCache* cache = nullptr;
    Model flat{false};
    Model tree{true};
    QList<QList<RowRef>> marks;
};

// ---- Ids ----

void BM_MapIds(benchmark::State& state)
{
    const QList<qint64> ids = serverIds();
    for (auto _ : state) {
        IdMap map(10000);
        benchmark::DoNotOptimize(map.localIdsOf(ids));
    }
    state.SetItemsProcessed(state.iterations() * kIds);
}

void BM_MapIdsFloor(benchmark::State& state)
{
    const QList<qint64> ids = serverIds();
    for (auto _ : state) {
        QHash<qint64, int> toLocal;
        QHash<int, qint64> toServer;
        QList<int> out;
        int last = 0;
        for (qint64 id : ids) {
            auto it = toLocal.find(id);
            if (it == toLocal.end()) {
                it = toLocal.insert(id, ++last);
                toServer.insert(last, id);
            }
            out.append(it.value());
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kIds);
}

// ---- Merges ----

void BM_MergeFresh(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        state.ResumeTiming();
        session->merge(0);
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kParents * kChildren);
}

void BM_MergeFreshFloor(benchmark::State& state)
{
    for (auto _ : state) {
        QHash<int, QList<int>> lists;
        for (int p = 1; p <= kParents; ++p)
            lists.insert(p, childrenOf(p, 0));
        benchmark::DoNotOptimize(lists);
    }
    state.SetItemsProcessed(state.iterations() * kParents * kChildren);
}

void BM_MergeChanged(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        session->merge(0);
        state.ResumeTiming();
        session->merge(1);
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kParents * kChildren);
}

void BM_MergeChangedFloor(benchmark::State& state)
{
    QHash<int, QList<int>> start;
    for (int p = 1; p <= kParents; ++p)
        start.insert(p, childrenOf(p, 0));
    for (auto _ : state) {
        state.PauseTiming();
        QHash<int, QList<int>> lists = start;
        lists.detach();
        state.ResumeTiming();
        // The least a merge does: find what left, drop it, append what came.
        for (int p = 1; p <= kParents; ++p) {
            const QList<int> fresh = childrenOf(p, 1);
            QList<int>& list = lists[p];
            const QSet<int> wanted(fresh.begin(), fresh.end());
            list.removeIf([&](int id) { return !wanted.contains(id); });
            const QSet<int> listed(list.begin(), list.end());
            for (int id : fresh) {
                if (!listed.contains(id))
                    list.append(id);
            }
        }
        benchmark::DoNotOptimize(lists);
    }
    state.SetItemsProcessed(state.iterations() * kParents * kChildren);
}

BENCHMARK(BM_MapIds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapIdsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeFreshFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeChanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeChangedFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("Id map vs plain hashes (time ratio)", "BM_MapIds/real_time", "BM_MapIdsFloor/real_time");
    reporter.printRatio("Fresh merge vs plain lists (time ratio)", "BM_MergeFresh/real_time",
                        "BM_MergeFreshFloor/real_time");
    reporter.printRatio("1 % changed merge vs plain lists (time ratio)", "BM_MergeChanged/real_time",
                        "BM_MergeChangedFloor/real_time");
    benchmark::Shutdown();
    return 0;
}
