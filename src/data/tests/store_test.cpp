// Storing results in the task cache: task rows by reference and their column names, grouped
// attachment rows with their model notices, tag columns, user report statistics, attachment
// records, covered intervals and the small lookups.
#include "support/datatest.h"

#include "cachedbmodels.h"

#include "engine/sqlresult.h"

#include <QAbstractItemModelTester>

namespace {

QDateTime at(int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute), Qt::UTC);
}

int idOf(const QModelIndex& index)
{
    return static_cast<int>(static_cast<qintptr>(index.internalId()));
}

// Owners at the top; under an owner with `populated` set, two fixed rows and one row per kind
// of its entry in the owners' list cache.
class OwnerModel : public IFaceAbstract {
public:
    OwnerModel(ParentListCache* cache, const QList<int>& owners) : zCache(cache), zOwners(owners)
    {
        hierarchical = true;
        addColumn(0, QStringLiteral("id"));
    }

    QSet<int> populated;

    int rowCountOf(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return static_cast<int>(zOwners.size());
        const int id = idOf(parent);
        if (id >= childBase || !populated.contains(id))
            return 0;
        return 2 + static_cast<int>(zCache->childIds(id).size());
    }
    bool hasChildrenOf(const QModelIndex& parent) const override { return rowCountOf(parent) > 0; }
    int idOfRow(int row, const QModelIndex& parent) const override
    {
        return parent.isValid() ? childBase + idOf(parent) * 100 + row : zOwners.value(row, -2);
    }
    int rowOfId(int id) const override
    {
        return id >= childBase ? (id - childBase) % 100 : static_cast<int>(zOwners.indexOf(id));
    }
    int parentIdOf(int id) const override { return id >= childBase ? (id - childBase) / 100 : -2; }
    // A kind row shows its kind, so a row keeps its text when rows are put before it.
    QVariant cellData(const QModelIndex& index, int) const override
    {
        const int id = idOf(index);
        if (id < childBase)
            return id;
        const int row = (id - childBase) % 100;
        return row < 2 ? QVariant(QString("fixed %1").arg(row)) : QVariant(zCache->childIds(parentIdOf(id)).value(row - 2));
    }
    qint64 projectIdOf(int) const override { return -2; }
    QString pathOf(int) const override { return QString(); }

private:
    static constexpr int childBase = 1000000;
    ParentListCache* zCache;
    QList<int> zOwners;
};

class StoreTest : public DataTest {
protected:
    CacheManager manager;
};

TEST_F(StoreTest, TaskRowsAreSharedAndNameTheColumnsOnce)
{
    auto* model = new TestListModel;
    manager.taskModels.insert("tasks", model);  // the manager deletes it
    QStringList notices;
    QObject::connect(model, &QAbstractItemModel::columnsAboutToBeInserted,
                     [&](const QModelIndex&, int first, int last) { notices << QString("+c%1..%2").arg(first).arg(last); });
    QObject::connect(model, &QAbstractItemModel::columnsInserted, [&] { notices << "+c."; });

    SqlTable first = tableOf({"uid", "mtm", "parent"}, {{11, at(9), 0}, {12, at(9), 11}});
    EXPECT_TRUE(manager.isRootTask(2));
    manager.storeTaskRows({1, 2}, first);
    EXPECT_EQ(manager.taskRowCache->row(1).constObj(), first.rows[0].constObj());
    EXPECT_EQ(manager.taskRowCache->columns, first.columns);
    EXPECT_EQ(notices, QStringList({"+c0..2", "+c."}));
    EXPECT_TRUE(manager.isRootTask(1));
    EXPECT_FALSE(manager.isRootTask(2));
    EXPECT_TRUE(manager.isRootTask(77));

    // A later table with other columns replaces the rows it names and nothing else.
    SqlTable second = tableOf({"a", "b", "c", "d"}, {{21, at(10), 0, 5}});
    manager.storeTaskRow(2, second);
    EXPECT_EQ(manager.taskRowCache->columns, first.columns);
    EXPECT_EQ(notices.size(), 2);
    EXPECT_EQ(manager.taskRowCache->row(2).constObj(), second.rows[0].constObj());
    EXPECT_EQ(manager.taskRowCache->row(1).constObj(), first.rows[0].constObj());

    // A row outlives its result while it is cached.
    const QList<QVariant>* held = first.rows[0].constObj();
    first = SqlTable();
    EXPECT_EQ(manager.taskRowCache->row(1).constObj(), held);
    EXPECT_EQ(manager.taskRowCache->cell(1, 0).toInt(), 11);

    EXPECT_THROW(manager.storeTaskRows({1, 2, 3}, second), Vimu::Error);
}

