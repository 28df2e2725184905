// The state records of the main window and of the windows that only the GUI configuration
// holds: the tabbed main window with its dock presets, the hidden side tabs, the first-run
// flags of the docks; the work-schedule, statistics, activity report and user tracking
// windows; the template, gallery, plug-in and column-preset windows.
#pragma once

#include "dialogconf.h"

// One named dock layout; a stored preset must hold its name.
class XmlDocks : public Vimu::xmlStruct {
public:
    XmlDocks(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlDocks() override;

    Vimu::xmlString name;
    Vimu::xmlBinary docks;
};

// The part of the main window's record that every main window has.
class XmlMainWindow : public Vimu::xmlStruct {
public:
    XmlMainWindow(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlMainWindow() override;

    ZoConf::XmlFullWindow window;
    Vimu::xmlBinary sdocks;
    // The checkable actions "Indicate critical issues", "Show deleted tasks and messages" and
    // "Show archived tasks".
    Vimu::xmlBool indicateBad;
    Vimu::xmlBool visDelete;
    Vimu::xmlBool visArchive;
    // Accumulative: the presets of the global file come first.
    Vimu::xmlArray<XmlDocks> presetsDocks;
    Vimu::xmlBool isFixedDocks;
    Vimu::xmlBool isCheckPyPellora;
    Vimu::xmlBool pyConsole;
    Vimu::xmlInt scrollHint;
    Vimu::xmlInt posTabs;
};

// The tabbed main window.
class XmlTabStyleMainWindow : public XmlMainWindow {
public:
    XmlTabStyleMainWindow(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTabStyleMainWindow() override;

    // The tool-bar and dock layout as the window saves it; given back only when not empty.
    Vimu::xmlBinary toolbars;
    ZoConf::XmlMultiAttachArea mainArea;
    Vimu::xmlArray<ZoConf::XmlMultiAttachArea> tabsArea;
    XmlWNavigator navigatorTaskTracking;
    XmlWTasksProp propDetached;
    XmlWEvents forumDetached;
    XmlGraphicsView linksDetached;
};

// The hidden tabs of one vertical tab bar.
class XmlTabProperties : public Vimu::xmlStruct {
public:
    XmlTabProperties(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTabProperties() override;

    Vimu::xmlArray<Vimu::xmlString> hiddenTabs;
    // -1 for none.
    Vimu::xmlInt tabIndex;
};

// First-run flags of the dock set-up.
class XmlNewItemInit : public Vimu::xmlStruct {
public:
    XmlNewItemInit(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlNewItemInit() override;

    Vimu::xmlBool firstAdministrativeTools;
    Vimu::xmlBool firstPythonTools;
    Vimu::xmlBool firstActivitiesDock;
    Vimu::xmlBool firstUsersDock;
};

// ---- Schedules, statistics, reports ----

// The schedule tool bar; "lastDate" defaults to the day the record is built.
class XmlToolScheduleWork : public Vimu::xmlStruct {
public:
    XmlToolScheduleWork(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlToolScheduleWork() override;

    // A Julian day number.
    Vimu::xmlInt lastDate;
    Vimu::xmlInt typeRange;
};

class XmlWScheduleGroups : public Vimu::xmlStruct {
public:
    XmlWScheduleGroups(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWScheduleGroups() override;

    XmlToolScheduleWork tool;
    Vimu::xmlInt hHeaderWidth;
    Vimu::xmlInt vHeaderWidth;
    ZoConf::XmlMatrix matrix;
    Vimu::xmlBinary splitter;
    Vimu::xmlBinary splitterViewer;
    XmlViewerSchedules schedules;
    Vimu::xmlString groupFilter;
    Vimu::xmlString activityFilter;
};

class XmlWScheduleUsers : public Vimu::xmlStruct {
public:
    XmlWScheduleUsers(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWScheduleUsers() override;

    Vimu::xmlBinary splitter;
    XmlViewerUsers users;
    Vimu::xmlString cols;
};

class XmlWScheduleDefault : public Vimu::xmlStruct {
public:
    XmlWScheduleDefault(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWScheduleDefault() override;

    Vimu::xmlBinary splitter;
    Vimu::xmlBinary universe;
    Vimu::xmlBinary columns;
};

class XmlWScheduleWork : public Vimu::xmlStruct {
public:
    XmlWScheduleWork(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWScheduleWork() override;

    ZoConf::XmlFullWindow window;
    Vimu::xmlInt tab;
    XmlWScheduleGroups groups;
    XmlWScheduleUsers users;
    XmlWScheduleDefault universes;
};

class XmlWTasksStats : public Vimu::xmlStruct {
public:
    XmlWTasksStats(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTasksStats() override;

    XmlWTasks tasks;
    Vimu::xmlInt preset;
};

// The common part of the project and user statistics windows.
class XmlWStats : public Vimu::xmlStruct {
public:
    XmlWStats(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWStats() override;

    ZoConf::XmlFullWindow window;
    XmlWTasksStats tasks;
    Vimu::xmlBinary splitter;
    Vimu::xmlBool visDel;
    Vimu::xmlInt level;
    Vimu::xmlInt preset;
    Vimu::xmlInt dateStart;
    Vimu::xmlInt dateEnd;
};

class XmlWProjectStats : public XmlWStats {
public:
    XmlWProjectStats(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWProjectStats() override;

    XmlViewerProjects items;
};

class XmlWUserStats : public XmlWStats {
public:
    XmlWUserStats(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWUserStats() override;

    XmlViewerUsers items;
    Vimu::xmlInt typeStats;
    Vimu::xmlInt rateTakenStats;
};

class XmlWPyProjectToStats : public Vimu::xmlStruct {
public:
    XmlWPyProjectToStats(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWPyProjectToStats() override;

    ZoConf::XmlWindow window;
    Vimu::xmlInt64 project;
    Vimu::xmlInt dateStart;
    Vimu::xmlInt dateEnd;
};

class XmlWTasksActivityReport : public Vimu::xmlStruct {
public:
    XmlWTasksActivityReport(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTasksActivityReport() override;

    XmlWTasks list;
};

class XmlWActivityReport : public Vimu::xmlStruct {
public:
    XmlWActivityReport(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWActivityReport() override;

    XmlWTasksActivityReport tasks;
    ZoConf::XmlAttachArea aarea;
    Vimu::xmlBool isShowAllocated;
    Vimu::xmlArray<Vimu::xmlInt64> savedTasks;
    Vimu::xmlInt level;
    Vimu::xmlBool ignoreContainer;
};

class XmlWTasksUserTrack : public Vimu::xmlStruct {
public:
    XmlWTasksUserTrack(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTasksUserTrack() override;

    XmlWTasks list;
};

class XmlWUserTrack : public Vimu::xmlStruct {
public:
    XmlWUserTrack(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWUserTrack() override;

    XmlWTasksUserTrack tasks;
    XmlViewerUsers users;
    Vimu::xmlArray<Vimu::xmlInt64> statuses;
};

// ---- Windows of the GUI configuration alone ----

class XmlTemplatesDialog : public Vimu::xmlStruct {
public:
    XmlTemplatesDialog(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTemplatesDialog() override;

    ZoConf::XmlWindow window;
    Vimu::xmlArray<XmlUniverseIndex> defaultIndexes;
};

class XmlNewTemplateDialog : public Vimu::xmlStruct {
public:
    // 0x3004F.
    static constexpr int defaultFlagSet = 196687;

