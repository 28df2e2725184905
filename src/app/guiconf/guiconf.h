// The GUI configuration: the user's interface state and preferences, a double root "gui"
// (gui.conf, gui.personal.conf) holding the state record of every window, dialog, dock and
// embedded view. It loads over a built-in defaults document that gives the values differing
// from the records' own defaults (the main window maximised, the dock presets, the column set
// of every task view, the hidden side tabs, ...).
//
//     GuiConf gui;
//     const Vimu::Error failed = loadWithDefaults(gui, GuiConf::defaultsDocument());
//     if (failed.code() != 0)
//         warn(failed);                          // the built-in document alone is in force
//     if (gui.noteBuild(appVersion))
//         ...                                    // a new program build runs
//
// GUI thread, like the windows that bind its records.
#pragma once

#include "windowconf.h"

#include <vimu/error.h>
#include <vimu/xmlroot.h>

class GuiConf : public Vimu::xmlDoubleRoot {
public:
    GuiConf();
    ~GuiConf() override;

    // The built-in defaults document.
    static const Vimu::String& defaultsDocument();

    // Writes `version` into "appBuild" and stores the root when the last program that ran
    // with this configuration was another build; true then.
    bool noteBuild(const Vimu::String& version);

    Vimu::xmlBool defaultLogging;
    // Closing the main window: -1 asks once, 1 minimises to the tray, other values close.
    Vimu::xmlInt minToTray;
    Vimu::xmlInt enableBalloon;
    Vimu::xmlInt useOldTracking;
    // The folder last used in a file dialog.
    Vimu::xmlString currentDir;
    Vimu::xmlInt universeId;
    Vimu::xmlString urlPelloraForum;
    // Holds %1 for the language.
    Vimu::xmlString urlPelloraProblem;
    Vimu::xmlInt newVersion;
    Vimu::xmlString dateQueryUpdate;
    ZoConf::XmlWindow dialogLogin;
    ZoConf::XmlWindow dialogConnectOptions;
    ZoConf::XmlWindow dialogForgot;
    ZoConf::XmlWindow dialogNewAccount;
    ZoConf::XmlWindow dialogProfileUser;
    ZoConf::XmlWindow dialogChangePass;
    ZoConf::XmlWindow dialogChangeNotifies;
    ZoConf::XmlWindow dialogUniRemove;
    ZoConf::XmlWindow dialogPlaylist;
    ZoConf::XmlWindow dialogTaskProp;
    XmlDublicateTaskDialog dialogDublicateTask;
    ZoConf::XmlWindow dialogPreferences;
    ZoConf::XmlWindow dialogAfterDownload;
    ZoConf::XmlWindow dialogAfterExport;
    ZoConf::XmlWindow dialogNewLogin;
    ZoConf::XmlWindow dialogSelectADUser;
    ZoConf::XmlWindow dialogHelp;
    ZoConf::XmlWindow dialogScheduleDay;
    ZoConf::XmlWindow dialogNewSchedulePlan;
    ZoConf::XmlWindow dialogAssignSchedule;
    ZoConf::XmlWindow dialogProjectDelete;
    ZoConf::XmlWindow dialogSettingsPaste;
    ZoConf::XmlWindow dialogPerms;
    ZoConf::XmlWindow dialogRoles;
    XmlGroupsUsers dialogGroupsUsers;
    ZoConf::XmlWindow dialogHba;
    ZoConf::XmlWindow dialogLdap;
    ZoConf::XmlWindow dialogNewTaskCalendar;
    XmlTemplatesDialog dialogTemplates;
    XmlNewTemplateDialog dialogNewTemplate;
    ZoConf::XmlWindow debugTestModels;
    XmlTabStyleMainWindow windowMain;
    XmlWNavigator navigator;
    XmlWAddressBar addressBar;
    XmlWAssignedTasks assignedTasks;
    XmlWInterestTasks interestTasks;
    XmlWEvents events;
    XmlWTasksProp tasksProp;
    XmlTasksPropDialog tasksPropEdit;
    XmlTaskDialog taskNew;
    XmlMultiTasksDialog multiTasksNew;
    XmlWCanban canban;
    XmlWTaskTrack taskTrack;
    XmlWSearch search;
    Vimu::xmlArray<XmlTabProperties> verticalTabsHidden;
    XmlWSearchTabs searchTabs;
    XmlWMyPagesTabs mypages;
    XmlWScheduleWork scheduleWork;
    XmlWProjectStats projectsStats;
    XmlWUserStats usersStats;
    XmlWActivityReport activityReports;
    XmlWUserTrack userTrack;
    Vimu::xmlInt downloadFileAction;
    Vimu::xmlInt afterExportAction;
    Vimu::xmlBool isXslHeader;
    Vimu::xmlInt minimumReportMinutes;
    Vimu::xmlInt typeReplyMessage;
    Vimu::xmlInt typeReplyAlwaysMessage;
    Vimu::xmlArray<Vimu::xmlInt> repliesType;
    Vimu::xmlBool isSortHasSubTasks;
    Vimu::xmlInt sformatDateTime;
    Vimu::xmlInt sformatHours;
    // Working hours per day.
    Vimu::xmlDouble shiftHours;
    XmlSettingsCopyTask settingsCopyTasks;
    Vimu::xmlInt avatarSize;
    Vimu::xmlInt posAvatar;
    Vimu::xmlInt expandForum;
    Vimu::xmlInt displayStatus;
    Vimu::xmlBool displayChainOrder;
    XmlNewItemInit initNewItem;
    XmlWizards wizards;
    Vimu::xmlBool isDeleteProjectFiles;
    XmlWPyProjectToStats pyProjectToStats;
    Vimu::xmlString lastDurnavelServer;
    Vimu::xmlArray<XmlDialogValue> dialogValues;
    XmlFilterPropUsers propUsersAss;
    XmlFilterPropUsers propProgressAss;
    Vimu::xmlBool isShowOnlyMatchingAD;
    Vimu::xmlBool sslLog;
    XmlRenameTasksDialog dialogRenameTasks;
    XmlReplicateTasksDialog dialogReplicateTasks;
    XmlInsertTextTasksDialog dialogInsertTextTasks;
    XmlInsertFilesTasksDialog dialogInsertFilesTasks;
    XmlWorkTimer wWorkTimer;
    XmlPreferences preferences;
    XmlGallery gallery;
    XmlViewersEditor viewersEditor;
    XmlTasksCommander tasksCommander;
    // The version of the program that last ran with this configuration.
    Vimu::xmlString appBuild;
    XmlDeveloperPlugins developerPlugins;
    XmlUserPlugins userPlugins;
    XmlWPlanned wPlanned;
    Vimu::xmlBool doNotShowNewStyle;
    ZoConf::XmlTabWidget tabMainWidget;
    Vimu::xmlBool tabPlanFirst;
    // The usage-statistics question is still to be asked.
    Vimu::xmlBool dialogShowAllowStatistic;
    Vimu::xmlBool dialogShowTipLunvex;
    XmlColumns presetColumns;
    ZoConf::XmlRect supportWindow;
    // Orderly shut-downs so far.
    Vimu::xmlInt appTimesStarted;
    Vimu::xmlArray<Vimu::xmlInt> appPollsShown;
    Vimu::xmlTimeStamp dialogSupportLastActivated;
    Vimu::xmlTimeStamp dialogReloginLastActivated;
};

// Loads a root over its built-in document (the document, the global file, the personal
// file). When that fails the root is loaded from the document alone and the failure is
// returned for the caller's warning; code 0 when the load went through. Used for the GUI and
// the columns configurations.
Vimu::Error loadWithDefaults(Vimu::xmlDoubleRoot& root, const Vimu::String& defaults);