TEST_F(StoreTest, ResultRowsGrowTheirCacheOncePerResult)
{
    RowCache cache(200);  // step 2
    QList<int> ids;
    QList<QList<QVariant>> rows;
    for (int i = 1; i <= 250; ++i) {
        ids << i;
        rows << QList<QVariant>{i};
    }
    manager.cacheResultRows(&cache, ids.mid(0, 199), tableOf({"id"}, rows.mid(0, 199)), false);
    EXPECT_EQ(cache.rows.capacity(), 200);
    manager.cacheResultRows(&cache, ids, tableOf({"id"}, rows), false);
    EXPECT_EQ(cache.rows.capacity(), 202);
    EXPECT_EQ(cache.rows.size(), 250);
    // Rows beyond the last id are not stored.
    RowCache small(10);
    manager.cacheResultRows(&small, {5}, tableOf({"id"}, {{1}, {2}}), false);
    EXPECT_EQ(small.rows.size(), 1);
    EXPECT_EQ(small.cell(5, 0).toInt(), 1);
}

TEST_F(StoreTest, FlagAndRowCacheLookups)
{
    QList<QVariant> row(30);
    row[2] = 0;
    row[17] = static_cast<qint64>(1ULL << 61);
    manager.storeTaskRow(3, tableOf(QStringList(30, "c"), {row}));
    EXPECT_TRUE(manager.taskHasFlag61(3));
    EXPECT_FALSE(manager.taskHasFlag61(4));

    RowCache* named = manager.rowCache(2, "Planned");
    EXPECT_EQ(manager.rowCache(2, "Planned"), named);
    EXPECT_EQ(named->rows.capacity(), 10000);
    EXPECT_EQ(manager.rowCache(1, QString()), manager.kindRowCaches[1]);
    EXPECT_THROW(manager.rowCache(3, QString()), Vimu::Error);

    EXPECT_EQ(manager.pairId(3, 4), manager.pairId(3, 4));
    EXPECT_NE(manager.pairId(3, 4), manager.pairId(4, 3));

    const int a = manager.localId(500), b = manager.localId(600);
    manager.setReference(600, 700);
    EXPECT_TRUE(manager.withReferences({}).isEmpty());
    EXPECT_EQ(manager.withReferences({a}), QSet<int>({a, b}));
    EXPECT_EQ(manager.withReferences({b}), QSet<int>({b, 0}));

    // A full cache grows by one step for a whole batch.
    QList<int> ids;
    for (int i = 0; i < 5000; ++i)
        ids << 100000 + i;
    manager.setTasksProject(ids, 1);
    ids.clear();
    for (int i = 0; i < 200; ++i)
        ids << i + 1;
    manager.setTasksProject(ids, 2);
    EXPECT_EQ(manager.taskProjects->capacity(), 5050);
    EXPECT_EQ(manager.taskProjects->size(), 5200);
}

