// Live tree nodes on their own: path resolution, names that differ by case, kind checks,
// and the tag values that folders hand down.
#include "livetree/ltnode.h"

#include "support/agenttest.h"

using Durnavel::LTDir;
using Durnavel::LTFile;
using Durnavel::LTNode;
using Vimu::String;
using Vimu::Variant;

using AgentTest::text;

namespace {

// A small tree of nodes that no live tree owns: /shots/a.mov, /shots/A.mov, /shots/deep/.
class LTNodeTest : public ::testing::Test {
protected:
    LTNodeTest()
    {
        root.children.insert(&shots);
        shots.children.insert(&a);
        shots.children.insert(&upperA);
        shots.children.insert(&deep);
    }

    static tcrypt::Hash aid() { return tcrypt::Hash::fromRand(); }

    LTDir root{aid(), tcrypt::Hash(), LTNode::kindDir, String("/srv/root"), nullptr};
    LTDir shots{aid(), tcrypt::Hash(), LTNode::kindDir, String("shots"), &root};
    LTFile a{aid(), tcrypt::Hash(), LTNode::kindFile, String("a.mov"), &shots};
    LTFile upperA{aid(), tcrypt::Hash(), LTNode::kindFile, String("A.mov"), &shots};
    LTDir deep{aid(), tcrypt::Hash(), LTNode::kindDir, String("deep"), &shots};
};

TEST_F(LTNodeTest, ResolvingPaths)
{
    struct Case {
        const char* rpath;
        const LTNode* node;
        bool found;
    };
    const Case cases[] = {
        {"/", &root, true},
        {"", &root, true},
        {"/shots/a.mov", &a, true},
        {"shots//A.mov", &upperA, true},
        {"/shots/deep", &deep, true},
        {"/shots/a.mov/x", &a, false},
        {"/shots/missing", &shots, false},
        {"/shots/deep/missing/x", &deep, false},
    };
    for (const Case& c : cases) {
        const auto [node, found] = root.resolve(String(c.rpath));
        EXPECT_EQ(node, c.node) << c.rpath;
        EXPECT_EQ(found, c.found) << c.rpath;
    }
    // Case counts: two children, each found by its own name only.
    EXPECT_EQ(shots.findChild(String("A.mov")), &upperA);
    EXPECT_EQ(shots.findFile(String("a.mov")), &a);
    EXPECT_EQ(shots.findDir(String("a.mov")), nullptr);
    EXPECT_EQ(shots.children.size(), 3u);

    EXPECT_EQ(text(a.relativePath()), "/shots/a.mov");
    EXPECT_EQ(text(root.relativePath()), "/");
    EXPECT_EQ(text(*a.absolutePath()), "/srv/root/shots/a.mov");
    EXPECT_TRUE(root.contains(&a));
    EXPECT_FALSE(deep.contains(&a));

    EXPECT_VIMU_ERROR(a.asDir(), 6014, "LTDir cast failed");
    EXPECT_VIMU_ERROR(shots.asFile(), 6014, "LTFile cast failed");
    EXPECT_VIMU_ERROR(a.asSeq(), 6014, "LTSeqs cast failed");

    // Renames keep the name order of the children.
    EXPECT_VIMU_ERROR(a.rename(String("A.mov")), 6006, "Same name already exists A.mov");
    a.rename(String("b.mov"));
    EXPECT_EQ(shots.findChild(String("b.mov")), &a);
    EXPECT_EQ(shots.findChild(String("a.mov")), nullptr);
    EXPECT_VIMU_ERROR(root.rename(String("x")), 6014, "Can't rename root dir");
}

TEST_F(LTNodeTest, FolderTagValues)
{
    root.setTagValue(1, 9, Variant(70));
    root.setTagValue(1, 6, Variant("from root"));
    shots.setTagValue(1, 9, Variant(71));
    shots.setTagValue(1, 9, Variant(71));
    shots.setTagValue(1, 9, Variant(72));

    // The nearest folder with values of the tag answers; its own values hide its ancestors'.
    Durnavel::LTValueListRef state = deep.tagValues(9);
    ASSERT_TRUE(~state);
    EXPECT_EQ(state->size(), 3u);
    EXPECT_EQ(text(deep.tagValues(6)->front().asString()), "from root");
    EXPECT_FALSE(~deep.tagValues(5));

    shots.setTagValue(2, 9, Variant(71));
    EXPECT_EQ(shots.tagValues(9)->size(), 1u);
    shots.setTagValue(7, 9, Variant());
    EXPECT_EQ(shots.tagValues(9)->size(), 1u);
    shots.setTagValue(2, 9, Variant());
    EXPECT_EQ(shots.tagValues(9)->front().asInt32(), 70);
    shots.setTagValue(1, 9, Variant(71));
    shots.setTagValue(0, 9, Variant(71));
    EXPECT_EQ(shots.tagValues(9)->front().asInt32(), 70);

    // Nearest folder first, by tag id within a folder; excluded tags left out.
    shots.setTagValue(1, 9, Variant(72));
    shots.setTagValue(1, 5, Variant(1.5));
    Vimu::TableRef rows;
    deep.collectInherited(a.aid, {}, rows);
    ASSERT_TRUE(~rows);
    ASSERT_EQ(rows->size(), 4);
    EXPECT_EQ(rows[0][1].asInt32(), 5);
    EXPECT_EQ(rows[1][1].asInt32(), 9);
    EXPECT_EQ(rows[2][1].asInt32(), 6);
    EXPECT_EQ(rows[3][1].asInt32(), 9);
    EXPECT_EQ(rows[3][2].asInt32(), 70);
    EXPECT_EQ(tcrypt::Hash(rows[0][0]), a.aid);
    Vimu::TableRef none;
    deep.collectInherited(a.aid, {5, 6, 9}, none);
    EXPECT_FALSE(~none);
}

} // namespace
