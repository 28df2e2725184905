// The task proxies: the filter family as a table over a row fixture, the filters' switching,
// the statistics variants, the orderings of ProxyTasks and ProxyFar, and Qt's model tester on
// ProxyTasks over a tree whose rows come, go and are re-sorted.
#include "support/datatest.h"

#include "cachedbmodels.h"
#include "ifaceattachs.h"
#include "ifacetasks.h"
#include "proxytasks.h"
#include "taskrow.h"

#include "zoclock.h"

#include "connection/serverconnection.h"

#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

struct TaskSpec {
    qint64 id;
    QString name;
    QList<QPair<int, QVariant>> cells;
};

class ProxiesTest : public DataTest {
protected:
    void SetUp() override
    {
        for (int c = 0; c < TaskCol::Count; ++c)
            manager.taskRowCache->columns << QStringLiteral("c%1").arg(c);
        ProxyTasks::settings() = TaskSortSettings();
    }
    void TearDown() override
    {
        ProxyTasks::settings() = TaskSortSettings();
        ZoClock::release();
        DataTest::TearDown();
    }

    int addTask(const TaskSpec& spec)
    {
        QList<QVariant> row(TaskCol::Count);
        row[TaskCol::Id] = spec.id;
        row[TaskCol::Name] = spec.name;
        for (const auto& cell : spec.cells)
            row[cell.first] = cell.second;
        const int id = manager.localId(spec.id);
        manager.taskRowCache->store(id, rowOf(row));
        return id;
    }
    RowRef rowOfTask(int id) const { return manager.taskRowCache->row(id); }

    // A task model of the kind over the children of `root`.
    std::unique_ptr<IFaceTasks> makeModel(int kind, bool tree, int root, const QList<int>& children)
    {
        storeParentList(*manager.listCache(kind, "proxies"), root, 0, children, QDateTime());
        auto model = std::make_unique<IFaceTasks>();
        model->hierarchical = tree;
        model->setModelKey(kind, "proxies");
        model->setCacheManager(&manager);
        model->loadParent(root);
        return model;
    }

    // The names the proxy shows at the top level, in its order.
    static QStringList shown(const QAbstractItemModel& proxy, const QModelIndex& parent = QModelIndex())
    {
        QStringList names;
        for (int row = 0; row < proxy.rowCount(parent); ++row)
            names << proxy.index(row, TaskCol::Name, parent).data().toString();
        return names;
    }

    CacheManager manager;
};

// ---- The filter family ----

constexpr qint64 bit(int n)
{
    return qint64(1) << n;
}

class FilterTable : public ProxiesTest {
protected:
    void SetUp() override
    {
        ProxiesTest::SetUp();
        const double future = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch() / 86400.0 - 10957;
        const double tomorrow = QDateTime(QDate(2026, 6, 2), QTime(12, 0), Qt::UTC).toSecsSinceEpoch() / 86400.0 - 10957;
        ids = {
            addTask({1, "Alpha",
                     {{TaskCol::Progress, 0.0}, {TaskCol::Project, qint64(1)}, {TaskCol::Status, qint64(7)},
                      {TaskCol::Activity, qint64(3)}, {TaskCol::Path, "/Film/"}, {TaskCol::Start, 10.0},
                      {TaskCol::Duration, 1.0}}}),
            addTask({2, "beta",
                     {{TaskCol::Progress, 50.0}, {TaskCol::Flags, bit(60) | bit(39)}, {TaskCol::Project, qint64(2)},
                      {TaskCol::States, "1a:5 2b:5"}, {TaskCol::Activity, qint64(0)}, {TaskCol::Path, "/Ad/"},
                      {TaskCol::Start, future}, {TaskCol::Duration, 1.0}}}),
            addTask({3, "Gamma",
                     {{TaskCol::Progress, 100.0}, {TaskCol::Flags, bit(61)}, {TaskCol::Project, qint64(1)},
                      {TaskCol::States, "A:1:2"}, {TaskCol::Activity, qint64(7)}, {TaskCol::Path, "/Film/Cut/"},
                      {TaskCol::Start, tomorrow}, {TaskCol::Duration, 2.0}}}),
            addTask({4, "delta",
                     {{TaskCol::Progress, 100.000000001}, {TaskCol::Flags, bit(32)}, {TaskCol::Project, qint64(3)},
                      {TaskCol::Status, qint64(8)}, {TaskCol::Activity, qint64(9)}, {TaskCol::Path, "/Ad/"}}}),
        };
        // A listed task whose row never came: shown as an empty name.
        ids.append(manager.localId(5));
        model = makeModel(11, false, 1000, ids);
        proxy.setSourceModel(model.get());
        proxy.setDynamicSortFilter(false);

        manager.cacheDbModels->projectRows.insert(1, rowOf({1, qint64(1), {}, {}, {}, {}, {}, {}, {}, 5}));
        manager.cacheDbModels->projectRows.insert(2, rowOf({1, qint64(2), {}, {}, {}, {}, {}, {}, {}, 6}));
        tray.taskSets[TrayTasks::Favorites] = {ids[1]};
        tray.taskSets[TrayTasks::Subscriptions] = {ids[3]};
        tray.unwatched.insert(ids[0], {true, QDateTime(), {}, 0});
        tray.unwatched.insert(ids[2], {false, QDateTime(), {}, 0});
        manager.tray = &tray;
        ZoClock::freeze(QDateTime(QDate(2026, 6, 1), QTime(12, 0)));
    }
    void TearDown() override
    {
        manager.tray = nullptr;
        ProxiesTest::TearDown();
    }

