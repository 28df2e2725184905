// The state records of the panels that show one task in depth and of the page docks: the
// task properties panel and its permissions table, the forum with its attachment list, the
// Kanban and task-tracking docks with their tabs and tracking columns, the graphics views of
// the plan, Gantt, links and calendar pages, the planning window, the search panel and search
// tabs, "My Pages", the address bar and the two-panel task commander.
#pragma once

#include "taskviewconf.h"

// The permissions table of a task, a wizard or the universe page.
class XmlWPerms : public Vimu::xmlStruct {
public:
    XmlWPerms(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWPerms() override;

    Vimu::xmlBinary splitterPerms;
    Vimu::xmlBinary splitterRoles;
    Vimu::xmlArray<Vimu::xmlInt> sizesList;
    Vimu::xmlArray<Vimu::xmlInt> sizesPerms;
    Vimu::xmlInt sortColumn;
    Vimu::xmlInt sortOrder;
};

// The task properties panel.
class XmlWTasksProp : public Vimu::xmlStruct {
public:
    XmlWTasksProp(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTasksProp() override;

    Vimu::xmlString isActivityAss;
    Vimu::xmlString groupAss;
    Vimu::xmlString isActivitySub;
    Vimu::xmlString groupSub;
    Vimu::xmlString costsColumns;
    Vimu::xmlBinary ssstate;
    XmlWTasks tasksLinks;
    Vimu::xmlInt filterLinks;
    XmlWPerms perms;
    Vimu::xmlArray<XmlTasksProp> propsOrder;
    Vimu::xmlInt arrayDisplayType;
};

// The properties panel inside a task dialog; a type of its own so that its keeper is the
// dialog's, not the dock's.
class XmlTaskPropDialog : public XmlWTasksProp {
public:
    using XmlWTasksProp::XmlWTasksProp;
    ~XmlTaskPropDialog() override;
};

// The properties panel opened for editing.
class XmlTasksPropDialog : public XmlWTasksProp {
public:
    using XmlWTasksProp::XmlWTasksProp;
    ~XmlTasksPropDialog() override;
};

// The attachment list of a forum or of a search.
class XmlWAttachs : public Vimu::xmlStruct {
public:
    // `columns`: the column set the holder gives the list; `thumbDefault`, when given, the
    // zero-terminated bytes of the view's saved state.
    XmlWAttachs(Vimu::xmlContainer* parent, const Vimu::String& key, const Vimu::String& columns,
                const char* thumbDefault = nullptr);
    ~XmlWAttachs() override;

    Vimu::xmlBinary thumb;
    Vimu::xmlString columns;
    ZoConf::XmlColumnsView columnSet;
    Vimu::xmlBool latest;
    Vimu::xmlBool latestReviews;
    Vimu::xmlBool onlyVersions;
    Vimu::xmlBool onlyApproved;
};

// The forum panel of a task. Every holder builds it with no byte defaults and 0 for the
// sorting and the font size change.
class XmlWEvents : public Vimu::xmlStruct {
public:
    XmlWEvents(Vimu::xmlContainer* parent, const Vimu::String& key, const char* thumbDefault = nullptr,
               const char* splitterDefault = nullptr, int currentSorting = 0, int currentDeltaFontSize = 0);
    ~XmlWEvents() override;

