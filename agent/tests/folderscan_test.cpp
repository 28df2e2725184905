// Folder scans: a file given a new name keeps its node, unless its size and time are not
// its own alone; unchanged files are left alone; a stop ends a scan at every level.
#include "support/treeharness.h"

#include <vimu/log.h>
#include <vimu/outlog.h>

namespace {

class FolderScanTest : public AgentTest::TreeHarness {};

TEST_F(FolderScanTest, NewNamesOfKnownFiles)
{
    Vimu::out().setDebugLevel(5);
    sh("mkdir s && echo one > s/a.txt && echo two > s/b.txt && echo six > s/c.txt && echo ten > s/d.txt && touch -d "
       "2020-01-01 s/a.txt s/b.txt s/c.txt && touch -d 2021-01-01 s/d.txt");
    start();
    const Listing before = listing();

    // d.txt's size and time are its own: its new name is a rename.
    sh("mv s/d.txt s/e.txt");
    ASSERT_TRUE(waitForPaths({"/s/e.txt"}));
    EXPECT_TRUE(waitFor([&](const Listing& l) { return !l.count("/s/d.txt"); }));
    EXPECT_EQ(last().at("/s/e.txt").aid, before.at("/s/d.txt").aid);
    EXPECT_TRUE(logHas("... node rename candidate: /s/d.txt -> e.txt"));
    EXPECT_TRUE(logHas("node rename detected: /s/d.txt -> e.txt"));

    // a.txt shares its size and time with b.txt and c.txt: a new node, and a.txt goes.
    sh("mv s/a.txt s/f.txt");
    ASSERT_TRUE(waitFor([](const Listing& l) { return l.count("/s/f.txt") && !l.count("/s/a.txt"); }));
    EXPECT_NE(last().at("/s/f.txt").aid, before.at("/s/a.txt").aid);
    EXPECT_EQ(last().at("/s/b.txt").aid, before.at("/s/b.txt").aid);
}

TEST_F(FolderScanTest, StopDuringTheInitialScan)
{
    sh("mkdir -p d/e && touch d/e/f");
    Durnavel::LiveTreeRef tree;
    {
        // The initial scan waits for the store until the stop is there.
        Durnavel::DbTransaction hold(store(), true);
        tree = Durnavel::LiveTree::create(Durnavel::LiveTree::kindLocal, *this, Vimu::Path(rootDir().c_str()),
                                          Vimu::String("main"), storeRef(), timing());
        tree->requestStop();
        hold.commit();
    }
    tree->stopAndWait();
    EXPECT_FALSE(tree->initialScanDone());
    EXPECT_TRUE(logHas("... scan dir error"));
    EXPECT_FALSE(logHas("Initial scan completed"));
    // Nothing of it was kept.
    EXPECT_EQ(AgentTest::sqlite(file("root.tags.sqlite"), "select count(*) from node_location;"), "0\n");
}

} // namespace
