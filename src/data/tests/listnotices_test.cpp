// List edits and merges as the bound models see them: the exact begin/end notices on a flat
// model, a model of two parents and a tree, all over one list cache and each checked by Qt's
// model tester (with a sorting proxy over it), and the rows they show afterwards.
#include "support/datatest.h"

#include <QSignalSpy>

namespace {

const QString root = QStringLiteral("root");

class ListNoticeTest : public DataTest {
protected:
    // The task tree: 0 lists 7 and 6, 6 lists 10 and 11, 7 starts empty.
    void SetUp() override
    {
        cache = manager.listCache(11, QString());
        storeParentList(*cache, 0, -1, {7, 6}, QDateTime());
        storeParentList(*cache, 6, 0, {10, 11}, QDateTime());
        flat.model->bind(&manager, 11, {7});
        pair.model->bind(&manager, 11, {7, 6});
        tree.model->bind(&manager, 11, {0});
        flatLog.reset(new NoticeLog(flat.model.get()));
        pairLog.reset(new NoticeLog(pair.model.get()));
        treeLog.reset(new NoticeLog(tree.model.get()));
    }

    // Every model shows exactly what the lists hold.
    void expectRowsMatchLists() const
    {
        EXPECT_EQ(valuesOf(flat.model->shownIds()), valuesOf(cache->childIds(7)));
        EXPECT_EQ(valuesOf(pair.model->shownIds()), valuesOf(cache->childIds(7) + cache->childIds(6)));
        EXPECT_EQ(valuesOf(tree.model->shownIds()), valuesOf(cache->childIds(0)));
        EXPECT_EQ(valuesOf(tree.model->shownIds(tree.model->indexOfId(7))), valuesOf(cache->childIds(7)));
        EXPECT_EQ(valuesOf(tree.model->shownIds(tree.model->indexOfId(6))), valuesOf(cache->childIds(6)));
        EXPECT_EQ(flat.proxy->rowCount(), flat.model->rowCount());
        EXPECT_EQ(pair.proxy->rowCount(), pair.model->rowCount());
    }

    void expectNoNotice()
    {
        EXPECT_TRUE(flatLog->take().isEmpty());
        EXPECT_TRUE(pairLog->take().isEmpty());
        EXPECT_TRUE(treeLog->take().isEmpty());
    }

    static QList<RowRef> marks(const QList<QDateTime>& times)
    {
        QList<RowRef> rows;
        for (const QDateTime& t : times)
            rows.append(rowOf({t}));
        return rows;
    }

    // The list 7 -> [1, 2, 3] with every child stamped `t`, notices taken.
    void loadOneTwoThree(const QDateTime& t)
    {
        ListChange change;
        manager.storeChildList(change, cache, nullptr, marks({t, t, t}), 0, 7, {1, 2, 3});
        for (int id : {1, 2, 3})
            manager.noteChildEntry(id, 7, cache, t, false);
        flatLog->take();
        pairLog->take();
        treeLog->take();
    }

    void mergeThreeFour(bool markChanged);

    CacheManager manager;
    ParentListCache* cache = nullptr;
    CheckedModel flat{false};
    CheckedModel pair{false};
    CheckedModel tree{true};
    std::unique_ptr<NoticeLog> flatLog, pairLog, treeLog;
    const QDateTime t1 = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    const QDateTime t2 = QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC);
};

TEST_F(ListNoticeTest, FirstAnswerIntoAnEmptyListIsOneInsertion)
{
    ListChange change;
    RowCache rows(100);
    for (int id : {1, 2, 3})
        rows.store(id, rowOf({t1}));
    // A repeated id of a fresh list is taken once.
    manager.storeChildList(change, cache, &rows, marks({t1, t1, t1, t1}), 0, 7, {1, 2, 2, 3});

    EXPECT_EQ(change.added, QList<int>({1, 2, 3}));
    EXPECT_TRUE(change.changed.isEmpty());
    EXPECT_TRUE(change.removed.isEmpty());
    EXPECT_TRUE(rows.flag(1) && rows.flag(2) && rows.flag(3));
    EXPECT_EQ(flatLog->take(), QStringList({"+(root,0..2)", "+."}));
    EXPECT_EQ(pairLog->take(), QStringList({"+(root,0..2)", "+."}));
    EXPECT_EQ(treeLog->take(), QStringList({"+(7,0..2)", "+."}));
    expectRowsMatchLists();
}

