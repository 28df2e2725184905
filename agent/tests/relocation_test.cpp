// Renames through the agent: the asset, its version copies and its element folder move
// together or not at all; sequences move frame by frame; and the refusals.
#include "livetree/movebatch.h"
#include "livetree/treemsgs.h"

#include "support/treeharness.h"

#include <filesystem>

using Durnavel::MsgRename;
using Vimu::ObjectQueue;
using Vimu::String;

using AgentTest::text;

namespace {

class RelocationTest : public AgentTest::TreeHarness {
protected:
    void rename(const char* rpath, const char* newName)
    {
        send(ObjectQueue::MsgRef(new MsgRename(String(rpath), String(newName))));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file("root/" + name)); }
};

TEST_F(RelocationTest, AssetVersionsAndElementFolderMoveTogether)
{
    sh("mkdir -p shots/.elements/a.mov/v1 shots/.elements/a.mov/v2 && echo 1 > shots/a.mov && echo 2 > "
       "shots/.elements/a.mov/v1/a.mov && echo 3 > shots/.elements/a.mov/v2/a.mov && echo 4 > shots/other.mov");
    start();
    const tcrypt::Hash a = listing()["/shots/a.mov"].aid;
    rename("/shots/a.mov", "b.mov");
    EXPECT_TRUE(exists("shots/b.mov") && !exists("shots/a.mov"));
    EXPECT_TRUE(exists("shots/.elements/b.mov/v1/b.mov"));
    EXPECT_TRUE(exists("shots/.elements/b.mov/v2/b.mov"));
    EXPECT_FALSE(exists("shots/.elements/a.mov"));
    Listing l = listing();
    EXPECT_EQ(l["/shots/b.mov"].aid, a);
    EXPECT_TRUE(l.count("/shots/.elements/b.mov/v2/b.mov"));

    // The second copy cannot go (a move never replaces): the file and the first copy come
    // back, and no node keeps a new name.
    sh("echo taken > shots/.elements/b.mov/v2/c.mov");
    EXPECT_VIMU_ERROR(rename("/shots/b.mov", "c.mov"), 183, nullptr);
    EXPECT_TRUE(exists("shots/b.mov") && exists("shots/.elements/b.mov/v1/b.mov") && !exists("shots/c.mov"));
    EXPECT_FALSE(exists("shots/.elements/b.mov/v1/c.mov"));
    EXPECT_EQ(dir().read("root/shots/.elements/b.mov/v2/c.mov"), "taken\n");
    l = listing();
    EXPECT_TRUE(l.count("/shots/b.mov") && !l.count("/shots/c.mov"));

    EXPECT_VIMU_ERROR(rename("/shots/b.mov", "other.mov"), 6006, nullptr);
    EXPECT_VIMU_ERROR(rename("/shots/b.mov", "x/y.mov"), 6005, "name to rename contains slashes x/y.mov");
    EXPECT_VIMU_ERROR(rename("/shots/b.mov", "x\\y.mov"), 6005, "name to rename contains slashes x\\y.mov");
    EXPECT_VIMU_ERROR(rename("/", "x"), 6005, "Won't rename root directory");
    EXPECT_VIMU_ERROR(rename("/shots/none.mov", "x"), 2, "LiveTree.onRename /shots/none.mov");
}

TEST_F(RelocationTest, SequencesMoveFrameByFrame)
{
    sh("mkdir shots && cd shots && for i in 1 2 4 5 6; do echo $i > shot_000$i.exr; done");
    start();
    const tcrypt::Hash seq = listing()["/shots/shot_%04d.exr"].aid;
    rename("/shots/shot_%04d.exr", "take_%03d.exr");
    for (const char* name : {"take_001.exr", "take_002.exr", "take_004.exr", "take_006.exr"})
        EXPECT_TRUE(exists(std::string("shots/") + name)) << name;
    EXPECT_FALSE(exists("shots/take_003.exr") || exists("shots/shot_0001.exr"));
    EXPECT_EQ(listing()["/shots/take_%03d.exr"].aid, seq);
    EXPECT_VIMU_ERROR(rename("/shots/take_%03d.exr", "take_%d.exr"), 6008, nullptr);
}

TEST_F(RelocationTest, ARenameFoundOnDiskLater)
{
    // A path the tree does not know yet, in a folder it knows: the folder is read again.
    timing().quiet = 600;
    timing().shortQuiet = 600;
    sh("mkdir shots");
    start();
    sh("echo 1 > shots/late.mov");
    rename("/shots/late.mov", "renamed.mov");
    EXPECT_TRUE(exists("shots/renamed.mov"));
    EXPECT_TRUE(listing().count("/shots/renamed.mov"));
}

} // namespace
