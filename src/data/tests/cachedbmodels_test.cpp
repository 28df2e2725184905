// The shared model registry: the names, queries and parameters of every kind family, the
// get-or-load rules (age, stale marks, 64-bit project and task parameters), the routing of
// batch results and failures to their models, the row and name lookups with their fallbacks;
// and against the server stand-in, over both backends, the loads after a login, the reference
// models they fill, the per-id answers and what a repeated request sends.
#include "support/datatest.h"
#include "support/jsrpc_standin.h"
#include "support/requesttest.h"

#include "cachedbmodels.h"
#include "hubtables.h"
#include "ifacescheduleweek.h"

#include "catalogue/querycatalogue.h"
#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <QAbstractItemModelTester>

#include <limits>

namespace {

SqlTableRef refOf(const SqlTable& table)
{
    return SqlTableRef(new SqlTable(table));
}

CSql::QueryRef emptyBatch()
{
    return CSql::QueryRef(new CSql::Query(CSql::WaitAnimation(), QStringLiteral("test")));
}

QString valuesOf(const ParamBlock& block)
{
    QStringList out;
    for (const Param& p : block.params) {
        if (p.state == Param::Procedure)
            out << QStringLiteral("proc:%1").arg(p.value.asInt64());
        else
            out << vimuStringToQString(p.value.asString());
    }
    return out.join(QLatin1Char(','));
}

// What a batch holds: "id(values)" per statement.
QStringList statements(const CSql::QueryRef& q)
{
    QStringList out;
    for (int i = 0; i < q->procedures.size(); ++i)
        out << QStringLiteral("%1(%2)").arg(q->procedures[i]).arg(valuesOf(q->params[i]));
    return out;
}

class Registry : public DataTest {
protected:
    void SetUp() override
    {
        if (!queryCatalogue)
            queryCatalogue = new QueryCatalogue;
    }

    // Gives the kind's parameterless model these rows, as its result would.
    SqlTableModel* filled(int kind, const QStringList& columns, const QList<QList<QVariant>>& rows)
    {
        SqlTableModel* m = models.loadModel(kind, QVariant(), emptyBatch(), -1);
        m->result(1, refOf(tableOf(columns, rows)), CacheDbModels::modelProcedure(kind, QVariant()), PSql::Params());
        return m;
    }

