// The plug-in API's server reads against the server stand-in: task rows through the cache,
// child and message lists, attachments of a task's messages, and what reaches the server.
#include "support/pytest.h"
#include "support/requesttest.h"
#include "support/serverhost.h"

#include "pyapidata.h"
#include "pysession.h"

#include "cachedbmodels.h"
#include "cachemanager.h"

#include <memory>

namespace {

// A logged-on program on the database backend, whose users can be numbered as a second
// cluster would number them.
class TranslatingHost : public ServerHost {
public:
    // The session's id is ten times the plug-in's plus the cluster.
    QVariant fromServerId(int kind, int cluster, const QVariant& id) const override
    {
        return translateUsers && kind == KindUser ? QVariant(id.toInt() * 10 + cluster) : id;
    }
    QVariant toServerId(int kind, const QVariant& id) const override
    {
        return translateUsers && kind == KindUser ? QVariant(id.toInt() / 10) : id;
    }

    bool translateUsers = false;
};

class DataApiTest : public PythonTest {
protected:
    void SetUp() override
    {
        RequestTest::app();
        session = std::make_unique<RequestTest::Session>();
        cache = std::make_unique<CacheManager>();
        host.cache = cache.get();
        host.connection = &session->connection;
        setPyHost(&host);
        ASSERT_NE(pySession(), nullptr);
        ASSERT_EQ(run("import py_pellora_classes as c\n"), "");
    }
    void TearDown() override
    {
        destroyPySession();
        setPyHost(nullptr);
    }

    static qint64 demoTask(int messages)
    {
        return std::stoll(*PgTest::superuser().value("select ctl_demo_task($1)", {std::to_string(messages)}));
    }
    // How many tables of the catalogue query came back.
    int sent(int queryId) const { return static_cast<int>(host.receiver->callsOf(queryId).size()); }

