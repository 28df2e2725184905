// The receivers of the message, attachment, search and directory-user models: the cases of
// their result operations on small tables, and the two-step loading against the server
// stand-in (a list answers ids, the put-off row query asks only for what is new or changed,
// and the chain to the rows referred to stops at the cached ones).
//
// The stand-in tests run over a backend parameter; each backend gives a logged-in connection,
// so the JSON-RPC backend slots in beside PostgreSQL as one more value.
#include "support/datatest.h"
#include "support/jsrpc_standin.h"
#include "support/requesttest.h"

#include "cachedbmodels.h"
#include "ifaceadusers.h"
#include "ifaceattachs.h"
#include "ifaceevents.h"

#include "catalogue/querycatalogue.h"
#include "engine/vimuqt.h"

#include <memory>

namespace {

SqlTableRef refOf(const SqlTable& table)
{
    return SqlTableRef(new SqlTable(table));
}

QStringList texts(const Vimu::Variant& value)
{
    QStringList out;
    if (value.type() != Vimu::Variant::tpStringList || value.isNull())
        return out;
    for (const Vimu::String& text : value.asStringList())
        out.append(vimuStringToQString(text));
    return out;
}

bool isNone(const Vimu::Variant& value)
{
    return value.type() == Vimu::Variant::tpNone;
}

QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 3, 2), QTime(9, minute), Qt::UTC);
}

// A receiver set up as the cache manager's factory does (the test owns it), that records
// what each result asked while it does its work.
template <class Model> class Recording : public CSql::QueryReceiver<Model> {
public:
    struct Call {
        int queryId;
        QStringList ids;
    };

    Recording(CacheManager* manager, ServerConnection* connection, int kind, const QString& name, bool tree)
        : CSql::QueryReceiver<Model>(name, connection)
    {
        this->setModelKey(kind, name);
        this->hierarchical = tree;
        this->setCacheManager(manager);
    }

    Vimu::Variant result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params) override
    {
        QStringList ids;
        if (~params && !params->empty())
            ids = texts(params->front().type() == Vimu::Variant::tpStringList
                            ? params->front()
                            : Vimu::Variant(Vimu::Variant::StringList{params->front().asString()}));
        ids.sort();
        calls.push_back({queryId, ids});
        return CSql::QueryReceiver<Model>::result(tag, table, queryId, params);
    }

    // The ids each call of the procedure asked for.
    std::vector<QStringList> asked(int queryId) const
    {
        std::vector<QStringList> out;
        for (const Call& c : calls) {
            if (c.queryId == queryId)
                out.push_back(c.ids);
        }
        return out;
    }

    std::vector<Call> calls;
};

using RecordingEvents = Recording<IFaceEvents>;
using RecordingAttachs = Recording<IFaceAttachs>;

// ---- Cases on small tables ----

class ReceiverCases : public DataTest {
protected:
    void SetUp() override
    {
        if (!queryCatalogue)
            queryCatalogue = new QueryCatalogue;
    }

    ServerConnection connection{ServerConnection::Database};
    CacheManager manager;
};

TEST_F(ReceiverCases, MessageListsOfTasksNoLongerShownAreDropped)
{
    auto* messages = manager.createEventsModel(&connection, 13, "forum");
    const int task = manager.localId(41);
    messages->loadParent(task);
    const SqlTable list = tableOf({"mtm", "uid"}, {{at(1), 501}, {at(2), 502}});
    const auto params = RequestTest::params({Vimu::Variant(42LL), Vimu::Variant(false)});
    LogWatch log;
    EXPECT_TRUE(texts(messages->result(1, refOf(list), 600, params)).isEmpty());
    EXPECT_TRUE(log.mentions("Parent is not exist for list"));
    EXPECT_EQ(messages->rowCount(), 0);

    // The shown task's list: the first answer fetches all, an equal one nothing, one with a
    // new mark that message alone; a duplicated id is fetched once.
    const auto own = RequestTest::params({Vimu::Variant(41LL), Vimu::Variant(false)});
    EXPECT_EQ(texts(messages->result(1, refOf(list), 600, own)), QStringList({"501", "502"}));
    EXPECT_EQ(messages->rowCount(), 2);
    manager.cacheResultRows(manager.messageRows, manager.localIds({501, 502}),
                            tableOf({"mtm", "uid"}, {{at(1), 501}, {at(2), 502}}), false);
    EXPECT_TRUE(texts(messages->result(1, refOf(list), 600, own)).isEmpty());
    const SqlTable touched = tableOf({"mtm", "uid"}, {{at(1), 501}, {at(5), 502}, {at(6), 503}, {at(6), 503}});
    EXPECT_EQ(texts(messages->result(1, refOf(touched), 600, own)), QStringList({"502", "503"}));
    EXPECT_EQ(messages->rowCount(), 3);
}

