// The cache manager as a whole: what a new one holds, the choice of list caches, the
// clipboard fan-out to the command tables, clearing at log-off and at a change of server.
#include "support/datatest.h"

#include "actions.h"
#include "cachedbmodels.h"
#include "cachefiles.h"

#include "connection/serverconnection.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class CacheManagerTest : public DataTest {
protected:
    CacheManager manager;
};

TEST_F(CacheManagerTest, ANewManager)
{
    for (qint64 id : {-2, -1, 0})
        EXPECT_EQ(manager.localId(id), static_cast<int>(id));
    EXPECT_EQ(manager.localId(987654321), 1);

    const QSet<int> trees = {0, 9, 10, 11, 17, 18, 19, 20, 21, 22, 28, 31, 32};
    ASSERT_EQ(manager.listCaches.size(), 36);
    for (int kind = 0; kind < 36; ++kind)
        EXPECT_EQ(manager.listCaches[kind]->tree, trees.contains(kind)) << kind;

    EXPECT_EQ(manager.eventTypeName(0), "Definition");
    EXPECT_EQ(manager.eventTypeName(5), "Resource report");
    EXPECT_EQ(manager.eventTypeName(6), "Unknown");
    EXPECT_EQ(manager.eventTypeName(-1), "Unknown");
    EXPECT_EQ(manager.taskRowCache->rows.capacity(), 10000);
    EXPECT_EQ(manager.taskProjects->capacity(), 5000);
    EXPECT_EQ(manager.references.step(), 50);
    ASSERT_EQ(manager.actionTables.size(), 3);
    EXPECT_NE(dynamic_cast<ActionsTasks*>(manager.actionTables[0]), nullptr);
    EXPECT_NE(dynamic_cast<ActionsAttachs*>(manager.actionTables[2]), nullptr);
    EXPECT_EQ(manager.actionsGlobal->events, manager.actionTables[1]);
    EXPECT_NE(manager.opTask(), nullptr);
}

TEST_F(CacheManagerTest, ListCachesByKindAndName)
{
    ParentListCache* six = manager.listCache(6, "N");
    ParentListCache* filter = manager.listCache(22, "N");
    EXPECT_NE(six, filter);
    EXPECT_TRUE(six->tree);
    EXPECT_FALSE(manager.listCache(7, "M")->tree);
    EXPECT_FALSE(filter->tree);
    EXPECT_TRUE(manager.namedListCaches.contains("N_tree_filter"));
    EXPECT_EQ(manager.listCache(32, "N"), manager.listCache(35, "N"));
    EXPECT_NE(manager.listCache(6, "n"), six);
    EXPECT_EQ(manager.listCache(11, "whatever"), manager.listCaches[11]);
    EXPECT_THROW(manager.listCache(36, QString()), Vimu::Error);

    // Dropping a named cache that does not exist makes none.
    const auto named = manager.namedListCaches.size();
    manager.dropTreeFilterCache(7, "absent");
    EXPECT_EQ(manager.namedListCaches.size(), named);
    storeParentList(*filter, 1, 0, {2}, QDateTime());
    manager.dropTreeFilterCache(22, "N");
    EXPECT_EQ(filter->size(), 0);
    EXPECT_EQ(filter->lists.capacity(), 10000);
}

TEST_F(CacheManagerTest, CopyingToTheClipboardReachesEveryCommandTableOnce)
{
    QList<int> before;
    for (Actions* table : manager.actionTables)
        before << table->clipboardRevision;
    QGuiApplication::clipboard()->setText(QStringLiteral("copied"));
    for (qsizetype i = 0; i < manager.actionTables.size(); ++i)
        EXPECT_EQ(manager.actionTables[i]->clipboardRevision, before[i] + 1);
}