TEST_F(StoreTest, AttachmentKindsOfAnOwnerFollowItsRowsWithNotices)
{
    ParentListCache* owners = manager.listCache(4, QString());
    const int owner = manager.localId(900);
    const int other = manager.localId(901);
    OwnerModel model(owners, {owner, other});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.populated = {owner, other};
    NoticeLog log(&model);

    // column 1 owner, 3 kind; file rows name a file at column 8 with type 0 at 6
    const auto attach = [](qint64 ownerId, int kind, const QString& file) {
        return QList<QVariant>{at(9), ownerId, 0, kind, 0, "ab", 0, 10, file, "", 0, 0};
    };
    const QStringList columns = {"mtm", "owner", "x", "kind", "y", "hash", "type", "size", "path", "text", "uid", "flags"};

    ListChange change = manager.groupResultRows(&model, owners, manager.attachmentGroups, {owner, other},
                                                tableOf(columns, {attach(900, 1, "a"), attach(900, 2, "b")}));
    EXPECT_EQ(owners->childIds(owner), QList<int>({1, 2}));
    EXPECT_TRUE(change.removed.isEmpty());
    EXPECT_EQ(model.rowCount(model.indexOfId(owner)), 4);
    EXPECT_EQ(manager.attachmentRecord(owner, 1).name, "a");

    // The owner now has kind 2 alone: kind 1's row goes, its record is reported.
    const int recordOfKind1 = manager.attachmentRecord(owner, 1).fileId;
    log.take();
    change = manager.groupResultRows(&model, owners, manager.attachmentGroups, {owner},
                                     tableOf(columns, {attach(900, 2, "b")}));
    EXPECT_EQ(owners->childIds(owner), QList<int>({2}));
    EXPECT_EQ(valuesOf(change.removed), std::vector<int>({recordOfKind1}));
    EXPECT_EQ(model.rowCount(model.indexOfId(owner)), 3);
    const QString o = QString::number(owner);
    EXPECT_EQ(log.take(), QStringList({"-(" + o + ",2..2)", "-."}));

    // Kind 1 comes back and kind 3 is added: each inserted where it stands.
    manager.groupResultRows(&model, owners, manager.attachmentGroups, {owner},
                            tableOf(columns, {attach(900, 1, "a"), attach(900, 2, "b"), attach(900, 3, "c")}));
    EXPECT_EQ(owners->childIds(owner), QList<int>({1, 2, 3}));
    EXPECT_EQ(log.take(), QStringList({"+(" + o + ",2..2)", "+.", "+(" + o + ",4..4)", "+."}));

    // An asked owner missing from the result loses its entry and all its rows.
    manager.groupResultRows(&model, owners, manager.attachmentGroups, {owner}, tableOf(columns, {}));
    EXPECT_FALSE(owners->contains(owner));
    EXPECT_EQ(model.rowCount(model.indexOfId(owner)), 2);
    EXPECT_EQ(log.take(), QStringList({"-(" + o + ",2..4)", "-."}));
}

TEST_F(StoreTest, MessageRowsAnnounceTheirTwoChildRowsOnce)
{
    ParentListCache* owners = manager.listCache(4, QString());
    const int message = manager.localId(700);
    OwnerModel model(owners, {message});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    NoticeLog log(&model);
    const SqlTable rows = tableOf({"mtm", "id"}, {{at(9), 700}});
    const QString m = QString::number(message);
    // The model shows the fixed rows once it is told of them.
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, [&] { model.populated.insert(message); });
    manager.cacheChildRows(&model, manager.messageRows, {message}, rows);
    manager.cacheChildRows(&model, manager.messageRows, {message}, rows);
    EXPECT_EQ(log.take(), QStringList({"+(" + m + ",0..1)", "+."}));
    EXPECT_EQ(manager.messageRows->row(message).constObj(), rows.rows[0].constObj());
}

TEST_F(StoreTest, PropertyRowsListTheirQueryUnderTheTask)
{
    ParentListCache* props = manager.listCache(5, QString());
    const SqlTable tags = tableOf({"tag"}, {{"x"}, {"y"}});
    manager.storeTaskPropertyRows(props, manager.tagTaskGroups, 4, 514, tags);
    manager.storeTaskPropertyRows(props, manager.tagTaskGroups, 4, 515, tags);
    manager.storeTaskPropertyRows(props, manager.tagTaskGroups, 4, 514, tags);
    EXPECT_EQ(props->childIds(4), QList<int>({514, 515}));
    EXPECT_EQ(manager.tagTaskGroups->rows.find(groupKey(514, 4))->rows.size(), 2);
}

TEST_F(StoreTest, TagColumnValuesAreConvertedOrMerged)
{
    const auto tag = [&](qint64 id, int kind) { manager.cacheDbModels->tagRows.insert(id, rowOf({id, "t", kind, 0, 1})); };
    tag(1, 0);
    tag(2, 2);
    tag(4, 4);
    struct Case {
        qint64 tag;
        QList<QList<QVariant>> rows;
        QVariant expected;
    };
    const QList<Case> cases = {
        {1, {{10, "12"}}, 12},
        {2, {{10, "2.5"}}, 2.5},
        {3, {{10, "12"}}, "12"},  // not a loaded tag: as received
        {4, {{10, "b"}, {10, "A"}, {10, "c"}}, "A; b; c"},
        {4, {{10, "only"}}, "only"},
        {4, {{10, "x-%*%-W"}, {10, ""}}, "W; x"},
    };
    const int task = manager.localId(10);
    for (const Case& c : cases) {
        const TagColumnChange change =
            manager.importResultRows(c.tag, manager.tagColumnRows, {task}, tableOf({"task", "value"}, c.rows), false);
        EXPECT_EQ(change.listed.size(), c.rows.size());
        const CachedRow* row = manager.tagColumnRows->rows.find({static_cast<int>(c.tag), task});
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(cellOf(row->row, 1), c.expected) << c.tag;
        EXPECT_EQ(cellOf(row->row, 1).metaType(), c.expected.metaType()) << c.tag;
    }

    // Tasks 1, 2, 3 asked, 1 and 3 listed: the cached value of 2 goes and is reported.
    const QList<int> asked = manager.localIds({31, 32, 33});
    const SqlTable all = tableOf({"task", "value"}, {{31, 1}, {32, 2}, {33, 3}});
    manager.importResultRows(1, manager.tagColumnRows, asked, all, false);
    TagColumnChange change =
        manager.importResultRows(1, manager.tagColumnRows, asked, tableOf({"task", "value"}, {{31, 1}, {33, 3}}), false);
    EXPECT_EQ(valuesOf(change.lost), std::vector<int>({asked[1]}));
    change = manager.importResultRows(1, manager.tagColumnRows, asked, tableOf({"task", "value"}, {{31, 1}, {33, 3}}), false);
    EXPECT_TRUE(change.lost.isEmpty());
}