    ProxyFilters::Filter* make(int type)
    {
        using namespace ProxyFilters;
        IFaceAbstract* m = model.get();
        switch (type) {
        case 0: return new FilterParents(&proxy, TaskCol::Path);
        case 1: return new FilterDone(&proxy, m);
        case 2: return new FilterCanDo(&proxy, m);
        case 4: return new FilterUniverse(&proxy, m);
        case 5: return new FilterProject(&proxy, m);
        case 6: return new FilterStart(&proxy, m);
        case 7: return new FilterStartStop(&proxy, m);
        case 8: return new FilterProgress(&proxy, m);
        case 9: return new FilterStatus(&proxy, m);
        case 10: return new FilterActivity(&proxy, m);
        case 11: return new FilterFavorite(&proxy, m);
        case 12: return new FilterSubscripted(&proxy, m);
        case 13: return new FilterUnwatched(&proxy, m);
        case 14: return new FilterReferences(&proxy, m);
        default: return nullptr;
        }
    }

    QList<int> ids;
    std::unique_ptr<IFaceTasks> model;
    ProxyFilter proxy;
    TrayTasks tray;
};

TEST_F(FilterTable, EachFilterOverTheFixture)
{
    const auto range = [](int fromDay, int toDay) {
        const QDateTime base(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
        return QVariant::fromValue(ProxyFilters::DateRange(base.addDays(fromDay), base.addDays(toDay)));
    };
    const QVariantList hidden1a{qint64(0x1a)};
    const QVariantList hiddenAll{qint64(0x1a), qint64(0x2b), qint64(7)};
    const struct {
        int type;
        QVariant value;
        QStringList shown;
    } cases[] = {
        {0, QStringList{"Film"}, {"Alpha", "Gamma"}},
        {0, QStringList{"Cut", "Ad"}, {"beta", "Gamma", "delta"}},
        {0, QStringList{}, {}},
        {1, true, {"Alpha", "beta", ""}},
        {2, true, {"Alpha", "Gamma", "delta", ""}},
        {4, 0, {"Alpha", "beta", "Gamma", "delta", ""}},
        {4, 5, {"Alpha", "Gamma", "delta", ""}},
        {5, QVariantList{qint64(1), 3}, {"Alpha", "Gamma", "delta", ""}},
        {6, 0, {"Alpha", "delta", ""}},
        {6, 1, {"Alpha", "Gamma", "delta", ""}},
        // Alpha spans days 10 to 11; delta is day 0 to 0.
        {7, range(11, 20), {""}},
        {7, range(10, 11), {"Alpha", ""}},
        {7, range(-1, 1), {"delta", ""}},
        {8, 1, {"Alpha", ""}},
        {8, 2, {"Alpha", "beta", ""}},
        {8, 3, {"beta", ""}},
        {8, 4, {"Gamma", "delta", ""}},
        {8, 9, {"Alpha", "beta", "Gamma", "delta", ""}},
        {9, hidden1a, {"Alpha", "beta", "delta", ""}},
        {9, hiddenAll, {"delta", ""}},
        {10, QVariantList{qint64(7)}, {"Alpha", "Gamma", "delta", ""}},
        {10, QVariantList{qint64(7), qint64(1), qint64(3)}, {"delta", ""}},
        {11, true, {"beta"}},
        {12, true, {"beta", "delta", ""}},
        {13, true, {"Alpha"}},
        {14, true, {"Alpha", "beta", "delta", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.value.toString().toStdString());
        for (ProxyFilters::Filter* old : std::as_const(proxy.filters))
            delete old;
        proxy.filters.clear();
        ProxyFilters::Filter* filter = make(c.type);
        connectFilterChanged(&proxy, filter);
        filter->setValue(c.value, false);
        EXPECT_EQ(shown(proxy), c.shown);
    }
}

TEST_F(FilterTable, SwitchingAndOrder)
{
    auto* progress = new ProxyFilters::FilterProgress(&proxy, model.get());
    auto* status = new ProxyFilters::FilterStatus(&proxy, model.get());
    connectFilterChanged(&proxy, status);
    connectFilterChanged(&proxy, progress);
    EXPECT_EQ(proxy.find(8), progress);
    EXPECT_EQ(proxy.find(3), nullptr);
    QSignalSpy changes(&proxy, &ProxyFilter::changedFilter);

    EXPECT_TRUE(progress->setValue(4, false));
    EXPECT_EQ(shown(proxy), QStringList({"Gamma", "delta", ""}));
    EXPECT_FALSE(progress->setValue(4, false));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], QVariantList({8, true, 4}));

    // Quiet: told, not re-filtered until the window resets the filter.
    EXPECT_TRUE(progress->setValue(1, true));
    EXPECT_EQ(shown(proxy), QStringList({"Gamma", "delta", ""}));
    proxy.resetFilter();
    EXPECT_EQ(shown(proxy), QStringList({"Alpha", ""}));

    // Null switches it off; enabling again uses the value kept.
    EXPECT_TRUE(progress->setValue(QVariant(), false));
    EXPECT_FALSE(progress->enabled);
    EXPECT_EQ(changes.last(), QVariantList({8, false, QVariant()}));
    EXPECT_EQ(shown(proxy).size(), 5);
    progress->value = 3;
    EXPECT_TRUE(progress->setEnabled(true, false));
    EXPECT_FALSE(progress->setEnabled(true, false));
    EXPECT_EQ(shown(proxy), QStringList({"beta", ""}));

    // Filters run in type order and stop at the first that rejects; a disabled one is never
    // asked.
    status->setValue(QVariantList{qint64(0x1a), qint64(0x2b)}, false);
    EXPECT_EQ(shown(proxy), QStringList({""}));
    status->setEnabled(false, false);
    EXPECT_EQ(shown(proxy), QStringList({"beta", ""}));
}