    Vimu::xmlBinary thumb;
    ZoConf::XmlAttachArea aarea;
    XmlWAttachs attachs;
    Vimu::xmlBinary splitter;
    XmlDEvent devent;
    Vimu::xmlInt currentSorting;
    Vimu::xmlInt currentDeltaFontSize;
    Vimu::xmlBool currentFilterEnabled;
    Vimu::xmlArray<Vimu::xmlInt> currentFilterList;
};

// Tracking columns: a built-in column by key or a tag column by tag id, with every
// identifying value mandatory.
class XmlTrackColumnId : public Vimu::xmlStruct {
public:
    XmlTrackColumnId(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTrackColumnId() override;

    Vimu::xmlInt columnKey;
    Vimu::xmlInt64 columnTag;
};

class XmlTrackColumn : public Vimu::xmlStruct {
public:
    XmlTrackColumn(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTrackColumn() override;

    XmlTrackColumnId columnId;
    Vimu::xmlInt columnWidth;
};

class XmlTrackFilter : public Vimu::xmlStruct {
public:
    XmlTrackFilter(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTrackFilter() override;

    XmlTrackColumnId columnId;
    Vimu::xmlBool enabled;
    Vimu::xmlInt compareType;
    Vimu::xmlString valueString;
    Vimu::xmlArray<Vimu::xmlString> valuesString;
    Vimu::xmlArray<Vimu::xmlInt64> valueArray;
};

// The column block of one activity on a tracking tab.
class XmlTrackActivity : public Vimu::xmlStruct {
public:
    XmlTrackActivity(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTrackActivity() override;

    Vimu::xmlInt64 activityId;
    Vimu::xmlBool shrink;
    Vimu::xmlBool filtered;
    Vimu::xmlArray<XmlTrackColumnId> tagColumnsOrder;
    Vimu::xmlArray<XmlTrackColumn> tagColumnsWidth;
    Vimu::xmlArray<XmlTrackFilter> tagFilterList;
};

// One statistics widget of a tracking tab.
class XmlStatData : public Vimu::xmlStruct {
public:
    XmlStatData(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlStatData() override;

    Vimu::xmlString name;
    Vimu::xmlString widgetType;
    Vimu::xmlString extraFormat;
    Vimu::xmlBool shrink;
    Vimu::xmlBool useQuantity;
    Vimu::xmlInt columnPrimary;
    Vimu::xmlInt columnSecondary;
    Vimu::xmlInt columnSumm;
    Vimu::xmlArray<Vimu::xmlInt> columnsQuantity;
};

// One tab of a QML page; a stored tab must hold its id and name.
class XmlQmlTab : public Vimu::xmlStruct {
public:
    XmlQmlTab(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlQmlTab() override;

    Vimu::xmlInt universeId;
    Vimu::xmlInt64 tabId;
    Vimu::xmlString name;
    Vimu::xmlBool hideSettings;
    Vimu::xmlInt sortColumn;
    Vimu::xmlBool selectMulti;
    Vimu::xmlBool showSelected;
    Vimu::xmlArray<Vimu::xmlString> searchQueries;
};

class XmlCanbanTab : public XmlQmlTab {
public:
    XmlCanbanTab(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlCanbanTab() override;

    Vimu::xmlBool myTasks;
    Vimu::xmlInt layoutMode;
    // Carried over into the Kanban page's saved pages.
    Vimu::xmlBool isRestored;
    Vimu::xmlArray<Vimu::xmlInt64> taskIds;
    Vimu::xmlArray<Vimu::xmlInt64> statusIds;
    Vimu::xmlArray<Vimu::xmlInt64> activityIds;
};

class XmlTrackTab : public XmlQmlTab {
public:
    XmlTrackTab(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTrackTab() override;

    Vimu::xmlInt level;
    Vimu::xmlInt rowHeight;
    Vimu::xmlBool showStats;
    Vimu::xmlBool isRestored;
    Vimu::xmlArray<Vimu::xmlInt64> activityIds;
    Vimu::xmlArray<Vimu::xmlInt64> taskIds;
    Vimu::xmlArray<XmlTrackActivity> activityColumns;
    Vimu::xmlArray<Vimu::xmlInt> sortOrder;
    Vimu::xmlArray<XmlStatData> statWidgets;
};

// The tab that was active in one universe.
class XmlUniverseTabs : public Vimu::xmlStruct {
public:
    XmlUniverseTabs(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlUniverseTabs() override;

    Vimu::xmlInt universeId;
    Vimu::xmlInt64 tabId;
};

class XmlWCanban : public Vimu::xmlStruct {
public:
    XmlWCanban(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWCanban() override;

    Vimu::xmlArray<XmlUniverseTabs> universeTabs;
    Vimu::xmlArray<XmlCanbanTab> tabs;
    Vimu::xmlInt64 activePage;
    Vimu::xmlArray<Vimu::xmlString> searchQueries;
};

class XmlWTaskTrack : public Vimu::xmlStruct {
public:
    XmlWTaskTrack(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTaskTrack() override;

    Vimu::xmlArray<XmlUniverseTabs> universeTabs;
    Vimu::xmlArray<XmlTrackTab> tabs;
    Vimu::xmlInt64 activePage;
    Vimu::xmlArray<Vimu::xmlString> searchQueries;
};

// One named filter of a graphics view; a stored preset must hold its name.
class XmlFilterPreset : public Vimu::xmlStruct {
public:
    XmlFilterPreset(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlFilterPreset() override;

    Vimu::xmlString name;
    Vimu::xmlArray<Vimu::xmlString> users;
    Vimu::xmlArray<Vimu::xmlInt64> projectIds;
    Vimu::xmlArray<Vimu::xmlInt64> activityIds;
};

class XmlFilterPresets : public Vimu::xmlStruct {
public:
    XmlFilterPresets(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlFilterPresets() override;

    Vimu::xmlArray<XmlFilterPreset> list;
    // Index of the current preset; -1 for none.
    Vimu::xmlInt current;
};

// The graphics view of the plan, Gantt, links and calendar pages.
class XmlGraphicsView : public Vimu::xmlStruct {
public:
    XmlGraphicsView(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlGraphicsView() override;

    Vimu::xmlBinary splitter;
    Vimu::xmlBool resaizeActEnable;
    Vimu::xmlBool showReports;
    Vimu::xmlBool showFacts;
    Vimu::xmlBool showDetailedFacts;
    Vimu::xmlBool disableSlowScroll;
    Vimu::xmlInt hScrollPos;
    Vimu::xmlInt vScrollPos;
    Vimu::xmlInt scrollMod;
    Vimu::xmlString currentItem;
    Vimu::xmlInt rowHeightTree;
    Vimu::xmlInt rowHeightView;
    Vimu::xmlInt rangeMod;
    // 0 or less: the chart takes its scale from its default range.
    Vimu::xmlDouble scale;
    Vimu::xmlBool leftPosWidget;
    // Seconds since the epoch; -1.0 for today.
    Vimu::xmlDouble currentCalendarDay;
    Vimu::xmlBool gradientEnable;
    Vimu::xmlBool taskNameEnable;
    // 0 name, 1 name and parent, 2 the whole path.
    Vimu::xmlInt nameMod;
    Vimu::xmlInt64 schedule;
    XmlWTasks tasks;
    XmlViewerUsers users;
    XmlWAssignedTasks assignedTasksCal;
    XmlWTasks parentTasksCal;
    XmlFilterPresets filterPresets;
};

// The planning window.
class XmlWPlanned : public Vimu::xmlStruct {
public:
    XmlWPlanned(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWPlanned() override;

    ZoConf::XmlFullWindow window;
    Vimu::xmlString currentDir;
    Vimu::xmlInt activTab;
    XmlGraphicsView gant;
    XmlGraphicsView links;
    XmlGraphicsView calendar;
    Vimu::xmlInt maxHeightRow;
    XmlGraphicsView plan;
    XmlWTasks planUserTasks;
    XmlWTasksTreeFilter planNotUserTasks;
    ZoConf::XmlAttachArea areaPlanned;
    ZoConf::XmlAttachArea areaLinks;
    Vimu::xmlInt64 activePage;
    Vimu::xmlArray<Vimu::xmlString> searchQueries;
};

// The message results of a search.
class XmlWEventsSearch : public Vimu::xmlStruct {
public:
    XmlWEventsSearch(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWEventsSearch() override;

    Vimu::xmlBinary thumb;
    Vimu::xmlString columns;
    ZoConf::XmlColumnsView columnSet;
};

// One search panel: task, message and file results. The file results lie under "atatchs".
class XmlWSearch : public Vimu::xmlStruct {
public:
    XmlWSearch(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWSearch() override;

    XmlWTasksFiltered tasks;
    XmlWEventsSearch events;
    XmlWAttachs atatchs;
};

class XmlWSearchTab : public Vimu::xmlStruct {
public:
    XmlWSearchTab(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWSearchTab() override;

    XmlWSearch view;
    Vimu::xmlString id;
    Vimu::xmlString name;
};

// A set of search tabs: the search dock's, the favourites, or a folder of "My Pages".
class XmlWSearchTabs : public Vimu::xmlStruct {
public:
    XmlWSearchTabs(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWSearchTabs() override;

    ZoConf::XmlTabWidget tabWidget;
    Vimu::xmlArray<XmlWSearchTab> tabs;
    Vimu::xmlInt countTabs;
    Vimu::xmlInt universe;
    Vimu::xmlString name;
    Vimu::xmlBool pinned;
    Vimu::xmlString id;
};

// One pinned page.
class XmlWSearchPage : public Vimu::xmlStruct {
public:
    XmlWSearchPage(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWSearchPage() override;

    Vimu::xmlInt universe;
    Vimu::xmlString id;
};

class XmlWMyPagesTabs : public Vimu::xmlStruct {
public:
    XmlWMyPagesTabs(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWMyPagesTabs() override;

    Vimu::xmlArray<XmlWSearchTabs> folders;
    XmlWSearchTabs favorite;
    Vimu::xmlArray<XmlWSearchPage> pinnedPages;
};

// The address bar. Its "thumb" is the icon height, and its columns lie under "columnsSet".
class XmlWAddressBar : public Vimu::xmlStruct {
public:
    XmlWAddressBar(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWAddressBar() override;

    Vimu::xmlString columns;
    Vimu::xmlInt thumb;
    ZoConf::XmlColumnsView columnsSet;
};

// The user filter of the properties panel's user lists.
class XmlFilterPropUsers : public Vimu::xmlStruct {
public:
    XmlFilterPropUsers(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlFilterPropUsers() override;

    Vimu::xmlString isActivity;
    Vimu::xmlString group;
};

// One task's timer of the work timer.
class XmlTaskTimer : public Vimu::xmlStruct {
public:
    XmlTaskTimer(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTaskTimer() override;

    Vimu::xmlInt64 task;
    Vimu::xmlInt time;
};

// The two-panel task manager; every panel member comes as a left and a right pair.
class XmlTasksCommander : public Vimu::xmlStruct {
public:
    XmlTasksCommander(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTasksCommander() override;

    ZoConf::XmlFullWindow window;
    XmlWNavigator navigatorLeft;
    XmlWNavigator navigatorRight;
    XmlWTasksProp tasksPropLeft;
    XmlWTasksProp tasksPropRight;
    XmlWEvents forumLeft;
    XmlWEvents forumRight;
    Vimu::xmlBinary splitter;
    Vimu::xmlInt64 taskLeft;
    Vimu::xmlInt64 taskRight;
    XmlWSearch searchLeft;
    XmlWSearch searchRight;
    Vimu::xmlBool crossPanel;
    XmlWAddressBar commandLine;
};
