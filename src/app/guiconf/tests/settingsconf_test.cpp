// The task display settings: defaults without files, and a file read back.
#include "settingsconf.h"

#include "support/confcheck.h"

using Vimu::String;
using VimuTest::text;

namespace {

class SettingsConf : public ConfTest::Folder {};

TEST_F(SettingsConf, DefaultsWithoutFiles)
{
    xSettings settings;
    settings.xLoad();
    EXPECT_EQ(text(settings.nameSeparator.xGet()), "\u2023");
    EXPECT_EQ(text(settings.parentNameSeparator.xGet()), " \u2023 ");
    EXPECT_FALSE(settings.customNames.xGet());
    EXPECT_FALSE(settings.useAdditionalTaskData.xGet());
    EXPECT_FALSE(settings.additionalTaskData.lastEvent.xGet());
    EXPECT_FALSE(settings.defaultsData.enabled.xGet());
    EXPECT_EQ(settings.defaultsData.filterToDo.presets.xSize(), 0);
    EXPECT_EQ(text(settings.defaultsData.columnsInbox.currentPreset.xGet()), "");
}

TEST_F(SettingsConf, ReadsTheUsersFile)
{
    {
        xSettings settings;
        settings.xLoad();
        settings.nameSeparator.xSet(String(" / "));
        settings.useAdditionalTaskData.xSet(true);
        settings.additionalTaskData.tags.xAppend().xSet(9000000000LL);
        settings.defaultsData.enabled.xSet(true);
        settings.defaultsData.filterInbox.unwatched.xSet(true);
        XmlPresetUsers& preset = settings.defaultsData.columnsToDo.columnsWidget.xAppend();
        preset.presetName.xSet(String("compact"));
        preset.mainColumns.xAppend().xSet(4);
        settings.xStore();
    }
    ConfTest::expectGolden(personal("settings"), "settings.golden.xml");
    xSettings again;
    again.xLoad();
    EXPECT_EQ(text(again.nameSeparator.xGet()), " / ");
    EXPECT_EQ(again.additionalTaskData.tags[0].xGet(), 9000000000LL);
    EXPECT_TRUE(again.defaultsData.filterInbox.unwatched.xGet());
    EXPECT_EQ(again.defaultsData.columnsToDo.columnsWidget[0].mainColumns[0].xGet(), 4);
}

} // namespace