// Merges [3, 4] into [1, 2, 3]; 3 comes with its old mark or a new one.
void ListNoticeTest::mergeThreeFour(bool markChanged)
{
    loadOneTwoThree(t1);
    ListChange change;
    RowCache rows(100);
    rows.store(3, rowOf({t1}));
    const TimeSource times{marks({markChanged ? t2 : t1, t2}), nullptr, 0};
    manager.mergeParentList(change, cache, &rows, false, false, 0, 7, {3, 4}, QDateTime(), times, false, true, true);

    EXPECT_EQ(cache->childIds(7), QList<int>({3, 4}));
    EXPECT_EQ(change.added, QList<int>({4}));
    EXPECT_EQ(change.removed, QList<int>({2, 1}));
    EXPECT_EQ(change.changed, markChanged ? QList<int>({3, 4}) : QList<int>({4}));
    EXPECT_EQ(rows.flag(3), markChanged);
    const QStringList removeThenAppend = {"-(root,1..1)", "-.", "-(root,0..0)", "-.", "+(root,1..1)", "+."};
    EXPECT_EQ(flatLog->take(), removeThenAppend);
    // The second parent's rows follow the first one's: its block is untouched.
    EXPECT_EQ(pairLog->take(), removeThenAppend);
    EXPECT_EQ(treeLog->take(), QStringList({"-(7,1..1)", "-.", "-(7,0..0)", "-.", "+(7,1..1)", "+."}));
    expectRowsMatchLists();
    EXPECT_FALSE(cache->contains(1));
    EXPECT_EQ(cache->read(4).parent, 7);
    EXPECT_EQ(cache->read(4).mark, t2);
}

TEST_F(ListNoticeTest, MergeWithTheSameMarkRemovesFromTheEndThenAppends)
{
    mergeThreeFour(false);
}

TEST_F(ListNoticeTest, MergeWithAChangedMarkAlsoRereadsTheChild)
{
    mergeThreeFour(true);
}

TEST_F(ListNoticeTest, MergeOfAnEqualListSendsNothing)
{
    loadOneTwoThree(t1);
    ListChange change;
    manager.mergeParentList(change, cache, nullptr, false, false, 0, 7, {1, 2, 3}, QDateTime(),
                            TimeSource{marks({t1, t1, t1}), nullptr, 0}, false, true, true);
    EXPECT_TRUE(change.isEmpty());
    expectNoNotice();

    // Forced, every child is to be read again, still without a notice.
    manager.mergeParentList(change, cache, nullptr, false, false, 0, 7, {1, 2, 3}, QDateTime(),
                            TimeSource{marks({t1, t1, t1}), nullptr, 0}, true, true, true);
    EXPECT_EQ(change.changed, QList<int>({1, 2, 3}));
    expectNoNotice();
}

TEST_F(ListNoticeTest, RemovalsGoFromTheEnd)
{
    loadOneTwoThree(t1);
    ListChange change;
    manager.addOrRemoveChildren(change, cache, nullptr, 7, {1, 3}, true);
    EXPECT_EQ(change.removed, QList<int>({3, 1}));
    EXPECT_EQ(flatLog->take(), QStringList({"-(root,2..2)", "-.", "-(root,0..0)", "-."}));
    EXPECT_EQ(pairLog->take(), QStringList({"-(root,2..2)", "-.", "-(root,0..0)", "-."}));
    EXPECT_EQ(treeLog->take(), QStringList({"-(7,2..2)", "-.", "-(7,0..0)", "-."}));
    expectRowsMatchLists();

    // An empty answer clears what is left in one notice.
    manager.mergeParentList(change, cache, nullptr, false, false, 0, 7, {}, QDateTime(), TimeSource{}, false, true,
                            true);
    EXPECT_EQ(change.removed, QList<int>({3, 1, 2}));
    EXPECT_EQ(flatLog->take(), QStringList({"-(root,0..0)", "-."}));
    EXPECT_EQ(treeLog->take(), QStringList({"-(7,0..0)", "-."}));
    expectRowsMatchLists();
}

TEST_F(ListNoticeTest, ReplaceChildrenWithTheSameIdsReorderedChangesNothing)
{
    loadOneTwoThree(t1);
    ListChange change;
    manager.replaceChildren(change, 11, 7, {3, 1, 2});
    EXPECT_TRUE(change.isEmpty());
    EXPECT_EQ(cache->childIds(7), QList<int>({1, 2, 3}));
    expectNoNotice();

    manager.replaceChildren(change, 11, 7, {2, 5});
    EXPECT_EQ(change.removed, QList<int>({3, 1}));
    EXPECT_EQ(change.added, QList<int>({5}));
    EXPECT_EQ(flatLog->take(), QStringList({"-(root,2..2)", "-.", "-(root,0..0)", "-.", "+(root,1..1)", "+."}));
    expectRowsMatchLists();
}

