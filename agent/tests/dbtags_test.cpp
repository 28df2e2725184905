// The tag store: its file and versions, adding and reading typed values, the location
// rows and what their removal does to the values, the sweep of deleted rows, the
// inherited-tag loader, and the two ways an asset keeps its values when it takes another
// row or AID.
#include "catalog/dbtags.h"

#include "support/tagstore.h"

#include <vimu/datetime.h>

using Durnavel::DbTransaction;
using Durnavel::DBTagsMaster;
using Vimu::String;
using Vimu::Variant;

using AgentTest::sqlite;
using AgentTest::text;

namespace {

class DbTagsTest : public AgentTest::TagStoreFixture {
protected:
    std::string db() const { return file("root.tags.sqlite"); }

    bool add(int tag, const tcrypt::Hash& aid, const Variant& value)
    {
        DbTransaction tr(store(), true);
        const bool added = store().addTagValue(tag, aid, value);
        tr.commit();
        return added;
    }
    // The values of the tag as "v1,v2" in the store's order ("<null>" for a null).
    std::string values(int tag, const tcrypt::Hash& aid)
    {
        Vimu::TableRef rows = store().tagValues(tag, aid);
        std::string all;
        for (int i = 0; i < rows->size(); ++i)
            all += (all.empty() ? "" : ",") + (rows[i][2].isNull() ? std::string("<null>") : text(rows[i][2].asString()));
        return all;
    }
    std::string count(const std::string& sql) { return sqlite(db(), sql); }

