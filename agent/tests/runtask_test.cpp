// The run task base: the start offset, the flags of several streams, file definitions of
// several streams, the start-up wait, and the file report of a run whose manager ends.
#include "transfer/runtask.h"

#include "support/agenttest.h"
#include "support/transferrig.h"

#include <vimu/error.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using Vimu::String;

namespace {

class StubRun : public Durnavel::RunTaskBody {
public:
    StubRun(Durnavel::XMan& man, const Durnavel::XTask& task, std::int32_t seq, std::int32_t siteIx)
        : RunTaskBody(man, task, seq, siteIx)
    {
    }
    void run() override {}
};

class RunTaskTest : public AgentTest::Fixture {
protected:
    Durnavel::XTask& addTask(Durnavel::XMan& man, int n)
    {
        man.handle(AgentTest::taskMessage(
            7, AgentTest::requestPayload(AgentTest::numberedHash(n), 1, 3, "bob", "proj/a.mov", "127.0.0.1:1")));
        return *man.findTask(AgentTest::numberedHash(n));
    }
};

TEST_F(RunTaskTest, StartOffsetFlagsAndMerge)
{
    AgentTest::TransferRig rig(file("rig"));
    StubRun run(rig.down(), addTask(rig.down(), 1), 5, 0);
    EXPECT_EQ(run.startOffset(), -1);
    run.setStartOffset(100, false);
    run.setStartOffset(50, true);
    run.setStartOffset(80, true);
    EXPECT_EQ(run.startOffset(), 50);
    EXPECT_THROW(run.setStartOffset(10, false), Vimu::Error);
    EXPECT_EQ(run.startOffset(), 50);

    // A security bit stays only while every stream had it.
    Durnavel::RunTaskBody::FileDef def;
    def.setFlags(7, 1);
    EXPECT_EQ(def.flags, 7u | (1u << 24));
    def.setFlags(4, 3);
    EXPECT_EQ(def.flags, 4u | (3u << 24));
    def.setFlags(7, 3);
    EXPECT_EQ(def.flags & 0xFF, 4u);

    // Streams agree on time, size and universe; the name may differ.
    char head[112] = {};
    const std::int64_t size = 3000, time = 1700000000;
    const std::int32_t unid = 42;
    std::memcpy(head, &size, 8);
    std::memcpy(head + 8, &time, 8);
    std::memcpy(head + 52, &unid, 4);
    const Durnavel::RunTaskBody::FileDef first(head, String("a.mov"), 0);
    EXPECT_EQ(first.size, 3000);
    EXPECT_EQ(first.time, time);
    EXPECT_EQ(first.attributes, 42);
    EXPECT_NO_THROW(first.merge(Durnavel::RunTaskBody::FileDef(time, size, unid, String("b.mov"))));
    for (const auto& other : {Durnavel::RunTaskBody::FileDef(time + 1, size, unid, String()),
                              Durnavel::RunTaskBody::FileDef(time, size + 1, unid, String()),
                              Durnavel::RunTaskBody::FileDef(time, size, unid + 1, String())})
        EXPECT_THROW(first.merge(other), Vimu::errInvalidArgument);
}

TEST_F(RunTaskTest, StartUpWaitEndsAfterFiveSeconds)
{
    AgentTest::TransferRig rig(file("rig"));
    StubRun run(rig.down(), addTask(rig.down(), 1), 5, 0);
    const auto begin = std::chrono::steady_clock::now();
    try {
        run.waitInitComplete();
        FAIL() << "no time-out";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), Vimu::Error::codeTimeout);
        EXPECT_EQ(e.msg(), String("initCompleteEvent.wait() filed"));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(4900));
    run.signalInitComplete();
    EXPECT_NO_THROW(run.waitInitComplete());
}

TEST_F(RunTaskTest, FileReportWaitsForTheManagerAndFailsOnceItEnds)
{
    AgentTest::TransferRig rig(file("rig"));
    Durnavel::XMan& down = rig.down();
    Durnavel::XTask& task = addTask(down, 1);
    StubRun run(down, task, 5, 0);

    // Taken by the manager's thread.
    down.run();
    run.reportFileInfo("/data/in/a.mov", 1234, true);
    EXPECT_EQ(run.fileName(), String("a.mov"));

    // A manager that ends leaves no sender waiting, and later ones fail at once.
    rig.stopEvent().set();
    down.waitExit(Vimu::Timer(10.0));
    try {
        run.reportFileInfo("/data/in/a.mov", 1234, true);
        FAIL() << "no failure";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), Vimu::Error::codeShutdown);
    }
}

TEST_F(RunTaskTest, FileReportToAManagerThatNeverAnswersEndsWithTheStopEvent)
{
    AgentTest::TransferRig rig(file("rig"));
    StubRun run(rig.up(), addTask(rig.up(), 2), 5, 0);
    auto sent = std::async(std::launch::async, [&] {
        try {
            run.reportFileInfo("/data/a.mov", 1, true);
            return 0;
        } catch (const Vimu::Error& e) {
            return e.code();
        }
    });
    EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    rig.stopEvent().set();
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(sent.get(), Vimu::Error::codeShutdown);
}

} // namespace
