// The bounded hash, the id map under both of its vocabularies and the cache manager's guard
// against an exhausted id space.
#include "support/datatest.h"

#include "etable.h"

#include <limits>

namespace {

constexpr int intMax = std::numeric_limits<int>::max();

class IdMapTest : public DataTest {};

TEST_F(IdMapTest, GrowthRuleMovesOneStepPastTheThreshold)
{
    struct Case {
        int entries;
        int capacityAfter;
    };
    for (const Case& c : {Case{9900, 10000}, Case{9901, 10100}}) {
        SCOPED_TRACE(c.entries);
        BoundedCache<int, int> cache(10000);
        EXPECT_EQ(cache.step(), 100);
        for (int i = 0; i < c.entries; ++i)
            cache.insert(i, i);
        cache.grow();
        EXPECT_EQ(cache.capacity(), c.capacityAfter);
        EXPECT_GE(cache.reserved(), c.capacityAfter);
    }
    EXPECT_EQ((BoundedCache<int, int>(5000).step()), 50);
}

TEST_F(IdMapTest, ClearKeepsCapacityAndDropsTheReservation)
{
    BoundedCache<int, int> cache(10000);
    for (int i = 0; i < 9950; ++i)
        cache.insert(i, i);
    cache.grow();
    cache.clear();
    EXPECT_EQ(cache.capacity(), 10100);
    EXPECT_EQ(cache.reserved(), 0);
    cache.insert(1, 1);
    EXPECT_LT(cache.reserved(), 10000);
    // A write into a shared hash leaves the copy alone.
    const auto copy = cache.hash();
    cache.insert(1, 2);
    EXPECT_EQ(copy.value(1), 1);
    EXPECT_TRUE(cache.contains(1));
}

TEST_F(IdMapTest, ReplacingARowReleasesTheOldOne)
{
    RowCache rows(100);
    RowRef first = rowOf({1});
    rows.store(5, first);
    EXPECT_EQ(first.refCounter(), 2);
    rows.store(5, rowOf({2}));
    EXPECT_EQ(first.refCounter(), 1);
    EXPECT_EQ(rows.cell(5, 0).toInt(), 2);
}

TEST_F(IdMapTest, ReservedPairsAndFirstIds)
{
    IdMap map(10000);
    struct Case {
        qint64 server;
        int local;
    };
    for (const Case& c : {Case{-2, -2}, Case{-1, -1}, Case{0, 0}, Case{4711, 1}, Case{4712, 2}, Case{4711, 1}}) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(map.localIdsOf({c.server}), QList<int>({c.local}));
    }
    EXPECT_EQ(map.lastId, 2);
    // The row store's words: the same pairs.
    EXPECT_EQ(map.idFor(-2), -2);
    EXPECT_EQ(map.idFor(4712), 2);
    EXPECT_EQ(map.keyFor(1), 4711);
    EXPECT_EQ(map.keyFor(99), 0);
    EXPECT_EQ(map.lastId, 2);
}

TEST_F(IdMapTest, LookupsThatMakeNothing)
{
    IdMap map(10000);
    map.localIdsOf({10, 20});
    EXPECT_EQ(map.localIds({20, 30, 10}), QList<int>({2, 0, 1}));
    EXPECT_EQ(map.serverIds({1, 7, 2}), QList<qint64>({10, 0, 20}));
    EXPECT_EQ(map.lastId, 2);
    // Duplicates share one id; a pair id between two new ids makes the second skip one.
    EXPECT_EQ(map.localIdsOf({40, 40}), QList<int>({3, 3}));
    CacheManager manager;
    manager.localIds({100});
    manager.pairId(1, 2);
    EXPECT_EQ(manager.localIds({101}), QList<int>({3}));
    EXPECT_EQ(manager.pairId(1, 2), 2);
}

TEST_F(IdMapTest, IdSetCountsEachNewIdOnce)
{
    IdMap map(10000);
    map.localIdsOf({5});
    const int before = map.lastId;
    EXPECT_EQ(map.localIdSet({7, 8, 7}), QSet<int>({before + 1, before + 2}));
    EXPECT_EQ(map.lastId, before + 2);
    EXPECT_TRUE(map.localIdSet({}).isEmpty());
    EXPECT_EQ(map.lastId, before + 2);
}

