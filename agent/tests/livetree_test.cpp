// The live tree's thread on a real folder: creation and its refusals, the initial scan,
// changes made with the shell and applied after the quiet, asset ids across renames, moves
// and restarts, moves made while the tree was stopped, copies, a moved folder as one
// relocation, and a deep queue of messages handled in one transaction.
#include "livetree/livetree.h"
#include "livetree/treelocal.h"

#include "support/treeharness.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/thread.h>

#include <cerrno>

using Durnavel::LiveTree;
using Durnavel::MsgTagChangeValue;
using Durnavel::MsgTagQuery;
using Vimu::String;
using Vimu::Variant;

using AgentTest::text;

namespace {

class LiveTreeTest : public AgentTest::TreeHarness {
protected:
    // Adds the value of a tag to the asset at the path.
    void tag(const char* rpath, int tagId, const Variant& value)
    {
        const Vimu::ObjectQueue::MsgRef ref(new MsgTagChangeValue(String(rpath), tcrypt::Hash(), 1));
        auto& msg = msgOf<MsgTagChangeValue>(ref);
        msg.ids.push_back(static_cast<std::uint32_t>(tagId));
        msg.values.push_back(value);
        send(ref);
    }
    // The one value of the tag of the asset at the path.
    Variant value(const char* rpath, int tagId)
    {
        const Vimu::ObjectQueue::MsgRef ref(new MsgTagQuery(String(rpath), tcrypt::Hash(), tagId, 0));
        send(ref);
        return msgOf<MsgTagQuery>(ref).value;
    }
    // Waits until the node at the path holds the asset id.
    bool waitForAid(const char* rpath, const tcrypt::Hash& aid)
    {
        const std::string path(rpath);
        return waitFor([&](const Listing& l) { return l.count(path) && l.at(path).aid == aid; });
    }
};

TEST_F(LiveTreeTest, CreationAndItsRefusals)
{
    write("plain.txt", "x");
    EXPECT_VIMU_ERROR(LiveTree::create(1, *this, Vimu::Path(rootDir().c_str()), String("main"), storeRef()), 6012,
                      "LiveTree::create");
    const Vimu::Error notFolder = VimuTest::thrown(
        [&] { LiveTree::create(0, *this, path("plain.txt"), String("main"), storeRef()); });
    EXPECT_EQ(text(notFolder.msg()), "LiveTree: Path is not a directory : " + file("plain.txt"));

    // A watch that cannot start ends the start with its error instead of leaving it waiting.
    class RefusedWatch : public Durnavel::TreeInternalLocal {
    public:
        using TreeInternalLocal::TreeInternalLocal;

    protected:
        void watchStart() override { throw Vimu::Error::lastSysErr("inotify_init1", EMFILE); }
    };
    RefusedWatch refused(*this, Vimu::Path(rootDir().c_str()), String("main"), storeRef(), timing());
    const Vimu::Timer took;
    const Vimu::Error noWatch = VimuTest::thrown([&] { refused.run(); });
    EXPECT_EQ(noWatch.code(), Vimu::Error::lastSysErr("", EMFILE).code());
    EXPECT_LT(took.elapsedSec(), timing().start);
    EXPECT_FALSE(refused.isRunning() && refused.initialScanDone());
}

TEST_F(LiveTreeTest, ShellChangesAppearAfterTheQuiet)
{
    sh("mkdir -p shots/a && echo 1 > shots/a/one.txt && echo x > top.txt && echo y > A.txt && echo z > a.txt");
    start();
    EXPECT_TRUE(tree().initialScanDone());
    Listing l = listing();
    ASSERT_TRUE(l.count("/shots/a/one.txt"));
    EXPECT_EQ(l["/shots/a/one.txt"].kind, 1);
    EXPECT_EQ(l["/shots"].kind, 0);
    // Names differ by case: two files.
    EXPECT_TRUE(l.count("/A.txt") && l.count("/a.txt"));
    EXPECT_EQ(l["/shots/a"].size, 2);

    sh("mkdir -p shots/b/c && echo 2 > shots/b/c/two.txt && echo 3 > shots/a/three.txt && rm top.txt");
    ASSERT_TRUE(waitForPaths({"/shots/b/c/two.txt", "/shots/a/three.txt"}));
    EXPECT_TRUE(waitFor([](const Listing& now) { return !now.count("/top.txt"); }));

    // The removed file keeps its row, marked deleted.
    EXPECT_EQ(AgentTest::sqlite(file("root.tags.sqlite"),
                                "select count(*) from node_location where rpath='/top.txt' and deleted_ts is not null;"),
              "1\n");
}

TEST_F(LiveTreeTest, AidsSurviveRenamesMovesAndRestarts)
{
    sh("mkdir shots other && echo 1 > shots/a.mov && echo 22 > shots/b.mov");
    start();
    const tcrypt::Hash a = listing()["/shots/a.mov"].aid;
    const tcrypt::Hash b = listing()["/shots/b.mov"].aid;

    // A new name in the same folder, and a move into another folder.
    sh("mv shots/a.mov shots/renamed.mov && mv shots/b.mov other/b.mov");
    EXPECT_TRUE(waitForAid("/shots/renamed.mov", a));
    EXPECT_TRUE(waitForAid("/other/b.mov", b));
    EXPECT_FALSE(last().count("/shots/a.mov"));

    // A restart finds them under the ids the store keeps.
    stop();
    start();
    Listing l = listing();
    EXPECT_EQ(l["/shots/renamed.mov"].aid, a);
    EXPECT_EQ(l["/other/b.mov"].aid, b);
}

TEST_F(LiveTreeTest, MoveWhileStoppedKeepsIdAndTags)
{
    sh("mkdir shots other && echo 1 > shots/a.mov");
    start();
    const tcrypt::Hash a = listing()["/shots/a.mov"].aid;
    tag("/shots/a.mov", AgentTest::tagNote, Variant("hero shot"));
    stop();

    sh("mv shots/a.mov other/a.mov");
    start();
    ASSERT_TRUE(waitForAid("/other/a.mov", a));
    EXPECT_EQ(text(value("/other/a.mov", AgentTest::tagNote).asString()), "hero shot");
    EXPECT_TRUE(logHas("node relocation detected: /shots/a.mov -> /other/a.mov"));

    // The old row is gone with the move: the sweep of deleted rows leaves the tags alone.
    store().sweepZombies(0);
    EXPECT_EQ(text(value("/other/a.mov", AgentTest::tagNote).asString()), "hero shot");
    EXPECT_EQ(AgentTest::sqlite(file("root.tags.sqlite"), "select count(*) from tag_val_text where val='hero shot';"),
              "1\n");
}

TEST_F(LiveTreeTest, CopyIsANewAsset)
{
    // A copy under the same name has the same fingerprint as the asset it came from.
    sh("echo content > a.mov && mkdir sub");
    start();
    const tcrypt::Hash a = listing()["/a.mov"].aid;
    sh("cp -p a.mov sub/a.mov");
    ASSERT_TRUE(waitForPaths({"/sub/a.mov"}));
    EXPECT_NE(last().at("/sub/a.mov").aid, a);
    EXPECT_EQ(last().at("/a.mov").aid, a);
    const Vimu::Timer limit(30.0);
    while (!logHas("[COPIED]") && !limit.expired())
        Vimu::Thread::sleep(Vimu::Timer(0.02));
    EXPECT_TRUE(logHas("node relocation SKIPPED: /sub/a.mov"));
    EXPECT_TRUE(logHas("[COPIED]"));
}

TEST_F(LiveTreeTest, MovedFolderIsOneRelocation)
{
    sh("mkdir -p one two/deeper && mkdir one/shots && cd one/shots && for i in $(seq 1 1000); do echo $i > f$i.txt; "
       "done");
    start();
    const Listing before = listing();
    ASSERT_EQ(before.count("/one/shots/f1000.txt"), 1u);

    sh("mv one/shots two/deeper/shots");
    ASSERT_TRUE(waitFor([&](const Listing& l) {
        for (int i = 1; i <= 1000; ++i) {
            const std::string name = "/f" + std::to_string(i) + ".txt";
            const auto at = l.find("/two/deeper/shots" + name);
            if (at == l.end() || at->second.aid != before.at("/one/shots" + name).aid)
                return false;
        }
        return l.count("/two/deeper/shots") && l.at("/two/deeper/shots").aid == before.at("/one/shots").aid;
    }));
    EXPECT_EQ(logCount("node relocation detected:"), 1);
}

TEST_F(LiveTreeTest, SweepWaitsAndInheritedValuesComeBack)
{
    Vimu::out().setDebugLevel(4);
    conf().mosaic.tagSweepTimer.xSet(0.01);
    conf().mosaic.tagZombieKillAge.xSet(0.0);
    sh("mkdir -p shots/sub && echo 1 > shots/a.mov && echo 2 > shots/sub/c.mov && echo 3 > gone.mov");
    start();
    tag("/shots", AgentTest::tagNote, Variant("from the folder"));
    tag("/shots/a.mov", AgentTest::tagPriority, Variant(5));
    sh("rm gone.mov");
    ASSERT_TRUE(waitFor([](const Listing& l) { return !l.count("/gone.mov"); }));
    // Housekeeping runs (its backups are saved), but no sweep before the delay.
    const int saves = logCount("... saving XML backups");
    EXPECT_TRUE(waitFor([&](const Listing&) { return logCount("... saving XML backups") > saves + 2; }));
    EXPECT_FALSE(logHas("... sweeping"));

    // The next run sweeps at once, and its folders hold their inherited values again; a
    // file's value of an inheritable tag stays the file's.
    stop();
    conf().mosaic.tagSweepStartTimer.xSet(0.0);
    start();
    EXPECT_TRUE(waitFor([&](const Listing&) { return logHas("sweepZombies() : removed 1 rows "); }));
    EXPECT_EQ(text(value("/shots/sub/c.mov", AgentTest::tagNote).asString()), "from the folder");
    EXPECT_TRUE(value("/shots/sub/c.mov", AgentTest::tagPriority).isNull());
}

TEST_F(LiveTreeTest, DeepQueueIsBatchedAndAFailedMessageTakesBackOnlyItself)
{
    Vimu::out().setDebugLevel(4);
    sh("for i in $(seq 1 150); do echo $i > f$i.txt; done");
    timing().messageBatch = 0.05;
    start();
    auto change = [&](int i, bool failing) {
        const std::string rpath = "/f" + std::to_string(i) + ".txt";
        const Vimu::ObjectQueue::MsgRef ref(new MsgTagChangeValue(String(rpath.c_str()), tcrypt::Hash(), 1));
        auto& msg = msgOf<MsgTagChangeValue>(ref);
        msg.ids.push_back(AgentTest::tagKeyword);
        msg.values.push_back(Variant("k"));
        if (failing) {
            // The first value is stored, then the second fails.
            msg.ids.push_back(99);
            msg.values.push_back(Variant("x"));
        }
        LiveTree::post(tree(), ref);
    };
    {
        // The tree's thread waits for the store inside the first message while the others
        // pile up; its batch of one has run out of time when the store comes free.
        Durnavel::DbTransaction hold(store(), true);
        change(1, false);
        const Vimu::Timer limit(30.0);
        while (tree().queueDepth() > 0 && !limit.expired())
            Vimu::Thread::sleep(Vimu::Timer(0.005));
        for (int i = 2; i <= 150; ++i)
            change(i, i == 75);
        Vimu::Thread::sleep(Vimu::Timer(2 * timing().messageBatch));
        hold.commit();
    }
    ASSERT_TRUE(waitFor([&](const Listing&) {
        return AgentTest::sqlite(file("root.tags.sqlite"), "select count(*) from tag_val_text where val='k';") ==
               "149\n";
    }));
    EXPECT_TRUE(logHas("msgQueue: Start processing: deep: 1"));
    EXPECT_TRUE(logHas("... msgQueue: Give-Up: deep "));
    EXPECT_TRUE(value("/f75.txt", AgentTest::tagKeyword).isNull());
    EXPECT_EQ(text(value("/f76.txt", AgentTest::tagKeyword).asString()), "k");
}

} // namespace
