// The search tab sets exchanged with the server as XML text: a set read back from its own
// text, copies of preset sets, and texts that are not a set.
#include "searchtabsconf.h"

#include "support/confcheck.h"

using Vimu::String;
using VimuTest::text;

namespace {

class SearchTabsConf : public ConfTest::Folder {};

TEST_F(SearchTabsConf, TextRoundTrip)
{
    xSearchTabs tabs;
    tabs.universeId.xSet(12);
    xSearchTab& tab = tabs.userSearchTabs.xAppend();
    EXPECT_EQ(tab.limitSearch.xGet(), 10000);
    EXPECT_EQ(tab.unid.xGet(), -2);
    EXPECT_FALSE(tab.timeModified.xGet().isNull());
    tab.search.xSet(String("report & <draft>"));
    tab.timeModified.xSet(Vimu::TimeStamp::fromISOStr("2026-11-30T08:00:00Z"));
    xPreset& preset = tab.presets.xAppend();
    preset.preset.xSet(String("late"));
    xPresetParam& param = preset.params.xAppend();
    EXPECT_TRUE(param.enabled.xGet());
    param.param.xSet(String("finish"));
    param.value.xSet(String("<today"));
    tab.view.events.thumb.xSet(Vimu::Buffer<char, 512>("ab", 2));
    EXPECT_EQ(text(tab.view.atatchs.columns.xGet()), "attachs");
    EXPECT_EQ(text(tab.view.events.columns.xGet()), "search_messages");
    const String stored = tabs.xStoreToString();

    const std::string file = dir.write("tabs.xml", text(stored));
    ConfTest::expectGolden(file, "searchtabs.golden.xml");

    xSearchTabs again;
    again.xLoadFromString(stored);
    EXPECT_EQ(again.universeId.xGet(), 12);
    ASSERT_EQ(again.userSearchTabs.xSize(), 1);
    const xSearchTab& back = again.userSearchTabs[0];
    EXPECT_EQ(text(back.search.xGet()), "report & <draft>");
    EXPECT_EQ(text(back.presets[0].params[0].value.xGet()), "<today");
    EXPECT_EQ(back.view.events.thumb.xGet().size(), 2);
    EXPECT_EQ(text(again.xStoreToString()), text(stored));
}

TEST_F(SearchTabsConf, PresetSetsCopyWhole)
{
    xSearchTabs tabs;
    xSearchTab& from = tabs.userSearchTabs.xAppend();
    xSearchTab& to = tabs.userSearchTabs.xAppend();
    for (const char* name : {"b", "a", "c"}) {
        xPreset& p = from.presets.xAppend();
        p.preset.xSet(String(name));
        p.params.xAppend().param.xSet(String(name));
    }
    to.presets.xAppend().preset.xSet(String("old"));
    to.presets.assign(from.presets);
    ASSERT_EQ(to.presets.xSize(), 3);
    EXPECT_EQ(text(to.presets[1].preset.xGet()), "a");
    EXPECT_EQ(text(to.presets[2].params[0].param.xGet()), "c");
    from.presets.xErase(0);
    EXPECT_EQ(to.presets.xSize(), 3);
    // A whole tab copies its view with it.
    from.view.tasks.tfilterExpanded.xAppend().xSet(String("node"));
    to = from;
    EXPECT_EQ(to.presets.xSize(), 2);
    EXPECT_EQ(text(to.view.tasks.tfilterExpanded[0].xGet()), "node");
}

TEST_F(SearchTabsConf, TextsThatAreNotASet)
{
    const char* texts[] = {
        "",
        "<config><userSearchTabs><searchTabs>",
        "<config><universeId>twelve</universeId></config>",
        "<config><userSearchTabs><searchTabs><limitSearch>1e99</limitSearch></searchTabs></userSearchTabs></config>",
    };
    for (const char* t : texts) {
        xSearchTabs tabs;
        try {
            tabs.xLoadFromString(String(t));
            ADD_FAILURE() << "accepted: " << t;
        } catch (const Vimu::Error& e) {
            EXPECT_NE(e.code(), 0) << t;
        }
        EXPECT_EQ(tabs.userSearchTabs.xSize(), 0) << t;
    }
}

} // namespace
