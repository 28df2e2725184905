// The cache manager's model factories: one model per name, the class and tree mode of each
// task kind, models pushed out of the registry that stay alive, the single directory-users
// model, the result event of the receivers, and factory-made models under Qt's model tester
// while their lists change.
#include "support/datatest.h"

#include "cachegant.h"
#include "ifaceadusers.h"
#include "ifaceattachs.h"
#include "ifaceevents.h"
#include "ifacefiltertree.h"
#include "ifacelinks.h"
#include "ifacetasks.h"
#include "ifacetaskspagesplanned.h"

#include "connection/serverconnection.h"
#include "engine/baseinterface.h"

#include <QPointer>
#include <QTimerEvent>

namespace {

class ModelFactoryTest : public DataTest {
protected:
    ServerConnection connection{ServerConnection::Database};
    ServerConnection other{ServerConnection::Database};
    std::unique_ptr<CacheManager> manager = std::make_unique<CacheManager>();
};

TEST_F(ModelFactoryTest, OneModelPerNameWhateverTheKind)
{
    EXPECT_EQ(manager->model("tasks"), nullptr);
    EXPECT_EQ(manager->plannedPagesModel("plan"), nullptr);
    EXPECT_FALSE(manager->hasModel("tasks"));
    EXPECT_FALSE(manager->hasPlanModel("plan"));

    auto* events = manager->createEventsModel(&connection, 13, "forum");
    EXPECT_EQ(manager->createEventsModel(&connection, 14, "forum"), events);
    EXPECT_EQ(events->modelKind, 13);
    EXPECT_EQ(events->objectName(), "forum");
    EXPECT_EQ(events->senderName(), "forum");
    EXPECT_NE(manager->createEventsModel(&connection, 13, "Forum"), events);

    auto* plan = manager->createPlannedPagesModel(&connection, 7, "plan");
    EXPECT_EQ(manager->createPlannedPagesModel(&connection, 8, "plan"), plan);
    EXPECT_EQ(manager->plannedPagesModel("plan"), plan);
    EXPECT_EQ(manager->createTasksPropModel(&connection, 3, "props"), manager->createTasksPropModel(&connection, 9, "props"));
    EXPECT_EQ(manager->createEventSearchModel(&connection, 2, "hits"), manager->createEventSearchModel(&connection, 2, "hits"));
    auto* attachs = manager->createAttachsModel(&connection, 15, "files");
    EXPECT_EQ(manager->createAttachsModel(&connection, 16, "files"), attachs);
    EXPECT_EQ(attachs->modelKind, 15);
    auto* tree = manager->filterTreeModel(22, "filter");
    EXPECT_EQ(manager->filterTreeModel(22, "filter"), tree);

    // Tree mode as each factory sets it; every model is bound to its kind's list cache.
    EXPECT_TRUE(events->hierarchical);
    EXPECT_TRUE(tree->hierarchical);
    EXPECT_FALSE(plan->hierarchical);
    EXPECT_FALSE(attachs->hierarchical);
    EXPECT_EQ(attachs->listCache, manager->listCache(15, "files"));
    EXPECT_TRUE(manager->modelsOf(attachs->listCache).contains(attachs));
    EXPECT_EQ(tree->listCache, manager->listCache(22, "filter"));
}

TEST_F(ModelFactoryTest, TaskModelClassAndTreeModeFollowTheKind)
{
    struct Case {
        int kind;
        bool tree;
        std::function<bool(IFaceCacheAbstract*)> isClass;
    };
    const std::vector<Case> cases = {
        {0, true, [](IFaceCacheAbstract* m) { return dynamic_cast<CSql::QueryReceiver<IFaceTasks>*>(m); }},
        {11, false, [](IFaceCacheAbstract* m) { return dynamic_cast<CSql::QueryReceiver<IFaceTasks>*>(m); }},
        {28, true, [](IFaceCacheAbstract* m) { return dynamic_cast<CSql::QueryReceiver<IFaceTasks>*>(m); }},
        {5, true, [](IFaceCacheAbstract* m) { return dynamic_cast<IFaceTasksUserStats*>(m); }},
        {23, true, [](IFaceCacheAbstract* m) { return dynamic_cast<IFaceTasksUserTrack*>(m); }},
        {24, true, [](IFaceCacheAbstract* m) { return dynamic_cast<IFaceTasksUserPlanned*>(m); }},
        {25, false, [](IFaceCacheAbstract* m) { return dynamic_cast<IFaceTasksUserPlanned*>(m); }},
        {26, false, [](IFaceCacheAbstract* m) { return dynamic_cast<IFaceMultiLinks*>(m); }},
    };
    for (const Case& c : cases) {
        const QString name = QString("kind%1").arg(c.kind);
        IFaceCacheAbstract* model = manager->createTasksModel(&connection, c.kind, name);
        SCOPED_TRACE(c.kind);
        EXPECT_TRUE(c.isClass(model));
        EXPECT_EQ(model->hierarchical, c.tree);
        EXPECT_EQ(model->modelKind, c.kind);
        EXPECT_EQ(model->objectName(), name);
        EXPECT_EQ(manager->model(name), model);
        EXPECT_EQ(model->listCache, manager->listCache(c.kind, name));
    }
    EXPECT_EQ(manager->cacheGant()->linksModel, manager->model("kind26"));
}

TEST_F(ModelFactoryTest, AReplacedTaskModelLivesAndGoesWithTheCacheManager)
{
    QPointer<IFaceCacheAbstract> first = manager->createTasksModel(&connection, 11, "tasks");
    IFaceCacheAbstract* second = manager->createTasksModel(&connection, 11, "tasks");
    ASSERT_NE(first.data(), second);
    EXPECT_EQ(manager->model("tasks"), second);
    // A view that still shows the first one sees the cache's lists change.
    ParentListCache* list = manager->listCache(11, QString());
    first->loadParent(1);
    manager->appendChildren(list, 1, {5, 6}, true);
    EXPECT_EQ(first->rowCount(), 2);
    EXPECT_TRUE(manager->modelsOf(list).contains(first.data()));

    manager->clearAll();
    EXPECT_EQ(first->rowCount(), 0);
    manager.reset();
    EXPECT_TRUE(first.isNull());
}

TEST_F(ModelFactoryTest, OneDirectoryUsersModel)
{
    auto* users = manager->adUsersModel(&connection);
    EXPECT_EQ(manager->adUsersModel(&other), users);
    EXPECT_EQ(users->objectName(), "modelADUsers");
    EXPECT_EQ(users->connection(), &connection);
    EXPECT_FALSE(users->hierarchical);
    EXPECT_EQ(users->cacheManager, nullptr);

    QAbstractItemModelTester tester(users, QAbstractItemModelTester::FailureReportingMode::Fatal);
    NoticeLog log(users);
    users->loadUsers(tableOf({"id", "dn"}, {{1, "cn=a,ou=x"}, {2, "cn=b,ou=y"}}));
    EXPECT_EQ(users->rowCount(), 2);
    EXPECT_EQ(users->index(1, 1).data().toString(), "cn=b,ou=y");
    manager->clearAll();
    EXPECT_EQ(users->rowCount(), 0);
    EXPECT_EQ(log.take(), QStringList({"+(root,0..1)", "+.", "-(root,0..1)", "-."}));
}

TEST_F(ModelFactoryTest, PlainEventsGoToQObjectAndResultsAreHandled)
{
    auto* events = manager->createEventsModel(&connection, 13, "forum");
    QTimerEvent timer(12345);
    QObject plain;
    EXPECT_EQ(events->event(&timer), plain.event(&timer));
    // A result whose tag no query of this sender waits for is still handled here.
    const SqlMsgDefferedQuery message{QString(), PSql::Params(), ProcedureList()};
    QueryResultRef result(new QueryResult(message));
    result->tag = 987654;
    QEventResult event(result);
    EXPECT_TRUE(events->event(&event));
}

TEST_F(ModelFactoryTest, SharedModelsFollowTheirListsUnderTheTester)
{
    auto* messages = manager->createEventsModel(&connection, 13, "forum");
    auto* files = manager->createAttachsModel(&connection, 15, "files");
    IFaceCacheAbstract* tasks = manager->createTasksModel(&connection, 0, "tree");
    IFaceFilterTree* filter = manager->filterTreeModel(22, "filter");
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (QAbstractItemModel* m : std::initializer_list<QAbstractItemModel*>{messages, files, tasks, filter})
        testers.push_back(std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::Fatal));

