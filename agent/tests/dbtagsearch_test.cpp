// The tag store's search text and its word search: what the text of an asset holds, and
// which locations a search finds, words with quotes, percent signs, underscores and
// backslashes included.
#include "catalog/dbtags.h"

#include "support/tagstore.h"

#include <set>

using Durnavel::DbTransaction;
using Vimu::String;
using Vimu::Variant;

using AgentTest::sqlite;
using AgentTest::text;

namespace {

class DbTagSearchTest : public AgentTest::TagStoreFixture {
protected:
    // A location at `rpath` with these (tag, value) pairs.
    tcrypt::Hash asset(const char* rpath, std::initializer_list<std::pair<int, Variant>> tags = {})
    {
        const tcrypt::Hash aid = tcrypt::Hash::fromRand();
        store().putNodeLocationAndRefresh(String(rpath), tcrypt::Hash::fromRand(), aid, 1);
        DbTransaction tr(store(), true);
        for (const auto& [tag, value] : tags)
            store().addTagValue(tag, aid, value);
        tr.commit();
        return aid;
    }
    std::string fts(const char* rpath)
    {
        return sqlite(file("root.tags.sqlite"), std::string("select '[' || fts || ']' from node_location where rpath='") +
                                                   rpath + "';");
    }
    // The paths a search finds.
    std::set<std::string> found(const char* words)
    {
        std::set<std::string> paths;
        Durnavel::DBTags::SearchCursorRef cursor = store().search(String(words));
        for (Vimu::Table::RowRef row = cursor->fetchRow(); ~row; row = cursor->fetchRow())
            paths.insert(text((*row)[0].asString()));
        return paths;
    }
};

TEST_F(DbTagSearchTest, SearchText)
{
    asset("/approved.exr", {{AgentTest::tagState, Variant(70)}, {AgentTest::tagSize, Variant(42)}});
    asset("/hold.exr", {{AgentTest::tagState, Variant(72)}, {AgentTest::tagNote, Variant("Red Car")},
                        {AgentTest::tagKeyword, Variant("x")}});
    asset("/bare.exr");
    asset("/big.exr", {{AgentTest::tagSize, Variant(5000000000LL)}, {AgentTest::tagRate, Variant(2.5)},
                       {AgentTest::tagSize, Variant(Variant::tpInt64)}});
    // An entry the schema does not know adds nothing, not even a blank.
    asset("/lost.exr", {{AgentTest::tagState, Variant(99)}});

    EXPECT_EQ(fts("/approved.exr"), "[42 approved  ]\n");
    EXPECT_EQ(fts("/hold.exr"), "[on hold red car x ]\n");
    EXPECT_EQ(fts("/bare.exr"), "[ ]\n");
    EXPECT_EQ(fts("/big.exr"), "[5000000000  ]\n");
    EXPECT_EQ(fts("/lost.exr"), "[ ]\n");
}

TEST_F(DbTagSearchTest, Words)
{
    asset("/shots/o'brien.mov");
    asset("/shots/RED_take.mov");
    asset("/shots/car.mov", {{AgentTest::tagNote, Variant("red car")}});
    asset("/shots/red.mov", {{AgentTest::tagNote, Variant("red")}});
    asset("/shots/500.mov");
    asset("/shots/50%.mov");
    asset("/shots/axb.mov");
    asset("/shots/a_b.mov");
    asset("/shots/back\\slash.mov");
    asset("/shots/.hidden/red.mov", {{AgentTest::tagNote, Variant("red")}});
    asset("/.elements/car.mov/x", {{AgentTest::tagNote, Variant("red car")}});

    using Paths = std::set<std::string>;
    EXPECT_EQ(found("o'brien"), Paths{"/shots/o'brien.mov"});
    EXPECT_EQ(found("50%"), Paths{"/shots/50%.mov"});
    EXPECT_EQ(found("a_b"), Paths{"/shots/a_b.mov"});
    EXPECT_EQ(found("k\\s"), Paths{"/shots/back\\slash.mov"});
    // Case is ignored; the path counts as much as the text; hidden components are left out.
    EXPECT_EQ(found("Red"), (Paths{"/shots/RED_take.mov", "/shots/car.mov", "/shots/red.mov"}));
    // Every word is needed, in any order; a quoted phrase is one word.
    EXPECT_EQ(found("car red"), Paths{"/shots/car.mov"});
    EXPECT_EQ(found("\"car red\""), Paths{});
    EXPECT_EQ(found("\"red car\""), Paths{"/shots/car.mov"});
    EXPECT_EQ(found("red nothing"), Paths{});
    // No word at all: every row, hidden ones too.
    EXPECT_EQ(found("").size(), 11u);
    EXPECT_EQ(found("   \"\" ").size(), 11u);
    // Words never become SQL text.
    EXPECT_EQ(found("') OR 1=1 --"), Paths{});
    EXPECT_EQ(text(Durnavel::DBTags::likePattern(String("50%_\\"))), "%50\\%\\_\\\\%");
}

TEST_F(DbTagSearchTest, CursorHoldsTheStoreWhileItLives)
{
    asset("/a.mov");
    asset("/b.mov");
    Durnavel::DBTags::SearchCursorRef cursor = store().search(String(""));
    ASSERT_TRUE(~cursor->fetchRow());
    // The same thread works on the store meanwhile: the work nests in the cursor's reading.
    asset("/c.mov", {{AgentTest::tagNote, Variant("x")}});
    int rest = 0;
    for (Vimu::Table::RowRef row = cursor->fetchRow(); ~row; row = cursor->fetchRow())
        ++rest;
    EXPECT_GE(rest, 1);
    cursor = Durnavel::DBTags::SearchCursorRef();
    EXPECT_EQ(found("").size(), 3u);
}

} // namespace
