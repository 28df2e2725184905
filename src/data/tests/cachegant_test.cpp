// The Gantt data cache against the server stand-in: one load per project, marks taken from
// the server's clock, a refresh that re-reads exactly the changed task, link and date edits
// undone and redone on the server, and the undo bookkeeping of edits the server refuses.
// Without the server: the batches the cache builds and the work-schedule timelines.
#include "support/datatest.h"
#include "support/requesttest.h"

#include "cachegant.h"
#include "taskrow.h"

#include "catalogue/querycatalogue.h"
#include "engine/vimuqt.h"

#include <QSignalSpy>

namespace {

std::string number(qint64 value)
{
    return std::to_string(value);
}

QString statementList(const CSql::QueryRef& q)
{
    QStringList out;
    for (int i = 0; i < q->procedures.size(); ++i) {
        QString line = QString::number(q->procedures[i]) + "(" + ParamList::toString(q->params[i].params) + ")";
        if (q->putoffQueries[i])
            line += "->" + QString::number(q->putoffQueries[i]->procedures.value(0));
        out << line;
    }
    return out.join(' ');
}

class GanttCache : public DataTest {
protected:
    static void SetUpTestSuite()
    {
        startDataTests();
        RequestTest::app();
    }

    void SetUp() override
    {
        manager.attachServices(&session.connection, nullptr);
        // The database session is the stand-in's first cluster.
        manager.clusterLookup = [](qint64, int) { return 1; };
        gant = manager.cacheGant();
        for (int c = 0; c < TaskCol::Count; ++c)
            manager.taskRowCache->columns << QStringLiteral("c%1").arg(c);
    }

    // A project of the test's own with n tasks under a root: the tasks' server ids, root first.
    QList<qint64> project(int tasks)
    {
        projectId = std::stoll(*PgTest::superuser().value("select ctl_gantt_project($1)", {number(tasks)}));
        const QString ids = QString::fromStdString(*PgTest::superuser().value(
            "select string_agg(id::text, ',' order by id) from tasks where project_id = $1", {number(projectId)}));
        QList<qint64> out;
        for (const QString& id : ids.split(','))
            out << id.toLongLong();
        return out;
    }

    // A cached task row of the project: its local id.
    int cacheTask(qint64 serverId, const QVariant& pinnedStart = QVariant())
    {
        QList<QVariant> row(TaskCol::Count);
        row[TaskCol::Id] = serverId;
        row[TaskCol::Project] = projectId;
        row[TaskCol::Start] = 9000.0;
        row[TaskCol::Start + 1] = 1.0;
        row[TaskCol::PinnedStart] = pinnedStart;
        const int id = manager.localId(serverId);
        manager.taskRowCache->store(id, rowOf(row));
        return id;
    }

    std::string server(const std::string& sql, qint64 id) { return PgTest::superuser().value(sql, {number(id)}).value_or("NULL"); }

    void settle()
    {
        ASSERT_TRUE(RequestTest::waitFor([&] { return gant->holder()->pendingCount() == 0; }));
        RequestTest::spin(20);
    }

