// The plug-in API's server reads against the server stand-in: task rows through the cache,
// child and message lists, attachments of a task's messages, and what reaches the server.
#include "support/pytest.h"
#include "support/requesttest.h"

#include "pysession.h"

#include "cachemanager.h"

#include <memory>

namespace {

// A logged-on program: the stand-in's session, a task cache of the test's own, and a
// receiver that records every table the server sends.
class ServerHost : public DirectDbHost {
public:
    CacheManager* cacheManager() const override { return cache; }
    QObject* newQueryReceiver(QObject* parent) override
    {
        receiver = new RequestTest::Receiver(connection, QStringLiteral("senderPython"));
        receiver->setParent(parent);
        return receiver;
    }

    // Users as a second cluster would number them: the session's id is ten times the
    // plug-in's plus the cluster.
    QVariant fromServerId(int kind, int cluster, const QVariant& id) const override
    {
        return translateUsers && kind == KindUser ? QVariant(id.toInt() * 10 + cluster) : id;
    }
    QVariant toServerId(int kind, const QVariant& id) const override
    {
        return translateUsers && kind == KindUser ? QVariant(id.toInt() / 10) : id;
    }

    bool translateUsers = false;
    CacheManager* cache = nullptr;
    ServerConnection* connection = nullptr;
    RequestTest::Receiver* receiver = nullptr;
};

class DataApiTest : public PythonTest {
protected:
    void SetUp() override
    {
        RequestTest::app();
        session = std::make_unique<RequestTest::Session>();
        cache = std::make_unique<CacheManager>();
        host.session = true;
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
    ServerHost host;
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
    // The stand-in has no such functions: the request fails, carrying what was sent.
    EXPECT_EQ(sentUsers("c.tag_set_user(5, " + task + ", 12)"), "121");
    EXPECT_EQ(sentUsers("c.tag_set_multi_user(5, " + task + ", [12, 3])"), "121");
    EXPECT_EQ(sentUsers("c.task_remove_allocated(" + task + ", 12)"), "121");
}

} // namespace