    CacheDbModels models;
};

// ---- Names, queries and parameters ----

TEST_F(Registry, MainKindsNameAndLoadTheirQueries)
{
    struct Case {
        int kind;
        QVariant param;
        QString name;
        QStringList sent;
    };
    const QList<Case> cases{
        {DbModelKind::Universes, QVariant(), "db_MODEL_UNIVERSES", {"400()"}},
        {DbModelKind::Universes, QVariant(7), "db_MODEL_UNIVERSES7", {"400()"}},
        {DbModelKind::Activities, QVariant(), "db_MODEL_ACTIVITIES", {"404()"}},
        {DbModelKind::Activities, QVariant(5), "db_MODEL_ACTIVITIES5", {"405(5)"}},
        {DbModelKind::Users, QVariant(3), "db_MODEL_USERS3", {"10902(3)"}},
        {DbModelKind::UsersDel, QVariant(3), "db_MODEL_USERS_DEL3", {"10903(3)"}},
        {DbModelKind::Langs, QVariant(3), "db_MODEL_LANGS3", {"300()"}},
        {DbModelKind::StatusesDel, QVariant(2), "db_MODEL_STATUSES_DEL2", {"428(2)"}},
        {DbModelKind::Search, QVariant(4), "db_MODEL_SEARCH4", {"434(4)"}},
        {DbModelKind::PagesCanban, QVariant(), "db_MODEL_PAGES_CANBAN", {"10916()"}},
        {DbModelKind::PagesCanban, QVariant(1), "db_MODEL_PAGES_CANBAN1", {"475(1)"}},
        {DbModelKind::Checks, QVariant(1), "db_MODEL_CHECKS1", {"479(1)"}},
        {DbModelKind::UniUsersProps, QVariant(), "db_MODEL_UNI_USERS_PROPS", {"481()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const CSql::QueryRef q = emptyBatch();
        SqlTableModel* m = models.loadModel(c.kind, c.param, q, -1);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->objectName(), c.kind == DbModelKind::Universes ? QString("db_MODEL_UNIVERSES") : c.name);
        EXPECT_EQ(CacheDbModels::modelName(c.kind, c.param), c.name);
        EXPECT_EQ(m->senderName(), m->objectName());
        EXPECT_EQ(statements(q), c.sent);
    }
    // One universes model whatever the parameter.
    EXPECT_EQ(models.loadModel(0, QVariant(), emptyBatch(), 1000000), models.loadModel(0, 9, emptyBatch(), 1000000));
    for (const int kind : {-1, 15, 37}) {
        const CSql::QueryRef q = emptyBatch();
        EXPECT_EQ(models.loadModel(kind, QVariant(), q, -1), nullptr);
        EXPECT_EQ(models.model(kind, QVariant(), -1, 2), nullptr);
        EXPECT_TRUE(q->procedures.isEmpty());
        EXPECT_EQ(CacheDbModels::modelProcedure(kind, QVariant()), 0);
    }
}

TEST_F(Registry, OtherFamiliesNameAndLoadTheirQueries)
{
    QStringList names;
    QStringList sent;
    const auto record = [&](SqlTableModel* m, const CSql::QueryRef& q) {
        ASSERT_NE(m, nullptr);
        names << m->objectName();
        sent << statements(q);
    };
    CSql::QueryRef q = emptyBatch();
    record(models.bindingModelInQuery(BindingModelKind::ProjectTags, qint64(12), q, 1000, 2), q);
    q = emptyBatch();
    record(models.bindingModelInQuery(BindingModelKind::ProjectTags, qint64(-34), q, 1000, 2), q);
    EXPECT_EQ(valuesOf(q->additiveProcedures.value(800)), "34");
    q = emptyBatch();
    record(models.userModelInQuery(UserModelKind::Salary, 7, 3, q, 1000, 2), q);
    q = emptyBatch();
    record(models.tagEnumsModelInQuery(34, 6, q, 1000, 2), q);
    q = emptyBatch();
    record(models.usersByActivityModelInQuery(5, QVariant(), qint64(9), q, 1000, 2), q);
    q = emptyBatch();
    record(models.usersByActivityModelInQuery(QVariant(), QVariant(), qint64(9), q, 1000, 2), q);
    q = emptyBatch();
    record(models.usersByActivityModelInQuery(5, qint64(2), qint64(9), q, 1000, 2), q);
    q = emptyBatch();
    record(models.usersByActivityModelInQuery(5, qint64(2), QVariant(), q, 1000, 2), q);
    q = emptyBatch();
    record(models.scheduleWeeksModel(8, q, false), q);

    EXPECT_EQ(names, QStringList({"db_MODEL_BINT_PROJECT_TAGS12", "db_MODEL_BINT_PROJECT_TAGS-34",
                                  "db_MODEL_USER_SALARY7_3", "MODEL_ENUMS_BY_TASK_34_BY_TAG_6",
                                  "MODEL_USERS_BY_ACTIVITY_9_unid_5", "MODEL_USERS_BY_ACTIVITY_9_unid_all",
                                  "MODEL_USERS_BY_GROUP_2_BY_ACTIVITY_9", "MODEL_USERS_BY_GROUP_2",
                                  "db_model_project_tags_8"}));
    EXPECT_EQ(sent, QStringList({"10800(12)", "10800(proc:800)", "154(7,3)", "1006(34,6)", "10907(9,5)", "10906(9)",
                                 "10908(2,9)", "10905(2)", "10100(8)"}));
    EXPECT_NE(dynamic_cast<IFaceScheduleWeek*>(models.scheduleWeeksModel(8, emptyBatch(), false)), nullptr);
    // With neither group nor activity: the users model of the universe.
    EXPECT_EQ(models.usersByActivityModelInQuery(QVariant(), QVariant(), QVariant(), emptyBatch(), 1000, 2),
              models.loadModel(DbModelKind::Users, QVariant(), emptyBatch(), 1000000));
    EXPECT_EQ(models.bindingModel(15, 1, 1000, 2), nullptr);
    EXPECT_EQ(models.userModel(6, 1, 1, 1000, 2), nullptr);
}

// The smallest 64-bit id has no negation: it names no task and loads nothing.
TEST_F(Registry, TheSmallestIdBindsNoTask)
{
    const CSql::QueryRef q = emptyBatch();
    SqlTableModel* m =
        models.bindingModelInQuery(BindingModelKind::ProjectTags, std::numeric_limits<qint64>::min(), q, 1000, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_TRUE(q->procedures.isEmpty());
    EXPECT_TRUE(q->additiveProcedures.isEmpty());
}

TEST_F(Registry, ProceduresLeadBackToTheirModels)
{
    SqlTableModel* five = models.loadModel(DbModelKind::Activities, 5, emptyBatch(), -1);
    SqlTableModel* all = models.loadModel(DbModelKind::Activities, QVariant(), emptyBatch(), -1);
    SqlTableModel* universes = models.loadModel(DbModelKind::Universes, QVariant(), emptyBatch(), -1);
    EXPECT_EQ(models.modelForProcedure(405, 5), five);
    EXPECT_EQ(models.modelForProcedure(404, QVariant()), all);
    EXPECT_EQ(models.modelForProcedure(400, 7), universes);
    EXPECT_EQ(models.modelForProcedure(405, 6), nullptr);
    EXPECT_EQ(models.modelForProcedure(999, QVariant()), nullptr);

    // A failed batch: each statement takes its own values from the flat list.
    CSql::QueryRef failed = emptyBatch();
    failed->addProcedure(404, ParamList());
    failed->addProcedure(405, ParamList() << Param(Vimu::Variant(5)));
    failed->addSentParams({Vimu::Variant(5)});
    failed->addSentStatement({404, 0});
    failed->addSentStatement({405, 1});
    LogWatch log;
    CacheDbModels::QueryObj(&models).error(failed, Vimu::Error(6402, "boom"));
    EXPECT_TRUE(log.mentions("Object db_MODEL_ACTIVITIES. Not treated with the query error."));
    EXPECT_TRUE(log.mentions("Object db_MODEL_ACTIVITIES5. Not treated with the query error."));
    EXPECT_FALSE(log.mentions("db_MODEL_UNIVERSES."));

    // A result goes to the model of its procedure and parameter.
    CacheDbModels::QueryObj(&models).result(1, refOf(tableOf({"mtm", "uid", "a", "b", "name"}, {{1, 11, 0, 0, "Weld"}})),
                                            405, RequestTest::params({Vimu::Variant(5)}));
    EXPECT_EQ(five->rowCount(), 1);
    EXPECT_EQ(all->rowCount(), 0);
}

TEST_F(Registry, AgeStaleMarksAndTaskParameters)
{
    CSql::QueryRef q = emptyBatch();
    SqlTableModel* first = models.loadModel(DbModelKind::Tags, QVariant(), q, 1000000);
    EXPECT_EQ(models.loadModel(DbModelKind::Tags, QVariant(), q, 1000000), first);
    EXPECT_EQ(q->procedures.size(), 1);
    // -1 reloads every time, into the same model.
    EXPECT_EQ(models.loadModel(DbModelKind::Tags, QVariant(), q, -1), first);
    EXPECT_EQ(q->procedures.size(), 2);
    // A stale mark reloads in the caller's batch and is cleared by it.
    models.models[DbModelKind::Tags][-1].stale = true;
    CSql::QueryRef caller = emptyBatch();
    caller->addProcedure(124, ParamList() << Param(Vimu::Variant(1)));
    EXPECT_EQ(models.loadModel(DbModelKind::Tags, QVariant(), caller, 1000000), first);
    EXPECT_EQ(caller->procedures, QList<int>({124, 401}));
    EXPECT_FALSE(models.slot(DbModelKind::Tags).value(-1).stale);

    // A binding mark leaves task keys alone.
    SqlTableModel* project = models.bindingModelInQuery(BindingModelKind::ProjectTags, qint64(12), emptyBatch(), 1000, 2);
    SqlTableModel* task = models.bindingModelInQuery(BindingModelKind::ProjectTags, qint64(-34), emptyBatch(), 1000, 2);
    models.markModelsStale(BindingModelKind::ProjectTags, QVariantList());
    models.markModelsStale(BindingModelKind::TaskStatuses, QList<qint64>{77});
    EXPECT_TRUE(models.bindingModels[BindingModelKind::ProjectTags].value(12).stale);
    EXPECT_FALSE(models.bindingModels[BindingModelKind::ProjectTags].value(-34).stale);
    EXPECT_FALSE(models.bindingModels[BindingModelKind::TaskStatuses].contains(77));
    q = emptyBatch();
    EXPECT_EQ(models.bindingModelInQuery(BindingModelKind::ProjectTags, qint64(12), q, 1000, 2), project);
    EXPECT_EQ(models.bindingModelInQuery(BindingModelKind::ProjectTags, qint64(-34), q, 1000, 2), task);
    EXPECT_EQ(statements(q), QStringList({"10800(12)"}));

    models.userModelInQuery(UserModelKind::VisibleUsers, 7, 3, emptyBatch(), 1000, 2);
    models.markPairModelsStale(UserModelKind::VisibleUsers, -1, {7});
    EXPECT_FALSE(models.userModels[UserModelKind::VisibleUsers].value({7, 3}).stale);
    models.markPairModelsStale(UserModelKind::VisibleUsers, -1, {});
    EXPECT_TRUE(models.userModels[UserModelKind::VisibleUsers].value({7, 3}).stale);

    // A 64-bit parameter names a project (or a task negated): its universe when known...
    filled(DbModelKind::ProjectsDel, {"mtm", "uid", "root", "name", "a4", "a5", "a6", "a7", "a8", "unid"},
           {{1, qint64(40), qint64(400), "Quay", 0, 0, 0, 0, 0, 5}});
    EXPECT_EQ(models.loadModel(DbModelKind::Activities, qint64(40), emptyBatch(), 1000000),
              models.loadModel(DbModelKind::Activities, 5, emptyBatch(), 1000000));
    // ...otherwise a new temporary model each time, loaded with the universe asked in the batch.
    q = emptyBatch();
    SqlTableModel* temp = models.loadModel(DbModelKind::Activities, qint64(-41), q, 1000000);
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(temp->objectName().startsWith("db_MODEL_ACTIVITIES-41_temp_by_prg_or_task"));
    const int tail = temp->objectName().mid(QString("db_MODEL_ACTIVITIES-41_temp_by_prg_or_task").size()).toInt();
    EXPECT_TRUE(tail >= 0 && tail <= 999);
    EXPECT_EQ(statements(q), QStringList({"405(proc:517)"}));
    EXPECT_EQ(valuesOf(q->additiveProcedures.value(517)), "41");
    EXPECT_NE(models.loadModel(DbModelKind::Activities, qint64(-41), emptyBatch(), 1000000), temp);
}

TEST_F(Registry, RowLookupsAndTheirFallbacks)
{
    EXPECT_EQ(models.statusName(QVariant()), "No status");
    EXPECT_EQ(models.activityName(QVariant(qint64(3))), "No activity");
    EXPECT_EQ(models.checkText(QVariant(qint64(3))), "");
    EXPECT_EQ(models.universeName(1), "");
    EXPECT_FALSE(models.universeCreationTime(1).isValid());

    filled(DbModelKind::StatusesDel, {"uid", "name", "kind"}, {{qint64(3), "Done", 3}, {qint64(0), "None", 0}});
    filled(DbModelKind::Activities, {"mtm", "uid", "owner", "code", "name", "unid"},
           {{1, qint64(10), 0, "a", "Any", 0}, {1, qint64(0), 0, "z", "Zero", 0}});
    filled(DbModelKind::Checks, {"uid", "unid", "a", "b", "c", "d", "e", "text"},
           {{qint64(31), 1, 0, 0, 0, 0, 0, "Gloves on"}});
    filled(DbModelKind::Tags, {"mtm", "uid", "type", "name", "unid", "flags"},
           {{1, qint64(21), 5, "t", 1, 2}, {1, qint64(22), 1, "t", 1, 3}, {1, qint64(23), 6, "t", 1, 258},
            {1, qint64(24), 0, "t", 1, 1}, {1, qint64(25), 2, "t", 1, 4}, {1, qint64(26), 2, "t", 1, 256}});
    filled(DbModelKind::Users, {"uid", "name"}, {{qint64(12), "beta"}, {qint64(5), "Alpha"}});
    filled(DbModelKind::Universes, {"mtm", "uid", "name", "creationtime"},
           {{1, 1, "Harbour", QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC)}});

    EXPECT_EQ(models.statusName(QVariant(qint64(3))), "Done");
    EXPECT_EQ(models.statusName(QVariant(qint64(0))), "No status");
    EXPECT_EQ(models.statusName(QVariant(qint64(9))), "No status");
    EXPECT_EQ(models.activityName(QVariant(qint64(10))), "Any");
    EXPECT_EQ(models.activityName(QVariant(qint64(0))), "No activity");
    EXPECT_EQ(models.checkText(QVariant(qint64(31))), "Gloves on");
    for (const auto& [tag, flag2, column] : std::vector<std::tuple<qint64, bool, int>>{
             {21, true, 509}, {22, true, 508}, {23, true, 509}, {24, false, 508}, {25, false, 508}, {26, false, 508},
             {99, false, 508}}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(models.tagHasFlag2(QVariant(tag)), flag2);
        EXPECT_EQ(models.tagColumnQueryId(QVariant(tag)), column);
    }
    EXPECT_EQ(models.joinedNames({"12", "5", "999"}), "Alpha; beta");
    EXPECT_EQ(models.joinedNamesOfText("12; ; 5"), "Alpha; beta");
    EXPECT_EQ(models.joinedNames({"999"}), "");
    EXPECT_EQ(models.universeName(1), "Harbour");
    EXPECT_EQ(models.universeCreationTime(1), QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC));
    EXPECT_EQ(models.universeName(2), "");

    // Found rows are kept until the kind's model is asked for again.
    EXPECT_TRUE(models.activityRows.contains(10));
    models.model(DbModelKind::Activities, QVariant(), 1000000, 2);
    EXPECT_TRUE(models.activityRows.isEmpty());
    EXPECT_TRUE(models.statusRows.contains(3));
}

// ---- Against the stand-in ----

class RegistryOnServer : public DataTest, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite()
    {
        startDataTests();
        RequestTest::app();
        PgTest::superuser().exec("select ctl_registry_rows()");
    }

