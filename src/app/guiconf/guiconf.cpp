#include "guiconf.h"

using Vimu::String;

namespace {

// The support pages of the service; deployment values.
constexpr const char* defForumUrl = "https://www.pellora.test/support";
constexpr const char* defProblemUrl = "https://support.pellora.test/hc/%1/requests/new";

} // namespace

GuiConf::GuiConf()
    : Vimu::xmlDoubleRoot(String("gui"), false, String(), String()),
      defaultLogging(this, "defaultLogging", true),
      minToTray(this, "minToTray", -1),
      enableBalloon(this, "enableBalloon", 1),
      useOldTracking(this, "useOldTracking", 0),
      currentDir(this, "currentDir", GuiRecords::currentFolder()),
      universeId(this, "universeId", 0),
      urlPelloraForum(this, "urlPelloraForum", String(defForumUrl)),
      urlPelloraProblem(this, "urlPelloraProblem", String(defProblemUrl)),
      newVersion(this, "newVersion", 0),
      dateQueryUpdate(this, "dateQueryUpdate", String("")),
      dialogLogin(this, "dialogLogin"),
      dialogConnectOptions(this, "dialogConnectOptions"),
      dialogForgot(this, "dialogForgot"),
      dialogNewAccount(this, "dialogNewAccount"),
      dialogProfileUser(this, "dialogProfileUser"),
      dialogChangePass(this, "dialogChangePass"),
      dialogChangeNotifies(this, "dialogChangeNotifies"),
      dialogUniRemove(this, "dialogUniRemove"),
      dialogPlaylist(this, "dialogPlaylist"),
      dialogTaskProp(this, "dialogTaskProp"),
      dialogDublicateTask(this, "dialogDublicateTask"),
      dialogPreferences(this, "dialogPreferences"),
      dialogAfterDownload(this, "dialogAfterDownload"),
      dialogAfterExport(this, "dialogAfterExport"),
      dialogNewLogin(this, "dialogNewLogin"),
      dialogSelectADUser(this, "dialogSelectADUser"),
      dialogHelp(this, "dialogHelp"),
      dialogScheduleDay(this, "dialogScheduleDay"),
      dialogNewSchedulePlan(this, "dialogNewSchedulePlan"),
      dialogAssignSchedule(this, "dialogAssignSchedule"),
      dialogProjectDelete(this, "dialogProjectDelete"),
      dialogSettingsPaste(this, "dialogSettingsPaste"),
      dialogPerms(this, "dialogPerms"),
      dialogRoles(this, "dialogRoles"),
      dialogGroupsUsers(this, "dialogGroupsUsers"),
      dialogHba(this, "dialogHba"),
      dialogLdap(this, "dialogLdap"),
      dialogNewTaskCalendar(this, "dialogNewTaskCalendar"),
      dialogTemplates(this, "dialogTemplates"),
      dialogNewTemplate(this, "dialogNewTemplate"),
      debugTestModels(this, "debugTestModels"),
      windowMain(this, "windowMain"),
      navigator(this, "navigator"),
      addressBar(this, "addressBar"),
      assignedTasks(this, "assignedTasks"),
      interestTasks(this, "interestTasks"),
      events(this, "events"),
      tasksProp(this, "tasksProp"),
      tasksPropEdit(this, "tasksPropEdit"),
      taskNew(this, "taskNew"),
      multiTasksNew(this, "multiTasksNew"),
      canban(this, "canban"),
      taskTrack(this, "taskTrack"),
      search(this, "search"),
      verticalTabsHidden(this, "verticalTabsHidden/verticalTabs", false),
      searchTabs(this, "searchTabs"),
      mypages(this, "mypages"),
      scheduleWork(this, "scheduleWork"),
      projectsStats(this, "projectsStats"),
      usersStats(this, "usersStats"),
      activityReports(this, "activityReports"),
      userTrack(this, "userTrack"),
      downloadFileAction(this, "downloadFileAction", 1),
      afterExportAction(this, "afterExportAction", 1),
      isXslHeader(this, "isXslHeader", true),
      minimumReportMinutes(this, "minimumReportMinutes", 0),
      typeReplyMessage(this, "typeReplyMessage", 0),
      typeReplyAlwaysMessage(this, "typeReplyAlwaysMessage", 3),
      repliesType(this, "repliesType/type", false),
      isSortHasSubTasks(this, "isSortHasSubTasks", false),
      sformatDateTime(this, "sformatDateTime", 2),
      sformatHours(this, "sformatHours", 1),
      shiftHours(this, "shiftHours", 8.0),
      settingsCopyTasks(this, "settingsCopyTasks"),
      avatarSize(this, "avatarSize", 32),
      posAvatar(this, "posAvatar", 3),
      expandForum(this, "expandForum", 0),
      displayStatus(this, "displayStatus", 1),
      displayChainOrder(this, "displayChainOrder", false),
      initNewItem(this, "initNewItem"),
      wizards(this, "wizards"),
      isDeleteProjectFiles(this, "isDeleteProjectFiles", false),
      pyProjectToStats(this, "pyProjectToStats"),
      lastDurnavelServer(this, "lastDurnavelServer", String("")),
      dialogValues(this, "dialogValues/dialog", false),
      propUsersAss(this, "propUsersAss"),
      propProgressAss(this, "propProgressAss"),
      isShowOnlyMatchingAD(this, "isShowOnlyMatchingAD", false),
      sslLog(this, "sslLog", false),
      dialogRenameTasks(this, "dialogRenameTasks"),
      dialogReplicateTasks(this, "dialogReplicateTasks"),
      dialogInsertTextTasks(this, "dialogInsertTextTasks"),
      dialogInsertFilesTasks(this, "dialogInsertFilesTasks"),
      wWorkTimer(this, "wWorkTimer"),
      preferences(this, "preferences"),
      gallery(this, "gallery"),
      viewersEditor(this, "viewersEditor"),
      tasksCommander(this, "tasksCommander"),
      appBuild(this, "appBuild", String("")),
      developerPlugins(this, "developerPlugins"),
      userPlugins(this, "userPlugins"),
      wPlanned(this, "wPlanned"),
      doNotShowNewStyle(this, "doNotShowNewStyle", false),
      tabMainWidget(this, "tabMainWidget"),
      tabPlanFirst(this, "tabPlanFirst", true),
      dialogShowAllowStatistic(this, "dialogShowAllowStatistic", true),
      dialogShowTipLunvex(this, "dialogShowTipLunvex", true),
      presetColumns(this, "presetColumns"),
      supportWindow(this, "supportWindow"),
      appTimesStarted(this, "appTimesStarted", 0),
      appPollsShown(this, "appPollsShown/pollId", false),
      dialogSupportLastActivated(this, "dialogSupportLastActivated", Vimu::TimeStamp()),
      dialogReloginLastActivated(this, "dialogReloginLastActivated", Vimu::TimeStamp())
{
}

GuiConf::~GuiConf() = default;

bool GuiConf::noteBuild(const String& version)
{
    if (appBuild.xGet() == version)
        return false;
    appBuild.xSet(version);
    xStore();
    return true;
}

Vimu::Error loadWithDefaults(Vimu::xmlDoubleRoot& root, const String& defaults)
{
    try {
        root.xLoad(defaults);
        return Vimu::Error();
    } catch (const Vimu::Error& failure) {
        root.xLoadDefaults(defaults);
        return failure;
    }
}
