// The GUI configuration: its defaults over the built-in document, its file, the values a
// file must hold, the notice of a new build, and the column-set names of its views.
#include "columnsdefaults.h"
#include "guiconf.h"

#include "support/confcheck.h"

#include <zocolumnsconf.h>
#include <zovalues.h>

#include <QDate>
#include <QXmlStreamReader>

#include <set>
#include <string>
#include <vector>

using Vimu::String;
using VimuTest::text;

namespace {

class GuiConfTest : public ConfTest::Folder {
protected:
    // Loads `gui` over the built-in document; the failure's code (0 when none).
    int load(GuiConf& gui) { return loadWithDefaults(gui, GuiConf::defaultsDocument()).code(); }
};

TEST_F(GuiConfTest, DefaultsWithoutFiles)
{
    GuiConf gui;
    ASSERT_EQ(load(gui), 0);
    EXPECT_EQ(gui.minToTray.xGet(), -1);
    EXPECT_EQ(gui.dialogNewTemplate.defaultFlags.xGet(), 196687);
    EXPECT_EQ(gui.settingsCopyTasks.project.xGet(), 204879);
    EXPECT_EQ(gui.dialogDublicateTask.settingsCopy.project.xGet() & 0x38, 0x8) << "definitions only";
    EXPECT_EQ(gui.shiftHours.xGet(), 8.0);
    EXPECT_TRUE(gui.dialogShowAllowStatistic.xGet());
    EXPECT_TRUE(gui.dialogSupportLastActivated.xGet().isNull());

    // The main window: maximised, docks fixed, the three presets of the document.
    EXPECT_TRUE(gui.windowMain.window.isMaximized.xGet());
    EXPECT_TRUE(gui.windowMain.isFixedDocks.xGet());
    EXPECT_FALSE(gui.windowMain.visDelete.xGet());
    EXPECT_EQ(gui.windowMain.posTabs.xGet(), 0);
    EXPECT_EQ(gui.windowMain.toolbars.xGet().size(), 0);
    ASSERT_EQ(gui.windowMain.presetsDocks.xSize(), 3);
    const char* presets[] = {"Default windows position", "\"Worker\"", "\"Overseer\""};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(gui.windowMain.presetsDocks[i].name.xGet()), presets[i]);
    EXPECT_EQ(gui.windowMain.mainArea.areas.xSize(), 2);
    EXPECT_EQ(gui.windowMain.forumDetached.currentSorting.xGet(), 0);

    // Dialog geometry of the document; the others are the records' own.
    const ZoConf::XmlWindow& prop = gui.dialogTaskProp;
    EXPECT_EQ(std::vector<int>({prop.x, prop.y, prop.width, prop.height}), std::vector<int>({-1, -1, 600, 633}));
    EXPECT_EQ(gui.taskNew.window.width.xGet(), 1000);
    EXPECT_EQ(gui.multiTasksNew.window.height.xGet(), 400);
    EXPECT_EQ(gui.wizards.wzPluginRevertVersion.window.width.xGet(), 400);
    EXPECT_EQ(gui.dialogLogin.width.xGet(), 0);

    // Hidden side tabs: "Properties" everywhere, "Forum" as well on tabs 3, 4, 5 and 8.
    ASSERT_EQ(gui.verticalTabsHidden.xSize(), 10);
    for (int i = 0; i < 10; ++i) {
        const XmlTabProperties& tab = gui.verticalTabsHidden[i];
        EXPECT_EQ(tab.tabIndex.xGet(), i);
        const bool forum = i == 3 || i == 4 || i == 5 || i == 8;
        ASSERT_EQ(tab.hiddenTabs.xSize(), forum ? 2 : 1) << i;
        EXPECT_EQ(text(tab.hiddenTabs[0].xGet()), "Properties");
    }

    // Navigators and column sets.
    EXPECT_EQ(gui.navigator.defaultType.xGet(), 2);
    EXPECT_EQ(gui.tasksCommander.navigatorLeft.defaultType.xGet(), 1);
    EXPECT_EQ(gui.tasksCommander.navigatorRight.defaultType.xGet(), 1);
    EXPECT_EQ(text(gui.navigator.tree.columns.xGet()), "navigator_tree.tasks_tree");
    EXPECT_EQ(text(gui.wWorkTimer.tasks.columns.xGet()), "wWorkTimer.task_active");
    EXPECT_EQ(text(gui.search.events.columns.xGet()), "search.search_messages");
    EXPECT_EQ(text(gui.search.atatchs.columns.xGet()), "search_attachs.attachs");
    EXPECT_EQ(text(gui.events.attachs.columns.xGet()), "events_attachs.attachs");
    EXPECT_EQ(text(gui.navigator.panels.tool.check.xGet()), "101");
    EXPECT_EQ(text(gui.scheduleWork.groups.schedules.del.xGet()), "0");
    XmlWTasks fresh(nullptr, String("fresh"));
    EXPECT_EQ(text(fresh.columns.xGet()), "tasks_folder");
    EXPECT_EQ(std::vector<int>({fresh.eye.task, fresh.eye.progress, fresh.eye.tracking, fresh.eye.gtask,
                                fresh.eye.userTracking}),
              std::vector<int>({1, 1, 3, 0, 3}));

