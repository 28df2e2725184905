// The IO store and the command-queue store, checked with the sqlite3 tool: fetch order,
// queuing a command twice, tasks left taken by a stopped agent, history pruning, IO ids,
// their ageing and interruption, and a creation that fails half-way.
#include "catalog/dbasyncio.h"
#include "catalog/dbqueuetasks.h"

#include "support/agenttest.h"

#include <memory>

using Durnavel::DBAsyncIO;
using Durnavel::DBQueueTasks;
using Vimu::String;

using AgentTest::text;

namespace {

class DbQueueTest : public AgentTest::Fixture {
protected:
    std::string queue() const { return file("video_queue.sqlite"); }
    std::string io() const { return file("io.sqlite"); }
    static DBQueueTasks::Params params(const char* first)
    {
        return DBQueueTasks::Params{String(first), String(), String("p3"), String(), String("p5")};
    }
};

TEST_F(DbQueueTest, FetchOrderAndTaking)
{
    DBQueueTasks store(path("video_queue.sqlite"));
    store.addTask(String("cmd a"), 2, params("a"));
    store.addTask(String("cmd b"), 0, params("b"));
    store.addTask(String("cmd c"), 0, params("c"));

    const DBQueueTasks::Task peek = store.fetchTask(false);
    EXPECT_EQ(peek.id, 2);
    EXPECT_EQ(store.fetchTask(false).id, 2);
    EXPECT_EQ(text(peek.cmd), "cmd b");
    EXPECT_EQ(text(peek.params[0]), "b");
    EXPECT_TRUE(peek.params[1].isNull());
    EXPECT_EQ(text(peek.params[4]), "p5");

    std::vector<std::int64_t> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(store.fetchTask(true).id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{2, 3, 1, 0}));
    EXPECT_TRUE(store.isQueued(String("cmd a")));
    EXPECT_FALSE(store.isQueued(String("cmd z")));
}

TEST_F(DbQueueTest, QueuingTwiceKeepsOneRow)
{
    DBQueueTasks store(path("video_queue.sqlite"));
    store.addTask(String("render x"), 5, params("old"));
    store.addTask(String("render x"), 1, params("new"));
    EXPECT_EQ(AgentTest::sqlite(queue(), "select id, priority, param1 from tasks;"), "1|1|new\n");
    EXPECT_VIMU_ERROR(store.addTask(String(""), 0, params("x")), 6005, "Queue task must have valid Command");
}

TEST_F(DbQueueTest, ReopeningMakesTakenTasksWaitAgain)
{
    {
        DBQueueTasks store(path("video_queue.sqlite"));
        store.addTask(String("cmd"), 0, params("a"));
        EXPECT_EQ(store.fetchTask(true).id, 1);
        EXPECT_EQ(store.fetchTask(true).id, 0);
    }
    DBQueueTasks store(path("video_queue.sqlite"));
    EXPECT_EQ(store.fetchTask(true).id, 1);
}

TEST_F(DbQueueTest, HistoryAndPruning)
{
    DBQueueTasks store(path("video_queue.sqlite"));
    EXPECT_EQ(store.historyStatus(String("ok")), -1);
    for (const char* cmd : {"ok", "failed", "young"})
        store.addTask(String(cmd), 0, params(cmd));
    const Vimu::TimeStamp now = Vimu::TimeStamp::now();
    store.archiveTask(1, now, now, 0, String("fine"));
    store.archiveTask(2, now, now, 3, String("broke"));
    store.archiveTask(3, now, now, 0, String("fine too"));
    store.archiveTask(99, now, now, 0, String("no such task"));
    EXPECT_EQ(store.historyStatus(String("failed")), 3);
    EXPECT_EQ(AgentTest::sqlite(queue(), "select count(*) from tasks;"), "0\n");
    AgentTest::sqlite(queue(), "update history set created = created - 2*86400 where cmd != 'young';");

    store.pruneHistory(86400.0);
    EXPECT_EQ(AgentTest::sqlite(queue(), "select cmd, status, coalesce(report, '<null>') from history order by id;"),
              "failed|3|<null>\nyoung|0|fine too\n");
}

TEST_F(DbQueueTest, IoRecords)
{
    {
        DBAsyncIO store(path("io.sqlite"));
        const std::int64_t first = store.ioNew();
        const std::int64_t second = store.ioNew();
        EXPECT_EQ(second, first + 1);
        store.ioSetStatus(first, 3, String());
        AgentTest::sqlite(io(), "delete from ios where id=" + std::to_string(second) + ";");
        EXPECT_EQ(store.ioNew(), second + 1);

        Vimu::TableRef record = store.ioRecord(first);
        ASSERT_EQ(record->size(), 1);
        EXPECT_EQ(record->columns().size(), 5u);
        EXPECT_EQ(record[0][3].asInt32(), 3);
        EXPECT_EQ(record[0][4].asInt32(), 0);
        EXPECT_EQ(store.ioRecord(1000)->size(), 0);

        // Eight days old goes at the next new operation, six days old stays.
        AgentTest::sqlite(io(), "update ios set created = created - 8*86400 where id=" + std::to_string(first) + ";");
        AgentTest::sqlite(io(), "update ios set created = created - 6*86400 where id=" + std::to_string(second + 1) + ";");
        store.ioNew();
        EXPECT_EQ(AgentTest::sqlite(io(), "select id, status from ios order by id;"),
                  std::to_string(second + 1) + "|0\n" + std::to_string(second + 2) + "|0\n");
        store.ioSetStatus(second + 2, 2, String("copy failed"));
    }
    DBAsyncIO store(path("io.sqlite"));
    store.interruptPending();
    EXPECT_EQ(AgentTest::sqlite(io(), "select status, error from ios order by id;"), "2|Interrupted\n2|copy failed\n");
}

TEST_F(DbQueueTest, FailedCreationLeavesNoVersionedStore)
{
    // A file that already holds a table of the schema's name: the creation fails after the
    // version was written, and nothing of it may stay.
    AgentTest::sqlite(io(), "create table ios(x);");
    const Vimu::Error e = VimuTest::thrown([&] { DBAsyncIO store(path("io.sqlite")); });
    EXPECT_NE(e.code(), 0);
    EXPECT_NE(e.code(), -1);
    EXPECT_NE(text(e.msg()).find(io()), std::string::npos) << text(e.msg());
    EXPECT_EQ(AgentTest::sqlite(io(), "select count(*) from sqlite_master where name='state';"), "0\n");

    AgentTest::sqlite(queue(), "create table state(id INTEGER PRIMARY KEY, version INTEGER); insert into state values(0, 2);");
    const Vimu::Error wrong = VimuTest::thrown([&] { DBQueueTasks store(path("video_queue.sqlite")); });
    EXPECT_EQ(wrong.code(), 1);
    EXPECT_EQ(text(wrong.msg()).rfind("Wrong Queue DB version. Expected 1, but has 2", 0), 0u) << text(wrong.msg());
    EXPECT_NE(text(wrong.msg()).find(queue()), std::string::npos);
}

} // namespace