TEST_F(ReceiverCases, ChildTaskListsAreRemovedAndInsertedAgain)
{
    auto* messages = manager.createEventsModel(&connection, 13, "forum");
    QAbstractItemModelTester tester(messages, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int task = manager.localId(41);
    messages->loadParent(task);
    const SqlTable list = tableOf({"mtm", "uid"}, {{at(1), 501}, {at(2), 502}});
    const auto own = RequestTest::params({Vimu::Variant(41LL), Vimu::Variant(false)});
    messages->result(1, refOf(list), 600, own);
    manager.cacheResultRows(manager.messageRows, manager.localIds({501, 502}), list, false);
    NoticeLog log(messages);
    EXPECT_TRUE(texts(messages->result(1, refOf(list), 601, own)).isEmpty());
    EXPECT_EQ(log.take(), QStringList({"-(root,0..1)", "-.", "+(root,0..1)", "+."}));
    // Their rows are marked to be read again instead.
    EXPECT_TRUE(manager.messageRows->flag(manager.localId(501)));
}

TEST_F(ReceiverCases, RowAnswersNameOnlyTheRowsNotCached)
{
    auto* messages = manager.createEventsModel(&connection, 13, "forum");
    const int task = manager.localId(41);
    messages->loadParent(task);
    const auto own = RequestTest::params({Vimu::Variant(41LL), Vimu::Variant(false)});
    messages->result(1, refOf(tableOf({"mtm", "uid"}, {{at(1), 501}, {at(2), 502}})), 600, own);

    QList<QVariant> m1(14), m2(14);
    m1[0] = at(1), m1[1] = 501, m1[11] = 41;
    m2[0] = at(2), m2[1] = 502, m2[11] = 41;
    const SqlTable rows = tableOf({}, {m1, m2});
    NoticeLog log(messages);
    EXPECT_EQ(texts(messages->result(2, refOf(rows), 603, RequestTest::params({}))), QStringList({"41"}));
    EXPECT_EQ(messages->rowCount(messages->index(0, 0)), 2);
    EXPECT_TRUE(log.take().contains("+(" + QString::number(manager.localId(501)) + ",0..1)"));
    EXPECT_TRUE(isNone(messages->result(3, refOf(tableOf({"mtm", "uid"}, {{at(1), 41}})), 507, RequestTest::params({}))));
    EXPECT_TRUE(manager.taskRowCache->contains(task));
    EXPECT_TRUE(texts(messages->result(2, refOf(rows), 603, RequestTest::params({}))).isEmpty());

    // An attachment answer names a message once, however many files it has, and only while
    // the message or its task is missing.
    auto* files = manager.createAttachsModel(&connection, 15, "files");
    files->loadParent(0);
    QList<QVariant> a(12), b(12), c(12);
    a[1] = 501, a[10] = 9001;
    b[1] = 501, b[10] = 9002;
    c[1] = 777, c[10] = 9003;
    EXPECT_EQ(texts(files->result(4, refOf(tableOf({}, {a, b, c})), 701, RequestTest::params({}))),
              QStringList({"777"}));
    EXPECT_EQ(files->rowCount(), 3);
    EXPECT_TRUE(texts(files->result(4, refOf(tableOf({}, {a, b})), 701, RequestTest::params({}))).isEmpty());

    // An empty list empties parent 0 and drops the row query.
    LogWatch watch;
    debugLevel(1);
    EXPECT_TRUE(texts(files->result(5, refOf(tableOf({"mtm", "uid"}, {})), 472, RequestTest::params({}))).isEmpty());
    EXPECT_TRUE(watch.mentions("Result array is null"));
    EXPECT_EQ(files->rowCount(), 0);
}

TEST_F(ReceiverCases, TaskRefreshAndReference)
{
    auto* messages = manager.createEventsModel(&connection, 13, "forum");
    messages->pendingQueries.insert(7, {1, false});
    QList<qint64> refreshed;
    QObject::connect(messages, qOverload<qint64, const QDateTime&>(&IFaceCacheAbstract::refreshed),
                     [&](qint64 uid, const QDateTime&) { refreshed.append(uid); });
    messages->result(7, refOf(tableOf({"mtm", "uid"}, {})), 500, RequestTest::params({Vimu::Variant(88LL)}));
    EXPECT_EQ(refreshed, QList<qint64>({-88}));
    EXPECT_FALSE(messages->isListPending(7));

    QList<int> stored;
    QObject::connect(&manager, &CacheManager::taskRowsStored, [&](const QList<int>& ids) { stored = ids; });
    messages->result(8, refOf(tableOf({"mtm", "uid"}, {{at(3), 99}})), 535, RequestTest::params({Vimu::Variant(1234LL)}));
    EXPECT_EQ(stored, QList<int>({manager.localId(99)}));
    ASSERT_NE(manager.references.find(1234), nullptr);
    EXPECT_EQ(*manager.references.find(1234), 99);
}

TEST_F(ReceiverCases, DirectoryUsersLoadFromRowAnswersOnly)
{
    auto* users = manager.adUsersModel(&connection);
    users->result(1, refOf(tableOf({"id", "dn"}, {{1, "cn=a"}})), 603, RequestTest::params({}));
    EXPECT_EQ(users->rowCount(), 1);
    users->result(1, refOf(tableOf({"id", "dn"}, {{1, "cn=a"}, {2, "cn=b"}})), 600, RequestTest::params({}));
    EXPECT_EQ(users->rowCount(), 1);
}

// ---- Against the stand-in ----

enum class Backend { Postgres, JsonRpc };

// A logged-in connection of the backend: a direct database session, or a JSON-RPC one
// through the peer under a namespace of its own.
class BackendSession {
public:
    explicit BackendSession(Backend backend)
        : zSession(std::make_unique<RequestTest::Session>(
              true, "cache", backend == Backend::JsonRpc ? ServerConnection::Rpc : ServerConnection::Database))
    {
    }
    ServerConnection* connection() { return &zSession->connection; }
    // The calls that the peer served for the session (none for a database session), so a
    // test can tell that its answers came the JSON-RPC way.
    int peerCalls() const { return zSession->rpcMode() ? JsRpcStandIn::calls(zSession->ns + "/dapi/rpc.php") : 0; }

private:
    std::unique_ptr<RequestTest::Session> zSession;
};

class TwoStepLoading : public DataTest, public ::testing::WithParamInterface<Backend> {
protected:
    static void SetUpTestSuite()
    {
        startDataTests();
        RequestTest::app();
    }

    // A task of this test's own with its messages: the task's server id.
    static qint64 demoTask(int messages)
    {
        return std::stoll(*PgTest::superuser().value("select ctl_demo_task($1)", {std::to_string(messages)}));
    }

    static QStringList messagesOf(qint64 task)
    {
        const std::string ids = *PgTest::superuser().value(
            "select string_agg(id::text, ',' order by id) from messages where task_id = $1", {std::to_string(task)});
        return QString::fromStdString(ids).split(',');
    }

    // Sends the request and waits until nothing of the sender is pending any more.
    template <class Model> static void run(Recording<Model>& model, const CSql::QueryRef& query)
    {
        model.send(query, 2, false);
        ASSERT_TRUE(RequestTest::waitFor([&] { return model.pendingCount() == 0; }));
        RequestTest::spin(20);
        ASSERT_EQ(model.pendingCount(), 0);
    }

    static CSql::QueryRef messageList(qint64 task)
    {
        CSql::QueryRef tasks(new CSql::Query(507, ParamList() << Param::putoff()));
        CSql::QueryRef rows(new CSql::Query(603, ParamList() << Param::putoff(), tasks));
        return CSql::QueryRef(new CSql::Query(
            600, ParamList() << Param(Vimu::Variant(static_cast<long long>(task))) << Param(Vimu::Variant(false)), rows));
    }

    void TearDown() override
    {
        if (GetParam() == Backend::JsonRpc)
            EXPECT_GT(session.peerCalls(), 0);
    }

    BackendSession session{GetParam()};
    CacheManager manager;
};

TEST_P(TwoStepLoading, MessagesLoadOnceAndAChangedRowAlone)
{
    const qint64 task = demoTask(3);
    const QStringList messages = messagesOf(task);
    ASSERT_EQ(messages.size(), 3);
    RecordingEvents model(&manager, session.connection(), 13, "forum", true);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int taskId = manager.localId(task);
    model.loadParent(taskId);

    run(model, messageList(task));
    EXPECT_EQ(model.asked(603), std::vector<QStringList>({messages}));
    EXPECT_EQ(model.asked(507), std::vector<QStringList>({{QString::number(task)}}));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 2);
    EXPECT_EQ(model.index(0, 7).data().toString(), "Message 1");
    EXPECT_EQ(manager.taskName(taskId), QString("Demo task %1").arg(task));

    // The same list again reads nothing.
    model.calls.clear();
    run(model, messageList(task));
    EXPECT_EQ(model.asked(600).size(), 1u);
    EXPECT_TRUE(model.asked(603).empty());

    // A changed message is read again alone; its task is cached, so the chain stops there.
    PgTest::superuser().exec("update messages set body = 'Changed' where id = $1", {messages[1].toStdString()});
    model.calls.clear();
    run(model, messageList(task));
    EXPECT_EQ(model.asked(603), std::vector<QStringList>({{messages[1]}}));
    EXPECT_TRUE(model.asked(507).empty());
    EXPECT_EQ(model.index(1, 7).data().toString(), "Changed");
}

