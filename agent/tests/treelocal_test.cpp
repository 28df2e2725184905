// Change watching of a local root: new folders read to the bottom, renamed folders that
// keep being watched, an entry replaced by one of another kind, a watch that lost changes,
// and a root folder that goes and comes back.
#include "livetree/treelocal.h"

#include "support/treeharness.h"

#include <vimu/thread.h>

using Durnavel::LiveTree;
using Vimu::String;

namespace {

class TreeLocalTest : public AgentTest::TreeHarness {};

TEST_F(TreeLocalTest, NewAndRenamedFolders)
{
    start();
    // Created at once with their contents: the folder's change is deep.
    sh("mkdir -p a/b/c && echo 1 > a/b/c/one.txt && echo 2 > a/two.txt");
    ASSERT_TRUE(waitForPaths({"/a/b/c/one.txt", "/a/two.txt"}));
    const tcrypt::Hash one = last().at("/a/b/c/one.txt").aid;

    // A renamed folder is watched under its new name, down to its deepest folder.
    sh("mv a z");
    ASSERT_TRUE(waitForPaths({"/z/b/c/one.txt"}));
    EXPECT_FALSE(last().count("/a"));
    sh("echo 3 > z/b/c/three.txt");
    EXPECT_TRUE(waitForPaths({"/z/b/c/three.txt"}));
    // A folder that got another name is one relocation, contents included.
    EXPECT_TRUE(waitFor([&](const Listing& l) { return l.count("/z/b/c/one.txt") && l.at("/z/b/c/one.txt").aid == one; }));
}

TEST_F(TreeLocalTest, NamesThatAreNotText)
{
    start();
    // A byte that no text holds leaves the name out; a lead byte without its continuation
    // bytes reads as "?" but keeps its bytes, so that file stays, its numbered name too.
    sh("touch $(printf 'bad\\377') && echo 1 > good.txt && touch $(printf 'shot_0001.exr\\364x')");
    ASSERT_TRUE(waitForPaths({"/good.txt", "/shot_0001.exr\364x"}));
    EXPECT_EQ(last().size(), 2u);
    // The tree goes on watching.
    sh("echo 2 > later.txt");
    EXPECT_TRUE(waitForPaths({"/later.txt"}));
}

TEST_F(TreeLocalTest, EntryReplacedByAnotherKind)
{
    sh("echo x > x && mkdir y && echo 1 > y/inner.txt");
    start();
    ASSERT_EQ(listing().at("/x").kind, 1);

    // The folder takes the place of the file it replaced, and the file that of the folder.
    sh("rm x && mkdir x && echo 2 > x/inner.txt && rm -r y && echo y > y");
    ASSERT_TRUE(waitFor([](const Listing& l) {
        return l.count("/x") && l.at("/x").kind == 0 && l.count("/x/inner.txt") && l.count("/y") && l.at("/y").kind == 1;
    }));
    EXPECT_FALSE(last().count("/y/inner.txt"));
    // Nothing was lost on the way: the tree holds what the listing shows.
    EXPECT_EQ(tree().fileCount(), 2u);
    EXPECT_EQ(tree().folderCount(), 1u);
}

TEST_F(TreeLocalTest, FolderReplacedByOneOfTheSameName)
{
    sh("mkdir -p x/sub && echo 1 > x/a.txt");
    start();
    sh("rm -r x && mkdir -p x/sub && echo 2 > x/b.txt");
    ASSERT_TRUE(waitFor([](const Listing& l) { return l.count("/x/b.txt") && !l.count("/x/a.txt"); }));
    // The new folders are watched, not the ones that went.
    sh("echo 3 > x/c.txt && echo 4 > x/sub/d.txt");
    EXPECT_TRUE(waitForPaths({"/x/c.txt", "/x/sub/d.txt"}));
}

TEST_F(TreeLocalTest, LostChangesRescanTheRoot)
{
    // The tree's thread touches the store only for messages here.
    conf().mosaic.rehashTimer.xSet(3600.0);
    conf().mosaic.saveXmlInfoTimer.xSet(3600.0);
    sh("mkdir -p bulk deep/a/b");
    start();
    {
        // The tree's thread waits for the store inside a message while the watch's queue
        // overflows.
        Durnavel::DbTransaction hold(store(), true);
        LiveTree::post(tree(), Vimu::ObjectQueue::MsgRef(
                                   new Durnavel::MsgTagQuery(String("/bulk"), tcrypt::Hash(), 0, 1)));
        const Vimu::Timer limit(30.0);
        while (tree().queueDepth() > 0 && !limit.expired())
            Vimu::Thread::sleep(Vimu::Timer(0.005));
        sh("cd bulk && seq -f f%g 1 10000 | xargs touch && cd ../deep/a/b && echo 1 > last.txt");
        hold.commit();
    }
    EXPECT_TRUE(waitFor([](const Listing& l) {
        return l.count("/bulk/f1") && l.count("/bulk/f10000") && l.count("/deep/a/b/last.txt");
    }));
    EXPECT_EQ(tree().fileCount(), 10001u);
}

TEST_F(TreeLocalTest, RootFolderGoesAndComesBack)
{
    sh("echo 1 > old.txt && mkdir kept && echo 2 > kept/k.txt");
    start();
    sh("rm -rf " + AgentTest::quoted(rootDir()));
    const Vimu::Timer limit(30.0);
    while (!logHas("root folder is gone") && !limit.expired())
        Vimu::Thread::sleep(Vimu::Timer(0.02));
    ASSERT_TRUE(logHas("root folder is gone"));
    // The tree keeps what it knew while the root is away.
    EXPECT_TRUE(listing().count("/old.txt"));

    AgentTest::shell("mkdir -p " + AgentTest::quoted(rootDir() + "/kept") + " && echo 3 > " +
                     AgentTest::quoted(rootDir() + "/new.txt"));
    ASSERT_TRUE(waitFor([](const Listing& l) { return l.count("/new.txt") && !l.count("/old.txt"); }));
    EXPECT_FALSE(last().count("/kept/k.txt"));
    // Watched again, the kept folder as well.
    sh("echo 4 > kept/again.txt");
    EXPECT_TRUE(waitForPaths({"/kept/again.txt"}));
}

} // namespace