TEST_F(ListNoticeTest, ReplaceChildrenOfAParentWithoutEntryOnlyMakesTheTopEntry)
{
    ListChange change;
    EXPECT_FALSE(manager.listCache(5, QString())->contains(-1));
    manager.replaceChildren(change, 5, 99, {1, 2});
    EXPECT_TRUE(change.isEmpty());
    EXPECT_TRUE(manager.listCache(5, QString())->contains(-1));
    EXPECT_FALSE(manager.listCache(5, QString())->contains(99));
}

TEST_F(ListNoticeTest, TwoParentsGetTheirOwnBlocks)
{
    loadOneTwoThree(t1);
    // Appending to the first of two parents lands at the end of its block, not of the model.
    manager.appendChildren(cache, 7, {20, 21}, true);
    EXPECT_EQ(pairLog->take(), QStringList({"+(root,3..4)", "+."}));
    manager.appendChildren(cache, 6, {30}, true);
    EXPECT_EQ(pairLog->take(), QStringList({"+(root,7..7)", "+."}));
    // Removing from the second parent is offset by the first parent's block.
    manager.removeListRow(cache, 6, 0, true);
    EXPECT_EQ(pairLog->take(), QStringList({"-(root,5..5)", "-."}));
    EXPECT_EQ(treeLog->take(),
              QStringList({"+(7,3..4)", "+.", "+(6,2..2)", "+.", "-(6,0..0)", "-."}));
    // The flat model of 7 alone hears only of 7.
    EXPECT_EQ(flatLog->take(), QStringList({"+(root,3..4)", "+."}));
    expectRowsMatchLists();

    manager.clearChildren(cache, 7, true);
    EXPECT_EQ(pairLog->take(), QStringList({"-(root,0..4)", "-."}));
    EXPECT_FALSE(cache->read(7).stale);
    expectRowsMatchLists();
}

TEST_F(ListNoticeTest, AddingIdsFlagsTheirRows)
{
    loadOneTwoThree(t1);
    RowCache rows(100);
    rows.store(4, rowOf({t1}));
    ListChange change;
    manager.addOrRemoveChildren(change, cache, &rows, 7, {2, 4, 5, 4}, false);
    EXPECT_EQ(change.added, QList<int>({4, 5}));
    EXPECT_EQ(change.changed, QList<int>({4, 5}));
    EXPECT_TRUE(rows.flag(4));
    EXPECT_EQ(flatLog->take(), QStringList({"+(root,3..4)", "+."}));
    expectRowsMatchLists();
}

TEST_F(ListNoticeTest, ModelsFollowLoadAndClear)
{
    loadOneTwoThree(t1);
    QSignalSpy changed(flat.model.get(), &IFaceCacheAbstract::rowsChanged);
    flat.model->loadParent(6);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).value<QList<int>>(), QList<int>({10, 11}));
    flat.model->removeParent(7);
    EXPECT_EQ(flatLog->take(), QStringList({"+(root,3..4)", "+.", "-(root,0..2)", "-."}));
    EXPECT_EQ(flat.model->shownIds(), QList<int>({10, 11}));
    manager.clearAll();
    EXPECT_EQ(flat.model->rowCount(), 0);
    EXPECT_EQ(tree.model->rowCount(), 0);
    EXPECT_EQ(cache->size(), 0);
}

TEST_F(ListNoticeTest, ParentInfoReadsTheGrandParentFromTheRow)
{
    ParentListCache* stats = manager.listCache(9, QString());
    RowCache rows(100);
    rows.columns = QStringList({"mtm", "uid", "parent_uid"});
    const int task = manager.localId(500);
    rows.store(task, rowOf({t1, 500, 400}));
    ListChange change;
    manager.parentInfo(change, 9, stats, &rows, task, {30, 31}, marks({t1, t1}), true);
    EXPECT_EQ(stats->read(task).parent, manager.idMap->localId(400));
    EXPECT_EQ(change.added, QList<int>({30, 31}));

    // Without the column the grand-parent stays unknown; parent 0 sits below -1.
    rows.columns = QStringList({"mtm"});
    const int other = manager.localId(501);
    rows.store(other, rowOf({t1, 501, 400}));
    manager.parentInfo(change, 9, stats, &rows, other, {}, {}, true);
    EXPECT_EQ(stats->read(other).parent, -2);
    manager.parentInfo(change, 9, stats, &rows, 0, {40}, marks({t1}), true);
    EXPECT_EQ(stats->read(0).parent, -1);
}