    // Dialog and wizard records.
    EXPECT_TRUE(gui.dialogRenameTasks.breplace.xGet());
    EXPECT_EQ(gui.dialogRenameTasks.cstop.xGet(), -1);
    EXPECT_FALSE(gui.dialogReplicateTasks.breplace.xGet());
    EXPECT_EQ(gui.dialogReplicateTasks.cstop.xGet(), 8);
    EXPECT_EQ(gui.dialogInsertFilesTasks.cstop.xGet(), -1);
    EXPECT_EQ(text(gui.dialogDublicateTask.start.xGet()), "1");
    EXPECT_EQ(text(gui.dialogDublicateTask.suffix.xGet()), "_");
    EXPECT_EQ(gui.dialogDublicateTask.count.xGet(), 10);
    EXPECT_EQ(std::vector<int>({gui.wizards.wzSite.durnaPort, gui.wizards.wzSite.httpPort, gui.wizards.wzSite.lanPort}),
              std::vector<int>({45431, 4080, 45430}));
    EXPECT_EQ(text(gui.wizards.wzStatus.notifs.app.xGet()),
              "ev_def:St-0=1 ev_rev:St-0=1 ev_rep:St-0=1 ev_msg:St-0=1 ev_clrev:St-0=1");
    EXPECT_EQ(text(gui.wizards.wzStatus.notifs.email.xGet()),
              "ev_def:St-0=1#delay=0-0 ev_rev:St-0=1#delay=0-0 ev_rep:St-0=1#delay=0-0 ev_msg:St-0=1#delay=0-0 "
              "ev_clrev:St-0=1#delay=0-0");
    EXPECT_EQ(gui.wizards.wzProject.template_.planned.xGet(), 8.0);

    // Views and statistics.
    const XmlGraphicsView& gantt = gui.wPlanned.gant;
    EXPECT_EQ(gantt.scale.xGet(), -1.0);
    EXPECT_EQ(gantt.currentCalendarDay.xGet(), -1.0);
    EXPECT_EQ(gantt.schedule.xGet(), -2);
    EXPECT_EQ(gantt.rowHeightTree.xGet(), 30);
    EXPECT_EQ(gantt.filterPresets.current.xGet(), -1);
    EXPECT_EQ(gui.tasksCommander.taskLeft.xGet(), -2);
    EXPECT_EQ(gui.canban.activePage.xGet(), -2);
    EXPECT_EQ(gui.usersStats.preset.xGet(), 4);
    EXPECT_EQ(gui.usersStats.tasks.preset.xGet(), 1);
    EXPECT_EQ(gui.addressBar.thumb.xGet(), 24);
    EXPECT_EQ(gui.searchTabs.countTabs.xGet(), 1);
    EXPECT_EQ(gui.searchTabs.tabWidget.tabStyle.xGet(), 3);

    // Dates are taken when the records are built.
    const int today = static_cast<int>(QDate::currentDate().toJulianDay());
    EXPECT_EQ(gui.scheduleWork.groups.tool.lastDate.xGet(), today);
    EXPECT_EQ(gui.wizards.wAdmin.projects.filter.dateStart.xGet(), today);
    EXPECT_EQ(gui.wizards.wAdmin.projects.filter.dateEnd.xGet(),
              static_cast<int>(QDate::currentDate().addMonths(-1).toJulianDay()));
}

