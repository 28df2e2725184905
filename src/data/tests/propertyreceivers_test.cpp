// The task-property and planned-page receivers against the server stand-in: a property group
// loads with the linked task it names, a page's task list loads with its rows, and a failed
// change (never a failed read) reaches the model as errorUpdated with its procedure.
#include "support/datatest.h"
#include "support/requesttest.h"

#include "cachegant.h"
#include "ifacetasks.h"
#include "ifacetaskspagesplanned.h"

#include "catalogue/querycatalogue.h"

#include <QSignalSpy>

namespace {

std::string number(qint64 value)
{
    return std::to_string(value);
}

class PropertyReceivers : public DataTest {
protected:
    static void SetUpTestSuite()
    {
        startDataTests();
        RequestTest::app();
    }

    void SetUp() override { manager.attachServices(&session.connection, nullptr); }

    template <class Model> void run(Model* model, const CSql::QueryRef& query)
    {
        model->send(query, 2, false);
        ASSERT_TRUE(RequestTest::waitFor([&] { return model->pendingCount() == 0; }));
        RequestTest::spin(20);
    }

    static CSql::QueryRef idsQuery(int procedure, const QList<qint64>& ids, CSql::QueryRef next = CSql::QueryRef())
    {
        Vimu::Variant::StringList texts;
        for (qint64 id : ids)
            texts.push_back(Vimu::String(QString::number(id).toUtf8().constData()));
        return CSql::QueryRef(new CSql::Query(procedure, ParamList() << Param(Vimu::Variant(texts)), next));
    }

    static qint64 demoTask()
    {
        return std::stoll(*PgTest::superuser().value("select ctl_demo_task(0)"));
    }

    RequestTest::Session session{true, "props"};
    CacheManager manager;
};

TEST_F(PropertyReceivers, ALinkGroupLoadsWithTheLinkedTaskItNames)
{
    const qint64 first = demoTask();
    const qint64 second = demoTask();
    PgTest::superuser().exec("select ctl_demo_columns($1, $2)", {number(first), number(second)});
    auto* props = manager.createTasksPropModel(&session.connection, 31, "props");
    const int task = manager.localId(first);

    CSql::QueryRef rows(new CSql::Query(507, ParamList() << Param::putoff()));
    run(props, idsQuery(559, {first}, rows));
    EXPECT_TRUE(manager.tagTaskGroups->contains(groupKey(559, task)));
    EXPECT_TRUE(~manager.taskRowCache->row(manager.localId(second))) << "the linked task was read next";
    EXPECT_FALSE(~manager.taskRowCache->row(task)) << "the requested task is not read again";
}

TEST_F(PropertyReceivers, APageListLoadsItsTasks)
{
    const qint64 project = std::stoll(*PgTest::superuser().value("select ctl_gantt_project(2)"));
    auto* page = manager.createPlannedPagesModel(&session.connection, 32, "plan");
    QSignalSpy listed(page, &IFaceAbstract::listChanged);
    CSql::QueryRef rows(new CSql::Query(507, ParamList() << Param::putoff()));
    CSql::QueryRef list(new CSql::Query(470, ParamList() << Param(Vimu::Variant(static_cast<long long>(project)))
                                                         << Param(Vimu::Variant(Vimu::String("q")))
                                                         << Param(Vimu::Variant(Vimu::String("")))
                                                         << Param(Vimu::Variant(Vimu::String("")))
                                                         << Param(Vimu::Variant(0)),
                                        rows));
    run(page, list);
    ASSERT_EQ(page->taskIds.size(), 3);
    for (int id : page->taskIds)
        EXPECT_TRUE(~manager.taskRowCache->row(id));
    ASSERT_EQ(listed.size(), 1);
}

TEST_F(PropertyReceivers, AFailedChangeNamesItsProcedureAndAFailedReadNothing)
{
    const qint64 task = demoTask();
    auto* props = manager.createTasksPropModel(&session.connection, 31, "props");
    auto* page = manager.createPlannedPagesModel(&session.connection, 32, "plan");
    for (IFaceCacheAbstract* model : {static_cast<IFaceCacheAbstract*>(props), static_cast<IFaceCacheAbstract*>(page)}) {
        QSignalSpy refused(model, &IFaceCacheAbstract::errorUpdated);
        // A read, then a start the server refuses.
        CSql::QueryRef batch(new CSql::Query({}, "change"));
        batch->addProcedure(507, ParamList() << Param(Vimu::Variant(Vimu::Variant::StringList{
                                                   Vimu::String(QString::number(task).toUtf8().constData())})));
        batch->addProcedure(537, ParamList() << Param(Vimu::Variant(Vimu::Variant::StringList{
                                                   Vimu::String(QString::number(task).toUtf8().constData())}))
                                             << Param(Vimu::Variant(-1.0)));
        auto* sender = dynamic_cast<CSql::QuerySender*>(model);
        sender->send(batch, 2, false);
        ASSERT_TRUE(RequestTest::waitFor([&] { return sender->pendingCount() == 0; }));
        RequestTest::spin(20);
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused[0][0].toInt(), 537);

        CSql::QueryRef read = CSql::QueryRef(new CSql::Query(530, ParamList() << Param(Vimu::Variant(Vimu::String("x")))
                                                                              << Param::null()));
        sender->send(read, 2, false);
        ASSERT_TRUE(RequestTest::waitFor([&] { return sender->pendingCount() == 0; }));
        RequestTest::spin(20);
        EXPECT_EQ(refused.size(), 1) << "a failed read is not reported";
    }
}

} // namespace