    // Task rows name the task models' columns, announced.
    const SqlTable taskRows = tableOf({"mtm", "uid", "parent_uid", "x", "name"},
                                      {{1, 100, 0, 0, "top"}, {1, 101, 100, 0, "child"}});
    const QList<int> taskIds = manager->localIds({100, 101});
    manager->storeTaskRows(taskIds, taskRows);
    EXPECT_EQ(tasks->columnCount(), 5);
    tasks->loadParent(0);
    ListChange change;
    manager->parentInfo(change, 0, tasks->listCache, manager->taskRowCache, 0, {taskIds[0]}, {}, true);
    manager->parentInfo(change, 0, tasks->listCache, manager->taskRowCache, taskIds[0], {taskIds[1]}, {}, true);
    ASSERT_EQ(tasks->rowCount(), 1);
    const QModelIndex top = tasks->index(0, 4);
    EXPECT_EQ(top.data().toString(), "top");
    EXPECT_EQ(tasks->index(0, 4, tasks->index(0, 0)).data().toString(), "child");

    // Messages of a task; storing a shown message's row brings its two fixed rows.
    messages->loadParent(taskIds[0]);
    const QList<int> messageIds = manager->localIds({900, 901});
    NoticeLog log(messages);
    ListChange listed;
    manager->parentInfo(listed, 13, messages->listCache, manager->messageRows, taskIds[0], messageIds, {}, true);
    const SqlTable messageRows = tableOf({"mtm", "uid"}, {{1, 900}});
    manager->cacheChildRows(messages, manager->messageRows, {messageIds[0]}, messageRows);
    const QString m = QString::number(messageIds[0]);
    EXPECT_EQ(log.take(), QStringList({"+(root,0..1)", "+.", "+(" + m + ",0..1)", "+."}));
    EXPECT_EQ(messages->rowCount(messages->index(0, 0)), 2);
    EXPECT_EQ(messages->rowCount(messages->index(1, 0)), 0);
    EXPECT_EQ(messages->index(1, 0, messages->index(0, 0)).parent(), messages->index(0, 0));
    manager->parentInfo(listed, 13, messages->listCache, manager->messageRows, taskIds[0], {messageIds[1]}, {}, true);
    EXPECT_EQ(log.take(), QStringList({"-(root,0..0)", "-."}));

    // Attachments under parent 0, stored and listed in one step.
    files->loadParent(0);
    QList<QVariant> file(12);
    file[1] = 900;
    file[10] = 7001;
    QList<QVariant> file2 = file;
    file2[10] = 7002;
    files->applyListResult(tableOf({}, {file, file2}), {0});
    EXPECT_EQ(files->rowCount(), 2);
    files->applyChangedList({manager->localId(7002)});
    EXPECT_EQ(files->rowCount(), 1);
    EXPECT_EQ(files->index(0, 10).data().toInt(), 7002);

    // The filter tree's named cache is flat: the lists of parents it does not show stay
    // out of it, with no notice.
    filter->loadParent(0);
    manager->appendChildren(filter->listCache, 0, {1}, true);
    manager->appendChildren(filter->listCache, 1, {2, 3}, true);
    EXPECT_EQ(filter->rowCount(), 1);
    EXPECT_EQ(filter->rowCount(filter->index(0, 0)), 0);

    manager->clearAll();
    for (QAbstractItemModel* m2 : std::initializer_list<QAbstractItemModel*>{messages, files, tasks, filter})
        EXPECT_EQ(m2->rowCount(), 0);
}

} // namespace