// What the user changed is written in the order of the declarations, and reads back.
TEST_F(GuiConfTest, StoresChangesInDeclarationOrder)
{
    {
        GuiConf gui;
        ASSERT_EQ(load(gui), 0);
        gui.currentDir.xSet(String("/home/me/exports"));
        gui.minToTray.xSet(1);
        gui.dialogLogin.storeRect(QRect(10, 20, 300, 200));
        XmlDocks& preset = gui.windowMain.presetsDocks.xAppend();
        preset.name.xSet(String("Mine"));
        preset.docks.xSet(Vimu::Buffer<char, 512>("\x01\x02\x03", 3));
        gui.verticalTabsHidden[0].hiddenTabs.xAppend().xSet(String("Links"));
        XmlCanbanTab& tab = gui.canban.tabs.xAppend();
        tab.tabId.xSet(77);
        tab.name.xSet(String("Sprint"));
        tab.statusIds.xAppend().xSet(3);
        XmlTrackTab& track = gui.taskTrack.tabs.xAppend();
        track.tabId.xSet(78);
        track.name.xSet(String("Tracking"));
        track.level.xSet(2);
        XmlStatData& stat = track.statWidgets.xAppend();
        stat.name.xSet(String("hours"));
        XmlTrackActivity& activity = track.activityColumns.xAppend();
        activity.activityId.xSet(5);
        activity.shrink.xSet(false);
        XmlTrackFilter& filter = activity.tagFilterList.xAppend();
        filter.columnId.columnKey.xSet(1);
        filter.columnId.columnTag.xSet(-2);
        filter.enabled.xSet(true);
        filter.compareType.xSet(0);
        gui.search.tasks.tfilterSelected.xAppend().xSet(String("inbox"));
        gui.wizards.wzGroup.visibilty.group.xSet(String("designers"));
        gui.wizards.wzADUsers.isShowOnlyMatching.xSet(true);
        gui.wPlanned.currentDir.xSet(String("/home/me"));
        gui.scheduleWork.groups.tool.lastDate.xSet(2460000);
        gui.wizards.wAdmin.projects.filter.dateStart.xSet(2460000);
        gui.wizards.wAdmin.projects.filter.dateEnd.xSet(2459970);
        gui.appTimesStarted.xSet(gui.appTimesStarted.xGet() + 1);
        gui.dialogSupportLastActivated.xSet(Vimu::TimeStamp::fromISOStr("2026-12-01T10:00:00Z"));
        gui.xStore();
    }
    ConfTest::expectGolden(personal("gui"), "gui.golden.xml");

    GuiConf again;
    ASSERT_EQ(load(again), 0);
    EXPECT_EQ(again.windowMain.presetsDocks.xSize(), 4);
    EXPECT_EQ(text(again.windowMain.presetsDocks[3].name.xGet()), "Mine");
    EXPECT_EQ(again.windowMain.presetsDocks[3].docks.xGet().size(), 3);
    // The side tabs were copied into the personal file at the first change, all ten.
    EXPECT_TRUE(again.verticalTabsHidden.xHasLocal());
    ASSERT_EQ(again.verticalTabsHidden.xSize(), 10);
    EXPECT_EQ(again.verticalTabsHidden[0].hiddenTabs.xSize(), 2);
    EXPECT_EQ(again.verticalTabsHidden[3].hiddenTabs.xSize(), 2);
    EXPECT_EQ(text(again.canban.tabs[0].name.xGet()), "Sprint");
    EXPECT_EQ(again.taskTrack.tabs[0].rowHeight.xGet(), 40);
    EXPECT_EQ(text(again.wizards.wzGroup.visibilty.group.xGet()), "designers");
    EXPECT_EQ(again.dialogLogin.rect(), QRect(10, 20, 300, 200));
    EXPECT_EQ(again.appTimesStarted.xGet(), 1);
}