TEST(FilterModels, PluginsAndLinksReadTheirColumns)
{
    startDataTests();
    QStandardItemModel rows(5, 29);
    const char* directions[] = {"to", "from", "to", "", "from"};
    for (int r = 0; r < 5; ++r) {
        rows.setData(rows.index(r, 4), r);
        rows.setData(rows.index(r, 28), QString::fromLatin1(directions[r]));
    }
    ProxyFilter proxy;
    proxy.setSourceModel(&rows);
    proxy.setDynamicSortFilter(false);
    auto* plugins = new ProxyFilters::FilterDelPlugins(&proxy);
    auto* links = new ProxyFilters::FilterLinks(&proxy, 28);
    connectFilterChanged(&proxy, plugins);
    connectFilterChanged(&proxy, links);
    const auto states = [&] {
        QList<int> out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, 4).data().toInt();
        return out;
    };
    plugins->setEnabled(true, false);
    EXPECT_EQ(states(), QList<int>({0, 4}));
    plugins->setEnabled(false, false);
    links->setValue(1, false);
    EXPECT_EQ(states(), QList<int>({0, 2}));
    links->setValue(2, false);
    EXPECT_EQ(states(), QList<int>({1, 4}));
    links->setValue(7, false);
    EXPECT_EQ(states().size(), 5);
}