    RequestTest::Session session{true, "gantt"};
    CacheManager manager;
    CacheGant* gant = nullptr;
    qint64 projectId = 0;
};

TEST_F(GanttCache, AProjectLoadsOnceAndARefreshReadsOnlyTheChangedTask)
{
    const QList<qint64> tasks = project(3);
    const int root = cacheTask(tasks[0]);
    const int first = cacheTask(tasks[1]);
    QSignalSpy changed(gant->holder(), &IFaceGant::changedTasks);
    QSignalSpy listed(gant->holder(), &IFaceGant::listChanged);

    gant->queryGant(root, {});
    EXPECT_EQ(gant->holder()->pendingCount(), 1);
    gant->queryGant(first, {});
    EXPECT_EQ(gant->holder()->pendingCount(), 1) << "the project is tracked: nothing more is sent";
    settle();

    const IFaceGant& holder = *gant->holder();
    ASSERT_TRUE(holder.clusterTimes.contains(1));
    const QDateTime mark = holder.clusterTimes.value(1);
    ASSERT_TRUE(mark.isValid());
    EXPECT_EQ(holder.projectMarks.value(projectId).mtm, mark) << "the mark is the server's time";
    EXPECT_FALSE(holder.projectMarks.value(projectId).requested);
    EXPECT_EQ(holder.linkMarks.value(projectId), mark);
    EXPECT_EQ(manager.projectMtm(projectId), mark);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][1].value<QList<int>>().size(), 4) << "the first dump is a full one";
    EXPECT_FALSE(~manager.taskRowCache->row(manager.localId(tasks[3]))) << "a full dump reads no rows again";

    PgTest::superuser().exec("update tasks set name = 'Moved' where id = $1", {number(tasks[2])});
    listed.clear();
    gant->refreshGant({});
    settle();
    const int moved = manager.localId(tasks[2]);
    ASSERT_TRUE(~manager.taskRowCache->row(moved));
    EXPECT_EQ(manager.taskRowCache->row(moved)->at(TaskCol::Name).toString(), "Moved");
    for (qint64 other : {tasks[1], tasks[3]})
        EXPECT_NE(cellOf(manager.taskRowCache->row(manager.localId(other)), TaskCol::Name).toString(), "Task 3");
    EXPECT_FALSE(~manager.taskRowCache->row(manager.localId(tasks[3])));
    for (const QList<QVariant>& signal : listed)
        EXPECT_EQ(valuesOf(signal[0].value<QList<int>>()), std::vector<int>({moved}));
    EXPECT_GT(holder.projectMarks.value(projectId).mtm, mark);
}

TEST_F(GanttCache, LinkEditsUndoAndRedoOnTheServer)
{
    const QList<qint64> tasks = project(2);
    const int a = cacheTask(tasks[1]);
    const int b = cacheTask(tasks[2]);
    gant->queryGant(a, {});
    settle();
    const std::string live = "select count(*) from task_links where task_from = $1 and not deleted";

    gant->linkTasks({a}, {b}, {});
    settle();
    EXPECT_EQ(server(live, tasks[1]), "1");
    ASSERT_EQ(gant->undoStack.size(), 1);
    EXPECT_EQ(gant->undoStack[0].kind, CacheGant::DeleteLinks);

    gant->undo();
    EXPECT_FALSE(gant->undoing) << "the flag holds only while the entry is applied";
    settle();
    EXPECT_EQ(server(live, tasks[1]), "0");
    EXPECT_TRUE(gant->undoStack.isEmpty());
    ASSERT_EQ(gant->redoStack.size(), 1) << "the confirmation of the undo lands on the redo stack";
    EXPECT_EQ(gant->redoStack[0].kind, CacheGant::RestoreLinks);

    gant->redo();
    settle();
    EXPECT_EQ(server(live, tasks[1]), "1");
    ASSERT_EQ(gant->undoStack.size(), 1);
    EXPECT_EQ(gant->undoStack[0].kind, CacheGant::DeleteLinks);
    EXPECT_TRUE(gant->redoStack.isEmpty());
}

TEST_F(GanttCache, DateEditsUndoAndARefusedEditTakesBackOnlyItsOwnEntries)
{
    const QList<qint64> tasks = project(1);
    // The pinned start before the edit is one the server refuses, so its undo fails.
    const int task = cacheTask(tasks[1], -3.0);
    gant->queryGant(task, {});
    settle();
    QSignalSpy refresh(gant, &CacheGant::refreshWanted);
    QSignalSpy failed(gant->holder(), &IFaceGant::errorChanged);

    gant->setTaskDates(task, 9100.0, QVariant(), {});
    settle();
    EXPECT_EQ(server("select gg_pinned_start from tasks where id = $1", tasks[1]), "9100");
    ASSERT_EQ(gant->undoStack.size(), 1);
    EXPECT_EQ(gant->undoStack[0].kind, CacheGant::TaskStart);

    gant->setTaskDuration(task, QVariant(), 9105.0, false, {});
    settle();
    ASSERT_EQ(gant->undoStack.size(), 2);

    gant->undo();  // the finish goes back
    settle();
    EXPECT_EQ(gant->undoStack.size(), 1);
    EXPECT_EQ(gant->redoStack.size(), 1);

    gant->undo();  // the start goes back to -3: refused
    EXPECT_FALSE(gant->undoing);
    settle();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toInt(), 537);
    ASSERT_FALSE(refresh.isEmpty());
    EXPECT_TRUE(refresh.last()[0].toBool()) << "a refused change forces a refresh";
    EXPECT_TRUE(gant->undoStack.isEmpty());
    ASSERT_EQ(gant->redoStack.size(), 1) << "only the failed undo's own entry went";
    EXPECT_EQ(gant->redoStack[0].kind, CacheGant::TaskFinish);

    gant->setTaskDates(task, 9200.0, QVariant(), {});
    settle();
    EXPECT_EQ(gant->undoStack.size(), 1) << "a fresh edit after the failed undo lands on the undo stack";
    EXPECT_TRUE(gant->redoStack.isEmpty());
    EXPECT_EQ(server("select gg_pinned_start from tasks where id = $1", tasks[1]), "9200");
}

