// The tree's answers to messages: results and failures of sent messages, snapshots of
// folders, look-ups by hash, asset id restores, tag changes (all of a list or none of it),
// tag queries with inherited values, and searches with tag filters.
#include "livetree/treemsgs.h"

#include "support/treeharness.h"

using Durnavel::LiveTree;
using Durnavel::MsgSubTree;
using Durnavel::MsgTagChangeValue;
using Durnavel::MsgTagQuery;
using Vimu::ObjectQueue;
using Vimu::String;
using Vimu::Variant;

using AgentTest::text;

namespace {

class TreeOpsTest : public AgentTest::TreeHarness {
protected:
    void SetUp() override
    {
        TreeHarness::SetUp();
        // Disk changes wait: what the tree sees here it saw through refreshes.
        timing().quiet = 600;
        timing().shortQuiet = 600;
        sh("mkdir -p shots/sub shots/.elements/a.mov/v1 shots/.hidden && echo 1 > shots/a.mov && echo 22 > "
           "shots/b.mov && echo 3 > shots/sub/c.mov && echo 4 > shots/.hidden/h.mov");
        start();
        aids = listing();
    }

    // Sends a tag change; its failure is raised.
    void change(const char* rpath, int operation, std::initializer_list<std::pair<std::uint32_t, Variant>> values)
    {
        const ObjectQueue::MsgRef ref(new MsgTagChangeValue(String(rpath), tcrypt::Hash(), operation));
        for (const auto& [id, value] : values) {
            msgOf<MsgTagChangeValue>(ref).ids.push_back(id);
            msgOf<MsgTagChangeValue>(ref).values.push_back(value);
        }
        send(ref);
    }
    MsgTagQuery& query(const char* rpath, int tagId, int mode)
    {
        queried = ObjectQueue::MsgRef(new MsgTagQuery(String(rpath), tcrypt::Hash(), tagId, mode));
        send(queried);
        return msgOf<MsgTagQuery>(queried);
    }
    // The values a query row set holds for a tag, as text.
    static std::vector<std::string> column(const Vimu::TableRef& rows, int tagId)
    {
        std::vector<std::string> out;
        for (int i = 0; ~rows && i < rows->size(); ++i)
            if (rows[i][1].asInt32() == tagId)
                out.push_back(text(rows[i][2].asString()));
        return out;
    }
    MsgSubTree& subTree(const char* rpath, std::int32_t flags)
    {
        queried = ObjectQueue::MsgRef(new MsgSubTree(Vimu::Path(rpath), flags));
        send(queried);
        return msgOf<MsgSubTree>(queried);
    }

