// The task-row accessors: dates against a Python model under pinned time zones, statuses from
// the states text, assignees, universes, siblings, statuses by flag, and rows that are too short.
#include "support/datatest.h"

#include "cachedbmodels.h"
#include "taskrow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// A task row of the full width with the given cells.
RowRef taskRow(const QList<QPair<int, QVariant>>& cells, int width = TaskCol::Count)
{
    QList<QVariant> row(width);
    for (const auto& cell : cells)
        row[cell.first] = cell.second;
    return rowOf(row);
}

class AccessorsTest : public DataTest {
protected:
    void SetUp() override { manager.taskRowCache->columns = QStringList({"mtm"}); }

    int addTask(qint64 serverId, const RowRef& row)
    {
        const int id = manager.localId(serverId);
        manager.taskRowCache->store(id, row);
        return id;
    }
    void addStatus(qint64 id, int flags, int order)
    {
        manager.cacheDbModels->statusRows.insert(id, rowOf({id, QStringLiteral("S%1").arg(id), flags, order}));
    }

    CacheManager manager;
};

// ---- Dates ----

// For each case (days of columns 22, 23, 26, 27, null as None): the local start and finish,
// rounded to the minute on the instant, with their offsets from UTC.
const char* datesModel = R"py(
import json, math, sys, time
def local(days):
    whole = math.floor(days * 86400.0) + 946684800
    rest = time.localtime(whole).tm_sec
    rounded = whole - rest + (0 if rest < 30 else 60)
    t = time.localtime(rounded)
    return [time.strftime("%Y-%m-%d %H:%M", t), t.tm_gmtoff]
out = []
for c22, c23, c26, c27 in json.load(sys.stdin):
    start = c26 if c26 is not None else (c22 or 0.0)
    finish = c27 if c27 is not None else (c23 or 0.0) + (c22 or 0.0)
    out.append(local(start) + local(finish))
print(json.dumps(out))
)py";

class AccessorDates : public AccessorsTest, public ::testing::WithParamInterface<const char*> {
private:
    ZonePin zZone{GetParam()};
};

double daysOf(const QDateTime& utc)
{
    return static_cast<double>(utc.toSecsSinceEpoch() - 946684800) / 86400.0;
}

TEST_P(AccessorDates, StartAndFinishAgreeWithThePythonModel)
{
    const auto at = [](int y, int m, int d, int h, int mi, int s) {
        return daysOf(QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC));
    };
    const QVariant none;
    // Around the spring and autumn changes of both zones with summer time, the rounding
    // edges, before 2000, and pinned dates winning over planned ones.
    const QList<QList<QVariant>> cases = {
        {0.5, 1.25, none, none},
        {0.000359, 0.000336, none, none},
        {at(2026, 3, 29, 0, 59, 29), 0.5 / 24, none, none},
        {at(2026, 3, 29, 0, 59, 31), 1.0 / 24, none, none},
        {at(2026, 10, 25, 0, 30, 10), 1.0 / 24, none, none},
        {at(2026, 10, 24, 23, 59, 30), 2.0 / 24, none, none},
        {at(2026, 3, 8, 5, 29, 30), 0.25, none, none},
        {at(2026, 11, 1, 4, 30, 0), 1.0 / 24, none, none},
        {at(2026, 11, 1, 2, 45, 45), 3.5, at(2026, 11, 1, 3, 0, 29), none},
        {at(2026, 3, 28, 22, 0, 0), 1.0, none, at(2026, 3, 29, 2, 0, 31)},
        {-365.75, 10.0, none, none},
        {none, none, none, none},
        {12.3456789, none, none, 12.0},
    };
    QJsonArray input;
    for (const QList<QVariant>& c : cases) {
        QJsonArray item;
        for (const QVariant& v : c)
            item.append(v.isNull() ? QJsonValue() : QJsonValue(v.toDouble()));
        input.append(item);
    }
    const QJsonArray expected =
        QJsonDocument::fromJson(runPython(datesModel, QJsonDocument(input).toJson(QJsonDocument::Compact), GetParam()))
            .array();
    ASSERT_EQ(expected.size(), cases.size());

    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QList<QVariant>& c = cases[i];
        const int task = addTask(100 + i, taskRow({{TaskCol::Start, c[0]},
                                                   {TaskCol::Duration, c[1]},
                                                   {TaskCol::PinnedStart, c[2]},
                                                   {TaskCol::PinnedFinish, c[3]}}));
        const QJsonArray want = expected[i].toArray();
        const QDateTime start = manager.taskStart(task);
        const QDateTime finish = manager.taskFinish(task);
        EXPECT_EQ(start.toString("yyyy-MM-dd HH:mm"), want[0].toString());
        EXPECT_EQ(start.offsetFromUtc(), want[1].toInt());
        EXPECT_EQ(finish.toString("yyyy-MM-dd HH:mm"), want[2].toString());
        EXPECT_EQ(finish.offsetFromUtc(), want[3].toInt());
        // The ordering key rounds the same instant.
        EXPECT_EQ(taskFinishMinute(manager.taskRowCache->row(task)), finish.toSecsSinceEpoch());
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, AccessorDates, ::testing::ValuesIn(pinnedZones),
                         [](const ::testing::TestParamInfo<const char*>& info) { return pinnedZoneName(info.index); });

