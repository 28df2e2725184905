// Rows kept in step with the tasks: user statistics refreshed from the task rows and rolled up
// the statistics tree, check values set in place, and the tray's index of new events.
#include "support/datatest.h"

#include "taskrow.h"

namespace {

class StatsTest : public DataTest {
protected:
    void SetUp() override { manager.taskRowCache->columns = QStringList({"mtm"}); }

    int addTask(qint64 id, quint64 flags)
    {
        QList<QVariant> row(TaskCol::Count);
        row[TaskCol::Progress] = 40.0;
        row[TaskCol::Planned] = 8.0;
        row[TaskCol::Flags] = static_cast<qint64>(flags);
        row[TaskCol::Start] = 10.0;
        row[TaskCol::Duration] = 2.5;
        row[TaskCol::Budget] = 500.0;
        const int local = manager.localId(id);
        manager.taskRowCache->store(local, rowOf(row));
        return local;
    }
    RowRef statsRow(int key, double hours)
    {
        QList<QVariant> values(18);
        values[4] = hours;
        values[11] = 0;
        const RowRef row = rowOf(values);
        manager.userReportRows->store(key, row);
        return row;
    }

    CacheManager manager;
};

TEST_F(StatsTest, RefreshWritesTaskValuesAndRollsUpTheTree)
{
    const int summed = addTask(1, quint64(1) << TaskFlag::SummedProgress);
    const int plain = addTask(2, 0);
    const int missing = manager.localId(3);
    // Tree of user 2: root -2, node P (task not cached) above nodes K (summed) and L (plain).
    const int p = 9001;
    const int k = 9002;
    const int l = 9003;
    const int outside = 9004;
    ParentListCache* tree = manager.listCache(17, QString());
    storeParentList(*tree, -2, 0, {p}, QDateTime());
    storeParentList(*tree, p, -2, {k, l}, QDateTime());
    const RowRef pRow = statsRow(p, 0);
    const RowRef kRow = statsRow(k, 2.0);
    const RowRef lRow = statsRow(l, 3.0);
    const RowRef outsideRow = statsRow(outside, 5.0);
    (*pRow)[7] = 1.5;
    manager.reportPairs->insert(p, missing);
    manager.reportPairs->insert(k, summed);
    manager.reportPairs->insert(l, plain);
    manager.reportPairs->insert(outside, summed);

    manager.refreshUserStatistics();

    // The rows of cached tasks take the task's values, in place.
    EXPECT_EQ(kRow->at(7).toDouble(), 500.0);
    EXPECT_EQ(kRow->at(9).toDouble(), 8.0);
    EXPECT_EQ(kRow->at(10).toDouble(), 40.0);
    EXPECT_EQ(kRow->at(11), QVariant(1));
    EXPECT_EQ(kRow->at(15).toDateTime(), QDateTime(QDate(2000, 1, 13), QTime(12, 0), Qt::UTC));
    // Without bit 59 the progress is the int 0, whatever the task holds.
    EXPECT_EQ(lRow->at(10), QVariant(0));
    // A row outside the tree is left alone.
    EXPECT_TRUE(outsideRow->at(7).isNull());
    EXPECT_EQ(outsideRow->at(4).toDouble(), 5.0);
    // P's task is not cached: its own values stay, and K and L are added into it.
    EXPECT_EQ(pRow->at(4).toDouble(), 5.0);
    EXPECT_EQ(pRow->at(7).toDouble(), 1.5 + 1000.0);
    EXPECT_EQ(pRow->at(10).toDouble(), 40.0);
    EXPECT_EQ(pRow->at(11).toLongLong(), 2);
}

TEST_F(StatsTest, RepeatedRefreshesSumEachRowOnce)
{
    const int summed = addTask(1, quint64(1) << TaskFlag::SummedProgress);
    // Root -2, then R above P above K: hours of their own 1, 2 and 4.
    const int r = 9101;
    const int p = 9102;
    const int k = 9103;
    ParentListCache* tree = manager.listCache(17, QString());
    storeParentList(*tree, -2, 0, {r}, QDateTime());
    storeParentList(*tree, r, -2, {p}, QDateTime());
    storeParentList(*tree, p, r, {k}, QDateTime());
    const RowRef rRow = statsRow(r, 1.0);
    const RowRef pRow = statsRow(p, 2.0);
    const RowRef kRow = statsRow(k, 4.0);
    manager.reportPairs->insert(k, summed);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        manager.refreshUserStatistics();
        EXPECT_EQ(kRow->at(4).toDouble(), 4.0);
        EXPECT_EQ(pRow->at(4).toDouble(), 6.0);
        EXPECT_EQ(rRow->at(4).toDouble(), 7.0);
        EXPECT_EQ(rRow->at(7).toDouble(), 500.0);
        EXPECT_EQ(rRow->at(11).toLongLong(), 1);
    }
    // A row read again from the server counts with its new values.
    const RowRef fresh = statsRow(k, 8.0);
    manager.refreshUserStatistics();
    EXPECT_EQ(pRow->at(4).toDouble(), 10.0);
    EXPECT_EQ(rRow->at(4).toDouble(), 11.0);
}

