#include "panelconf.h"

using GuiRecords::noBytes;
using Vimu::String;

namespace {

// A byte default given as zero-terminated bytes.
void setBytes(Vimu::xmlBinary& value, const char* bytes)
{
    if (bytes)
        value.xSet(Vimu::Buffer<char, 512>(bytes, static_cast<int>(std::char_traits<char>::length(bytes))));
}

} // namespace

XmlWPerms::XmlWPerms(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      splitterPerms(this, "splitterPerms", noBytes()),
      splitterRoles(this, "splitterRoles", noBytes()),
      sizesList(this, "sizesList/column", false),
      sizesPerms(this, "sizesPerms/column", false),
      sortColumn(this, "sortColumn", 0),
      sortOrder(this, "sortOrder", 0)
{
}

XmlWPerms::~XmlWPerms() = default;

XmlWTasksProp::XmlWTasksProp(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      isActivityAss(this, "isActivityAss", String("0")),
      groupAss(this, "groupAss", String("")),
      isActivitySub(this, "isActivitySub", String("0")),
      groupSub(this, "groupSub", String("")),
      costsColumns(this, "costsColumns", String("")),
      ssstate(this, "ssstate", noBytes()),
      tasksLinks(this, "tasksLinks"),
      filterLinks(this, "filterLinks", 0),
      perms(this, "perms"),
      propsOrder(this, "propsOrder/prop", false),
      arrayDisplayType(this, "arrayDisplayType", 0)
{
}

XmlWTasksProp::~XmlWTasksProp() = default;
XmlTaskPropDialog::~XmlTaskPropDialog() = default;
XmlTasksPropDialog::~XmlTasksPropDialog() = default;

XmlWAttachs::XmlWAttachs(Vimu::xmlContainer* parent, const String& key, const String& columns_,
                         const char* thumbDefault)
    : Vimu::xmlStruct(parent, key),
      thumb(this, "thumb", noBytes()),
      columns(this, "columns", columns_),
      columnSet(this, "columnSet"),
      latest(this, "latest", false),
      latestReviews(this, "latestReviews", true),
      onlyVersions(this, "onlyVersions", false),
      onlyApproved(this, "onlyApproved", false)
{
    setBytes(thumb, thumbDefault);
}

XmlWAttachs::~XmlWAttachs() = default;

XmlWEvents::XmlWEvents(Vimu::xmlContainer* parent, const String& key, const char* thumbDefault,
                       const char* splitterDefault, int currentSorting_, int currentDeltaFontSize_)
    : Vimu::xmlStruct(parent, key),
      thumb(this, "thumb", noBytes()),
      aarea(this, "aarea"),
      attachs(this, "attachs", String("")),
      splitter(this, "splitter", noBytes()),
      devent(this, "devent"),
      currentSorting(this, "currentSorting", currentSorting_),
      currentDeltaFontSize(this, "currentDeltaFontSize", currentDeltaFontSize_),
      currentFilterEnabled(this, "currentFilterEnabled", false),
      currentFilterList(this, "currentFilterList/value", false)
{
    setBytes(thumb, thumbDefault);
    setBytes(splitter, splitterDefault);
}

XmlWEvents::~XmlWEvents() = default;

XmlTrackColumnId::XmlTrackColumnId(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), columnKey(this, "columnKey"), columnTag(this, "columnTag")
{
}

XmlTrackColumnId::~XmlTrackColumnId() = default;

XmlTrackColumn::XmlTrackColumn(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), columnId(this, "columnId"), columnWidth(this, "columnWidth")
{
}

XmlTrackColumn::~XmlTrackColumn() = default;

XmlTrackFilter::XmlTrackFilter(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      columnId(this, "columnId"),
      enabled(this, "enabled"),
      compareType(this, "compareType"),
      valueString(this, "valueString", String("")),
      valuesString(this, "valuesString/string", false),
      valueArray(this, "valueArray/number", false)
{
}

XmlTrackFilter::~XmlTrackFilter() = default;

XmlTrackActivity::XmlTrackActivity(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      activityId(this, "activityId"),
      shrink(this, "shrink"),
      filtered(this, "filtered", true),
      tagColumnsOrder(this, "tagColumnsOrder/columnOrder", false),
      tagColumnsWidth(this, "tagColumnsWidth/columnWidth", false),
      tagFilterList(this, "tagFilterList/filter", false)
{
}

XmlTrackActivity::~XmlTrackActivity() = default;

XmlStatData::XmlStatData(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      name(this, "name"),
      widgetType(this, "widgetType", String("table")),
      extraFormat(this, "extraFormat", String("")),
      shrink(this, "shrink", false),
      useQuantity(this, "useQuantity", false),
      columnPrimary(this, "columnPrimary", -2),
      columnSecondary(this, "columnSecondary", -2),
      columnSumm(this, "columnSumm", -2),
      columnsQuantity(this, "columnsQuantity/columnQuantity", false)
{
}

XmlStatData::~XmlStatData() = default;

XmlQmlTab::XmlQmlTab(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      universeId(this, "universeId", -2),
      tabId(this, "tabId"),
      name(this, "name"),
      hideSettings(this, "hideSettings", false),
      sortColumn(this, "sortColumn", -2),
      selectMulti(this, "selectMulti", true),
      showSelected(this, "showSelected", false),
      searchQueries(this, "searchQueries/searchQuery", false)
{
}

XmlQmlTab::~XmlQmlTab() = default;

XmlCanbanTab::XmlCanbanTab(Vimu::xmlContainer* parent, const String& key)
    : XmlQmlTab(parent, key),
      myTasks(this, "myTasks", false),
      layoutMode(this, "layoutMode", 0),
      isRestored(this, "isRestored", false),
      taskIds(this, "taskIds/taskId", false),
      statusIds(this, "statusIds/statusId", false),
      activityIds(this, "activityIds/activityId", false)
{
}

XmlCanbanTab::~XmlCanbanTab() = default;

XmlTrackTab::XmlTrackTab(Vimu::xmlContainer* parent, const String& key)
    : XmlQmlTab(parent, key),
      level(this, "level"),
      rowHeight(this, "rowHeight", 40),
      showStats(this, "showStats", false),
      isRestored(this, "isRestored", false),
      activityIds(this, "activityIds/activityId", false),
      taskIds(this, "taskIds/taskId", false),
      activityColumns(this, "activityColumns/activityColumn", false),
      sortOrder(this, "sortOrder/data", false),
      statWidgets(this, "statWidgets/statWidget", false)
{
}

XmlTrackTab::~XmlTrackTab() = default;

XmlUniverseTabs::XmlUniverseTabs(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), universeId(this, "universeId", -2), tabId(this, "tabId")
{
}

XmlUniverseTabs::~XmlUniverseTabs() = default;

XmlWCanban::XmlWCanban(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      universeTabs(this, "universeTabs/universeTab", false),
      tabs(this, "tabs/tab", false),
      activePage(this, "activePage", -2LL),
      searchQueries(this, "searchQueries/searchQuery", false)
{
}

XmlWCanban::~XmlWCanban() = default;

XmlWTaskTrack::XmlWTaskTrack(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      universeTabs(this, "universeTabs/universeTab", false),
      tabs(this, "tabs/tab", false),
      activePage(this, "activePage", -2LL),
      searchQueries(this, "searchQueries/searchQuery", false)
{
}

XmlWTaskTrack::~XmlWTaskTrack() = default;

XmlFilterPreset::XmlFilterPreset(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      name(this, "name"),
      users(this, "users/user", false),
      projectIds(this, "projectIds/projectId", false),
      activityIds(this, "activityIds/activityId", false)
{
}

XmlFilterPreset::~XmlFilterPreset() = default;

XmlFilterPresets::XmlFilterPresets(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), list(this, "list/preset", false), current(this, "current", -1)
{
}

XmlFilterPresets::~XmlFilterPresets() = default;

XmlGraphicsView::XmlGraphicsView(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      splitter(this, "splitter", noBytes()),
      resaizeActEnable(this, "resaizeActEnable", false),
      showReports(this, "showReports", false),
      showFacts(this, "showFacts", false),
      showDetailedFacts(this, "showDetailedFacts", false),
      disableSlowScroll(this, "disableSlowScroll", false),
      hScrollPos(this, "hScrollPos", 0),
      vScrollPos(this, "vScrollPos", 0),
      scrollMod(this, "scrollMod", 0),
      currentItem(this, "currentItem", String("")),
      rowHeightTree(this, "rowHeightTree", 30),
      rowHeightView(this, "rowHeightView", 30),
      rangeMod(this, "rangeMod", 0),
      scale(this, "scale", -1.0),
      leftPosWidget(this, "leftPosWidget", false),
      currentCalendarDay(this, "currentCalendarDay", -1.0),
      gradientEnable(this, "gradientEnable", false),
      taskNameEnable(this, "taskNameEnable", false),
      nameMod(this, "nameMod", 1),
      schedule(this, "schedule", -2LL),
      tasks(this, "tasks"),
      users(this, "users"),
      assignedTasksCal(this, "assignedTasksCal"),
      parentTasksCal(this, "parentTasksCal"),
      filterPresets(this, "filterPresets")
{
}

XmlGraphicsView::~XmlGraphicsView() = default;

XmlWPlanned::XmlWPlanned(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      currentDir(this, "currentDir", GuiRecords::currentFolder()),
      activTab(this, "activTab", 0),
      gant(this, "gant"),
      links(this, "links"),
      calendar(this, "calendar"),
      maxHeightRow(this, "maxHeightRow", 8),
      plan(this, "plan"),
      planUserTasks(this, "planUserTasks"),
      planNotUserTasks(this, "planNotUserTasks"),
      areaPlanned(this, "areaPlanned"),
      areaLinks(this, "areaLinks"),
      activePage(this, "activePage", -2LL),
      searchQueries(this, "searchQueries/searchQuery", false)
{
}

XmlWPlanned::~XmlWPlanned() = default;

XmlWEventsSearch::XmlWEventsSearch(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      thumb(this, "thumb", noBytes()),
      columns(this, "columns", String("search_messages")),
      columnSet(this, "columnSet")
{
}

XmlWEventsSearch::~XmlWEventsSearch() = default;

XmlWSearch::XmlWSearch(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), tasks(this, "tasks"), events(this, "events"), atatchs(this, "atatchs", String("attachs"))
{
}

XmlWSearch::~XmlWSearch() = default;

XmlWSearchTab::XmlWSearchTab(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), view(this, "view"), id(this, "id", String("")), name(this, "name", String(""))
{
}

XmlWSearchTab::~XmlWSearchTab() = default;

XmlWSearchTabs::XmlWSearchTabs(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      tabWidget(this, "tabWidget"),
      tabs(this, "tabs/tab", false),
      countTabs(this, "countTabs", 1),
      universe(this, "universe", 0),
      name(this, "name", String("")),
      pinned(this, "pinned", false),
      id(this, "id", String(""))
{
}

XmlWSearchTabs::~XmlWSearchTabs() = default;

XmlWSearchPage::XmlWSearchPage(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), universe(this, "universe", 0), id(this, "id", String(""))
{
}

XmlWSearchPage::~XmlWSearchPage() = default;

XmlWMyPagesTabs::XmlWMyPagesTabs(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      folders(this, "folders/folder", false),
      favorite(this, "favorite"),
      pinnedPages(this, "pinnedPages/page", false)
{
}

XmlWMyPagesTabs::~XmlWMyPagesTabs() = default;

XmlWAddressBar::XmlWAddressBar(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      columns(this, "columns", String("")),
      thumb(this, "thumb", 24),
      columnsSet(this, "columnsSet")
{
}

XmlWAddressBar::~XmlWAddressBar() = default;

XmlFilterPropUsers::XmlFilterPropUsers(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), isActivity(this, "isActivity", String("0")), group(this, "group", String(""))
{
}

XmlFilterPropUsers::~XmlFilterPropUsers() = default;

XmlTaskTimer::XmlTaskTimer(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), task(this, "task", -2LL), time(this, "time", 0)
{
}

XmlTaskTimer::~XmlTaskTimer() = default;

XmlTasksCommander::XmlTasksCommander(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      navigatorLeft(this, "navigatorLeft"),
      navigatorRight(this, "navigatorRight"),
      tasksPropLeft(this, "tasksPropLeft"),
      tasksPropRight(this, "tasksPropRight"),
      forumLeft(this, "forumLeft"),
      forumRight(this, "forumRight"),
      splitter(this, "splitter", noBytes()),
      taskLeft(this, "taskLeft", -2LL),
      taskRight(this, "taskRight", -2LL),
      searchLeft(this, "searchLeft"),
      searchRight(this, "searchRight"),
      crossPanel(this, "crossPanel", false),
      commandLine(this, "commandLine")
{
}

XmlTasksCommander::~XmlTasksCommander() = default;
