// The transfer managers on the test's thread: duplicates of a request, queue actions of
// a client and of the service, a client's drop, the stream count of a run, and the site
// search with a run stand-in: a run's end, a site that lacks the file, an attempt with no
// site to ask, and a silent site that reaches its error limit.
#include "transfer/xman.h"

#include "support/agenttest.h"
#include "support/transferrig.h"

#include <thread>

using Vimu::String;

namespace {

class XManTest : public AgentTest::Fixture {
protected:
    void add(Durnavel::XMan& man, int n, std::uint32_t flags, const std::string& sites, std::int32_t client = 7,
             std::int32_t errorLimit = 3)
    {
        man.handle(AgentTest::taskMessage(
            client, AgentTest::requestPayload(AgentTest::numberedHash(n), flags, errorLimit, "bob", "proj/a.mov", sites)));
    }
    Durnavel::XTask* task(Durnavel::XMan& man, int n) { return man.findTask(AgentTest::numberedHash(n)); }
    void siteState(Durnavel::XMan& man, std::int32_t seq, int code, const char* address, std::uint8_t instant = 0)
    {
        Durnavel::SiteState state;
        state.error = Vimu::Error(code);
        state.address = String(address);
        state.instant = instant;
        state.streamsDown = 100;
        state.streamsUp = 1;
        state.size = 1 << 30;
        if (man.handle(state.message(seq)))
            man.dispatchQueues();
    }
};

TEST_F(XManTest, DuplicatesActionsAndDrops)
{
    AgentTest::TransferRig rig(file("rig"));
    rig.runs().result = -1000;
    Durnavel::XMan& down = rig.down();
    add(down, 1, 1, "127.0.0.1:1");
    task(down, 1)->actionStop(false);
    ASSERT_EQ(task(down, 1)->status, Durnavel::tsStopped);
    // A persistent duplicate takes the new sites, restarts a stopped task and answers 0.
    add(down, 1, 1, "127.0.0.1:2?B;127.0.0.1:3");
    EXPECT_EQ(task(down, 1)->sites.size(), 2u);
    EXPECT_EQ(task(down, 1)->status, Durnavel::tsRestarting);

    // A temporary task goes to its client's queue; a duplicate there is only logged.
    add(down, 2, 0, "127.0.0.1:1", 9);
    ASSERT_NE(down.clientQueue(9), nullptr);
    EXPECT_EQ(down.clientQueue(9)->size(), 1);

    // A client's action on another user's task is ignored; the service acts on any.
    down.postTaskAction(String("mallory"), AgentTest::numberedHash(1), Durnavel::taStop, 0, true);
    rig.drain(down);
    EXPECT_NE(task(down, 1)->status, Durnavel::tsStopped);
    EXPECT_TRUE(logHas("refused: the task belongs to <bob>"));
    down.postTaskAction(String("bob"), AgentTest::numberedHash(1), Durnavel::taStop, 0, true);
    rig.drain(down);
    EXPECT_EQ(task(down, 1)->status, Durnavel::tsStopped);

    down.postDropClient(9);
    rig.drain(down);
    EXPECT_EQ(down.clientQueue(9), nullptr);
    EXPECT_EQ(task(down, 2), nullptr);
}

TEST_F(XManTest, SiteSearchWithTheRunStandIn)
{
    AgentTest::TransferRig rig(file("rig"), [](Durnavel::xDurnaConfig& conf) {
        conf.downloader.waitResponseTime.xSet(0.2);
    });
    rig.runs().result = -1000;
    Durnavel::XMan& down = rig.down();
    // The test answers for the sites: no link asks them.
    rig.hub().stop();

    // A fitting answer starts a run with the smaller of the site's and the size's stream
    // counts, and the run's end completes the task.
    add(down, 1, 1, "127.0.0.1:1;127.0.0.1:2");
    down.dispatchQueues();
    Durnavel::XTask* one = task(down, 1);
    ASSERT_TRUE(one->isActive()) << one->statusName();
    siteState(down, one->seq(), -1, "127.0.0.1:2");
    EXPECT_EQ(one->status, Durnavel::tsRun);
    EXPECT_EQ(rig.runs().lastStreams, 4);
    one->runSession()->reportSiteError(Vimu::Error());
    rig.drain(down);
    EXPECT_EQ(task(down, 1), nullptr);
    EXPECT_EQ(rig.archivist().size(1), 1);

    // A site that lacks the file fails for good (666): with one site the task fails.
    add(down, 2, 1, "127.0.0.1:1");
    down.dispatchQueues();
    Durnavel::XTask* two = task(down, 2);
    siteState(down, two->seq(), -2, "127.0.0.1:1");
    EXPECT_EQ(two->sites[0].attempts, 666);
    EXPECT_EQ(two->status, Durnavel::tsError);

    // All sites left out as the agent's own: the attempt fails at once.
    rig.conf().hub.localSite.xSet(String("127.0.0.1:1"));
    add(down, 3, 1, "127.0.0.1:9");
    Durnavel::XTask* three = task(down, 3);
    three->sites.clear();
    down.dispatchQueues();
    EXPECT_EQ(three->status, Durnavel::tsError);

    // A temporary task's silent site: one attempt and the task fails (error limit 1).
    add(down, 4, 0, "10.255.255.1:45431", 9);
    down.dispatchQueues();
    Durnavel::XTask* four = task(down, 4);
    ASSERT_EQ(four->status, Durnavel::tsSecondCheck);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    down.dispatchQueues();
    EXPECT_EQ(four->status, Durnavel::tsError);
    EXPECT_EQ(four->sites[0].lastError.code(), 6004);
}

TEST_F(XManTest, UploadOfAFileTheSiteHolds)
{
    AgentTest::TransferRig rig(file("rig"));
    rig.hub().stop();
    Durnavel::XMan& up = rig.up();
    add(up, 5, 1, "127.0.0.1:1");
    up.dispatchQueues();
    Durnavel::XTask* five = task(up, 5);
    siteState(up, five->seq(), -1, "127.0.0.1:1");
    EXPECT_EQ(task(up, 5), nullptr);
    EXPECT_EQ(rig.archivist().size(2), 1);
}

} // namespace