TEST_F(IdMapTest, TheLimitCoversEveryNewIdOfTheCall)
{
    const int limit = intMax - 100;
    struct Case {
        const char* name;
        int lastId;
        QList<qint64> ids;
        bool fits;
    };
    const QList<Case> cases = {
        {"at the limit", limit, {}, false},
        {"one short, one new", limit - 1, {1}, true},
        {"one short, two new", limit - 1, {1, 2}, false},
        {"one short, one new twice", limit - 1, {1, 1}, true},
        {"two short, known and two new", limit - 2, {-1, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdMap map(10000);
        map.lastId = c.lastId;
        for (bool asSet : {false, true}) {
            map.lastId = c.lastId;
            try {
                asSet ? (void)map.localIdSet(c.ids) : (void)map.localIdsOf(c.ids);
                EXPECT_TRUE(c.fits);
            } catch (const Vimu::Error& e) {
                EXPECT_FALSE(c.fits);
                EXPECT_EQ(e.code(), 6013);
                EXPECT_EQ(std::string(e.msg().utf8()), "Map3264 out of range.");
                // Nothing changed.
                EXPECT_EQ(map.lastId, c.lastId);
                EXPECT_FALSE(map.hasServerId(1));
            }
        }
    }
}

TEST_F(IdMapTest, AnExhaustedIdSpaceClearsResetsAndAnswersEmpty)
{
    CacheManager manager;
    CheckedModel model(false);
    model.model->bind(&manager, 5, {1});
    manager.appendChildren(manager.listCache(5, QString()), 1, {2, 3}, true);
    manager.localIds({70});
    manager.taskProjects->insert(1, 99);
    manager.idMap->lastId = intMax - 100;
    LogWatch log;
    EXPECT_TRUE(manager.localIds({71}).isEmpty());
    EXPECT_TRUE(log.mentions("Map3264 out of range."));
    EXPECT_EQ(model.model->rowCount(), 0);
    EXPECT_EQ(manager.idMap->lastId, 0);
    EXPECT_EQ(manager.idMap->localId(70), 0);
    // Kept under ids that name other objects now.
    EXPECT_FALSE(manager.taskProjects->contains(1));
    manager.idMap->lastId = intMax - 100;
    EXPECT_TRUE(manager.localIdSet({72}).isEmpty());
    EXPECT_EQ(manager.idMap->lastId, 0);
    EXPECT_EQ(manager.localIdSet({72}), QSet<int>({1}));
}

// ---- The shared row table ----

class ETableTest : public DataTest {
protected:
    void SetUp() override
    {
        table->setColumns({"uid", "mtm", "name"});
        for (int i = 0; i < 3; ++i) {
            const int id = table->idMap.idFor(100 + i);
            table->setRow(id, rowOf({100 + i, QDateTime(), QStringLiteral("task %1").arg(i)}));
        }
    }

    Vimu::Ref<ETable> table{new ETable};
};

TEST_F(ETableTest, NewRowsTakeTemporaryKeys)
{
    Vimu::Ref<ETable> fresh(new ETable);
    fresh->setColumns({"uid", "name"});
    EXPECT_EQ(fresh->newRow(), 1);
    EXPECT_EQ(fresh->newRow(), 2);
    EXPECT_EQ(fresh->idMap.keyFor(1), -100);
    EXPECT_EQ(fresh->value(2, fresh->uidColumn).toLongLong(), -101);
    EXPECT_EQ(fresh->appendRows(2), QList<int>({3, 4}));
    EXPECT_TRUE(fresh->appendRows(0).isEmpty());
    EXPECT_EQ(fresh->nextTempKey, -104);
}

TEST_F(ETableTest, SetColumnWritesTheSharedRows)
{
    const RowRef held = table->row(1);
    struct Case {
        const char* name;
        QList<int> ids;
        QList<QVariant> values;
        QList<int> written;
    };
    const QList<Case> cases = {
        {"two values for three ids", {1, 2, 3}, {"a", "b"}, {}},
        {"one value for all", {1, 2, 3}, {"all"}, {1, 2, 3}},
        {"one per id, a missing row skipped", {3, 9, 1}, {"c", "x", "a"}, {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table->setColumn(c.ids, table->nameColumn, c.values), c.written);
    }
    EXPECT_EQ(held->at(2).toString(), "a");
    EXPECT_EQ(table->text(2), "all");
    EXPECT_EQ(table->text(3), "c");
}

TEST_F(ETableTest, ReadsOfMissingRows)
{
    EXPECT_FALSE(table->value(42, 0).isValid());
    EXPECT_EQ(table->text(42), QString());
    EXPECT_EQ(table->text(1), "task 0");
}

TEST_F(ETableTest, FindRows)
{
    table->setColumn({1, 2, 3}, table->nameColumn, {"same"});
    EXPECT_EQ(table->findRows(table->nameColumn, "same", false).size(), 3);
    EXPECT_EQ(table->findRows(table->nameColumn, "same", true).size(), 1);
    EXPECT_TRUE(table->findRows(table->nameColumn, "other", false).isEmpty());
    EXPECT_EQ(table->findRows(table->uidColumn, 101, false), QList<int>({2}));
}

} // namespace