    std::unique_ptr<RequestTest::Session> session;
    std::unique_ptr<CacheManager> cache;
    TranslatingHost host;
};

TEST_F(DataApiTest, TaskDataComesOnceFromTheServer)
{
    const std::string task = std::to_string(demoTask(0));
    ASSERT_EQ(run("t = c.task_data(" + task + ")\n"), "");
    EXPECT_EQ(value("len(t)"), "36");
    EXPECT_EQ(value("t[1]"), task);
    EXPECT_EQ(value("t[3]"), "'Demo task " + task + "'");
    // No start or stop of its own.
    EXPECT_EQ(value("(t[25], t[26])"), "(0.0, 0.0)");
    EXPECT_EQ(sent(507), 1);
    EXPECT_EQ(value("c.task_data(" + task + ")[1]"), task);
    EXPECT_EQ(sent(507), 1);

    EXPECT_EQ(value("c.task_data(999999999)"), "ValueError: Query result is empty\nTask id 999999999");
}

TEST_F(DataApiTest, MessagesAndAttachmentsOfATask)
{
    const qint64 task = demoTask(2);
    const std::string t = std::to_string(task);
    ASSERT_EQ(run("m = c.task_messages(" + t + ")\n"), "");
    EXPECT_EQ(value("len(m)"), "2");
    EXPECT_EQ(value("c.task_attachments(" + t + ") == [(m[0], 1), (m[1], 1)]"), "True");
    // Both lists are cached now.
    const int lists = sent(600);
    EXPECT_EQ(value("len(c.task_messages(" + t + "))"), "2");
    EXPECT_EQ(sent(600), lists);
    EXPECT_EQ(value("c.message_attach_ids(0, m[0])"), "[1]");
    // The message's own row, from the server: its id, and its task at position 11.
    EXPECT_EQ(value("c.message_data(0, m[0])[1] == m[0]"), "True");
    EXPECT_EQ(value("c.message_data(0, m[0])[11]"), t);
    EXPECT_EQ(value("c.task_messages(" + std::to_string(demoTask(0)) + ")"), "None");
}

TEST_F(DataApiTest, CachedChildListsAndTheirReload)
{
    const qint64 parent = 424242;
    const int a = cache->localId(7001);
    const int b = cache->localId(7002);
    QList<QVariant> hidden(38);
    hidden[17] = qlonglong(1) << 61;
    cache->taskRowCache->store(a, RowRef(new QList<QVariant>(hidden)));
    cache->taskRowCache->store(b, RowRef(new QList<QVariant>(38)));
    ParentListCache* children = cache->listCache(0, QString());
    storeParentList(*children, cache->localId(parent), -1, {a, b}, QDateTime());

    PySession* python = pySession();
    EXPECT_EQ(python->loadTaskChildren(parent, false), QList<qint64>{7002});
    EXPECT_EQ(python->loadTaskChildren(parent, true), (QList<qint64>{7001, 7002}));
    EXPECT_EQ(sent(502), 0);

    // A child's row is gone: the list is asked again (the server has no such task: empty),
    // and an empty list is asked again on the next call.
    cache->taskRowCache->rows.remove(b);
    EXPECT_TRUE(python->loadTaskChildren(parent, false).isEmpty());
    EXPECT_EQ(sent(502), 1);
    EXPECT_TRUE(python->loadTaskChildren(parent, false).isEmpty());
    EXPECT_EQ(sent(502), 2);
}

TEST_F(DataApiTest, PreloadKeepsNothingWhenARowIsMissing)
{
    const qint64 task = demoTask(0);
    pySession()->preloadTasks({task, 999999998});
    EXPECT_FALSE(cache->taskRowCache->contains(cache->localId(task)));
    pySession()->preloadTasks({task});
    EXPECT_TRUE(cache->taskRowCache->contains(cache->localId(task)));
}

TEST_F(DataApiTest, EmptyListsSendNothing)
{
    const std::string task = std::to_string(demoTask(0));
    EXPECT_EQ(value("c.task_add_hashtags(" + task + ", [])"), "None");
    EXPECT_EQ(value("c.task_add_checks(" + task + ", [])"), "None");
    EXPECT_EQ(value("c.tag_set_multi_enum(1, " + task + ", [])"), "None");
    EXPECT_TRUE(host.receiver->calls.empty());
    EXPECT_TRUE(host.receiver->failures.empty());
}

// A server error reaches the plug-in with its text and the ids the call named.
TEST_F(DataApiTest, ServerErrorsCarryTheirContext)
{
    const auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    const std::string tag = value("c.tag_set_int(7, 1001, 3)");
    EXPECT_EQ(tag.rfind("ValueError: ", 0), 0u) << tag;
    EXPECT_TRUE(endsWith(tag, "\nTask id 1001 .Tag id 7")) << tag;
    const std::string check = value("c.check_set(7, 12, 1)");
    EXPECT_EQ(check.rfind("ValueError: ", 0), 0u) << check;
    EXPECT_TRUE(endsWith(check, "\nTask id 12 .Check id 7")) << check;
    // The check went as one procedure with the arrays of the task and the check.
    ASSERT_FALSE(host.receiver->failures.empty());
    const CSql::QueryRef query = host.receiver->failures.back().query;
    EXPECT_EQ(query->procedures, QList<int>{566});
}

// Plug-ins write users as they read them: in their cluster's numbers, which the session
// translates before anything is sent.
TEST_F(DataApiTest, UserWritesTranslateTheirIds)
{
    host.translateUsers = true;
    const std::string task = std::to_string(demoTask(0));
    const auto sentUsers = [&](const std::string& call) {
        host.receiver->failures.clear();
        host.receiver->calls.clear();
        run("try:\n    " + call + "\nexcept ValueError:\n    pass\n");
        CSql::QueryRef query = !host.receiver->failures.empty() ? host.receiver->failures.back().query
                                                                : CSql::QueryRef();
        if (!query)
            return std::string("nothing sent");
        for (const ParamList& block : query->params) {
            for (const Param& p : block.params) {
                if (p.value.type() == Vimu::Variant::tpStringList && p.value.asStringList().size() > 0) {
                    const std::string first = PgTest::text(p.value.asStringList().front());
                    if (first != task)
                        return first;
                }
            }
        }
        return std::string("no user array");
    };
    // The stand-in knows no such users (nor tag 5): the request fails, carrying what was sent.
    EXPECT_EQ(sentUsers("c.tag_set_user(5, " + task + ", 12)"), "121");
    EXPECT_EQ(sentUsers("c.tag_set_multi_user(5, " + task + ", [12, 3])"), "121");
    EXPECT_EQ(sentUsers("c.task_remove_allocated(" + task + ", 12)"), "121");
}

// The writers against the stand-in's own functions, read back through the API where it reads
// them and from the server's tables where it does not.
class DataWritersTest : public DataApiTest {
protected:
    void SetUp() override
    {
        DataApiTest::SetUp();
        task = demoTask(1);
        t = std::to_string(task);
        PgTest::superuser().exec("select ctl_pydata_rows($1, $2)", {std::to_string(session->user.id), t});
        PgTest::superuser().exec("select ctl_registry_rows()");
        // The reference lists as a logged-on program holds them.
        cache->cacheDbModels->setConnection(&session->connection);
        cache->cacheDbModels->login();
        for (const int kind : {DbModelKind::Tags, DbModelKind::Users}) {
            SqlTableModel* model = pyDbModels().model(kind, QVariant(), 86400, 2);
            ASSERT_TRUE(RequestTest::waitFor([&] { return model->rowCount() > 0; })) << kind;
        }
    }
    void TearDown() override
    {
        PgTest::superuser().exec("select ctl_pydata_drop($1)", {std::to_string(session->user.id)});
        DataApiTest::TearDown();
    }
    static std::string server(const std::string& sql, const std::string& param)
    {
        return PgTest::superuser().value(sql, {param}).value_or("null");
    }