TEST_F(AccessorsTest, DaysAndTheirInstants)
{
    const RowRef row = taskRow({{TaskCol::Start, 0.5}, {TaskCol::Duration, 1.25}});
    EXPECT_DOUBLE_EQ(taskStartDays(row), 0.5);
    EXPECT_DOUBLE_EQ(taskFinishDays(row), 1.75);
    EXPECT_EQ(taskStartTime(row), QDateTime(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(taskFinishTime(row), QDateTime(QDate(2000, 1, 2), QTime(18, 0), Qt::UTC));
    EXPECT_EQ(taskStartTime(row).timeSpec(), Qt::LocalTime);
    EXPECT_EQ(taskStartTime(taskRow({{TaskCol::Start, 0.000359}})), QDateTime(QDate(2000, 1, 1), QTime(0, 1), Qt::UTC));
    EXPECT_EQ(taskStartTime(taskRow({{TaskCol::Start, 0.000336}})), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(taskStartTime(taskRow({{TaskCol::Start, qQNaN()}})).isValid());
    EXPECT_FALSE(taskFinishTime(taskRow({{TaskCol::PinnedFinish, 1e300}})).isValid());
    EXPECT_EQ(taskFinishMinute(taskRow({{TaskCol::PinnedFinish, 1e300}})), std::numeric_limits<qint64>::min());
    EXPECT_EQ(taskFinishMinute(taskRow({}, TaskCol::Duration)), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(manager.taskStart(4711).isNull());
    EXPECT_TRUE(manager.taskFinish(4711).isNull());
}

// ---- Short rows and tasks that are not cached ----

TEST_F(AccessorsTest, ShortRowsReadMissingColumnsAsNull)
{
    const struct {
        int width;
        bool start;
        bool finish;
        qint64 parent;
    } cases[] = {
        {0, false, false, -2}, {2, false, false, -2}, {3, false, false, 0},
        {23, true, false, 0},  {24, true, true, 0},   {39, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const int task = addTask(200 + c.width, taskRow({}, c.width));
        EXPECT_EQ(manager.taskStart(task).isValid(), c.start);
        EXPECT_EQ(manager.taskFinish(task).isValid(), c.finish);
        EXPECT_EQ(manager.taskParentId(task), c.parent);
        EXPECT_TRUE(manager.taskAssigneesById(task).isEmpty());
        EXPECT_TRUE(manager.tasksUniverseIds({task}).isEmpty());
        EXPECT_EQ(manager.siblingTask(task, true), -2);
        EXPECT_FALSE(manager.taskStatusValue(task).isValid());
        EXPECT_EQ(taskFlags(manager.taskRowCache->row(task)), 0u);
    }
    // A row that lacks its pinned columns reads its planned ones.
    const int planned = addTask(300, taskRow({{TaskCol::Start, 1.0}, {TaskCol::Duration, 1.0}}, 24));
    EXPECT_EQ(manager.taskFinish(planned), QDateTime(QDate(2000, 1, 3), QTime(0, 0), Qt::UTC));
}

TEST_F(AccessorsTest, TasksThatAreNotCached)
{
    debugLevel(1);
    LogWatch log;
    EXPECT_TRUE(manager.taskRows({77, 78}).isEmpty());
    EXPECT_FALSE(log.mentions("is not exist cache"));
    EXPECT_FALSE(manager.taskStatusValue(77).isValid());
    EXPECT_TRUE(log.has("Warning: task id 77 is not exist cache.(for dependent models)"));
    EXPECT_FALSE(manager.taskStatusRowById(78));
    EXPECT_TRUE(log.has("Warning: task id 78 is not exist cache.(for dependent models)"));
    EXPECT_EQ(manager.taskParentId(77), -2);
    EXPECT_EQ(manager.taskProjectName(99999), QString());
    EXPECT_FALSE(manager.taskUniverseId(77).isValid());
    EXPECT_FALSE(manager.hasChildNamed("x", 77));
    EXPECT_EQ(manager.siblingTask(77, false), -2);
}

TEST_F(AccessorsTest, ParentIdWaitsForTheColumnNames)
{
    const int task = addTask(400, taskRow({{TaskCol::ParentId, qint64(12)}}));
    EXPECT_EQ(manager.taskParentId(task), 12);
    manager.taskRowCache->columns.clear();
    EXPECT_EQ(manager.taskParentId(task), -2);
}

// ---- Status ----

TEST_F(AccessorsTest, StatusFromTheStatesTextOrTheStatusColumns)
{
    for (qint64 id : {7, 8, 31, 43})
        addStatus(id, 0, 0);
    const QVariant none;
    const struct {
        const char* states;
        QVariant base;
        QVariant own;
        qint64 status;
    } cases[] = {
        {"1f:a9", 7, 8, 31},
        {"x 1f:a9", none, none, 31},
        {"1f:a9 2b:c1", 7, 8, -1},
        {"x 1f:a9:", 7, 8, -1},
        {"A:1f:2", 7, 8, -1},
        {"", 7, none, 7},
        {"", 7, 8, 8},
        {"", none, none, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.states);
        const RowRef row = taskRow({{TaskCol::States, QString::fromLatin1(c.states)},
                                    {TaskCol::BaseStatus, c.base},
                                    {TaskCol::Status, c.own}});
        const RowRef status = manager.taskStatusRow(row);
        if (c.status < 0)
            EXPECT_FALSE(status);
        else
            EXPECT_EQ(cellOf(status, 0).toLongLong(), c.status);
    }
    const int task = addTask(500, taskRow({{TaskCol::Status, qint64(8)}}));
    EXPECT_EQ(manager.taskStatusValue(task), QVariant(qint64(8)));
    EXPECT_EQ(cellOf(manager.taskStatusRowById(task), 0).toLongLong(), 8);
}

TEST(TaskRowTexts, StatusReferences)
{
    const struct {
        const char* text;
        bool found;
        qint64 id;
    } cases[] = {
        {"1f:a9", true, 31}, {" 1F:0", true, 31}, {"N:1", true, 0}, {"1f:a9 2b:c1", false, 0},
        {"1f:a9:", false, 0}, {"", false, 0},     {"zz", false, 0},
    };
    for (const auto& c : cases) {
        qint64 id = -1;
        EXPECT_EQ(statusReferenceOf(QString::fromLatin1(c.text), &id), c.found) << c.text;
        if (c.found)
            EXPECT_EQ(id, c.id) << c.text;
    }
}

// ---- Assignees, project names, universes ----

TEST_F(AccessorsTest, AssigneesSplitTrimmedAndKnownOnly)
{
    CacheDbModels* models = manager.cacheDbModels;
    models->userRows.insert(12, rowOf({qint64(12), "Ann", 0, "extra"}));
    models->userRows.insert(40, rowOf({qint64(40), "Bo", 2}));
    const struct {
        const char* text;
        std::vector<qint64> users;
    } cases[] = {
        {"12; ; 40", {12, 40}}, {"12;40", {12, 40}}, {" 40 ;;12;", {40, 12}},
        {"12; 99; x; 40", {12, 40}}, {"", {}}, {";;", {}},
    };
    for (const auto& c : cases) {
        std::vector<qint64> users;
        for (const RowRef& row : manager.assigneeRows(QString::fromLatin1(c.text))) {
            EXPECT_EQ(row->size(), 3);
            users.push_back(cellOf(row, 0).toLongLong());
        }
        EXPECT_EQ(users, c.users) << c.text;
    }
    EXPECT_EQ(splitAssignees(" a ;; b;").join('|'), "a|b");
    const int task = addTask(600, taskRow({{TaskCol::Assignees, "12; 40"}}));
    ASSERT_EQ(manager.taskAssigneesById(task).size(), 2);
    EXPECT_EQ(cellOf(manager.taskAssigneesById(task)[1], 1).toString(), "Bo");
    EXPECT_TRUE(manager.taskAssignees(RowRef()).isEmpty());
    EXPECT_TRUE(manager.taskAssignees(rowOf({})).isEmpty());
}

TEST_F(AccessorsTest, ProjectNameFromThePath)
{
    addTask(700, taskRow({{TaskCol::Path, "/Alpha/Design/"}, {TaskCol::Name, "Spec"}}));
    addTask(701, taskRow({{TaskCol::Path, ""}, {TaskCol::Name, "Alpha"}}));
    EXPECT_EQ(manager.taskProjectName(700), "Alpha");
    EXPECT_EQ(manager.taskProjectName(701), "Alpha");
}

TEST_F(AccessorsTest, UniversesInOrderOfFirstAppearance)
{
    manager.projectUniverses.insert(1, 5);
    manager.projectUniverses.insert(2, 5);
    manager.projectUniverses.insert(3, 9);
    manager.projectUniverses.insert(4, 0);
    const int a = addTask(801, taskRow({{TaskCol::Project, qint64(1)}}));
    const int b = addTask(802, taskRow({{TaskCol::Project, qint64(2)}}));
    const int c = addTask(803, taskRow({{TaskCol::Project, qint64(3)}}));
    const int zero = addTask(804, taskRow({{TaskCol::Project, qint64(4)}}));
    const int unknown = addTask(805, taskRow({{TaskCol::Project, qint64(5)}}));
    EXPECT_EQ(manager.tasksUniverseIds({a, b, zero, unknown, c, 4242}), QVariantList({5, 9}));
    EXPECT_EQ(manager.taskUniverseId(c), QVariant(9));
    EXPECT_FALSE(manager.taskUniverseId(zero).isValid());
    // Unknown (-2) is not kept: the next call asks again.
    EXPECT_FALSE(manager.projectUniverses.contains(5));
    EXPECT_EQ(manager.projectUniverses.value(4), 0);
}

// ---- Siblings and children ----

TEST_F(AccessorsTest, SiblingsByOrderNumber)
{
    ParentListCache* tree = manager.listCache(0, QString());
    const int parent = addTask(900, taskRow({}));
    const int t1 = addTask(901, taskRow({{TaskCol::Order, 1.0}, {TaskCol::Name, "One"}}));
    const int t2 = addTask(902, taskRow({{TaskCol::Order, 2.0}, {TaskCol::Name, "Two"}}));
    const int t3 = addTask(903, taskRow({{TaskCol::Order, 3.0}, {TaskCol::Name, "Three"}}));
    storeParentList(*tree, parent, 0, {t2, t3, t1}, QDateTime());
    const struct {
        int task;
        bool previous;
        int sibling;
    } cases[] = {
        {t2, true, t1}, {t2, false, t3}, {t1, true, -2}, {t3, false, -2}, {t1, false, t2}, {t3, true, t2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager.siblingTask(c.task, c.previous), c.sibling) << c.task << (c.previous ? " previous" : " next");

    EXPECT_TRUE(manager.hasChildNamed("Two", parent));
    EXPECT_FALSE(manager.hasChildNamed("two", parent));
    EXPECT_FALSE(manager.hasChildNamed("Two", t1));

    // A sibling that is not cached leaves the order unknown.
    const int t4 = manager.localId(904);
    storeParentList(*tree, parent, 0, {t1, t2, t3, t4}, QDateTime());
    EXPECT_EQ(manager.siblingTask(t2, true), -2);
    // A single child has no sibling.
    const int lone = addTask(905, taskRow({{TaskCol::Order, 1.0}}));
    storeParentList(*tree, t1, parent, {lone}, QDateTime());
    EXPECT_EQ(manager.siblingTask(lone, false), -2);
}

// ---- Statuses by flag, rights masks, project marks ----

TEST_F(AccessorsTest, StatusesOfAUniverseByFlag)
{
    SqlTableModel* statuses = manager.cacheDbModels->model(DbModelKind::Statuses, QVariant(5), 1000000, 10);
    ASSERT_NE(statuses, nullptr);
    // id, name, flags, order
    statuses->setResult(SqlTableRef(new SqlTable(tableOf({"uid", "name", "flags", "ord"},
                                                         {{qint64(10), "New", 1, 1},
                                                          {qint64(11), "Work", 4 | 1, 2},
                                                          {qint64(12), "Check", 8, 3},
                                                          {qint64(13), "Done", 8 | 4, 4}}))),
                        0, 0);
    EXPECT_EQ(manager.firstStatusWithFlag(0, 5), QVariant(qint64(10)));
    EXPECT_EQ(manager.firstStatusWithFlag(2, 5), QVariant(qint64(11)));
    EXPECT_FALSE(manager.firstStatusWithFlag(5, 5).isValid());
    EXPECT_EQ(manager.statusAfterFlagged(5), QVariant(qint64(12)));
    EXPECT_EQ(manager.statusIdsWithFlag(3, 5), QSet<qint64>({12, 13}));
    EXPECT_TRUE(manager.statusIdsWithFlag(6, 5).isEmpty());
    // The model of a universe whose statuses never came is empty.
    EXPECT_FALSE(manager.statusAfterFlagged(6).isValid());
}

TEST_F(AccessorsTest, RightsMasksAndProjectMarks)
{
    manager.collectRightsMasks(SqlTable());
    EXPECT_TRUE(manager.rightsMasks().isEmpty());
    const SqlTable result = tableOf({"a"}, {QList<QVariant>(26, QVariant()), {1, 2}, QList<QVariant>(26, QVariant()),
                                            QList<QVariant>(26, QVariant())});
    (*result.rows[0])[25] = qint64(0x70);
    (*result.rows[2])[25] = qint64(-1);
    manager.collectRightsMasks(result);
    // A row without the column adds nothing; a null mask reads as 0.
    EXPECT_EQ(manager.rightsMasks(), QSet<qint64>({0x70, 0, -1}));

    const QDateTime mark(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    manager.setProjectMtm(44, mark);
    EXPECT_EQ(manager.projectMtm(44), mark);
    manager.clearAll();
    EXPECT_TRUE(manager.projectMtm(44).isNull());
    EXPECT_FALSE(manager.rightsMasks().isEmpty());
}

} // namespace