TEST_F(CacheManagerTest, ClearAllEmptiesModelsAndListsAndKeepsWhatOutlivesALogOff)
{
    auto* model = new TestListModel(false);
    model->bind(&manager, 5, {1}, "A");
    manager.taskModels.insert("A", model);
    manager.appendChildren(manager.listCache(5, QString()), 1, {2, 3}, true);
    ParentListCache* named = manager.listCache(6, "tree");
    storeParentList(*named, 1, 0, {4}, QDateTime());
    const int task = manager.localId(700);
    manager.taskRowCache->columns = QStringList({"mtm"});
    manager.taskRowCache->store(task, rowOf({QDateTime()}));
    manager.taskProjects->insert(task, 44);
    manager.projectUniverses.insert(44, 3);
    manager.pairId(1, 2);
    manager.actionTables[0]->contextKind = 2;
    manager.actionTables[0]->contextIds = {5};

    manager.clearAll();

    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(model->parents.isEmpty());
    EXPECT_TRUE(manager.hasModel("A"));
    EXPECT_FALSE(manager.hasModel("a"));
    EXPECT_EQ(manager.modelsOf(manager.listCache(5, QString())), QList<IFaceCacheAbstract*>({model}));
    EXPECT_EQ(named->size(), 0);
    EXPECT_TRUE(manager.namedListCaches.contains("tree"));
    EXPECT_EQ(manager.taskRowCache->rows.size(), 0);
    EXPECT_EQ(manager.taskRowCache->columns, QStringList({"mtm"}));
    EXPECT_TRUE(manager.pairIds.isEmpty());
    EXPECT_EQ(manager.actionTables[0]->contextKind, -1);
    EXPECT_TRUE(manager.actionTables[0]->contextIds.isEmpty());
    // The id map, the task projects and the universes outlive it; no Gantt cache was made.
    EXPECT_EQ(manager.idMap->localId(700), task);
    EXPECT_EQ(manager.taskProjectId(task), 44);
    EXPECT_EQ(manager.projectUniverses.value(44), 3);
}

TEST_F(CacheManagerTest, AnotherServerForgetsWhatIsKeptUnderIds)
{
    manager.setServer("db1:5432");
    manager.taskProjects->insert(1, 44);
    manager.taskSegments->insert(1, TaskPeriods());
    manager.projectUniverses.insert(44, 3);
    manager.setServer("db1:5432");
    EXPECT_TRUE(manager.taskProjects->contains(1));
    manager.setServer("db2:5432");
    EXPECT_FALSE(manager.taskProjects->contains(1));
    EXPECT_FALSE(manager.taskSegments->contains(1));
    EXPECT_TRUE(manager.projectUniverses.isEmpty());
}

TEST_F(CacheManagerTest, OnlyNewRowsAreCached)
{
    SqlTable result;
    result.columns = QStringList({"uid", "name"});
    const RowRef first = rowOf({qint64(300), "first"});
    result.rows = {first, rowOf({qint64(300), "repeat"}), rowOf({qint64(301), "other"})};
    const int known = manager.localId(301);
    const RowRef cached = rowOf({qint64(301), "cached"});
    manager.messageRows->store(known, cached);
    QSet<int> ids;
    manager.cacheNewRows(ids, manager.messageRows, result);
    const int fresh = manager.idMap->localId(300);
    EXPECT_EQ(ids, QSet<int>({fresh}));
    EXPECT_EQ(manager.messageRows->row(fresh).constObj(), first.constObj());
    EXPECT_EQ(manager.messageRows->row(known).constObj(), cached.constObj());
    EXPECT_EQ(manager.messageRows->columns, result.columns);
}

TEST_F(CacheManagerTest, ServicesAndActionUpdates)
{
    // As in a session: the connection outlives the cache manager.
    ServerConnection connection(ServerConnection::Rpc);
    {
        CacheManager session;
        session.attachServices(&connection, nullptr);
        ASSERT_NE(session.cacheDbModels->updater, nullptr);
        EXPECT_EQ(session.cacheDbModels->updater->objectName(), "CachesDbModelsUpdater");
        EXPECT_EQ(session.cacheDbModels->updater->parent(), session.cacheDbModels);
        EXPECT_EQ(session.cacheDbModels->connection, &connection);
        EXPECT_TRUE(session.cacheFiles->linkTimer.isActive());
        EXPECT_EQ(session.cacheFiles->linkTimer.interval(), 180000);
    }
    manager.updateActions(12, QVariant(3));
    for (Actions* table : manager.actionTables) {
        EXPECT_EQ(table->enabledFor, 12);
        EXPECT_EQ(table->enabledContext, QVariant(3));
    }
    EXPECT_EQ(manager.cacheGant(), manager.cacheGant());
}

} // namespace