TEST_P(TwoStepLoading, AttachmentsNameTheirMessagesOnceUntilCached)
{
    const qint64 task = demoTask(2);
    const QStringList messages = messagesOf(task);
    QString files = QString::fromStdString(*PgTest::superuser().value(
        "select string_agg(a.id::text, ',' order by a.id) from attachments a join messages m on m.id = a.message_id "
        "where m.task_id = $1",
        {std::to_string(task)}));
    RecordingAttachs model(&manager, session.connection(), 15, "files", false);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.loadParent(0);

    const auto chain = [&] {
        Vimu::Variant::StringList ids;
        for (const QString& id : files.split(','))
            ids.push_back(qStringToVimuString(id));
        CSql::QueryRef tasks(new CSql::Query(507, ParamList() << Param::putoff()));
        CSql::QueryRef rows(new CSql::Query(603, ParamList() << Param::putoff(), tasks));
        return CSql::QueryRef(new CSql::Query(701, ParamList() << Param(Vimu::Variant(ids)), rows));
    };
    run(model, chain());
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.asked(603), std::vector<QStringList>({messages}));
    EXPECT_EQ(model.asked(507), std::vector<QStringList>({{QString::number(task)}}));
    EXPECT_EQ(model.index(0, 8).data().toString(), "file1.txt");

    model.calls.clear();
    run(model, chain());
    EXPECT_EQ(model.asked(701).size(), 1u);
    EXPECT_TRUE(model.asked(603).empty());

    // A file posted to the first message (as the message sender does: no hash, kind 5): the
    // messages receiver stores nothing of the answer and asks for nothing. The next load
    // shows it; its message is cached, so nothing else is read.
    RecordingEvents forum(&manager, session.connection(), 13, "forum", true);
    const CSql::QueryRef post = RequestTest::query(
        704, {Vimu::Variant(messages[0].toLongLong()), Vimu::Variant(1), Vimu::Variant(), Vimu::Variant(5),
              Vimu::Variant(42LL), Vimu::Variant("posted.txt"), Vimu::Variant("A note"), Vimu::Variant(0)});
    run(forum, post);
    ASSERT_EQ(forum.calls.size(), 1u);
    EXPECT_EQ(forum.rowCount(), 0);
    const QString posted = QString::fromStdString(*PgTest::superuser().value(
        "select id::text from attachments where message_id = $1 and name = 'posted.txt'", {messages[0].toStdString()}));
    files += "," + posted;
    model.calls.clear();
    run(model, chain());
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_TRUE(model.asked(603).empty());
}