// A file element that lacks a mandatory value fails the whole file with 6201 and the value's
// path; the built-in document alone is then in force.
TEST_F(GuiConfTest, MandatoryValuesMissing)
{
    struct Case {
        const char* body;
        const char* path;
    };
    const Case cases[] = {
        {"<windowMain><presetsDocks><preset><docks></docks></preset></presetsDocks></windowMain>",
         "/config/windowMain/presetsDocks/preset[3]/name"},
        {"<wPlanned><gant><filterPresets><list><preset><users><user>me</user></users></preset></list>"
         "</filterPresets></gant></wPlanned>",
         "/config/wPlanned/gant/filterPresets/list/preset[0]/name"},
        {"<canban><tabs><tab><name>x</name></tab></tabs></canban>", "/config/canban/tabs/tab[0]/tabId"},
        {"<taskTrack><tabs><tab><tabId>1</tabId><name>x</name></tab></tabs></taskTrack>",
         "/config/taskTrack/tabs/tab[0]/level"},
        {"<tasksProp><propsOrder><prop><columnTag>4</columnTag></prop></propsOrder></tasksProp>",
         "/config/tasksProp/propsOrder/prop[0]/columnKey"},
        {"<canban><universeTabs><universeTab><universeId>3</universeId></universeTab></universeTabs></canban>",
         "/config/canban/universeTabs/universeTab[0]/tabId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        writeConf("user/gui.personal.conf", std::string("<minToTray>1</minToTray>") + c.body);
        GuiConf gui;
        const Vimu::Error failed = loadWithDefaults(gui, GuiConf::defaultsDocument());
        EXPECT_EQ(failed.code(), 6201);
        EXPECT_NE(text(failed.msg()).find(c.path), std::string::npos) << text(failed.msg());
        EXPECT_EQ(gui.minToTray.xGet(), -1);
        EXPECT_EQ(gui.windowMain.presetsDocks.xSize(), 3);
        EXPECT_EQ(text(gui.navigator.tree.columns.xGet()), "navigator_tree.tasks_tree");
    }
    // The program must set them too before the file is written.
    std::filesystem::remove(personal("gui"));
    GuiConf gui;
    ASSERT_EQ(load(gui), 0);
    gui.windowMain.presetsDocks.xAppend();
    EXPECT_VIMU_ERROR(gui.xStore(), 6201, nullptr);
    gui.windowMain.presetsDocks[3].name.xSet(String("named"));
    gui.xStore();
}

TEST_F(GuiConfTest, NewBuildIsNoticedOnce)
{
    {
        GuiConf gui;
        ASSERT_EQ(load(gui), 0);
        EXPECT_TRUE(gui.noteBuild(String("2.1.0")));
        EXPECT_FALSE(gui.noteBuild(String("2.1.0")));
    }
    GuiConf again;
    ASSERT_EQ(load(again), 0);
    EXPECT_EQ(text(again.appBuild.xGet()), "2.1.0");
    EXPECT_FALSE(again.noteBuild(String("2.1.0")));
    EXPECT_TRUE(again.noteBuild(String("2.2.0")));
}

// Every column-set name of the document pairs a view with a built-in default set, through the
// widget library's lookup; a name without a dot is completed with its value's path.
TEST_F(GuiConfTest, ColumnSetNamesPairWithBuiltInSets)
{
    ZoConf::ColumnsConf columns;
    ASSERT_EQ(loadWithDefaults(columns, columnsDefaultsDocument()).code(), 0);
    std::set<std::string> builtIn;
    for (int i = 0; i < columns.defaultColumns.xSize(); ++i)
        builtIn.insert(text(columns.defaultColumns[i].name.xGet()));

    QXmlStreamReader reader(toQString(GuiConf::defaultsDocument()));
    std::set<std::string> instances;
    int names = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("columns"))
            continue;
        const QString name = reader.readElementText(QXmlStreamReader::SkipChildElements);
        if (name.isEmpty())
            continue;
        ++names;
        const QStringList parts = name.split(QLatin1Char('.'));
        ASSERT_EQ(parts.size(), 2) << name.toStdString();
        EXPECT_TRUE(builtIn.count(parts[1].toStdString())) << name.toStdString();
        EXPECT_TRUE(instances.insert(parts[0].toStdString()).second) << "two views share " << name.toStdString();
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_GT(names, 30);

    GuiConf gui;
    ASSERT_EQ(load(gui), 0);
    const Vimu::xmlString* holders[] = {&gui.navigator.tree.columns, &gui.assignedTasks.list.columns,
                                        &gui.interestTasks.list.columns, &gui.addressBar.columns,
                                        &gui.dialogRenameTasks.columns, &gui.search.events.columns,
                                        &gui.wWorkTimer.tasks.columns, &gui.usersStats.tasks.tasks.columns};
    for (const Vimu::xmlString* holder : holders) {
        const ZoConf::ColumnsLookup found = columns.findColumns(*holder);
        ASSERT_NE(found.family, nullptr) << text(holder->xGet());
        EXPECT_EQ(text(holder->xGet()).substr(text(holder->xGet()).find('.') + 1), text(found.family->name.xGet()));
        EXPECT_EQ(text(found.view->name.xGet()), text(holder->xGet()));
    }
    // A view that the document leaves alone names the folder set; its path completes the name.
    const Vimu::xmlString& plain = gui.wPlanned.gant.parentTasksCal.columns;
    EXPECT_EQ(text(plain.xGet()), "tasks_folder");
    const ZoConf::ColumnsLookup completed = columns.findColumns(plain);
    ASSERT_NE(completed.family, nullptr);
    EXPECT_EQ(text(completed.family->name.xGet()), "tasks_folder");
    EXPECT_EQ(text(completed.view->name.xGet()), "config_wPlanned_gant_parentTasksCal_columns.tasks_folder");
}

} // namespace
