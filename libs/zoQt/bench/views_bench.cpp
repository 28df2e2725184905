// The views over 100 000 rows: finding the kept current item after a reset, the find bar's
// filtering per keystroke and applying a 30-column layout, each against a plain QTreeView
// with a QSortFilterProxyModel doing the same work. Prints the times and their ratios.
#include "zocolumnsconf.h"
#include "zoheaderview.h"
#include "zotreeview.h"
#include "zovalues.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int Rows = 100000;
constexpr int IdRole = Qt::UserRole + 1;

QApplication* app()
{
    static int argc = 1;
    static char name[] = "views_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return a;
}

QStandardItemModel* bigModel(int columns)
{
    auto* model = new QStandardItemModel(Rows, columns);
    for (int r = 0; r < Rows; ++r) {
        auto* item = new QStandardItem(QStringLiteral("task %1 Alpha").arg(r));
        item->setData(r + 1, IdRole);
        model->setItem(r, 0, item);
    }
    for (int c = 0; c < columns; ++c) {
        model->setHeaderData(c, Qt::Horizontal, QStringLiteral("col%1").arg(c), ZoQHeaderView::KeyRole);
        model->setHeaderData(c, Qt::Horizontal, QStringLiteral("Column %1").arg(c), ZoQHeaderView::TitleRole);
    }
    return model;
}

// The library's view with a viewer's usual lookup: the row it was last found at first.
class IdView : public ZoQTreeViewPrivate {
public:
    QVariant valueOf(const QModelIndex& index) const override { return index.siblingAtColumn(0).data(IdRole); }
    QModelIndex indexOf(const QVariant& value) const override
    {
        if (value.isNull() || !model())
            return QModelIndex();
        const QModelIndex hint = model()->index(zHint, 0);
        if (hint.isValid() && hint.data(IdRole) == value)
            return hint;
        const QModelIndexList hits = model()->match(model()->index(0, 0), IdRole, value, 1, Qt::MatchExactly);
        zHint = hits.isEmpty() ? 0 : hits.first().row();
        return hits.isEmpty() ? QModelIndex() : hits.first();
    }
    void currentValueChanged(const QVariant&, bool) override {}

private:
    mutable int zHint = 0;
};

void BM_CurrentAfterReset_Zo(benchmark::State& state)
{
    app();
    static QStandardItemModel* model = bigModel(2);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model);
    IdView view;
    view.setModel(&proxy);
    view.setCurrentIndex(proxy.index(Rows / 2, 0), false, false);
    for (auto _ : state) {
        proxy.setSourceModel(nullptr);
        proxy.setSourceModel(model);
        benchmark::DoNotOptimize(view.indexOf(view.currentValue()));
    }
}

void BM_CurrentAfterReset_Plain(benchmark::State& state)
{
    app();
    static QStandardItemModel* model = bigModel(2);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model);
    QTreeView view;
    view.setModel(&proxy);
    const QVariant kept = proxy.index(Rows / 2, 0).data(IdRole);
    for (auto _ : state) {
        proxy.setSourceModel(nullptr);
        proxy.setSourceModel(model);
        benchmark::DoNotOptimize(proxy.match(proxy.index(0, 0), IdRole, kept, 1, Qt::MatchExactly));
    }
}

// One keystroke each: the filter grows by a letter and is cleared again.
void BM_FindBarKeystroke_Zo(benchmark::State& state)
{
    app();
    static QStandardItemModel* model = bigModel(2);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model);
    IdView view;
    view.setModel(&proxy);
    view.attachFindBar(&proxy);
    for (auto _ : state) {
        proxy.setFilterFixedString(QStringLiteral("alpha 9"));
        proxy.setFilterFixedString(QString());
    }
}

void BM_FindBarKeystroke_Plain(benchmark::State& state)
{
    app();
    static QStandardItemModel* model = bigModel(2);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterKeyColumn(-1);
    QTreeView view;
    view.setModel(&proxy);
    for (auto _ : state) {
        proxy.setFilterFixedString(QStringLiteral("alpha 9"));
        proxy.setFilterFixedString(QString());
    }
}

const char* const layoutText = R"(<config><defaultColumns><defaults><name>big</name><columns>%1</columns>
<sortColumn>col3</sortColumn></defaults></defaultColumns></config>)";

void BM_ApplyColumns30_Zo(benchmark::State& state)
{
    app();
    static QStandardItemModel* model = bigModel(30);
    QString columns;
    for (int c = 0; c < 30; ++c)
        columns += QStringLiteral("<column><name>col%1</name><position>%2</position><size>%3</size><hidden>%4</hidden></column>")
                       .arg(c).arg(29 - c).arg(60 + c).arg(c % 4 == 0 ? "true" : "false");
    ZoConf::ColumnsConf conf;
    conf.xLoadDefaults(toVimuString(QString::fromLatin1(layoutText).arg(columns)));
    Vimu::xmlString key(nullptr, "columns", Vimu::String("view.big"));
    for (auto _ : state) {
        IdView view;
        view.setModel(model);
        view.headerView()->loadColumns(conf, key);
        // The deferred re-ordering, run now rather than 50 ms later.
        QTimerEvent tick(view.headerView()->orderTimer().timerId());
        QCoreApplication::sendEvent(view.headerView(), &tick);
        benchmark::DoNotOptimize(view.headerView()->count());
    }
}

void BM_ApplyColumns30_Plain(benchmark::State& state)
{
    app();
    static QStandardItemModel* model = bigModel(30);
    for (auto _ : state) {
        QTreeView view;
        view.setModel(model);
        QHeaderView* header = view.header();
        for (int c = 0; c < 30; ++c) {
            header->resizeSection(c, 60 + c);
            header->setSectionHidden(c, c % 4 == 0);
        }
        for (int c = 0; c < 30; ++c)
            header->moveSection(header->visualIndex(29 - c), c);
        header->setSortIndicator(3, Qt::AscendingOrder);
        benchmark::DoNotOptimize(header->count());
    }
}

BENCHMARK(BM_CurrentAfterReset_Zo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrentAfterReset_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBarKeystroke_Zo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBarKeystroke_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyColumns30_Zo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyColumns30_Plain)->Unit(benchmark::kMillisecond);

// Prints each library time against the plain one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const double ms = run.GetAdjustedRealTime();
            const auto at = name.rfind('_');
            const std::string base = name.substr(0, at);
            if (name.compare(at, std::string::npos, "_Zo") == 0)
                zo[base] = ms;
            else
                plain[base] = ms;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [base, ms] : zo)
            if (plain.count(base))
                std::printf("%-28s library %.3f ms, plain %.3f ms, ratio %.2f\n", base.c_str(), ms, plain[base],
                            plain[base] > 0 ? ms / plain[base] : 0.0);
    }

private:
    std::map<std::string, double> zo;
    std::map<std::string, double> plain;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