    XmlNewTemplateDialog(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlNewTemplateDialog() override;

    ZoConf::XmlWindow window;
    Vimu::xmlInt defaultFlags;
};

// The followed tasks dock.
class XmlWInterestTasks : public Vimu::xmlStruct {
public:
    XmlWInterestTasks(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWInterestTasks() override;

    XmlWTasksTreeFilter list;
    Vimu::xmlBool showFav;
};

class XmlMultiTasksDialog : public Vimu::xmlStruct {
public:
    XmlMultiTasksDialog(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlMultiTasksDialog() override;

    ZoConf::XmlWindow window;
    XmlTaskPropDialog taskProp;
};

// The attachment gallery.
class XmlGallery : public Vimu::xmlStruct {
public:
    XmlGallery(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlGallery() override;

    ZoConf::XmlFullWindow window;
    Vimu::xmlArray<ZoConf::XmlAttachArea> areas;
};

class XmlViewersEditor : public XmlWindowOnly {
public:
    using XmlWindowOnly::XmlWindowOnly;
    ~XmlViewersEditor() override;
};

class XmlDeveloperPlugins : public XmlWindowOnly {
public:
    using XmlWindowOnly::XmlWindowOnly;
    ~XmlDeveloperPlugins() override;
};

class XmlUserPlugins : public XmlWindowOnly {
public:
    using XmlWindowOnly::XmlWindowOnly;
    ~XmlUserPlugins() override;
};

// The column presets of every task widget.
class XmlColumns : public Vimu::xmlStruct {
public:
    XmlColumns(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlColumns() override;

    Vimu::xmlArray<XmlWidgetColumns> columns;
};