TEST_F(ProxiesTest, AttachmentFiltersJudgeGroupsAndRecords)
{
    ServerConnection connection(ServerConnection::Database);
    IFaceAttachs* files = manager.createAttachsModel(&connection, 15, "files");
    files->loadParent(0);
    struct File {
        qint64 id;
        qint64 message;
        int group;
        QVariant flags;   // of the group's file record; null: no record cached
    };
    const QList<File> fixture{
        {7001, 900, 1, 1},           // the latest of group 1, approved
        {7002, 901, 1, 2},           // older, a review, a version
        {7003, 900, 2, 3},           // group 2 has no latest entry
        {7004, 902, 3, QVariant()},
    };
    QList<QList<QVariant>> rows;
    for (const File& f : fixture) {
        QList<QVariant> row(IFaceAttachs::attachColumns);
        row[1] = f.message;
        row[3] = f.group;
        row[IFaceAttachs::idColumn] = f.id;
        rows << row;
        if (f.flags.isNull())
            continue;
        // The group's file row (type 0 in column 6), its flags word in column 11.
        QList<QVariant> record(12);
        record[5] = QStringLiteral("hash%1").arg(f.id);
        record[8] = QStringLiteral("file%1.png").arg(f.id);
        record[6] = 0;
        record[10] = f.id;
        record[11] = f.flags;
        manager.attachmentGroups->rows.insert(groupKey(f.group, manager.localId(f.message)), RowGroup{{rowOf(record)}, false});
    }
    files->applyListResult(tableOf({}, rows), {0});
    ASSERT_EQ(files->rowCount(), 4);
    files->latestAttachs.insert(1, manager.localId(7001));
    files->latestReviews.insert(1, {manager.localId(7002)});

    ProxyFilter proxy;
    proxy.setSourceModel(files);
    proxy.setDynamicSortFilter(false);
    connectFilterChanged(&proxy, new ProxyFilters::FilterLatestAttachs(&proxy));
    connectFilterChanged(&proxy, new ProxyFilters::FilterLatestReviews(&proxy));
    connectFilterChanged(&proxy, new ProxyFilters::FilterVersions(&proxy));
    connectFilterChanged(&proxy, new ProxyFilters::FilterApproved(&proxy));
    const auto shownIds = [&] {
        QList<qint64> out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, IFaceAttachs::idColumn).data().toLongLong();
        std::sort(out.begin(), out.end());
        return out;
    };
    const QList<QPair<int, QList<qint64>>> cases{
        {16, {7001}},
        {17, {7002}},
        {18, {7002, 7003}},
        {19, {7001, 7003}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        proxy.find(c.first)->setEnabled(true, false);
        EXPECT_EQ(shownIds(), c.second);
        proxy.find(c.first)->setEnabled(false, false);
    }
    EXPECT_EQ(shownIds().size(), 4);

    // Over a model of anything else every row passes.
    QStandardItemModel other(3, 1);
    ProxyFilter plain;
    plain.setSourceModel(&other);
    plain.setDynamicSortFilter(false);
    const QList<ProxyFilters::Filter*> installed{
        new ProxyFilters::FilterLatestAttachs(&plain), new ProxyFilters::FilterLatestReviews(&plain),
        new ProxyFilters::FilterVersions(&plain), new ProxyFilters::FilterApproved(&plain)};
    for (ProxyFilters::Filter* filter : installed) {
        connectFilterChanged(&plain, filter);
        filter->setEnabled(true, false);
    }
    EXPECT_EQ(plain.rowCount(), 3);
}

