// Move batches: a failing step takes back the steps before it, entries that move nothing,
// copies and deletes, an interrupt before any step, and a batch undone on purpose.
#include "livetree/movebatch.h"

#include "support/agenttest.h"

#include <filesystem>

using Durnavel::MoveBatch;

namespace {

class MoveBatchTest : public AgentTest::Fixture {
protected:
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    static bool stopNow(void*) { return true; }
};

TEST_F(MoveBatchTest, FailingMoveTakesBackTheOthers)
{
    write("a", "1");
    write("b", "2");
    write("c", "3");
    write("taken", "x");
    MoveBatch batch;
    batch.add(path("a"), path("a2"), nullptr);
    batch.add(Vimu::Path(), path("ignored"), nullptr);
    batch.add(path("b"), path("b2"), nullptr);
    batch.add(path("c"), path("taken"), nullptr);
    EXPECT_VIMU_ERROR(batch.doMoveBatch(MoveBatch::opMove, nullptr, nullptr), 183, nullptr);
    EXPECT_TRUE(exists("a") && exists("b") && exists("c"));
    EXPECT_FALSE(exists("a2") || exists("b2"));
    EXPECT_EQ(dir().read("taken"), "x");
    EXPECT_EQ(logCount("doMoveBatch: "), 1);

    // A run that went through, undone on purpose, the last entry first.
    MoveBatch good;
    good.add(path("a"), path("a2"), nullptr);
    good.add(path("a2"), path("a3"), nullptr);
    good.add(path("b"), path("b"), nullptr);
    good.doMoveBatch(MoveBatch::opMove, nullptr, nullptr);
    EXPECT_TRUE(exists("a3") && exists("b"));
    good.undoMoveBatch(MoveBatch::opMove, nullptr, nullptr);
    EXPECT_TRUE(exists("a") && !exists("a2") && !exists("a3"));
}

TEST_F(MoveBatchTest, CopiesDeletesAndInterrupts)
{
    write("a", "1");
    write("b", "2");
    MoveBatch copies;
    copies.add(path("a"), path("a.copy"), nullptr);
    copies.add(path("missing"), path("m.copy"), nullptr);
    EXPECT_NE(VimuTest::thrown([&] { copies.doMoveBatch(MoveBatch::opCopy, nullptr, nullptr); }).code(), -1);
    EXPECT_FALSE(exists("a.copy"));

    MoveBatch deletes;
    deletes.add(path("a"), Vimu::Path(), nullptr);
    deletes.add(path("missing"), Vimu::Path(), nullptr);
    EXPECT_NE(VimuTest::thrown([&] { deletes.doMoveBatch(MoveBatch::opDelete, nullptr, nullptr); }).code(), -1);
    // A delete is not brought back.
    EXPECT_FALSE(exists("a"));

    MoveBatch stopped;
    stopped.add(path("b"), path("b2"), nullptr);
    EXPECT_VIMU_ERROR(stopped.doMoveBatch(MoveBatch::opMove, &stopNow, nullptr), 6009, nullptr);
    EXPECT_TRUE(exists("b") && !exists("b2"));
}

TEST_F(MoveBatchTest, InterruptedRunIsStillTakenBack)
{
    write("a", "1");
    write("b", "2");
    struct Countdown {
        int left;
        static bool test(void* arg) { return --static_cast<Countdown*>(arg)->left < 0; }
    } countdown{1};
    MoveBatch batch;
    batch.add(path("a"), path("a2"), nullptr);
    batch.add(path("b"), path("b2"), nullptr);
    // The stop comes before the second step and stays: the first is undone all the same.
    EXPECT_VIMU_ERROR(batch.doMoveBatch(MoveBatch::opMove, &Countdown::test, &countdown), 6009, nullptr);
    EXPECT_TRUE(exists("a") && exists("b"));
    EXPECT_FALSE(exists("a2"));
}

} // namespace