TEST_P(TwoStepLoading, LinkReferenceAndCheckColumnsFollowTheServer)
{
    const qint64 first = demoTask(0), second = demoTask(0);
    PgTest::superuser().exec("select ctl_demo_columns($1, $2)", {std::to_string(first), std::to_string(second)});
    const int a = manager.localId(first), b = manager.localId(second);
    RequestTest::Receiver server(session.connection());
    const auto ask = [&](int procedure) {
        server.calls.clear();
        server.send(RequestTest::query(procedure, {Vimu::Variant(Vimu::Variant::StringList{
                                                       qStringToVimuString(QString::number(first))})}),
                    2, false);
        EXPECT_TRUE(RequestTest::waitFor([&] { return server.calls.size() == 1; }));
        EXPECT_TRUE(server.failures.empty());
        return server.calls.empty() ? SqlTable() : *server.calls.front().table;
    };
    const auto serverIdsOf = [](const SqlTable& table, int column) {
        QList<qint64> ids;
        for (const RowRef& row : table.rows)
            ids.append(cellOf(row, column).toLongLong());
        return ids;
    };

    // The reference is listed under the asked task; its target, not asked, is to be read.
    const SqlTable refs = ask(560);
    ASSERT_EQ(refs.rows.size(), 1);
    EXPECT_EQ(manager.updateRefColumnLists({a}, refs), QList<int>({b}));
    const int reference = manager.localId(cellOf(refs.rows.first(), 0).toLongLong());
    EXPECT_EQ(manager.listCache(33, QString())->childIds(a), QList<int>({reference}));

    // The check items in their order, each row under (task, check).
    const SqlTable checks = ask(563);
    manager.updateCheckColumnLists({a}, checks);
    const int drawn = manager.localId(1), checked = manager.localId(2);
    EXPECT_EQ(manager.listCache(34, QString())->childIds(a), QList<int>({drawn, checked}));
    ASSERT_NE(manager.checkRows->rows.find({a, checked}), nullptr);
    EXPECT_EQ(cellOf(manager.checkRows->rows.find({a, checked})->row, 5).toInt(), 0);
    const QDateTime mark = cellOf(manager.checkRows->rows.find({a, checked})->row, 0).toDateTime();
    ASSERT_TRUE(mark.isValid());

    // The link joins both tasks, each with the other as its partner.
    SqlTable links = ask(559);
    ASSERT_EQ(links.rows.size(), 1);
    const QList<int> linkIds = manager.localIds(serverIdsOf(links, 1));
    const LinkChanges change = manager.applyLinkRows(linkIds, links.rows, false);
    ASSERT_EQ(change.links.size(), 1);
    EXPECT_EQ(change.links.front().first, a);
    EXPECT_EQ(manager.listCache(12, QString())->childIds(b), linkIds);
    EXPECT_EQ(manager.listCache(13, QString())->childIds(a), QList<int>({b}));
    EXPECT_EQ(manager.listCache(13, QString())->childIds(b), QList<int>({a}));

    // The server drops the link and ticks the second check: the link leaves both tasks, and
    // the check's row comes back with the new value under a later mark.
    PgTest::superuser().exec("delete from task_links where task_from = $1", {std::to_string(first)});
    PgTest::superuser().exec("update task_checks set value = 1 where task_id = $1 and check_id = 2",
                             {std::to_string(first)});
    links = ask(559);
    EXPECT_TRUE(links.rows.isEmpty());
    EXPECT_EQ(manager.dropStaleLinks(manager.localIds(serverIdsOf(links, 1)), {a}), linkIds);
    EXPECT_TRUE(manager.listCache(12, QString())->childIds(a).isEmpty());
    EXPECT_TRUE(manager.listCache(12, QString())->childIds(b).isEmpty());
    manager.updateCheckColumnLists({a}, ask(563));
    EXPECT_EQ(manager.listCache(34, QString())->childIds(a), QList<int>({drawn, checked}));
    EXPECT_EQ(cellOf(manager.checkRows->rows.find({a, checked})->row, 5).toInt(), 1);
    EXPECT_GT(cellOf(manager.checkRows->rows.find({a, checked})->row, 0).toDateTime(), mark);
}