    Listing aids;
    ObjectQueue::MsgRef queried;
};

// A tree message of a kind the tree does not know.
struct UnknownMsg : Durnavel::MsgTree {
    int kind() const override { return 42; }
};

TEST_F(TreeOpsTest, ResultsAndSnapshots)
{
    EXPECT_FALSE(tree().doTreeMsg(ObjectQueue::MsgRef(new UnknownMsg())));

    MsgSubTree& root = subTree("/", 0);
    EXPECT_EQ(text(root.rootName), "main");
    EXPECT_EQ(root.target, &root.answer);
    EXPECT_TRUE(root.answer.folders.empty());

    MsgSubTree& a = subTree("/shots/a.mov", Durnavel::SnapshotNode::fillNoHidden | Durnavel::SnapshotNode::fillNamedFolder);
    ASSERT_NE(a.target, nullptr);
    EXPECT_EQ(a.target->aid, aids["/shots/a.mov"].aid);
    EXPECT_EQ(text(a.parentFolder->name), "shots");
    ASSERT_NE(a.sysFolder, nullptr);
    ASSERT_NE(a.elementFolder, nullptr);
    EXPECT_NE(a.elementFolder->findFolder(String("v1")), nullptr);
    EXPECT_EQ(a.parentFolder->findFolder(String(".hidden")), nullptr);

    EXPECT_VIMU_ERROR(subTree("/nowhere/a.mov", 0), 2, "parent dir: /nowhere");
    EXPECT_VIMU_ERROR(subTree("/shots/none.mov", 0), 2, "");
    EXPECT_EQ(subTree("/shots/none.mov", MsgSubTree::missingAllowed).target, nullptr);
    EXPECT_VIMU_ERROR(subTree("/shots/a.mov", MsgSubTree::contents), 6005, "Node must be Directory");
    MsgSubTree& sub = subTree("/shots/sub", MsgSubTree::contents);
    ASSERT_EQ(sub.target->files.size(), 1u);
    EXPECT_EQ(text(sub.target->files.front().name), "c.mov");

    // A refresh sees a file before the tree has applied what its watch told.
    sh("echo 5 > shots/sub/d.mov");
    EXPECT_EQ(subTree("/shots/sub/d.mov", MsgSubTree::missingAllowed).target, nullptr);
    EXPECT_NE(subTree("/shots/sub/d.mov", MsgSubTree::refresh).target, nullptr);
}

TEST_F(TreeOpsTest, HashLookUpsAndRestoredIds)
{
    const tcrypt::Hash a = aids["/shots/a.mov"].aid;
    const tcrypt::Hash b = aids["/shots/b.mov"].aid;
    const ObjectQueue::MsgRef byAid(new Durnavel::MsgHashToRPath(a));
    send(byAid);
    Vimu::TableRef found = msgOf<Durnavel::MsgHashToRPath>(byAid).table;
    ASSERT_TRUE(~found);
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(text(found[0][0].asString()), "main:/shots/a.mov");
    const ObjectQueue::MsgRef nothing(new Durnavel::MsgHashToRPath(tcrypt::Hash::fromRand()));
    send(nothing);
    EXPECT_FALSE(~msgOf<Durnavel::MsgHashToRPath>(nothing).table);

    // The live node first, then the stored rows with that content hash.
    const ObjectQueue::MsgRef located(new Durnavel::MsgHashLocation(a));
    send(located);
    Vimu::TableRef rows = msgOf<Durnavel::MsgHashLocation>(located).table;
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(text(rows->columns()[3]), "flags");

    change("/shots/a.mov", 1, {{AgentTest::tagKeyword, Variant("kept")}});
    // Nothing happens for an id another node holds, or an old id no node holds.
    send(ObjectQueue::MsgRef(new Durnavel::MsgRestoreAid(a, b)));
    send(ObjectQueue::MsgRef(new Durnavel::MsgRestoreAid(tcrypt::Hash::fromRand(), tcrypt::Hash::fromRand())));
    EXPECT_EQ(listing()["/shots/a.mov"].aid, a);
    // The node takes the new id, and its values go with it.
    const tcrypt::Hash restored = tcrypt::Hash::fromRand();
    send(ObjectQueue::MsgRef(new Durnavel::MsgRestoreAid(a, restored)));
    EXPECT_EQ(listing()["/shots/a.mov"].aid, restored);
    EXPECT_EQ(column(query("/shots/a.mov", AgentTest::tagKeyword, 1).table, AgentTest::tagKeyword),
              std::vector<std::string>{"kept"});
}

TEST_F(TreeOpsTest, TagChanges)
{
    change("/shots/a.mov", 1, {{AgentTest::tagKeyword, Variant("x")}, {AgentTest::tagKeyword, Variant("y")}});
    change("/shots/a.mov", 2, {{AgentTest::tagKeyword, Variant()}});
    EXPECT_TRUE(query("/shots/a.mov", AgentTest::tagKeyword, 0).value.isNull());
    change("/shots/a.mov", 3, {{AgentTest::tagSize, Variant("42")}});
    EXPECT_EQ(query("/shots/a.mov", AgentTest::tagSize, 0).value.asInt64(), 42);

    // A list that fails part-way leaves nothing of it, in the store or in the folder.
    const Vimu::Error partial = VimuTest::thrown([&] {
        change("/shots", 1, {{AgentTest::tagNote, Variant("first")}, {99, Variant("x")}});
    });
    EXPECT_EQ(partial.code(), 6005);
    EXPECT_EQ(text(partial.msg()), "Invalid TagID 99");
    EXPECT_TRUE(query("/shots", AgentTest::tagNote, 0).value.isNull());
    EXPECT_TRUE(query("/shots/a.mov", AgentTest::tagNote, 0).value.isNull());

    // Enumeration operations take entry ids and store them under the entry's tag.
    change("/shots", 4, {{70, Variant()}});
    EXPECT_EQ(query("/shots", AgentTest::tagState, 0).value.asInt32(), 70);
    EXPECT_VIMU_ERROR(change("/shots", 4, {{99, Variant()}}), 6005, "Enum is not found. Id: 99");
    change("/shots", 5, {{71, Variant()}});
    EXPECT_EQ(query("/shots", AgentTest::tagState, 0).value.asInt32(), 71);
    // The folder's own values follow its inheritable tags, so its files inherit them.
    EXPECT_EQ(query("/shots/a.mov", AgentTest::tagState, 0).value.asInt32(), 71);
    change("/shots", 6, {{71, Variant()}});
    EXPECT_TRUE(query("/shots/a.mov", AgentTest::tagState, 0).value.isNull());

    // An inheritable tag on a file is the file's alone.
    change("/shots/b.mov", 1, {{AgentTest::tagNote, Variant("b only")}});
    EXPECT_TRUE(query("/shots/sub/c.mov", AgentTest::tagNote, 0).value.isNull());
    EXPECT_VIMU_ERROR(change("/shots/none.mov", 1, {{AgentTest::tagNote, Variant("x")}}), 2, nullptr);
}

TEST_F(TreeOpsTest, TagQueries)
{
    change("/shots", 1, {{AgentTest::tagNote, Variant("one")}, {AgentTest::tagNote, Variant("two")},
                         {AgentTest::tagPriority, Variant(3)}});
    change("/shots/sub/c.mov", 1, {{AgentTest::tagSize, Variant(7)}});
    EXPECT_VIMU_ERROR(query("/shots/sub/c.mov", AgentTest::tagNote, 0), 6005, "Tag value contains multiple values");
    EXPECT_EQ(query("/shots/sub/c.mov", AgentTest::tagPriority, 0).value.asInt64(), 3);

    // The asset's rows of the tag, then every value its folders hand down.
    MsgTagQuery& rows = query("/shots/sub/c.mov", AgentTest::tagSize, 1);
    EXPECT_EQ(column(rows.table, AgentTest::tagSize), std::vector<std::string>{"7"});
    EXPECT_EQ(column(rows.table, AgentTest::tagNote), (std::vector<std::string>{"one", "two"}));

    // The entries of a folder, hidden ones left out, and the folder's own values.
    change("/shots/a.mov", 1, {{AgentTest::tagKeyword, Variant("a")}});
    change("/shots/.hidden", 1, {{AgentTest::tagKeyword, Variant("h")}});
    MsgTagQuery& entries = query("/shots", 0, 2);
    EXPECT_EQ(column(entries.table, AgentTest::tagKeyword), std::vector<std::string>{"a"});
    EXPECT_EQ(column(entries.table, AgentTest::tagNote), (std::vector<std::string>{"one", "two"}));
    EXPECT_VIMU_ERROR(query("/shots/a.mov", 0, 2), 6005, "Node must be Directory");
    EXPECT_VIMU_ERROR(query("/shots", 0, 3), 6014, "LiveTree::doTagQuery() bad m.mode");
    EXPECT_VIMU_ERROR(query("/none", 0, 0), 2, nullptr);
}

TEST_F(TreeOpsTest, Searches)
{
    change("/shots/a.mov", 1, {{AgentTest::tagKeyword, Variant("hero")}, {AgentTest::tagSize, Variant(5)}});
    change("/shots/b.mov", 1, {{AgentTest::tagKeyword, Variant("hero")}, {AgentTest::tagSize, Variant(9)}});
    change("/shots/sub", 1, {{AgentTest::tagPriority, Variant(2)}});
    change("/shots/sub/c.mov", 1, {{AgentTest::tagKeyword, Variant("hero")}});
    auto search = [&](const char* words, const std::string& filter, int limit) {
        const ObjectQueue::MsgRef ref(new Durnavel::MsgSearch(String(words), String(filter.c_str()), limit));
        send(ref);
        std::vector<std::string> paths;
        const Vimu::TableRef& table = msgOf<Durnavel::MsgSearch>(ref).table;
        for (int i = 0; ~table && i < table->size(); ++i)
            paths.push_back(text(table[i][0].asString()));
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    using Paths = std::vector<std::string>;
    EXPECT_EQ(search("hero", "", 100), (Paths{"main:/shots/a.mov", "main:/shots/b.mov", "main:/shots/sub/c.mov"}));
    const std::string small = "<config><filter><tag><id>3</id><operator>&lt;</operator><int><value>7</value></int>"
                              "</tag></filter></config>";
    EXPECT_EQ(search("hero", small, 100), Paths{"main:/shots/a.mov"});
    // A filter whose tag the asset lacks, and its folders too, leaves the verdict as it is.
    const std::string withPriority = "<config><filter><tag><id>3</id><operator>&lt;</operator><int><value>7</value>"
                                     "</int></tag><tag><id>10</id><operator>==</operator><int><value>2</value>"
                                     "</int></tag></filter></config>";
    EXPECT_EQ(search("hero", withPriority, 100), (Paths{"main:/shots/a.mov", "main:/shots/sub/c.mov"}));
    // A limit of 0 stops after the first row.
    EXPECT_LE(search("", "", 0).size(), 1u);
    EXPECT_EQ(search("hero", "", 1).size(), 1u);
    EXPECT_VIMU_ERROR(search("hero", "<config><filter><tag><id>99</id><operator>==</operator></tag></filter></config>", 10), 6005, nullptr);
}

} // namespace
