// Snapshots of live-tree folders: the path chain, the fill flags, look-ups in a snapshot,
// and the two ways a message names an asset.
#include "livetree/snapshot.h"

#include "livetree/ltnode.h"
#include "livetree/treemsgs.h"

#include "support/agenttest.h"

using Durnavel::LTDir;
using Durnavel::LTFile;
using Durnavel::LTNode;
using Durnavel::SnapshotNode;
using Vimu::String;

using AgentTest::text;

namespace {

// /shots/{.elements/a.mov/, .hidden/, a.mov, sub/x.mov}
class SnapshotTest : public ::testing::Test {
protected:
    SnapshotTest()
    {
        root.children.insert(&shots);
        for (LTNode* n : std::initializer_list<LTNode*>{&elements, &hidden, &a, &sub, &aFolder})
            n->parent->children.insert(n);
        sub.children.insert(&x);
    }

    static tcrypt::Hash aid() { return tcrypt::Hash::fromRand(); }

    LTDir root{aid(), tcrypt::Hash(), LTNode::kindDir, String("/srv/root"), nullptr};
    LTDir shots{aid(), tcrypt::Hash(), LTNode::kindDir, String("shots"), &root};
    LTDir elements{aid(), tcrypt::Hash(), LTNode::kindDir, String(".elements"), &shots};
    LTDir aFolder{aid(), tcrypt::Hash(), LTNode::kindDir, String("a.mov"), &elements};
    LTDir hidden{aid(), tcrypt::Hash(), LTNode::kindDir, String(".hidden"), &shots};
    LTFile a{aid(), tcrypt::Hash(), LTNode::kindFile, String("a.mov"), &shots};
    LTDir sub{aid(), tcrypt::Hash(), LTNode::kindDir, String("sub"), &shots};
    LTFile x{aid(), tcrypt::Hash(), LTNode::kindFile, String("x.mov"), &sub};
};

TEST_F(SnapshotTest, PathsAndFilling)
{
    SnapshotNode top;
    EXPECT_EQ(&Durnavel::snapshotPath(root, top), &top);
    EXPECT_EQ(top.parent, nullptr);

    SnapshotNode chain;
    SnapshotNode& record = Durnavel::snapshotPath(shots, chain);
    EXPECT_EQ(record.parent, &chain);
    EXPECT_EQ(chain.folders.size(), 1u);
    EXPECT_EQ(text(Durnavel::snapshotRelativePath(record)), "/shots");
    EXPECT_EQ(text(*Durnavel::snapshotAbsolutePath(record)), "/srv/root/shots");

    // Without 0x01 and 0x08 sub-folders are there but empty.
    Durnavel::fillSnapshot(shots, record, 0, 0, String(".elements"));
    EXPECT_EQ(record.folders.size(), 3u);
    EXPECT_TRUE(record.findFolder(String("sub"))->files.empty());
    EXPECT_EQ(text(Durnavel::snapshotRelativePath(*record.findEntry(String("a.mov")))), "/shots/a.mov");
    // A sub-folder before a file of the same name; names with case.
    EXPECT_EQ(record.findFolder(String("sub"))->kind, 0);
    EXPECT_EQ(record.findEntry(String("a.mov"))->kind, 1);
    EXPECT_EQ(record.findEntry(String("A.mov")), nullptr);
    EXPECT_VIMU_ERROR(record.findEntry(String("a.mov"))->asFolder(), 6005, "Node must be Directory");
    EXPECT_VIMU_ERROR(record.asSequence(), 6005, "Node must be Sequence");

    // Hidden entries left out, the system folder listed in full.
    SnapshotNode listed;
    Durnavel::fillSnapshot(shots, listed, SnapshotNode::fillNoHidden | SnapshotNode::fillNamedFolder, 0,
                           String(".elements"));
    EXPECT_EQ(listed.folders.size(), 2u);
    ASSERT_NE(listed.findFolder(String(".elements")), nullptr);
    EXPECT_NE(listed.findFolder(String(".elements"))->findFolder(String("a.mov")), nullptr);
    EXPECT_EQ(listed.findFolder(String(".hidden")), nullptr);

    SnapshotNode deep;
    Durnavel::fillSnapshot(shots, deep, SnapshotNode::fillDeep, 0, String());
    EXPECT_EQ(deep.findFolder(String("sub"))->files.size(), 1u);

    // Taking over another record's lists makes it their parent.
    SnapshotNode moved;
    moved = std::move(deep);
    EXPECT_EQ(moved.findFolder(String("sub"))->parent, &moved);
}

// The messages that name assets are of later kinds; one of no kind serves here.
struct Forwarded : Durnavel::MsgTreeAssetForwarded {
    using Durnavel::MsgTreeAssetForwarded::MsgTreeAssetForwarded;
    int kind() const override { return 100; }
};

TEST(SnapshotMessages, AssetNames)
{
    Forwarded byPath(String("main:/shots/a.mov"));
    EXPECT_EQ(text(byPath.rootName), "main");
    EXPECT_EQ(text(*byPath.rpath), "/shots/a.mov");
    EXPECT_TRUE(byPath.aid.isNull());
    Forwarded noSlash(String("main:shots/a.mov"));
    EXPECT_EQ(text(*noSlash.rpath), "/shots/a.mov");

    const tcrypt::Hash aid = tcrypt::Hash::fromRand();
    Forwarded byAid(aid.asStr(Vimu::Base64Alt));
    EXPECT_EQ(byAid.aid, aid);
    EXPECT_TRUE(byAid.rootName.isEmpty());
    EXPECT_NE(VimuTest::thrown([] { Forwarded bad(String("no-hash")); }).code(), -1);
}

} // namespace