TEST_P(TwoStepLoading, ServerTagValuesAndReportsImport)
{
    const qint64 task = demoTask(0);
    PgTest::superuser().exec("select ctl_demo_details($1)", {std::to_string(task)});
    const int taskId = manager.localId(task);
    manager.cacheDbModels->tagRows.insert(1, rowOf({1, "labels", 4, 0, 1}));
    manager.cacheDbModels->tagRows.insert(2, rowOf({2, "count", 0, 0, 1}));
    RequestTest::Receiver server(session.connection());
    const Vimu::Variant asked(Vimu::Variant::StringList{qStringToVimuString(QString::number(task))});
    server.send(RequestTest::query(508, {Vimu::Variant(1LL), asked}), 2, false);
    server.send(RequestTest::query(508, {Vimu::Variant(2LL), asked}), 2, false);
    server.send(RequestTest::query(513, {Vimu::Variant(2), Vimu::Variant(Vimu::TimeStamp::fromTime_t(0)),
                                         Vimu::Variant(Vimu::TimeStamp::fromTime_t(4102444800LL))}),
                2, false);
    ASSERT_TRUE(RequestTest::waitFor([&] { return server.calls.size() == 3; }));

    // A multi-valued tag's values merge sorted; an integer tag's text becomes a number.
    const std::vector<RequestTest::Receiver::Call> tags = server.callsOf(508);
    ASSERT_EQ(tags.size(), 2u);
    for (const RequestTest::Receiver::Call& call : tags)
        manager.importResultRows(call.params[0].asInt64(), manager.tagColumnRows, {taskId}, *call.table, false);
    ASSERT_NE(manager.tagColumnRows->rows.find({1, taskId}), nullptr);
    EXPECT_EQ(cellOf(manager.tagColumnRows->rows.find({1, taskId})->row, 1).toString(), "A; b; c");
    ASSERT_NE(manager.tagColumnRows->rows.find({2, taskId}), nullptr);
    const QVariant count = cellOf(manager.tagColumnRows->rows.find({2, taskId})->row, 1);
    EXPECT_EQ(count.typeId(), QMetaType::Int);
    EXPECT_EQ(count.toInt(), 12);

    // Reports of 30 and 90 minutes: two hours in one row of (user, task). Other tests report
    // on their own tasks at the same time.
    const SqlTable& reports = *server.callsOf(513).front().table;
    QList<int> tasks;
    for (const RowRef& row : reports.rows)
        tasks.append(manager.localId(cellOf(row, 1).toLongLong()));
    manager.importUserReports(manager.userReportRows, tasks, 2, reports, false);
    const int pair = manager.pairId(2, taskId);
    EXPECT_DOUBLE_EQ(manager.userReportRows->cell(pair, 4).toDouble(), 2.0);
    EXPECT_EQ(manager.userReportRows->cell(pair, 14).toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoStepLoading, ::testing::Values(Backend::Postgres, Backend::JsonRpc),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(info.param == Backend::JsonRpc ? "JsonRpc" : "Postgres");
                         });

} // namespace