    const tcrypt::Hash a = tcrypt::Hash::fromRand();
    const tcrypt::Hash b = tcrypt::Hash::fromRand();
};

TEST_F(DbTagsTest, NewStoreAndRefusedVersions)
{
    EXPECT_EQ(count("select version from state;"), "4\n");
    EXPECT_EQ(count("select count(*) from sqlite_master where name in ('node_location', 'tag_val_int', "
                    "'tag_val_real', 'tag_val_text', 'xmlUpdateInfo', 'node_location_delete', "
                    "'node_location_update_aid');"),
              "7\n");
    add(AgentTest::tagSize, a, Variant(5));
    // Opened again, the store only prepares its statements.
    openStore();
    EXPECT_EQ(values(AgentTest::tagSize, a), "5");

    struct Case {
        int version;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {1, 6012, "Existing Tags database format is not compatible with this version."},
        {2, 6012, "Existing Tags database format is not compatible with this version."},
        {3, 1, "Wrong Tags DB version. Expected 4, but has 3 " + db()},
    };
    for (const Case& c : cases) {
        openStore("other.tags.sqlite");
        openStore();
        sqlite(db(), "update state set version=" + std::to_string(c.version) + ";");
        const Vimu::Error e = VimuTest::thrown([&] { openStore(); });
        EXPECT_EQ(e.code(), c.code) << c.version;
        EXPECT_EQ(text(e.msg()), c.message);
        sqlite(db(), "update state set version=4;");
    }
}

TEST_F(DbTagsTest, TypedValues)
{
    // The same value twice: added once, and the second add writes nothing.
    EXPECT_TRUE(add(AgentTest::tagSize, a, Variant(5)));
    store().takePendingXmlUpdates();
    EXPECT_FALSE(add(AgentTest::tagSize, a, Variant(5LL)));
    EXPECT_EQ(store().takePendingXmlUpdates()->size(), 0);
    // Nulls never compare equal: two rows.
    EXPECT_TRUE(add(AgentTest::tagKeyword, a, Variant(Variant::tpString)));
    EXPECT_TRUE(add(AgentTest::tagKeyword, a, Variant(Variant::tpString)));
    EXPECT_EQ(values(AgentTest::tagKeyword, a), "<null>,<null>");
    EXPECT_EQ(count("select count(*) from tag_val_text where val is null;"), "2\n");

    const Vimu::TimeStamp due = Vimu::TimeStamp::fromMilleniumSec(7.5e8);
    add(AgentTest::tagDue, a, Variant(due));
    add(AgentTest::tagRate, a, Variant(due));
    add(AgentTest::tagState, a, Variant(70));
    Vimu::TableRef due2 = store().tagValues(AgentTest::tagDue, a);
    EXPECT_EQ(due2[0][2].type(), Variant::tpTimeStamp);
    EXPECT_EQ(due2[0][2].asTimeStamp().asSecFromMillenium(), 7.5e8);
    // A time stamp for a float tag is stored as its seconds.
    EXPECT_EQ(store().tagValues(AgentTest::tagRate, a)[0][2].asDouble(), 7.5e8);
    EXPECT_EQ(store().tagValues(AgentTest::tagState, a)[0][2].type(), Variant::tpInt32);
    EXPECT_EQ(store().tagValues(AgentTest::tagSize, a)[0][2].type(), Variant::tpInt64);
    EXPECT_EQ(store().allTagValues(a)->size(), 6);

    struct Refused {
        int tag;
        Variant value;
        int code;
        const char* message;
    };
    const Refused refused[] = {
        {AgentTest::tagSize, Variant("5"), 6008, "tagTableIndex : bad value type given"},
        {AgentTest::tagRate, Variant(5), 6008, "tagTableIndex : bad value type given"},
        {AgentTest::tagKeyword, Variant(Vimu::Date(2024, Vimu::Date::Month(2), 7)), 6012, "Unsupported Tag Type"},
        {AgentTest::tagKeyword, Variant(Variant::StringList{String("x")}), 6005, " DBTags::tagTableIndex"},
        {99, Variant(5), 6005, "Tag with is not found. Id: 99"},
    };
    for (const Refused& r : refused) {
        const Vimu::Error e = VimuTest::thrown([&] { add(r.tag, a, r.value); });
        EXPECT_EQ(e.code(), r.code) << r.message;
        EXPECT_EQ(text(e.msg()), r.message);
    }
    EXPECT_EQ(store().allTagValues(a)->size(), 6);
}

TEST_F(DbTagsTest, ScalarsRemovalAndSets)
{
    add(AgentTest::tagKeyword, a, Variant("x"));
    add(AgentTest::tagKeyword, a, Variant("y"));
    add(AgentTest::tagKeyword, a, Variant("z"));
    {
        DbTransaction tr(store(), true);
        store().removeTagValue(AgentTest::tagKeyword, a, Variant("y"));
        tr.commit();
    }
    EXPECT_EQ(values(AgentTest::tagKeyword, a), "x,z");
    EXPECT_VIMU_ERROR(store().scalarTag(AgentTest::tagKeyword, a), 6014, "multiple rows are returned for scalar tag");
    EXPECT_TRUE(store().setScalarTag(AgentTest::tagKeyword, a, Variant("w")));
    EXPECT_EQ(values(AgentTest::tagKeyword, a), "w");
    // Tag 0 asks for the one value of any tag.
    EXPECT_EQ(text(store().scalarTag(0, a).asString()), "w");
    EXPECT_TRUE(store().scalarTag(AgentTest::tagSize, a).isNull());
    // A value the add refuses takes the removal back: the tag keeps its value.
    EXPECT_VIMU_ERROR(store().setScalarTag(AgentTest::tagKeyword, a, Variant(3)), 6008, nullptr);
    EXPECT_EQ(values(AgentTest::tagKeyword, a), "w");
    {
        DbTransaction tr(store(), true);
        store().removeTagValue(AgentTest::tagKeyword, a, Variant());
        EXPECT_FALSE(store().hasTag(AgentTest::tagKeyword, a));
        tr.commit();
    }

    add(AgentTest::tagSize, a, Variant(1));
    add(AgentTest::tagSize, b, Variant(2));
    add(AgentTest::tagNote, b, Variant("n"));
    Vimu::TableRef both = store().tagValuesOf({a, b, a});
    EXPECT_EQ(both->size(), 3);
    Vimu::TableRef none = store().tagValuesOf({});
    EXPECT_EQ(none->size(), 0);
    ASSERT_EQ(none->columns().size(), 3u);
    EXPECT_EQ(text(none->columns()[2]), "val");

    EXPECT_EQ(store().setTagStr(String("42"), AgentTest::tagSize).asInt64(), 42);
    EXPECT_EQ(store().setTagStr(String("2.5"), AgentTest::tagRate).asDouble(), 2.5);
    EXPECT_EQ(store().setTagStr(String("2024-02-07T09:05:03Z"), AgentTest::tagDue).type(), Variant::tpTimeStamp);
    EXPECT_VIMU_ERROR(store().setTagStr(String("x"), AgentTest::tagState), 6005, "tagSetScalarStr won't work with enums");
    EXPECT_VIMU_ERROR(store().setTagStr(String("x"), 99), 6005, "Bad tag id: 99");
}

TEST_F(DbTagsTest, LocationsAndTheirValues)
{
    const tcrypt::Hash hash = tcrypt::Hash::fromRand();
    store().putNodeLocation(String("/a"), hash, a, 1);
    store().putNodeLocation(String("/b"), hash, b, 1);
    add(AgentTest::tagSize, a, Variant(1));
    add(AgentTest::tagSize, b, Variant(2));
    EXPECT_EQ(store().nodeByRpath(String("/a"))->size(), 1);
    EXPECT_EQ(tcrypt::Hash(store().nodeByRpath(String("/a"))[0][0]), a);

    // Writing the row again (INSERT OR REPLACE) does not fire the delete trigger.
    store().putNodeLocationAndRefresh(String("/a"), hash, a, 1);
    EXPECT_EQ(values(AgentTest::tagSize, a), "1");
    EXPECT_EQ(count("pragma recursive_triggers;"), "0\n");

    // A soft removal keeps the row, marked, and the values; the lookup by hash sees it.
    store().removeNodeLocation(String("/a"), true);
    EXPECT_EQ(count("select count(*) from node_location where deleted_ts is not null;"), "1\n");
    EXPECT_EQ(store().nodeByHash(hash)->size(), 2);
    EXPECT_EQ(values(AgentTest::tagSize, a), "1");
    store().undeleteNode(String("/a"));
    EXPECT_EQ(count("select count(*) from node_location where deleted_ts is not null;"), "0\n");

    // A hard removal takes the values with it.
    store().removeNodeLocation(String("/b"), false);
    EXPECT_EQ(values(AgentTest::tagSize, b), "");

    // The sweep removes what was marked before the age, with the values, and says so.
    store().markAllNodesDeleted();
    count("update node_location set deleted_ts = deleted_ts - 10;");
    store().sweepZombies(3600);
    EXPECT_FALSE(logHas("sweepZombies()"));
    store().sweepZombies(0);
    EXPECT_TRUE(logHas("sweepZombies() : removed 1 rows "));
    EXPECT_EQ(values(AgentTest::tagSize, a), "");
}

TEST_F(DbTagsTest, RetiredRowsLeaveTheAssetsValues)
{
    // The asset moved from /old to /new; its old row stays marked deleted.
    const tcrypt::Hash hash = tcrypt::Hash::fromRand();
    store().putNodeLocation(String("/old"), hash, a, 1);
    store().removeNodeLocation(String("/old"), true);
    store().putNodeLocation(String("/new"), hash, a, 1);
    add(AgentTest::tagNote, a, Variant("kept"));
    {
        DbTransaction tr(store(), true);
        store().retireOtherLocations(a, String("/new"));
        tr.commit();
    }
    EXPECT_EQ(count("select rpath from node_location;"), "/new\n");
    store().sweepZombies(0);
    EXPECT_EQ(values(AgentTest::tagNote, a), "kept");

    // Carried values join the other AID only for the tags it does not hold.
    add(AgentTest::tagNote, b, Variant("own"));
    add(AgentTest::tagSize, a, Variant(9));
    {
        DbTransaction tr(store(), true);
        store().carryTagValues(a, b);
        tr.commit();
    }
    EXPECT_EQ(values(AgentTest::tagNote, b), "own");
    EXPECT_EQ(values(AgentTest::tagSize, b), "9");
    EXPECT_EQ(values(AgentTest::tagNote, a), "kept");
}

TEST_F(DbTagsTest, InheritedTagsAndPendingDescriptions)
{
    class Loader : public DBTagsMaster::InheritedTagLoader {
    public:
        void onTagValue(std::int32_t tagId, const tcrypt::Hash& aid, const Variant& value) override
        {
            if (stopAfter >= 0 && seen.size() == static_cast<std::size_t>(stopAfter))
                throw Vimu::errInterrupted();
            seen.push_back(std::to_string(tagId) + (aid == first ? "a" : "b") + "=" + text(value.asString()));
        }
        std::vector<std::string> seen;
        tcrypt::Hash first;
        int stopAfter = -1;
    } loader;
    loader.first = a;
    add(AgentTest::tagNote, a, Variant("n"));
    add(AgentTest::tagState, b, Variant(70));
    add(AgentTest::tagPriority, a, Variant(3));
    add(AgentTest::tagSize, a, Variant(8));
    store().loadInheritedTags(loader);
    // By tag id; values as stored; tags that are not inheritable never come.
    EXPECT_EQ(loader.seen, (std::vector<std::string>{"6a=n", "9b=70", "10a=3"}));

    loader.seen.clear();
    loader.stopAfter = 1;
    EXPECT_VIMU_ERROR(store().loadInheritedTags(loader), 6009, nullptr);
    EXPECT_EQ(loader.seen.size(), 1u);

    Vimu::TableRef pending = store().takePendingXmlUpdates();
    EXPECT_EQ(pending->size(), 2);
    EXPECT_EQ(pending->columns().size(), 1u);
    EXPECT_EQ(store().takePendingXmlUpdates()->size(), 0);
}

} // namespace