TEST_F(StatsTest, CheckValuesChangeInPlace)
{
    const int task = manager.localId(10);
    const int referred = manager.localId(11);
    const int check = manager.localId(20);
    const RowRef own = rowOf({QVariant(), qint64(0), qint64(10), qint64(20), QVariant(), 0});
    const RowRef other = rowOf({QVariant(), qint64(0), qint64(11), qint64(20)});
    manager.checkRows->rows.insert({task, check}, CachedRow{own, false});
    manager.checkRows->rows.insert({referred, check}, CachedRow{other, false});
    const RowRef shared = own;

    manager.setTaskChecksValue({task}, {check, check + 1}, 1);
    EXPECT_EQ(shared->at(5), QVariant(1));
    EXPECT_EQ(other->size(), 4);

    // A reference carries the value to the task it points at; a short row grows to take it.
    manager.setReference(10, 11);
    manager.setTaskChecksValue({task}, {check}, 2);
    EXPECT_EQ(own->at(5), QVariant(2));
    EXPECT_EQ(other->at(5), QVariant(2));
    // Nothing cached: nothing changes.
    manager.setTaskChecksValue({manager.localId(12)}, {check}, 3);
    EXPECT_EQ(own->at(5), QVariant(2));
}

TEST_F(StatsTest, NewEventsAndTheTray)
{
    TrayTasks tray;
    QList<int> resets;
    tray.resetTaskUnwatched = [&](int task) { resets.append(task); };
    manager.tray = &tray;
    const int stale = 1;
    const int fresh = 2;
    const int unlisted = 3;
    tray.tasks.entry(stale);
    tray.tasks.entry(fresh).stale = false;
    for (const QPair<int, int>& e : QList<QPair<int, int>>{{11, stale}, {12, stale}, {13, fresh}, {14, unlisted}})
        manager.addNewEvent(e.first, e.second);
    EXPECT_EQ(manager.newEventIndex.taskEvents.value(stale), QSet<int>({11, 12}));

    manager.updateNewEvents({11, 12, 13, 15}, {});
    EXPECT_EQ(manager.pendingNewEvents, QSet<int>({11, 12, 13, 15}));
    EXPECT_EQ(manager.newEventIndex.taskEvents.size(), 3);

    // Not the task's last new event: the tray is not told.
    manager.updateNewEvents({}, {11});
    EXPECT_TRUE(resets.isEmpty());
    EXPECT_EQ(manager.newEventIndex.taskEvents.value(stale), QSet<int>({12}));
    // The last one: told once, and the task's set goes.
    manager.updateNewEvents({16}, {12, 99});
    EXPECT_EQ(resets, QList<int>({stale}));
    EXPECT_FALSE(manager.newEventIndex.taskEvents.contains(stale));
    // A task whose tray list is not stale, or that the tray does not list, loses its whole set.
    manager.updateNewEvents({}, {13, 14});
    EXPECT_TRUE(manager.newEventIndex.taskEvents.isEmpty());
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(manager.pendingNewEvents, QSet<int>({15, 16}));
    // Events keep their task.
    EXPECT_EQ(manager.newEventIndex.eventTask.value(13), fresh);

    manager.clearAll();
    EXPECT_TRUE(manager.pendingNewEvents.isEmpty());
    EXPECT_TRUE(manager.newEventIndex.eventTask.isEmpty());
    manager.tray = nullptr;
}

TEST(TrayTasksTest, UnwatchedScores)
{
    TrayTasks tray;
    tray.unwatched.insert(1, {true, QDateTime(), {}, 0});
    tray.unwatched.insert(2, {false, QDateTime(), {}, 3});
    tray.unwatched.insert(3, {true, QDateTime(), {}, 2});
    tray.unwatched.insert(4, {false, QDateTime(), {}, -1});
    const int scores[] = {0, 1, 4, 4, 0};
    const bool has[] = {false, true, true, true, false};
    for (int task = 0; task <= 4; ++task) {
        EXPECT_EQ(tray.unwatchedScore(task), scores[task]) << task;
        EXPECT_EQ(tray.hasUnwatched(task), has[task]) << task;
    }
}

} // namespace
