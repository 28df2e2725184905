#include "windowconf.h"

using GuiRecords::noBytes;
using Vimu::String;

XmlDocks::XmlDocks(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), name(this, "name"), docks(this, "docks", noBytes())
{
}

XmlDocks::~XmlDocks() = default;

XmlMainWindow::XmlMainWindow(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      sdocks(this, "sdocks", noBytes()),
      indicateBad(this, "indicateBad", false),
      visDelete(this, "visDelete", false),
      visArchive(this, "visArchive", false),
      presetsDocks(this, "presetsDocks/preset", true),
      isFixedDocks(this, "isFixedDocks", true),
      isCheckPyPellora(this, "isCheckPyPellora", false),
      pyConsole(this, "pyConsole", false),
      scrollHint(this, "scrollHint", 0),
      posTabs(this, "posTabs", 0)
{
}

XmlMainWindow::~XmlMainWindow() = default;

XmlTabStyleMainWindow::XmlTabStyleMainWindow(Vimu::xmlContainer* parent, const String& key)
    : XmlMainWindow(parent, key),
      toolbars(this, "toolbars", noBytes()),
      mainArea(this, "mainArea"),
      tabsArea(this, "tabsArea/tab", false),
      navigatorTaskTracking(this, "navigatorTaskTracking"),
      propDetached(this, "propDetached"),
      forumDetached(this, "forumDetached"),
      linksDetached(this, "linksDetached")
{
}

XmlTabStyleMainWindow::~XmlTabStyleMainWindow() = default;

XmlTabProperties::XmlTabProperties(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), hiddenTabs(this, "hiddenTabs/tabs", false), tabIndex(this, "tabIndex", -1)
{
}

XmlTabProperties::~XmlTabProperties() = default;

XmlNewItemInit::XmlNewItemInit(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      firstAdministrativeTools(this, "firstAdministrativeTools", true),
      firstPythonTools(this, "firstPythonTools", true),
      firstActivitiesDock(this, "firstActivitiesDock", true),
      firstUsersDock(this, "firstUsersDock", true)
{
}

XmlNewItemInit::~XmlNewItemInit() = default;

XmlToolScheduleWork::XmlToolScheduleWork(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      lastDate(this, "lastDate", GuiRecords::todayJulianDay()),
      typeRange(this, "typeRange", 1)
{
}

XmlToolScheduleWork::~XmlToolScheduleWork() = default;

XmlWScheduleGroups::XmlWScheduleGroups(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      tool(this, "tool"),
      hHeaderWidth(this, "hHeaderWidth", 35),
      vHeaderWidth(this, "vHeaderWidth", 60),
      matrix(this, "matrix"),
      splitter(this, "splitter", noBytes()),
      splitterViewer(this, "splitterViewer", noBytes()),
      schedules(this, "schedules"),
      groupFilter(this, "groupFilter", String("")),
      activityFilter(this, "activityFilter", String(""))
{
}

XmlWScheduleGroups::~XmlWScheduleGroups() = default;

XmlWScheduleUsers::XmlWScheduleUsers(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), splitter(this, "splitter", noBytes()), users(this, "users"), cols(this, "cols", String(""))
{
}

XmlWScheduleUsers::~XmlWScheduleUsers() = default;

XmlWScheduleDefault::XmlWScheduleDefault(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      splitter(this, "splitter", noBytes()),
      universe(this, "universe", noBytes()),
      columns(this, "columns", noBytes())
{
}

XmlWScheduleDefault::~XmlWScheduleDefault() = default;

XmlWScheduleWork::XmlWScheduleWork(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      tab(this, "tab", 0),
      groups(this, "groups"),
      users(this, "users"),
      universes(this, "universes")
{
}

XmlWScheduleWork::~XmlWScheduleWork() = default;

XmlWTasksStats::XmlWTasksStats(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), tasks(this, "tasks"), preset(this, "preset", 1)
{
}

XmlWTasksStats::~XmlWTasksStats() = default;

XmlWStats::XmlWStats(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      tasks(this, "tasks"),
      splitter(this, "splitter", noBytes()),
      visDel(this, "visDel", false),
      level(this, "level", 2),
      preset(this, "preset", 4),
      dateStart(this, "dateStart", 0),
      dateEnd(this, "dateEnd", 0)
{
}

XmlWStats::~XmlWStats() = default;

XmlWProjectStats::XmlWProjectStats(Vimu::xmlContainer* parent, const String& key)
    : XmlWStats(parent, key), items(this, "items")
{
}

XmlWProjectStats::~XmlWProjectStats() = default;

XmlWUserStats::XmlWUserStats(Vimu::xmlContainer* parent, const String& key)
    : XmlWStats(parent, key), items(this, "items"), typeStats(this, "typeStats", 1), rateTakenStats(this, "rateTakenStats", 15)
{
}

XmlWUserStats::~XmlWUserStats() = default;

XmlWPyProjectToStats::XmlWPyProjectToStats(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      project(this, "project", -2LL),
      dateStart(this, "dateStart", 0),
      dateEnd(this, "dateEnd", 0)
{
}

XmlWPyProjectToStats::~XmlWPyProjectToStats() = default;

XmlWTasksActivityReport::XmlWTasksActivityReport(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), list(this, "list")
{
}

XmlWTasksActivityReport::~XmlWTasksActivityReport() = default;

XmlWActivityReport::XmlWActivityReport(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      tasks(this, "tasks"),
      aarea(this, "aarea"),
      isShowAllocated(this, "isShowAllocated", true),
      savedTasks(this, "savedTasks/task", false),
      level(this, "level", 0),
      ignoreContainer(this, "ignoreContainer", false)
{
}

XmlWActivityReport::~XmlWActivityReport() = default;

XmlWTasksUserTrack::XmlWTasksUserTrack(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), list(this, "list")
{
}

XmlWTasksUserTrack::~XmlWTasksUserTrack() = default;

XmlWUserTrack::XmlWUserTrack(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), tasks(this, "tasks"), users(this, "users"), statuses(this, "statuses/status", false)
{
}

XmlWUserTrack::~XmlWUserTrack() = default;

XmlTemplatesDialog::XmlTemplatesDialog(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window"), defaultIndexes(this, "defaultIndexes/index", false)
{
}

XmlTemplatesDialog::~XmlTemplatesDialog() = default;

XmlNewTemplateDialog::XmlNewTemplateDialog(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window"), defaultFlags(this, "defaultFlags", defaultFlagSet)
{
}

XmlNewTemplateDialog::~XmlNewTemplateDialog() = default;

XmlWInterestTasks::XmlWInterestTasks(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), list(this, "list"), showFav(this, "showFav", false)
{
}

XmlWInterestTasks::~XmlWInterestTasks() = default;

XmlMultiTasksDialog::XmlMultiTasksDialog(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window"), taskProp(this, "taskProp")
{
}

XmlMultiTasksDialog::~XmlMultiTasksDialog() = default;

XmlGallery::XmlGallery(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window"), areas(this, "areas/area", false)
{
}

XmlGallery::~XmlGallery() = default;

XmlViewersEditor::~XmlViewersEditor() = default;
XmlDeveloperPlugins::~XmlDeveloperPlugins() = default;
XmlUserPlugins::~XmlUserPlugins() = default;

XmlColumns::XmlColumns(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), columns(this, "columns/column", false)
{
}

XmlColumns::~XmlColumns() = default;