TEST_F(ProxiesTest, StatisticsVariantsJudgeTheRecordsTask)
{
    const int a = addTask({1, "A", {{TaskCol::Project, qint64(1)}, {TaskCol::Flags, bit(61)}}});
    const int b = addTask({2, "B", {{TaskCol::Project, qint64(2)}}});
    // Records 9001 and 9002 of tasks a and b; 9003 has no task.
    const int r1 = 9001;
    const int r2 = 9002;
    const int r3 = 9003;
    manager.reportPairs->insert(r1, a);
    manager.reportPairs->insert(r2, b);
    manager.userReportRows->store(r1, rowOf({{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 200.0, 2}));
    manager.userReportRows->store(r2, rowOf({{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0.0, 0}));
    auto model = std::make_unique<IFaceTasks>();
    storeParentList(*manager.listCache(5, "stats"), 1000, 0, {r1, r2, r3}, QDateTime());
    model->setModelKey(5, "stats");
    model->setCacheManager(&manager);
    model->loadParent(1000);
    ProxyFilter proxy;
    proxy.setSourceModel(model.get());
    proxy.setDynamicSortFilter(false);
    const auto shownIds = [&] {
        QList<int> out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, 0).data(IFaceAbstract::IdRole).toInt();
        return out;
    };
    auto* project = new ProxyFilters::FilterProjectUStat(&proxy, model.get());
    connectFilterChanged(&proxy, project);
    project->setValue(QVariantList{qint64(2)}, false);
    // A record without a task passes, like a task that is not cached.
    EXPECT_EQ(shownIds(), QList<int>({r2, r3}));
    project->setValue(QVariant(), false);

    auto* references = new ProxyFilters::FilterReferencesUStat(&proxy, model.get());
    connectFilterChanged(&proxy, references);
    references->setEnabled(true, false);
    EXPECT_EQ(shownIds(), QList<int>({r2, r3}));
    references->setEnabled(false, false);

    // The records' own progress: 200 over 2 tasks is 100; 0 over 0 is 0.
    auto* progress = new ProxyFilters::FilterProgressUStat(&proxy, model.get());
    connectFilterChanged(&proxy, progress);
    progress->setValue(4, false);
    EXPECT_EQ(shownIds(), QList<int>({r1, r3}));
    progress->setValue(1, false);
    EXPECT_EQ(shownIds(), QList<int>({r2, r3}));
}

// ---- Ordering ----

TEST_F(ProxiesTest, OrderingByColumn)
{
    ProxyTasks::settings().isSortHasSubTasks = true;
    const QDateTime day(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC);
    const auto days = [&](int d) { return day.addDays(d).toSecsSinceEpoch() / 86400.0 - 10957; };
    for (qint64 s : {7, 8, 9})
        manager.cacheDbModels->statusRows.insert(s, rowOf({s, "S", 0, int(s) * 10}));
    const QList<int> ids = {
        addTask({1, "Echo",
                 {{TaskCol::PinnedFinish, days(3)}, {TaskCol::Status, qint64(9)}, {TaskCol::Planned, 0.02},
                  {TaskCol::UsersApproved, 1.0}, {TaskCol::Modified, day.addDays(4)}, {TaskCol::Order, 2.0}}}),
        addTask({2, "bravo",
                 {{TaskCol::PinnedFinish, days(3)}, {TaskCol::Status, qint64(7)}, {TaskCol::Planned, 5.0},
                  {TaskCol::UsersApproved, 1.0}, {TaskCol::Modified, day.addDays(1)}, {TaskCol::Order, 3.0}}}),
        addTask({3, "alpha",
                 {{TaskCol::PinnedFinish, days(5)}, {TaskCol::States, "10:1 8:2"}, {TaskCol::Planned, 2.0},
                  {TaskCol::ResourcesApproved, 0.5}, {TaskCol::Modified, day.addDays(2)}, {TaskCol::Order, 1.0}}}),
        addTask({4, "Delta",
                 {{TaskCol::PinnedFinish, days(1)}, {TaskCol::Flags, bit(32)}, {TaskCol::Status, qint64(7)},
                  {TaskCol::Modified, day.addDays(3)}, {TaskCol::Order, 0.0}}}),
    };
    auto model = makeModel(0, true, 2000, ids);
    ProxyTasks proxy;
    proxy.setTasksModel(model.get());
    proxy.setDynamicSortFilter(false);
    const struct {
        int column;
        Qt::SortOrder order;
        QStringList names;
    } cases[] = {
        // Delta has subtasks: first in both orders.
        {23, Qt::AscendingOrder, {"Delta", "bravo", "Echo", "alpha"}},
        // Equal finishes keep their names ascending.
        {23, Qt::DescendingOrder, {"Delta", "alpha", "bravo", "Echo"}},
        // Echo's 0.02 planned hours count as none: -60 minutes.
        {38, Qt::AscendingOrder, {"Delta", "Echo", "alpha", "bravo"}},
        // Status orders: bravo 70, Echo 90; alpha's states give status 8 (80) through its state 2.
        {36, Qt::AscendingOrder, {"Delta", "bravo", "alpha", "Echo"}},
        {0, Qt::AscendingOrder, {"Delta", "alpha", "bravo", "Echo"}},
        {4, Qt::DescendingOrder, {"Delta", "Echo", "bravo", "alpha"}},
        // The "mod" column sorts by the modification time.
        {7, Qt::AscendingOrder, {"Delta", "bravo", "alpha", "Echo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " order " << c.order);
        proxy.changeSortFilter(c.column, c.order);
        EXPECT_EQ(shown(proxy), c.names);
    }
    EXPECT_EQ(proxy.sortColumn(), TaskCol::Modified);

    // Without the subtask rule, and siblings by their order number where asked.
    ProxyTasks::settings().isSortHasSubTasks = false;
    proxy.changeSortFilter(23, Qt::AscendingOrder);
    EXPECT_EQ(shown(proxy), QStringList({"Delta", "bravo", "Echo", "alpha"}));
    ProxyTasks::settings().sortTaskByOrder = true;
    (*rowOfTask(ids[3]))[TaskCol::Flags] = qint64(0);
    proxy.changeSortFilter(4, Qt::AscendingOrder);
    EXPECT_EQ(shown(proxy), QStringList({"Delta", "alpha", "Echo", "bravo"}));
}

TEST_F(ProxiesTest, CustomNamesAndPaths)
{
    ProxyTasks proxy;
    ColumnsSetting columns;
    EXPECT_EQ(proxy.customName("/A/B/", "T"), "T");
    proxy.setColumnSettings(&columns);
    ProxyTasks::settings().customNames = true;
    const QString sep = ProxyTasks::settings().nameSeparator;
    const QString parentSep = ProxyTasks::settings().parentNameSeparator;
    const struct {
        QPair<int, int> parts;
        const char* path;
        const char* name;
        QString custom;
    } names[] = {
        {{1, 0}, "/A/B/", "T", "B" + sep + "T"},
        {{0, 0}, "/A/B/", "T", "T"},
        {{2, 1}, "/A/B/", "T", "T"},
        {{1, 1}, "/A/B/C/", "T", "B" + sep + "C"},
        {{5, 0}, "/A/", "T", "T"},
    };
    for (const auto& c : names) {
        columns.nameParts = c.parts;
        EXPECT_EQ(proxy.customName(c.path, c.name), c.custom) << c.path << c.parts.first;
    }
    const struct {
        QPair<int, int> parts;
        const char* path;
        QString custom;
    } paths[] = {
        {{1, 0}, "/A/B/C/", "B" + parentSep + "C"},
        {{3, 0}, "/A/B/C/", "C"},
        {{0, 0}, "/A/B/", "A" + parentSep + "B"},
        {{1, 0}, "", ""},
    };
    for (const auto& c : paths) {
        columns.parentParts = c.parts;
        EXPECT_EQ(proxy.customParentPath(c.path), c.custom) << c.path;
    }
    ProxyTasks::settings().customNames = false;
    columns.parentParts = {1, 0};
    EXPECT_EQ(proxy.customParentPath("/A/B/"), "A" + parentSep + "B");
}

TEST_F(ProxiesTest, FarKeepsTheParentRowOnTop)
{
    const int parent = addTask({10, "Zulu", {}});
    const QList<int> children = {addTask({11, "charlie", {}}), addTask({12, "Alpha", {}}), addTask({13, "bravo", {}})};
    // In parent-row mode the shown parent itself is row 0, announced as such.
    auto model = makeModel(1, false, parent, children);
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    model->setParentAsRoot(true);
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(0, TaskCol::Name).data().toString(), "Zulu");
    EXPECT_EQ(model->index(1, TaskCol::Name).data().toString(), "charlie");
    EXPECT_EQ(model->rowOfId(parent), 0);
    EXPECT_EQ(model->rowOfId(children[2]), 3);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
    ProxyFar proxy;
    proxy.setTasksModel(model.get());
    proxy.setDynamicSortFilter(false);
    auto* parents = new ProxyFilters::FilterParents(&proxy, TaskCol::Name);
    connectFilterChanged(&proxy, parents);
    proxy.changeSortFilter(4, Qt::AscendingOrder);
    EXPECT_EQ(shown(proxy), QStringList({"Zulu", "Alpha", "bravo", "charlie"}));
    proxy.changeSortFilter(4, Qt::DescendingOrder);
    EXPECT_EQ(shown(proxy), QStringList({"Zulu", "charlie", "bravo", "Alpha"}));
    parents->setValue(QStringList{"r"}, false);
    EXPECT_EQ(shown(proxy), QStringList({"Zulu", "charlie", "bravo"}));

    // A child listed under the parent lands below the parent row; the mode can go again.
    const int delta = addTask({14, "delta", {}});
    manager.appendChildren(manager.listCache(1, "proxies"), parent, {delta}, true);
    EXPECT_EQ(model->rowOfId(delta), 4);
    EXPECT_EQ(model->index(4, TaskCol::Name).data().toString(), "delta");
    model->setParentAsRoot(false);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(0, TaskCol::Name).data().toString(), "charlie");
}

TEST_F(ProxiesTest, ModelTesterStaysSilentWhileRowsComeGoAndResort)
{
    ProxyTasks::settings().isSortHasSubTasks = true;
    QList<int> top;
    for (int i = 0; i < 6; ++i)
        top << addTask({100 + i, QStringLiteral("t%1").arg(5 - i), {{TaskCol::Order, double(i)}}});
    auto model = makeModel(0, true, 3000, top);
    ParentListCache* cache = manager.listCache(0, "proxies");
    manager.appendChildren(cache, top[0], {addTask({200, "c2", {}}), addTask({201, "c1", {}})}, true);

    ProxyTasks proxy;
    proxy.setTasksModel(model.get());
    proxy.setDynamicSortFilter(true);
    QAbstractItemModelTester sourceTester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* progress = new ProxyFilters::FilterProgress(&proxy, model.get());
    connectFilterChanged(&proxy, progress);
    proxy.sort(4, Qt::AscendingOrder);
    EXPECT_EQ(shown(proxy), QStringList({"t0", "t1", "t2", "t3", "t4", "t5"}));

    // Rows come at the top and under a child; one goes; one changes its name and the proxy
    // re-sorts; the filter hides and shows rows.
    manager.appendChildren(cache, 3000, {addTask({300, "a-new", {}})}, true);
    manager.appendChildren(cache, top[1], {addTask({301, "deep", {}})}, true);
    EXPECT_EQ(shown(proxy).first(), "a-new");
    manager.removeListRow(cache, 3000, 2, true);
    EXPECT_EQ(proxy.rowCount(), 6);
    (*rowOfTask(top[5]))[TaskCol::Name] = QStringLiteral("zz");
    emitRowChanged(model.get(), model->indexOfId(top[5], 0));
    proxy.changeSortFilter();
    EXPECT_EQ(shown(proxy).last(), "zz");
    (*rowOfTask(top[3]))[TaskCol::Flags] = bit(32);
    proxy.invalidate();
    EXPECT_EQ(shown(proxy).first(), "t2");
    (*rowOfTask(top[4]))[TaskCol::Progress] = 100.0;
    // With dynamic sorting on, the re-sort slots leave the filters to the owner.
    progress->setValue(2, false);
    EXPECT_TRUE(shown(proxy).contains("t1"));
    proxy.resetFilter();
    EXPECT_FALSE(shown(proxy).contains("t1"));
    progress->setValue(QVariant(), false);
    proxy.resetFilter();
    proxy.sort(4, Qt::DescendingOrder);
    EXPECT_EQ(shown(proxy).last(), "a-new");
    const QModelIndex first = proxy.index(shown(proxy).indexOf("t5"), 0);
    EXPECT_EQ(shown(proxy, first), QStringList({"c2", "c1"}));
    manager.clearChildren(cache, top[0], true);
    EXPECT_EQ(proxy.rowCount(first), 0);
}

} // namespace