TEST_F(ListNoticeTest, DestroyingTheManagerLeavesBoundModelsEmptyAndDetached)
{
    auto* owned = new TestListModel(false);
    auto doomed = std::make_unique<CacheManager>();
    owned->bind(doomed.get(), 5, {});
    doomed->taskModels.insert(QStringLiteral("owned"), owned);
    CheckedModel outside(false);
    outside.model->bind(doomed.get(), 5, {1});
    doomed->appendChildren(doomed->listCache(5, QString()), 1, {8, 9}, true);
    ASSERT_EQ(outside.model->rowCount(), 2);

    doomed.reset();
    EXPECT_EQ(outside.model->cacheManager, nullptr);
    EXPECT_EQ(outside.model->listCache, nullptr);
    EXPECT_EQ(outside.model->rowCount(), 0);
    EXPECT_TRUE(outside.model->cachedIds().isEmpty());
}

// ---- The task tree without models ----

class TreeRowsTest : public DataTest {
protected:
    CacheManager manager;
    const QDateTime mark = QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC);
};

TEST_F(TreeRowsTest, ApplyTreeRowsFilesMovesAndDrops)
{
    ParentListCache* tree = manager.listCache(11, QString());
    const QList<int> ids = manager.localIds({100, 101, 102});
    const int a = ids[0], b = ids[1], c = ids[2];
    // b under a; c under a parent without a local id (filed under 0); a deleted but unknown.
    QList<int> alive = manager.applyTreeRows({b, c}, {rowOf({0, 100, 0}), rowOf({0, 999, 0})}, mark);
    EXPECT_EQ(alive, QList<int>({b, c}));
    EXPECT_EQ(tree->childIds(a), QList<int>({b}));
    EXPECT_EQ(tree->read(c).parent, 0);
    EXPECT_EQ(tree->childIds(0), QList<int>({c}));
    EXPECT_TRUE(tree->read(b).stale);

    // b moves under c: it leaves a's list, a and c get the mark.
    manager.applyTreeRows({b}, {rowOf({0, 102, 0})}, mark.addDays(1));
    EXPECT_TRUE(tree->childIds(a).isEmpty());
    EXPECT_EQ(tree->read(a).mark, mark.addDays(1));
    EXPECT_EQ(tree->childIds(c), QList<int>({b}));
    EXPECT_EQ(tree->read(b).parent, c);

    // Deleted rows: a known one goes with its place in the list, an unknown one is not stored.
    alive = manager.applyTreeRows({b, a + 50}, {rowOf({0, 102, 1}), rowOf({0, 100, 1})}, mark);
    EXPECT_TRUE(alive.isEmpty());
    EXPECT_FALSE(tree->contains(b));
    EXPECT_TRUE(tree->childIds(c).isEmpty());
    EXPECT_FALSE(tree->contains(a + 50));
}

TEST_F(TreeRowsTest, ChildListsToReload)
{
    ParentListCache* tree = manager.listCache(11, QString());
    RowCache& tasks = *manager.taskRowCache;
    SqlTable empty;
    SqlTable fresh;
    fresh.rows.append(rowOf({mark}));
    QList<int> answer;

    // Unknown task: stored empty and stale, answered.
    EXPECT_EQ(manager.childListsToReload(answer, nullptr, tree, &tasks, 5, fresh, false), QList<int>({5}));
    EXPECT_TRUE(tree->read(5).stale);
    EXPECT_EQ(manager.childListsToReload(answer, nullptr, tree, &tasks, 5, fresh, false), QList<int>({5}));

    // A known list whose row did not change is not reloaded, unless forced.
    storeParentList(*tree, 5, 0, {6, 7, 8}, mark);
    storeParentList(*tree, 6, 5, {9}, mark);
    tasks.store(5, rowOf({mark}));
    EXPECT_TRUE(manager.childListsToReload(answer, nullptr, tree, &tasks, 5, fresh, false).isEmpty());
    EXPECT_EQ(manager.childListsToReload(answer, nullptr, tree, &tasks, 5, fresh, true), QList<int>({5}));
    EXPECT_TRUE(tasks.flag(5));
    EXPECT_TRUE(tree->read(6).stale);

    // An empty result empties the list with a notice and clears the stale mark.
    CheckedModel model(true);
    model.model->bind(&manager, 11, {5});
    NoticeLog log(model.model.get());
    EXPECT_TRUE(manager.childListsToReload(answer, model.model.get(), tree, &tasks, 5, empty, false).isEmpty());
    EXPECT_EQ(log.take(), QStringList({"-(root,0..2)", "-."}));
    EXPECT_TRUE(tree->childIds(5).isEmpty());
    EXPECT_FALSE(tree->read(5).stale);
}

