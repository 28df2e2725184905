// The command queue under the media manager: argument vectors built from templates (a
// hostile name stays one unchanged argument), the queueing rules, the history statuses of
// failures, time-outs and stops, the archived report, a task left taken by a stopped agent,
// and the history clean-up; stores read back with the sqlite3 tool.
#include "media/cmdqueue.h"

#include "support/mediarig.h"

#include <vimu/log.h>

using Durnavel::CmdQueue;
using Durnavel::toolArgs;
using Durnavel::toolText;
using Durnavel::ToolValues;
using Vimu::Path;
using Vimu::String;

using AgentTest::text;

namespace {

// A queue that probes the file of parameter 2 with the stub mediameta.
class ProbeQueue : public CmdQueue {
public:
    ProbeQueue(const Durnavel::xCmdQueue& conf, const String& tmpl, const Path& folder, const Path& bin,
               const Vimu::SyncEvent& stop, int workers)
        : CmdQueue(String("probe"), conf, tmpl, folder / "probe.sqlite", bin, stop)
    {
        startWorkers(workers);
    }
    ~ProbeQueue() override { shutdown(); }

    std::atomic<int> done{0};

protected:
    Vimu::Process::Args taskArgs(const CmdTask& task) const override
    {
        ToolValues values;
        values.values[String("$(binDir)")] = *binDir();
        values.paths[String("$(src)")] = task.params[1];
        return toolArgs(cmdTemplate(), values);
    }
    void onTaskDone(CmdTask&) override { ++done; }
};

class MediaCmdQueueTest : public AgentTest::MediaRig {
protected:
    std::unique_ptr<ProbeQueue> queue(int workers, const char* tmpl = "$(binDir)/mediameta \"$(src)\"")
    {
        return std::make_unique<ProbeQueue>(conf().media.mediaMetaQueue, String(tmpl), Path(file("db").c_str()),
                                            Path(binDir().c_str()), stop(), workers);
    }
    static CmdQueue::Params params(const std::string& src)
    {
        return CmdQueue::Params{String("x"), String(src.c_str()), String(""), String(""), String("")};
    }
    std::string db(const std::string& sql) const { return AgentTest::sqlite(file("db/probe.sqlite"), sql); }
    void SetUp() override
    {
        MediaRig::SetUp();
        Path(file("db").c_str()).mkDirTree();
    }
};

TEST_F(MediaCmdQueueTest, TemplatesBecomeArgumentVectors)
{
    const std::string hostile = "/m/a \"q\" $(x) `id` ; b\nc'd.mov";
    ToolValues values;
    values.values[String("$(binDir)")] = String("/opt/bin");
    values.values[String("$(height)")] = String("96");
    values.paths[String("$(src)")] = String(hostile.c_str());
    values.paths[String("$(dst)")] = String("-o.jpg");
    const struct {
        const char* tmpl;
        std::vector<std::string> args;
    } cases[] = {
        {"$(binDir)/skellimor --in \"$(src)\" --out \"$(dst)\" --height $(height)",
         {"/opt/bin/skellimor", "--in", hostile, "--out", "./-o.jpg", "--height", "96"}},
        {"tool '$(src)' --h=$(height) $(unknown)", {"tool", hostile, "--h=96", "$(unknown)"}},
        // A value holding a placeholder is not read again.
        {"tool $(dst)$(src)", {"tool", "./-o.jpg" + hostile}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const String& arg : toolArgs(String(c.tmpl), values))
            got.push_back(text(arg));
        EXPECT_EQ(got, c.args) << c.tmpl;
    }
    EXPECT_VIMU_ERROR(toolArgs(String("  "), values), Vimu::Error::codeInvalidArgument, "Command template is empty");
    // The text form: plain replacement, single quotes escaped unless the template has one.
    EXPECT_EQ(text(toolText(String("m \"$(src)\""), values)), "m \"" + std::string("/m/a \"q\" $(x) `id` ; b\nc\\'d.mov") + "\"");
    EXPECT_EQ(text(toolText(String("m '$(src)'"), values)), "m '" + hostile + "'");
}

TEST_F(MediaCmdQueueTest, QueueingRules)
{
    auto q = queue(0);
    const String cmd("probe a");
    EXPECT_TRUE(q->queueCmdTask(cmd, 0, params("a")));
    EXPECT_FALSE(q->queueCmdTask(cmd, -5, params("b")));
    EXPECT_EQ(db("select count(*), priority, param2 from tasks;"), "1|0|a\n");

    // A run in the history: priority 0 skips it, a negative priority queues it again.
    q->store().archiveTask(q->store().fetchTask(true).id, Vimu::TimeStamp::now(), Vimu::TimeStamp::now(), 3,
                           String("r"));
    EXPECT_FALSE(q->queueCmdTask(cmd, 0, params("a")));
    EXPECT_TRUE(logHas("CmdQueue: Skip IDLE command (WAS executed before status:3) : probe a"));
    EXPECT_TRUE(q->queueCmdTask(cmd, -5, params("a")));
    // Without workers nothing runs.
    Vimu::Thread::sleep(Vimu::Timer(0.3));
    EXPECT_EQ(db("select count(*) from tasks where status=0;"), "1\n");
    EXPECT_VIMU_ERROR(q->queueCmdTask(String(""), -1, params("a")), Vimu::Error::codeInvalidArgument,
                      "Queue task must have valid Command");
}

TEST_F(MediaCmdQueueTest, HistoryStatusesAndReports)
{
    // Room for a slow start of the stub on a loaded machine (a sanitizer build on two busy
    // cores took more than 4 s); the slow run outlives it.
    conf().media.mediaMetaQueue.runLimit.xSet(12.0);
    conf().media.mediaMetaQueue.verboseRun.xSet(false);
    write("a.mov", "a");
    {
        auto q = queue(2);
        EXPECT_TRUE(q->queueCmdTask(String("ok"), 0, params(file("a.mov"))));
        ASSERT_TRUE(eventually([&] { return q->done == 1; }));
        {
            VimuTest::ScopedEnv fail("STUB_MEDIAMETA", "fail");
            EXPECT_TRUE(q->queueCmdTask(String("fails"), 0, params(file("a.mov"))));
            ASSERT_TRUE(eventually([&] { return q->done == 2; }));
        }
        VimuTest::ScopedEnv slow("STUB_MEDIAMETA", "sleep60");
        EXPECT_TRUE(q->queueCmdTask(String("slow"), 0, params(file("a.mov"))));
        ASSERT_TRUE(eventually([&] { return q->done == 3; }, 40.0));
        EXPECT_TRUE(q->queueCmdTask(String("stopped"), 0, params(file("a.mov"))));
        ASSERT_TRUE(eventually([&] { return toolRuns("mediameta").size() == 4; }));
    } // the stop ends the last run
    EXPECT_EQ(db("select cmd, status from history order by id;"), "ok|0\nfails|3\nslow|-6004\nstopped|-6009\n");
    // A success is archived with its output and not logged; a failure is logged with
    // blanks for line breaks and archived with its output's own line breaks.
    const std::string okReport = db("select report from history where cmd='ok';");
    EXPECT_EQ(okReport.substr(0, 10), "cmd done\n.");
    EXPECT_NE(okReport.find("> ok\nstdout:\n{\"format\": \"stub\""), std::string::npos) << okReport;
    EXPECT_FALSE(logHas("> ok"));
    const std::string failReport = db("select report from history where cmd='fails';");
    EXPECT_EQ(failReport.substr(0, 22), "cmd bad exit code: 3 .") << failReport;
    EXPECT_NE(failReport.find(" > fails stdout:\nbroken \"tool\"\n"), std::string::npos) << failReport;
    EXPECT_TRUE(logHas("cmd bad exit code: 3 . Duration:"));
    EXPECT_NE(db("select report from history where cmd='slow';").find("command execution time limit reached"),
              std::string::npos);
}

TEST_F(MediaCmdQueueTest, TakenTaskRunsAgainAfterRestart)
{
    write("a.mov", "a");
    {
        auto q = queue(0);
        q->queueCmdTask(String("left"), -5, params(file("a.mov")));
    }
    stop().reset();
    // As an agent that died while the task ran leaves it.
    db("update tasks set status=1;");
    auto q = queue(1);
    ASSERT_TRUE(eventually([&] { return q->done == 1; }));
    ASSERT_EQ(toolRuns("mediameta").size(), 1u);
    EXPECT_EQ(toolRuns("mediameta")[0], std::vector<std::string>{file("a.mov")});
    EXPECT_TRUE(eventually([&] { return db("select cmd, status from history;") == "left|0\n"; }));
    EXPECT_EQ(db("select count(*) from tasks;"), "0\n");
}

TEST_F(MediaCmdQueueTest, CleanupKeepsFailures)
{
    conf().media.mediaMetaQueue.cleanupAge.xSet(0.0);
    {
        auto q = queue(0);
        for (const char* cmd : {"good", "bad"})
            q->queueCmdTask(String(cmd), 0, params("a"));
        q->store().archiveTask(q->store().fetchTask(true).id, Vimu::TimeStamp::now(), Vimu::TimeStamp::now(), 0,
                               String("r1"));
        q->store().archiveTask(q->store().fetchTask(true).id, Vimu::TimeStamp::now(), Vimu::TimeStamp::now(), -6004,
                               String("r2"));
    }
    auto idle = queue(0, "");
    Vimu::Thread::sleep(Vimu::Timer(0.05));
    idle->maintanance();
    EXPECT_EQ(db("select cmd, status, report from history order by id;"), "good|0|r1\nbad|-6004|r2\n");
    idle.reset();
    auto q = queue(0);
    q->maintanance();
    EXPECT_EQ(db("select cmd, status, coalesce(report, '') from history order by id;"), "bad|-6004|\n");
}

} // namespace
