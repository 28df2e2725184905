// The history root: its defaults at a first login and its file.
#include "historyconf.h"

#include "support/confcheck.h"

using Vimu::String;
using VimuTest::text;

namespace {

class HistoryConf : public ConfTest::Folder {};

TEST_F(HistoryConf, FirstLoginAndStoredFile)
{
    {
        xHistory history;
        history.xLoad();
        EXPECT_EQ(history.urls.xSize(), 0);
        EXPECT_EQ(history.daysHistory.xGet(), 7);
        EXPECT_TRUE(history.saveHistory.xGet());
        EXPECT_EQ(history.maxParents.xGet(), 20);
        EXPECT_EQ(history.currentParent.xGet(), 0);
        xUrl& visited = history.urls.xAppend();
        EXPECT_EQ(visited.uid.xGet(), -2);
        visited.name.xSet(String("Plan <Q3> & budget"));
        visited.uid.xSet(1234567890123LL);
        visited.url.xSet(String("pellora://task?id=7"));
        visited.date.xSet(1700000000LL);
        history.parents.xAppend().name.xSet(String("root"));
        history.currentParent.xSet(0);
        history.saveHistory.xSet(false);
        history.xStore();
    }
    ConfTest::expectGolden(personal("history"), "history.golden.xml");
    xHistory again;
    again.xLoad();
    ASSERT_EQ(again.urls.xSize(), 1);
    EXPECT_EQ(text(again.urls[0].name.xGet()), "Plan <Q3> & budget");
    EXPECT_EQ(again.urls[0].uid.xGet(), 1234567890123LL);
    EXPECT_FALSE(again.saveHistory.xGet());
    EXPECT_EQ(again.parents.xSize(), 1);
}

} // namespace