TEST_F(TreeRowsTest, FactDatesClimbTheParents)
{
    ParentListCache* tree = manager.listCache(11, QString());
    RowCache dates(100);
    storeParentList(*tree, 1, 0, {2, 3}, QDateTime());
    const QDateTime day10 = mark.addDays(10), day12 = mark.addDays(12), day2 = mark.addDays(2);
    dates.store(2, rowOf({day2, day10}));
    dates.store(3, rowOf({day2, day12}));

    // The child finishing on day 12 sets the parent's finish; start comes from it too.
    EXPECT_EQ(manager.propagateFactDates(tree, &dates, 3, rowOf({day2, day12})), QList<int>({3}));
    EXPECT_EQ(dates.cell(1, 0).toDateTime(), day2);
    EXPECT_EQ(dates.cell(1, 1).toDateTime(), day12);

    // A sibling without a finish keeps the parent's finish from moving on.
    dates.store(2, rowOf({day2, QDateTime()}));
    dates.store(1, rowOf({day2, day10}));
    EXPECT_TRUE(manager.propagateFactDates(tree, &dates, 3, rowOf({day2, day12})).isEmpty());
    EXPECT_EQ(dates.cell(1, 1).toDateTime(), day10);
    // A child without a finish clears it.
    EXPECT_EQ(manager.propagateFactDates(tree, &dates, 2, rowOf({day2, QDateTime()})), QList<int>({2}));
    EXPECT_TRUE(dates.cell(1, 1).toDateTime().isNull());
}

TEST_F(TreeRowsTest, StatisticsNodesClimbToAnExistingOne)
{
    ParentListCache* tasks = manager.listCache(11, QString());
    ParentListCache* stats = manager.listCache(17, QString());
    // Task 3 under 2 under 1 under the top; user key 9.
    storeParentList(*tasks, 0, -1, {1}, QDateTime());
    storeParentList(*tasks, 1, 0, {2}, QDateTime());
    storeParentList(*tasks, 2, 1, {3}, QDateTime());
    storeParentList(*stats, -9, -2, {}, QDateTime());
    const int leaf = manager.pairId(9, 3);
    manager.addStatsTreeNode(stats, tasks, leaf, 0, 9, 3);
    const int node2 = manager.pairId(9, 2);
    const int node1 = manager.pairId(9, 1);
    EXPECT_EQ(stats->read(leaf).parent, node2);
    EXPECT_FALSE(stats->read(leaf).stale);
    EXPECT_EQ(stats->childIds(node2), QList<int>({leaf}));
    EXPECT_EQ(stats->childIds(node1), QList<int>({node2}));
    EXPECT_EQ(stats->childIds(-9), QList<int>({node1}));
    EXPECT_EQ(manager.reportPairs->value(node2), 2);
    EXPECT_EQ(manager.reportPairs->value(-9), 0);

    // A second leaf under 2 stops at the node that exists.
    storeParentList(*tasks, 2, 1, {3, 4}, QDateTime());
    const int other = manager.pairId(9, 4);
    manager.addStatsTreeNode(stats, tasks, other, 0, 9, 4);
    EXPECT_EQ(stats->childIds(node2), QList<int>({leaf, other}));
    EXPECT_EQ(stats->childIds(-9), QList<int>({node1}));
}

TEST_F(TreeRowsTest, CyclicLinksStopEveryWalk)
{
    ParentListCache* tree = manager.listCache(11, QString());
    // 1 -> 2 -> 3 -> 1.
    tree->put(1, ParentList{false, QDateTime(), 3, {2}});
    tree->put(2, ParentList{false, QDateTime(), 1, {3}});
    tree->put(3, ParentList{false, QDateTime(), 2, {1}});
    LogWatch log;
    EXPECT_EQ(tree->ancestors(1), QList<int>({3, 2}));
    EXPECT_EQ(tree->depth(1), 2);
    EXPECT_EQ(tree->rootOf(1), 2);
    EXPECT_FALSE(tree->isAncestor(9, 1));
    tree->markStale(1);
    EXPECT_TRUE(tree->read(3).stale);
    RowCache dates(10);
    EXPECT_EQ(manager.propagateFactDates(tree, &dates, 1, rowOf({mark, mark})), QList<int>({1, 3}));
    EXPECT_TRUE(log.has("the parent links form a cycle at id 1"));

    CheckedModel model(true);
    model.model->bind(&manager, 11, {0});
    EXPECT_EQ(model.model->rowOfId(2), -1);
}

} // namespace