TEST_F(StoreTest, PeriodTagRebuildsThePeriodsOfTasksOfItsUniverse)
{
    manager.cacheDbModels->tagRows.insert(8, rowOf({8, "period", 1, 0, 5}));
    manager.projectUniverses.insert(40, 5);
    QList<QVariant> row(30);
    row[24] = 40;
    const int task = manager.localId(10);
    manager.storeTaskRow(task, tableOf(QStringList(30, "c"), {row}));
    const QString text = R"({"skipPeriods":[{"start":"2026-01-01T00:00:00","stop":"2026-01-02T00:00:00"}]})";
    manager.importResultRows(8, manager.tagColumnRows, {task}, tableOf({"task", "value"}, {{10, text}}), true);
    ASSERT_TRUE(manager.taskSegments->contains(task));
    EXPECT_EQ(manager.taskSegments->find(task)->skipPeriods.size(), 1);
    manager.importResultRows(8, manager.tagColumnRows, {task}, tableOf({"task", "value"}, {{10, ""}}), true);
    EXPECT_FALSE(manager.taskSegments->contains(task));
}

TEST_F(StoreTest, ReportsCondenseIntoOneStatisticsRowPerUserAndTask)
{
    const QStringList columns = {"id", "task", "status", "x", "reported", "b", "c", "time", "rating"};
    const SqlTable reports = tableOf(columns, {{1001, 10, 7, 0, 30, 0, 0, at(12), 1.0},
                                                {1002, 10, 8, 0, 90, 0, 0, at(9), 2.0}});
    const int task = manager.localId(10);
    const QSet<qint64> statuses = manager.importUserReports(manager.userReportRows, {task, task}, 3, reports, false);
    EXPECT_EQ(statuses, QSet<qint64>({7, 8}));
    EXPECT_EQ(manager.userReportRows->columns.size(), columns.size() + 13);
    EXPECT_EQ(manager.userReportRows->columns.last(), "finish");
    const int pair = manager.pairId(3, task);
    ASSERT_TRUE(manager.userReportRows->contains(pair));
    EXPECT_DOUBLE_EQ(manager.userReportRows->cell(pair, 4).toDouble(), 2.0);
    EXPECT_EQ(manager.userReportRows->cell(pair, 14).toInt(), 2);
    EXPECT_EQ(manager.userReportRows->cell(pair, 12).toDateTime(), at(12));
    EXPECT_DOUBLE_EQ(manager.userReportRows->cell(pair, 13).toDouble(), 3.0);
    EXPECT_EQ(manager.reportPairs->value(pair), task);
    EXPECT_TRUE(manager.reportPairs->contains(-3));

    manager.addReportLikes(manager.userReportRows, tableOf({"id", "likes", "dislikes"}, {{1001, 2, 1}, {5555, 9, 9}}));
    EXPECT_EQ(manager.userReportRows->cell(pair, 16).toInt(), 2);
    EXPECT_EQ(manager.userReportRows->cell(pair, 17).toInt(), 1);

    // Adding into a parent's row: a null finish stays null, the latest time wins.
    SqlTable::Row parent(18);
    parent[12] = at(8);
    const SqlTable::Row& source = *manager.userReportRows->row(pair);
    QList<QVariant> taskRow(30);
    taskRow[17] = static_cast<qint64>(1ULL << 59);
    taskRow[12] = 0.5;
    CacheManager::addUserStats(parent, source, taskRow);
    EXPECT_TRUE(parent[15].isNull());
    EXPECT_EQ(parent[12].toDateTime(), at(12));
    EXPECT_DOUBLE_EQ(parent[4].toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(parent[10].toDouble(), 0.5);
    EXPECT_EQ(parent[14].toInt(), 2);
}

TEST_F(StoreTest, StatisticsRollUpTheTaskTree)
{
    ParentListCache* tree = manager.listCache(17, QString());
    storeParentList(*tree, 0, -1, {1}, QDateTime());
    storeParentList(*tree, 1, 0, {2}, QDateTime());
    storeParentList(*tree, 2, 1, {3}, QDateTime());
    SqlTable::Row source(18);
    source[4] = 1.5;
    source[14] = 2;
    const QList<QVariant> task(30);
    manager.rollUpUserStats(tree, manager.userReportRows, 3, source, task);
    manager.rollUpUserStats(tree, manager.userReportRows, 3, source, task);
    EXPECT_FALSE(manager.userReportRows->contains(3));
    for (int ancestor : {1, 2}) {
        EXPECT_DOUBLE_EQ(manager.userReportRows->cell(ancestor, 4).toDouble(), 3.0);
        EXPECT_EQ(manager.userReportRows->cell(ancestor, 14).toInt(), 4);
    }
    // A cycle in the links ends the walk.
    tree->entry(1).parent = 2;
    manager.rollUpUserStats(tree, manager.userReportRows, 3, source, task);
    EXPECT_EQ(manager.userReportRows->cell(1, 14).toInt(), 6);
}

TEST_F(StoreTest, StatusHistoryGivesFactDatesAndRollsThemUp)
{
    constexpr qint64 project = 40;
    manager.projectUniverses.insert(project, 9);
    // Statuses 71 and 72 start, 73 finishes, in universe 9; 74 is of another kind, 75 of
    // another universe.
    for (const QList<QVariant>& status : QList<QList<QVariant>>{{71, "a", 2}, {72, "b", 2}, {73, "c", 3},
                                                                {74, "d", 1}, {75, "e", 3}}) {
        QList<QVariant> row = status;
        row.resize(8);
        row[7] = status[0].toInt() == 75 ? 8 : 9;
        manager.cacheDbModels->statusRows.insert(status[0].toLongLong(), rowOf(row));
    }
    const int parent = manager.localId(500);
    const int task = manager.localId(501);
    const int other = manager.localId(502);
    storeParentList(*manager.listCache(11, QString()), parent, 0, {task, other}, QDateTime());

    const QStringList columns = {"time", "task", "status"};
    const SqlTable first = tableOf(columns, {{at(10), 501, 71}, {at(9), 501, 72}, {at(12), 501, 73},
                                             {at(11), 502, 71}, {at(12), 502, 75}});
    const GanttRowsChange change = manager.importGanttRows(project, {task, other}, first);
    EXPECT_EQ(change.changed, QList<int>({task, other}));
    EXPECT_EQ(change.rolledUp, QList<int>({task}));
    EXPECT_EQ(manager.factRows->columns, QStringList({"fact start", "fact finish"}));
    EXPECT_EQ(manager.factRows->cell(task, 0).toDateTime(), at(9));
    EXPECT_EQ(manager.factRows->cell(task, 1).toDateTime(), at(12));
    // A finishing status of another universe is no finish: it clears it, the start stays.
    EXPECT_EQ(manager.factRows->cell(other, 0).toDateTime(), at(11));
    EXPECT_TRUE(manager.factRows->cell(other, 1).toDateTime().isNull());
    EXPECT_EQ(manager.factRows->cell(parent, 0).toDateTime(), at(9));
    ASSERT_NE(manager.ganttRows->rows.find(task), nullptr);
    EXPECT_EQ(manager.ganttRows->rows.find(task)->rows.size(), 3);
    EXPECT_EQ(manager.ganttRows->rows.find(task)->rows[0].constObj(), first.rows[0].constObj());

    // A later answer continues the history: a start at 13:00 clears the finish, keeps 9:00;
    // a status of neither set clears the finish too.
    manager.importGanttRows(project, {}, tableOf(columns, {{at(13), 501, 72}}));
    EXPECT_EQ(manager.factRows->cell(task, 0).toDateTime(), at(9));
    EXPECT_TRUE(manager.factRows->cell(task, 1).toDateTime().isNull());
    EXPECT_EQ(manager.ganttRows->rows.find(task)->rows.size(), 4);
    manager.importGanttRows(project, {}, tableOf(columns, {{at(14), 501, 73}, {at(15), 501, 74}}));
    EXPECT_EQ(manager.factRows->cell(task, 0).toDateTime(), at(9));
    EXPECT_TRUE(manager.factRows->cell(task, 1).toDateTime().isNull());
}

TEST_F(StoreTest, AttachmentRecordsFoldTheRowsOfAGroup)
{
    const int owner = manager.localId(900);
    const int fileServer = 950;
    const int file = manager.localId(fileServer);
    // mtm, -, -, -, -, text5, type, size, location, comment, server id, flags
    const auto tagRow = [&](int type, const QString& text, const QString& location = QString()) {
        return rowOf({at(9), 0, 0, 0, 0, text, type, 42, location, "note", fileServer, 1});
    };
    const auto record = [&](const QList<RowRef>& rows) {
        manager.attachmentGroups->rows.insert(groupKey(3, owner), RowGroup{rows, false});
        return manager.attachmentRecord(owner, 3);
    };
    manager.mapDirectoryPath = [](const QString& path) { return "/mnt" + path; };

    FileRow row = record({tagRow(0, "ff", "a.txt"), tagRow(4, "rv"), tagRow(1, "t1"), tagRow(2, ""), tagRow(6, "ex")});
    EXPECT_EQ(row.messageId, owner);
    EXPECT_EQ(row.groupId, 3);
    EXPECT_EQ(row.fileId, file);
    EXPECT_EQ(row.fileIndex, 0);
    EXPECT_EQ(row.reviewIndex, 1);
    EXPECT_EQ(row.linkIndex, -1);
    EXPECT_EQ(row.name, "a.txt");
    EXPECT_EQ(row.hash, "FF");
    EXPECT_EQ(row.reviewHash, "RV");
    EXPECT_EQ(row.extraHash, "EX");
    EXPECT_EQ(row.thumbHashes, QStringList({"T1"}));
    EXPECT_EQ(row.text, "note");
    EXPECT_EQ(row.size, 42);
    EXPECT_EQ(row.flags, 1);
    EXPECT_EQ(row.created, at(9));

    row = record({tagRow(5, "", "/share/x")});
    EXPECT_TRUE(row.hasFile());
    EXPECT_EQ(row.linkIndex, 0);
    EXPECT_EQ(row.name, "/mnt/share/x");
    EXPECT_TRUE(row.hash.isEmpty());

    // No usable file: the empty record, key fields included.
    for (const QList<RowRef>& rows : {QList<RowRef>{tagRow(1, "a"), tagRow(1, "b")}, QList<RowRef>{tagRow(0, "h", "")}}) {
        row = record(rows);
        EXPECT_EQ(row.messageId, -2);
        EXPECT_EQ(row.groupId, -2);
        EXPECT_FALSE(row.hasFile());
    }
    EXPECT_EQ(manager.attachmentRecord(owner, 99).messageId, -2);

    LogWatch watch;
    row = record({tagRow(7, "?"), tagRow(0, "h", "b.txt")});
    EXPECT_TRUE(watch.has("Tag attach type is not support: 7"));
    EXPECT_EQ(row.fileIndex, 1);
}

TEST_F(StoreTest, CoveredIntervals)
{
    using I = QPair<double, double>;
    EXPECT_FALSE(manager.coverInterval(7, {1, 2}));
    EXPECT_TRUE(manager.coverInterval(7, {1, 2}));

    EXPECT_FALSE(manager.coverInterval(1, {1, 3}));
    EXPECT_FALSE(manager.coverInterval(1, {3, 5}));  // only touching: a second interval
    EXPECT_EQ(manager.intervalSets.value(1), QList<I>({{1, 3}, {3, 5}}));
    EXPECT_TRUE(manager.coverInterval(1, {3.5, 4}));

    EXPECT_FALSE(manager.coverInterval(2, {1, 3}));
    EXPECT_FALSE(manager.coverInterval(2, {4, 6}));
    EXPECT_FALSE(manager.coverInterval(2, {2, 5}));
    EXPECT_EQ(manager.intervalSets.value(2), QList<I>({{1, 5}, {4, 6}}));

    EXPECT_FALSE(manager.coverInterval(3, {2, 4}));
    EXPECT_FALSE(manager.coverInterval(3, {1, 4}));
    EXPECT_EQ(manager.intervalSets.value(3), QList<I>({{1, 4}}));
    EXPECT_TRUE(manager.coverInterval(3, {2, 2}));
}

} // namespace