TEST_F(GanttCache, BatchesFollowTheMarks)
{
    if (!queryCatalogue)
        queryCatalogue = new QueryCatalogue;
    IFaceGant& holder = *gant->holder();
    const QDateTime mark(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    for (qint64 p : {11, 12, 13})
        holder.linkMarks.insert(p, mark);
    holder.linkMarks.insert(14, QDateTime());
    CSql::QueryRef batch(new CSql::Query({}, "t"));
    EXPECT_TRUE(gant->addAllLinksRefresh(batch));
    ASSERT_EQ(batch->procedures.count(533), 2) << statementList(batch).toStdString();
    // Equal marks are grouped even when the hash does not keep them together.
    int three = 0;
    for (const ParamList& block : batch->params)
        three += ParamList::toString(block.params).count(QRegularExpression("\\b1[123]\\b")) == 3;
    EXPECT_EQ(three, 1) << "projects with equal marks share one list: " << statementList(batch).toStdString();

    manager.setProjectMtm(21, QDateTime());
    manager.setProjectMtm(22, mark);
    CSql::QueryRef dumps(new CSql::Query({}, "t"));
    gant->addProjectRefresh(dumps, 21);
    gant->addProjectRefresh(dumps, 22);
    EXPECT_EQ(dumps->procedures, QList<int>({530, 531, 530, 531}));
    EXPECT_FALSE(dumps->putoffQueries[0]) << "a null mark: a full dump without a re-read";
    ASSERT_TRUE(dumps->putoffQueries[2]);
    EXPECT_EQ(dumps->putoffQueries[2]->procedures, QList<int>({507}));
    EXPECT_TRUE(holder.projectMarks.value(22).requested);
}

TEST_F(GanttCache, TimelinesJoinThePeriodsOfTheAssignedSchedules)
{
    IFaceGant& holder = *gant->holder();
    const auto week = [](qint64 id, QDate first) { return ScheduleWeekDays(id, first); };
    // Schedule 1: weeks from Monday 2026-03-02 on; schedule 2 starts later than its period.
    for (int w = 0; w < 4; ++w)
        holder.scheduleWeeks[1].insert(QDate(2026, 3, 2).addDays(7 * w), week(100 + w, QDate(2026, 3, 2).addDays(7 * w)));
    holder.scheduleWeeks[2].insert(QDate(2026, 3, 30), week(200, QDate(2026, 3, 30)));
    SqlTable plans = tableOf({"key", "schedule", "from"},
                             {{7, 1, QDate(2026, 3, 4)}, {7, 2, QDate(2026, 3, 20)}, {8, 1, QDate(2026, 3, 9)},
                              {8, 2, QDate(2026, 3, 9)}});
    EXPECT_EQ(gant->storeAssignedPlans(plans), QList<qint64>({1, 2}));
    gant->buildPlanTimelines(SqlTable());

    const IFaceGant::Weeks& seven = holder.planTimelines.value(7);
    EXPECT_EQ(seven.keys(), QList<QDate>({QDate(2026, 3, 4), QDate(2026, 3, 9), QDate(2026, 3, 16), QDate(2026, 3, 30)}));
    EXPECT_EQ(seven.value(QDate(2026, 3, 4)).id, 100) << "the running week covers a Wednesday start";
    EXPECT_EQ(seven.value(QDate(2026, 3, 30)).id, 200) << "no entry before the later schedule's first week";
    EXPECT_EQ(holder.planTimelines.value(8).keys(), QList<QDate>({QDate(2026, 3, 30)}))
        << "the later row with the same key and date wins";
}

} // namespace
