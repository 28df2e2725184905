// List updates from task results: reference and check columns, subtasks regrouped by parent,
// the parent chain, the plan and status digest pages, links and group pairs, each watched by
// checked models bound to the lists.
#include "support/datatest.h"

#include "cachegant.h"

#include "engine/sqlresult.h"

namespace {

QDateTime at(int hour)
{
    return QDateTime(QDate(2026, 3, 2), QTime(hour, 0), Qt::UTC);
}

// A task row of 30 columns: mtm at 0, task at 1, parent at 2, groups at 21.
QList<QVariant> taskRow(const QDateTime& mtm, qint64 task, qint64 parent, const QString& groups = QString())
{
    QList<QVariant> row(30);
    row[0] = mtm;
    row[1] = task;
    row[2] = parent;
    row[21] = groups;
    return row;
}

class ListUpdateTest : public DataTest {
protected:
    int id(qint64 serverId) { return manager.localId(serverId); }

    CacheManager manager;
};

TEST_F(ListUpdateTest, ReferenceAndCheckColumns)
{
    ParentListCache* refs = manager.listCache(33, QString());
    const int p = id(1), q = id(2), r = id(3);
    // rows: reference id, first task, second task
    QList<int> unasked = manager.updateRefColumnLists({p, q}, tableOf({"g", "a", "b"}, {{100, 1, 3}, {101, 1, 1}}));
    EXPECT_EQ(valuesOf(unasked), std::vector<int>({r}));
    EXPECT_EQ(refs->childIds(p), QList<int>({id(100), id(101)}));  // 101 names p twice, listed once
    EXPECT_TRUE(refs->contains(q));
    EXPECT_TRUE(refs->childIds(q).isEmpty());

    // Fewer rows: p keeps what is left; an equal list changes nothing; no rows clears.
    manager.updateRefColumnLists({p}, tableOf({"g", "a", "b"}, {{101, 1, 1}}));
    EXPECT_EQ(refs->childIds(p), QList<int>({id(101)}));
    manager.updateRefColumnLists({p}, tableOf({"g", "a", "b"}, {{102, 1, 2}, {101, 1, 1}}));
    EXPECT_EQ(refs->childIds(p), QList<int>({id(101), id(102)}));
    manager.updateRefColumnLists({p}, tableOf({"g", "a", "b"}, {}));
    EXPECT_TRUE(refs->childIds(p).isEmpty());

    ParentListCache* checks = manager.listCache(34, QString());
    const SqlTable rows = tableOf({"x", "y", "task", "check"}, {{0, 0, 1, 50}, {0, 0, 1, 51}});
    manager.updateCheckColumnLists({p}, rows);
    EXPECT_EQ(checks->childIds(p), QList<int>({id(50), id(51)}));
    EXPECT_EQ(manager.checkRows->rows.find({p, id(51)})->row.constObj(), rows.rows[1].constObj());
}

TEST_F(ListUpdateTest, SubtasksByParentCompareEachChildWithItsOwnRow)
{
    CheckedModel tree(true);
    tree.model->bind(&manager, 11, {0});
    NoticeLog log(tree.model.get());
    ParentListCache* cache = manager.listCache(11, QString());
    const SqlTable first = tableOf(QStringList(30, "c"), {taskRow(at(9), 10, 0), taskRow(at(9), 11, 10),
                                                          taskRow(at(9), 12, 0), taskRow(at(9), 13, 10)});
    manager.storeTaskRows(manager.localIds({10, 11, 12, 13}), first);
    ListChange change = manager.updateListsByParents(cache, manager.taskRowCache, first);
    manager.updateListsByParents(cache, manager.taskRowCache, first);  // the children's marks settle
    EXPECT_EQ(cache->childIds(0), QList<int>({id(10), id(12)}));
    EXPECT_EQ(cache->childIds(id(10)), QList<int>({id(11), id(13)}));
    EXPECT_EQ(cache->read(id(10)).parent, 0);

    // Only 13 changed. Its group's second row is its own row, not the second row of the result.
    const SqlTable second = tableOf(QStringList(30, "c"), {taskRow(at(9), 10, 0), taskRow(at(9), 11, 10),
                                                           taskRow(at(9), 12, 0), taskRow(at(11), 13, 10)});
    log.take();
    change = manager.updateListsByParents(cache, manager.taskRowCache, second);
    EXPECT_TRUE(change.added.isEmpty());
    EXPECT_EQ(valuesOf(change.changed), std::vector<int>({id(13)}));
    EXPECT_TRUE(log.take().isEmpty());

    recordParentChain(*cache, {id(11), id(12)});
    EXPECT_EQ(cache->read(id(11)).parent, id(12));
    EXPECT_TRUE(cache->read(id(11)).stale);
    EXPECT_EQ(cache->read(id(12)).parent, 0);
}

TEST_F(ListUpdateTest, AFirstLoadOfManyParentsIsOneResetAndItsMarksHold)
{
    CheckedModel tree(true);
    tree.model->bind(&manager, 11, {0});
    CheckedModel flat(false);
    QList<QList<QVariant>> rows;
    QList<int> parents;
    for (int p = 1; p <= 80; ++p) {
        rows.append(taskRow(at(9), 1000 + p, 0));
        parents.append(id(1000 + p));
        for (int c = 0; c < 2; ++c)
            rows.append(taskRow(at(9), 2000 + 10 * p + c, 1000 + p));
    }
    flat.model->bind(&manager, 11, parents);
    int resets = 0;
    QObject::connect(flat.model.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    NoticeLog log(tree.model.get());
    ParentListCache* cache = manager.listCache(11, QString());
    const SqlTable first = tableOf(QStringList(30, "c"), rows);
    manager.updateListsByParents(cache, manager.taskRowCache, first);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(tree.model->rowCount(), 80);
    EXPECT_EQ(flat.model->rowCount(), 160);
    EXPECT_EQ(flat.proxy->rowCount(), 160);

    // The next answer with one child changed reads that child alone, row by row.
    rows[2][0] = at(11);
    const ListChange change = manager.updateListsByParents(cache, manager.taskRowCache, tableOf(QStringList(30, "c"), rows));
    EXPECT_EQ(valuesOf(change.changed), std::vector<int>({id(2011)}));
    EXPECT_EQ(resets, 1);
}

TEST_F(ListUpdateTest, PlanUsersAndTheirPlans)
{
    CheckedModel plan(true);
    plan.model->bind(&manager, 28, {0});
    NoticeLog log(plan.model.get());
    EXPECT_EQ(valuesOf(manager.setPlanUsers({3, 4})), std::vector<int>({-3, -4}));
    EXPECT_TRUE(manager.setPlanUsers({3, 4}).isEmpty());
    EXPECT_EQ(log.take(), QStringList({"+(root,0..1)", "+."}));

    const ListChange change = manager.updateUserPlan(3, tableOf({"x", "task"}, {{0, 20}, {0, 21}}));
    const int pair = manager.pairId(3, id(20));
    EXPECT_EQ(valuesOf(change.added), std::vector<int>({pair, manager.pairId(3, id(21))}));
    EXPECT_EQ(manager.pairKeys->value(pair), qMakePair(id(20), 3));
    EXPECT_EQ(log.take(), QStringList({"+(-3,0..1)", "+."}));

    EXPECT_TRUE(manager.setPlanUsers({}).isEmpty());
    EXPECT_TRUE(manager.listCache(28, QString())->childIds(0).isEmpty());
    EXPECT_EQ(log.take(), QStringList({"-(root,0..1)", "-."}));
}

TEST_F(ListUpdateTest, StatusDigestListsEveryAskedUser)
{
    CheckedModel digest(true);
    digest.model->bind(&manager, 19, {0});
    // rows: user, task, time; newest first within a user
    const ListChange change = manager.updateStatusDigest(
        digest.model.get(), {3, 4}, tableOf({"user", "task", "time"}, {{3, 20, at(10)}, {3, 21, at(9)}}));
    ParentListCache* cache = manager.listCache(19, QString());
    const int first = manager.pairId(3, id(20));
    const int quiet = manager.pairId(4, 0);
    EXPECT_EQ(cache->childIds(0), QList<int>({first, quiet}));
    EXPECT_EQ(cache->childIds(first), QList<int>({manager.pairId(3, id(21))}));
    EXPECT_EQ(manager.statusDigestRows->cell(quiet, 0).toInt(), 4);
    EXPECT_TRUE(manager.statusDigestRows->cell(quiet, 2).isNull());
    EXPECT_EQ(manager.statusDigestIndex->value(first), id(20));
    EXPECT_FALSE(change.added.isEmpty());
}

TEST_F(ListUpdateTest, LinksJoinBothEndsAndLeaveThemTogether)
{
    ParentListCache* links = manager.listCache(12, QString());
    ParentListCache* partners = manager.listCache(13, QString());
    CheckedModel gantt(false);
    gantt.model->bind(&manager, 12, {id(1)});
    manager.cacheGant()->model = gantt.model.get();
    NoticeLog log(gantt.model.get());
    const int a = id(1), b = id(2), c = id(3);
    // rows: mark, link, deleted, first task, second task
    const QList<RowRef> rows = {rowOf({at(9), 70, false, 1, 2}), rowOf({at(9), 71, false, 2, 3})};
    LinkChanges change = manager.applyLinkRows({id(70), id(71)}, rows, false);
    EXPECT_EQ(change.links.size(), 2);
    EXPECT_EQ(links->childIds(a), QList<int>({id(70)}));
    EXPECT_EQ(partners->childIds(b), QList<int>({a, c}));
    EXPECT_EQ(change.toFetch, QStringList({"2"}));
    EXPECT_EQ(log.take(), QStringList({"+(root,0..0)", "+."}));  // only the root's list is shown
    // The same link again, not newer: nothing to fetch.
    change = manager.applyLinkRows({id(70)}, {rows[0]}, false);
    EXPECT_TRUE(change.toFetch.isEmpty());
    // A later mark (column 0; column 1 is the link's id): the partner is read again.
    change = manager.applyLinkRows({id(70)}, {rowOf({at(11), 70, false, 1, 2})}, false);
    EXPECT_EQ(change.toFetch, QStringList({"2"}));

    // Link 71 vanished: asking for c alone takes it from b as well.
    EXPECT_EQ(valuesOf(manager.dropStaleLinks({id(70)}, {c})), std::vector<int>({id(71)}));
    EXPECT_TRUE(links->childIds(c).isEmpty());
    EXPECT_EQ(links->childIds(b), QList<int>({id(70)}));
    EXPECT_EQ(partners->childIds(b), QList<int>({a}));

    // A deleted row removes the link from both tasks, announced for the root only.
    change = manager.applyLinkRows({id(70)}, {rowOf({at(10), 70, true, 1, 2})}, false);
    EXPECT_EQ(valuesOf(change.deleted), std::vector<int>({id(70)}));
    EXPECT_TRUE(links->childIds(a).isEmpty());
    EXPECT_TRUE(links->childIds(b).isEmpty());
    EXPECT_EQ(log.take(), QStringList({"-(root,0..0)", "-."}));
}

TEST_F(ListUpdateTest, GroupPairsFollowTheGroupColumn)
{
    ParentListCache* pairs = manager.listCache(32, "board");
    ParentListCache* other = manager.listCache(35, "other");
    CheckedModel board(false);
    board.model->bind(&manager, 32, {0}, "board");
    const int t = id(10), u = id(11);
    manager.storeTaskRows({t, u}, tableOf(QStringList(30, "c"), {taskRow(at(9), 10, 0, "3; 5"), taskRow(at(9), 11, 0)}));
    ListChange change;
    manager.updateGroupPairs(change, pairs, manager.taskRowCache, {t, u}, {}, {}, false, true);
    const int three = manager.pairId(3, t), five = manager.pairId(5, t), none = manager.pairId(-2, u);
    EXPECT_EQ(pairs->childIds(0), QList<int>({three, five, none}));
    EXPECT_EQ(valuesOf(change.added), std::vector<int>({t, t, u}));
    manager.setParentList(other, 0, -1, {three}, QDateTime(), false);

    // The row now lists group 5 alone: pair (3, t) leaves every pair list.
    manager.storeTaskRow(t, tableOf(QStringList(30, "c"), {taskRow(at(9), 10, 0, "5")}));
    change = ListChange();
    manager.updateGroupPairs(change, pairs, manager.taskRowCache, {t}, {}, {}, false, true);
    EXPECT_EQ(pairs->childIds(0), QList<int>({five, none}));
    EXPECT_TRUE(other->childIds(0).isEmpty());
    EXPECT_EQ(valuesOf(change.removed), std::vector<int>({t}));
    EXPECT_EQ(manager.pairId(5, t), five);

    // A refresh to no groups at all: (-2, t) in place of (5, t).
    manager.storeTaskRow(t, tableOf(QStringList(30, "c"), {taskRow(at(9), 10, 0, "")}));
    manager.refreshTaskGroupPairs(manager.taskRowCache, {t}, true);
    EXPECT_EQ(pairs->childIds(0), QList<int>({none}));
    EXPECT_EQ(manager.taskPairs->values(t), QList<int>({manager.pairId(-2, t)}));

    // A project dump: flagged rows drop their pairs, others are read again, ids without pairs skipped.
    manager.setParentList(pairs, 0, -1, {none}, QDateTime(), true);
    const QList<qint64> again = manager.applyProjectDump({t, u, id(99)}, {rowOf({10, 0, 0}), rowOf({11, 0, 4}), rowOf({99, 0, 0})}, true);
    EXPECT_EQ(again, QList<qint64>({10}));
    EXPECT_TRUE(pairs->childIds(0).isEmpty());
}

} // namespace