    void SetUp() override
    {
        const std::string id = std::to_string(session.user.id);
        PgTest::superuser().exec("insert into universe_users(universe_id, user_id, rights) values (1, $1, 255)", {id});
        if (shepherd)
            PgTest::superuser().exec("update users set is_admin = true where id = $1", {id});
        session.login();
        ASSERT_TRUE(session.connection.refreshProfile(false));
        models.setConnection(&session.connection);
    }

    void TearDown() override
    {
        PgTest::superuser().exec("delete from universe_users where user_id = $1", {std::to_string(session.user.id)});
    }

    // Requests the server has run for the session since the test began.
    int requests()
    {
        if (session.rpcMode())
            return JsRpcStandIn::calls(session.ns + "/dapi/rpc.php");
        return session.user.logCount("webResume2");
    }

    bool shepherd = false;
    RequestTest::Session session{false, "reg", GetParam()};
    CacheDbModels models;
};

TEST_P(RegistryOnServer, LoginFillsTheReferenceModelsInTwoBlockingBatches)
{
    const int before = requests();
    models.update(true, true);
    EXPECT_EQ(requests() - before, 2);

    SqlTableModel* universes = models.heldModel(DbModelKind::Universes);
    ASSERT_NE(universes, nullptr);
    QAbstractItemModelTester universesTester(universes, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester statusesTester(models.heldModel(DbModelKind::StatusesDel),
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(universes->rowCount(), 1);
    EXPECT_EQ(models.universeName(1), "Harbour Works");
    EXPECT_EQ(models.activityName(QVariant(qint64(11))), "Welding");
    EXPECT_EQ(models.statusName(QVariant(qint64(3))), "Done");
    EXPECT_EQ(models.checkText(QVariant(qint64(31))), "Gloves on");
    EXPECT_EQ(models.tagColumnQueryId(QVariant(qint64(21))), 509);
    EXPECT_EQ(models.projectUniverseId(2), 1);
    EXPECT_GE(models.heldModel(DbModelKind::Users)->rowCount(), 3);
    EXPECT_EQ(models.heldModel(DbModelKind::InputLangs)->rowCount(), 2);

    // Within the age nothing goes out; a reload fills the same models again.
    const int loaded = requests();
    EXPECT_EQ(models.model(DbModelKind::Activities, QVariant(), 1000000, 2), models.heldModel(DbModelKind::Activities));
    EXPECT_EQ(models.model(DbModelKind::Tags, QVariant(), 1000, 10), models.heldModel(DbModelKind::Tags));
    EXPECT_EQ(requests(), loaded);
    models.login();
    EXPECT_EQ(universes->rowCount(), 1);
    EXPECT_EQ(models.heldModel(DbModelKind::Search, 1)->rowCount(), 1);
    EXPECT_EQ(models.heldModel(DbModelKind::Search, 1)->index(0, 0).data().toString(), "attr 500 of 1");
}

TEST_P(RegistryOnServer, PerIdModelsAskOnce)
{
    const qint64 task = 2;
    EXPECT_EQ(models.taskProjectId(task), 1);
    EXPECT_EQ(models.taskProjectId(999999), -2);
    const int asked = requests();
    EXPECT_EQ(models.taskProjectId(999999), -2);
    EXPECT_EQ(models.taskProjectId(task), 1);
    SqlTableModel* root = models.projectRootTaskModel(1, 10);
    EXPECT_EQ(models.projectRootTaskModel(1, 10), root);
    EXPECT_EQ(requests(), asked + 1);
    EXPECT_EQ(root->index(0, 0).data().toLongLong(), 1);

    // A task's universe: unknown at first, asked in a queued batch, then known.
    EXPECT_EQ(models.projectUniverseId(-task), -2);
    ASSERT_TRUE(RequestTest::waitFor([&] { return models.projectUniverseId(-task) == 1; }));
    // Each call also reloads the projects, queued.
    ASSERT_TRUE(RequestTest::waitFor([&] { return models.heldModel(DbModelKind::ProjectsDel)->pendingCount() == 0; }));
    // A stale main model reloads at its next request, in that request's batch.
    SqlTableModel* checks = models.model(DbModelKind::Checks, QVariant(), 1000000, 10);
    const int before = requests();
    models.models[DbModelKind::Checks][-1].stale = true;
    EXPECT_EQ(models.model(DbModelKind::Checks, QVariant(), 1000000, 10), checks);
    EXPECT_EQ(requests(), before + 1);
    EXPECT_EQ(checks->rowCount(), 1);
    EXPECT_EQ(models.modelContaining(DbModelKind::Checks, QVariant(), 0, QVariant(qint64(31))), checks);
    EXPECT_EQ(requests(), before + 1);
    EXPECT_EQ(models.modelContaining(DbModelKind::Checks, QVariant(), 0, QVariant(qint64(32))), checks);
    EXPECT_EQ(requests(), before + 2);

    // After a login to another server every answer is asked again, into the same models.
    models.markAllStale();
    EXPECT_TRUE(models.statusRows.isEmpty());
    EXPECT_EQ(models.taskProjectId(task), 1);
    EXPECT_EQ(models.projectRootTaskModel(1, 10), root);
    EXPECT_EQ(models.model(DbModelKind::Checks, QVariant(), 1000000, 10), checks);
    EXPECT_EQ(requests(), before + 5);
}

TEST_P(RegistryOnServer, TheFullUserListRelinksWaitingTasks)
{
    // The handshake makes the connection's live-update hub.
    EXPECT_EQ(models.hubTables(), nullptr);
    session.connection.checkApiVersion();
    HubTables* hub = models.hubTables();
    ASSERT_NE(hub, nullptr);
    // Tasks in the hub: assignee lists in column 21, one naming a user the list lacks.
    QStringList columns;
    for (int c = 0; c < 22; ++c)
        columns << QStringLiteral("c%1").arg(c);
    columns[1] = QStringLiteral("uid");
    hub->taskRows()->setColumns(columns);
    const qint64 me = session.userId();
    const auto task = [&](qint64 id, const QString& assignees) {
        QList<QVariant> row(22);
        row[1] = id;
        row[21] = assignees;
        return rowOf(row);
    };
    const QList<int> tasks = hub->taskRows()->addRows(
        {task(501, QStringLiteral(" %1 ;;").arg(me)), task(502, QStringLiteral("%1;999999999").arg(me))});
    ASSERT_EQ(tasks.size(), 2);
    hub->addWaiting(0, 4, tasks[0]);
    hub->addWaiting(0, 4, tasks[1]);
    hub->addWaiting(0, 4, 424242);   // gone from the table: no longer waits

    models.update(true, true);
    const int meLocal = hub->extraRows()->idMap.localId(me);
    ASSERT_GT(meLocal, 0);
    EXPECT_GE(hub->userModel->rowCount(), 3);
    EXPECT_TRUE(hub->userModel->shownIds().contains(meLocal));
    EXPECT_EQ(hub->extraRows()->columns, models.heldModel(DbModelKind::Users)->table->columns);
    EXPECT_EQ(hub->taskUsers->relation.linksOf(tasks[0], 0), QSet<int>({meLocal}));
    EXPECT_EQ(hub->taskUsers->relation.linksOf(tasks[1], 0), QSet<int>({meLocal}));
    EXPECT_EQ(hub->takeWaitingSet(0, 4), QSet<int>({tasks[1]}));

    // A reload keeps a user's row under its id (other tests change the list meanwhile).
    models.update(true, true);
    EXPECT_EQ(hub->extraRows()->idMap.localId(me), meLocal);
    EXPECT_TRUE(hub->userModel->shownIds().contains(meLocal));
}

class ShepherdOnServer : public RegistryOnServer {
protected:
    void SetUp() override
    {
        shepherd = true;
        RegistryOnServer::SetUp();
    }
};

TEST_P(ShepherdOnServer, LoginSendsOneBlockingBatch)
{
    const int before = requests();
    models.login();
    EXPECT_EQ(requests() - before, 1);
    EXPECT_NE(models.heldModel(DbModelKind::UsersProps), nullptr);
    EXPECT_EQ(models.heldModel(DbModelKind::Search, 1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, RegistryOnServer, RequestTest::backends(), RequestTest::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, ShepherdOnServer, RequestTest::backends(), RequestTest::backendName);

} // namespace