    qint64 task = 0;
    std::string t;
};

TEST_F(DataWritersTest, TagValuesOfEveryTypeComeBack)
{
    ASSERT_EQ(run("c.tag_set_int(7401, " + t + ", 3)\n"
                  "c.tag_set_real(7402, " + t + ", 2.5)\n"
                  "c.tag_set_str(7403, " + t + ", 'Gr\u00fcn \u2013 1')\n"
                  "c.tag_set_enum(7404, " + t + ", 7411)\n"
                  "c.tag_set_enum(7404, " + t + ", 7412)\n"
                  "c.tag_set_multi_enum(7405, " + t + ", [7413, 7414])\n"
                  "c.tag_set_user(7406, " + t + ", 5)\n"
                  "c.tag_set_user(7406, " + t + ", 2)\n"
                  "c.tag_set_multi_user(7407, " + t + ", [5, 2])\n"),
              "");
    const struct {
        int tag;
        std::string value;
    } cases[] = {
        {7401, "3"},
        {7402, "2.5"},
        {7403, "'Gr\u00fcn \u2013 1'"},
        // One element replaces the one before.
        {7404, "(7412, 'Blue')"},
        {7405, "[(7414, 'Large'), (7413, 'Small')]"},
        {7406, "(2, 'Demo User')"},
        {7407, "[(2, 'Demo User'), (5, 'Bob Second')]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value("c.tag_value(" + std::to_string(c.tag) + ", " + t + ")"), c.value) << c.tag;

    ASSERT_EQ(run("c.tag_clear(7401, " + t + ")\n"), "");
    EXPECT_EQ(server("select count(*) from task_tags where tag_id = 7401 and task_id = $1", t), "0");
    // An element the server does not know, and a task it does not know.
    const std::string unknown = value("c.tag_set_enum(7404, " + t + ", 7499)");
    EXPECT_NE(unknown.find("Tag element not found"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("\nTask id " + t + " .Tag id 7404"), std::string::npos) << unknown;
    EXPECT_NE(value("c.tag_set_int(7401, 999999997, 1)").find("Task not found"), std::string::npos);
}

TEST_F(DataWritersTest, HashtagsOfTasksMessagesAndAttachments)
{
    ASSERT_EQ(run("m = c.task_messages(" + t + ")[0]\n"
                  "c.task_add_hashtags(" + t + ", ['alpha', 'beta'])\n"
                  "c.message_add_hashtags(0, m, ['gamma'])\n"
                  "c.message_remove_hashtags(0, m, ['gamma'])\n"
                  "c.message_add_hashtags(0, m, ['delta'])\n"
                  "c.message_attach_ids(0, m)\n"
                  "c.attach_add_hashtags(0, m, 1, ['eps'])\n"),
              "");
    EXPECT_EQ(server("select string_agg(hashtag, ',' order by hashtag) from object_hashtags "
                     "where kind = 't' and object_id = $1",
                     t),
              "alpha,beta");
    EXPECT_EQ(server("select string_agg(g.hashtag, ',') from object_hashtags g join messages m on m.id = g.object_id "
                     "where g.kind = 'm' and m.task_id = $1",
                     t),
              "delta");
    // The attachment's own id: the file row of group 1.
    EXPECT_EQ(server("select string_agg(g.hashtag, ',') from object_hashtags g join attachments a on a.id = g.object_id "
                     "join messages m on m.id = a.message_id where g.kind = 'a' and m.task_id = $1 and a.tag_type = 0",
                     t),
              "eps");
}

TEST_F(DataWritersTest, CheckItemsByNameAndByValue)
{
    ASSERT_EQ(run("c.task_add_checks(" + t + ", ['Gloves on', 'Helmet'])\n"), "");
    EXPECT_EQ(server("select string_agg(name || ':' || value, ',' order by position) from task_checks where task_id = $1",
                     t),
              "Gloves on:0,Helmet:0");
    // The item named like check 31 is that check.
    EXPECT_EQ(value("31 in c.task_check_ids(" + t + ")"), "True");
    EXPECT_EQ(value("c.check_value(31, " + t + ")"), "0");
    ASSERT_EQ(run("c.check_set(31, " + t + ", 1)\n"), "");
    EXPECT_EQ(server("select value from task_checks where task_id = $1 and check_id = 31", t), "1");
    ASSERT_EQ(run("c.task_remove_checks(" + t + ", ['Helmet'])\n"), "");
    EXPECT_EQ(server("select string_agg(name, ',') from task_checks where task_id = $1", t), "Gloves on");
    // No such item on the task.
    const std::string missing = value("c.check_set(32, " + t + ", 1)");
    EXPECT_NE(missing.find("Check item not found"), std::string::npos) << missing;
    EXPECT_NE(missing.find("\nTask id " + t + " .Check id 32"), std::string::npos) << missing;
}

TEST_F(DataWritersTest, PaymentsBudgetAndAllocation)
{
    ASSERT_EQ(run("p = c.task_payments(" + t + ")\n"), "");
    EXPECT_EQ(value("len(p)"), "1");
    EXPECT_EQ(value("(p[0][1], p[0][3], p[0][4], p[0][5], p[0][7])"), "('Demo User', " + t + ", 0, 12.5, 'Advance')");
    EXPECT_EQ(value("p[0][6].astimezone(__import__('datetime').timezone.utc).strftime('%Y-%m-%d %H:%M:%S')"),
              "'2025-03-04 05:06:07'");

    PgTest::superuser().exec("insert into task_budgets(task_id, budget) values ($1, 80)", {t});
    ASSERT_EQ(run("c.task_drop_budget(" + t + ")\n"), "");
    EXPECT_EQ(server("select count(*) from task_budgets where task_id = $1", t), "0");

    // The session's user takes the task, finds it among its tasks, and gives it up.
    const std::string uid = std::to_string(session->user.id);
    PgTest::superuser().exec("select ctl_pydata_allocate($1, $2)", {t, uid});
    EXPECT_EQ(pySession()->loadToDoTasks(static_cast<int>(session->user.id), true), QList<qint64>{task});
    EXPECT_TRUE(cache->taskRowCache->contains(cache->localId(task)));
    ASSERT_EQ(run("c.task_remove_allocated(" + t + ", " + uid + ")\n"), "");
    EXPECT_EQ(sent(136), 1);
    EXPECT_TRUE(host.receiver->failures.empty());
}

TEST_F(DataWritersTest, AttachmentCommentFlagsAndGroups)
{
    ASSERT_EQ(run("m = c.task_messages(" + t + ")[0]\n"
                  "c.message_attach_ids(0, m)\n"
                  "c.attach_set_comment(0, m, 1, 'Looks right')\n"
                  "c.attach_set_approved(0, m, 1, True)\n"),
              "");
    EXPECT_EQ(server("select a.body || ':' || a.flags from attachments a join messages m on m.id = a.message_id "
                     "where m.task_id = $1 and a.tag_type = 0",
                     t),
              "Looks right:1");
    // The thumbnail row of the group keeps its own.
    EXPECT_EQ(server("select a.body || ':' || a.flags from attachments a join messages m on m.id = a.message_id "
                     "where m.task_id = $1 and a.tag_type = 1",
                     t),
              ":0");

    // Groups missing from the cache come by (message, group) pairs.
    const qint64 other = demoTask(1);
    const qint64 message =
        std::stoll(server("select min(id) from messages where task_id = $1", std::to_string(other)));
    const int local = cache->localId(message);
    pySession()->preloadAttachments({QVariant(other)}, {QVariant(message), QVariant(message)},
                                    {QVariant(1), QVariant(2)});
    EXPECT_TRUE(cache->attachmentGroups->contains(groupKey(1, local)));
    EXPECT_FALSE(cache->attachmentGroups->contains(groupKey(2, local)));
    EXPECT_EQ(sent(702), 1);
}

TEST_F(DataWritersTest, MessageTextOfTheServerRow)
{
    ASSERT_EQ(run("m = c.task_messages(" + t + ")[0]\n"), "");
    EXPECT_EQ(value("c.message_text_html(0, m)"), "'Message 1'");
    EXPECT_EQ(value("c.message_text_plain(0, m)"), "'Message 1'");
}

} // namespace
