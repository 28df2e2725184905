#include "dialogconf.h"

using GuiRecords::noBytes;
using Vimu::String;

XmlTaskDialog::XmlTaskDialog(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      splitter(this, "splitter", noBytes()),
      taskProp(this, "taskProp"),
      definition(this, "definition"),
      isLinked(this, "isLinked", false)
{
}

XmlTaskDialog::~XmlTaskDialog() = default;

XmlChangeTasks::XmlChangeTasks(Vimu::xmlContainer* parent, const String& key, bool breplaceDefault,
                               bool activityDefault, bool repeatDefault, int cstopDefault)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      settingsCopy(this, "settingsCopy"),
      columns(this, "columns", String("")),
      columnsSet(this, "columnsSet"),
      thumb(this, "thumb", 24),
      btemplate(this, "btemplate", true),
      breplace(this, "breplace", breplaceDefault),
      breplicate(this, "breplicate", false),
      bcase(this, "bcase", false),
      rsource(this, "rsource", true),
      activity(this, "activity", activityDefault),
      repeat(this, "repeat", repeatDefault),
      stype(this, "stype", 0),
      cstart(this, "cstart", 1),
      cstop(this, "cstop", cstopDefault),
      cstep(this, "cstep", 1),
      cdigits(this, "cdigits", 1),
      fregexp(this, "fregexp", false),
      fsubstilute(this, "fsubstilute", false),
      fcase(this, "fcase", false),
      fonce(this, "fonce", false),
      thistory(this, "thistory/row", false),
      rhistory(this, "rhistory/row", false),
      whistory(this, "whistory/row", false)
{
}

XmlChangeTasks::~XmlChangeTasks() = default;

XmlRenameTasksDialog::XmlRenameTasksDialog(Vimu::xmlContainer* parent, const String& key)
    : XmlChangeTasks(parent, key, true, true, true, -1)
{
}

XmlRenameTasksDialog::~XmlRenameTasksDialog() = default;

XmlReplicateTasksDialog::XmlReplicateTasksDialog(Vimu::xmlContainer* parent, const String& key)
    : XmlChangeTasks(parent, key, false, true, true, 8)
{
}

XmlReplicateTasksDialog::~XmlReplicateTasksDialog() = default;

XmlInsertTextTasksDialog::XmlInsertTextTasksDialog(Vimu::xmlContainer* parent, const String& key)
    : XmlChangeTasks(parent, key, false, true, true, -1)
{
}

XmlInsertTextTasksDialog::~XmlInsertTextTasksDialog() = default;

XmlInsertFilesTasksDialog::XmlInsertFilesTasksDialog(Vimu::xmlContainer* parent, const String& key)
    : XmlChangeTasks(parent, key, false, true, true, -1)
{
}

XmlInsertFilesTasksDialog::~XmlInsertFilesTasksDialog() = default;

XmlDublicateTaskDialog::XmlDublicateTaskDialog(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      settingsCopy(this, "settingsCopy"),
      start(this, "start", String("1")),
      suffix(this, "suffix", String("_")),
      count(this, "count", 10),
      step(this, "step", 1)
{
}

XmlDublicateTaskDialog::~XmlDublicateTaskDialog() = default;

XmlDialogStatus::XmlDialogStatus(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      status(this, "status", -1LL),
      unid(this, "unid", -1),
      afterAction(this, "afterAction", 1)
{
}

XmlDialogStatus::~XmlDialogStatus() = default;

XmlPreferences::XmlPreferences(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      changingStatusForum(this, "changingStatusForum/dialog", false),
      switchStatusStartWork(this, "switchStatusStartWork/dialog", false),
      switchStatusStopWork(this, "switchStatusStopWork/dialog", false)
{
}

XmlPreferences::~XmlPreferences() = default;

XmlDialogValue::XmlDialogValue(Vimu::xmlContainer* parent, const String& key_)
    : Vimu::xmlStruct(parent, key_),
      window(this, "window"),
      key(this, "key", String("")),
      intValue(this, "intValue", 0),
      doubleValue(this, "doubleValue", 0.0),
      stringValue(this, "stringValue", String(""))
{
}

XmlDialogValue::~XmlDialogValue() = default;

XmlAdminPageList::XmlAdminPageList(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      splitters(this, "splitters/splitter", false),
      listOpenned(this, "listOpenned/isOppened", false)
{
}

XmlAdminPageList::~XmlAdminPageList() = default;

XmlFilterUsers::XmlFilterUsers(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      universe(this, "universe", String("")),
      group(this, "group", String("")),
      activity(this, "activity", String(""))
{
}

XmlFilterUsers::~XmlFilterUsers() = default;

XmlAUsers::XmlAUsers(Vimu::xmlContainer* parent, const String& key)
    : XmlAdminPageList(parent, key), showRemoved(this, "showRemoved", false), filter(this, "filter")
{
}

XmlAUsers::~XmlAUsers() = default;

XmlASatary::XmlASatary(Vimu::xmlContainer* parent, const String& key)
    : XmlAUsers(parent, key), cols(this, "cols", String(""))
{
}

XmlASatary::~XmlASatary() = default;

XmlMembers::XmlMembers(Vimu::xmlContainer* parent, const String& key)
    : XmlAdminPageList(parent, key), filter(this, "filter")
{
}

XmlMembers::~XmlMembers() = default;

XmlWProjectFilter::XmlWProjectFilter(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      disabled(this, "disabled", false),
      archived(this, "archived", false),
      start(this, "start", 0),
      dateStart(this, "dateStart", GuiRecords::todayJulianDay()),
      dateEnd(this, "dateEnd", GuiRecords::monthAgoJulianDay())
{
}

XmlWProjectFilter::~XmlWProjectFilter() = default;

XmlAProjects::XmlAProjects(Vimu::xmlContainer* parent, const String& key)
    : XmlAdminPageList(parent, key), filter(this, "filter"), subscribeActivity(this, "subscribeActivity", String(""))
{
}

XmlAProjects::~XmlAProjects() = default;

XmlAStatus::XmlAStatus(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      generalColumns(this, "generalColumns", String("")),
      permsColumns(this, "permsColumns", String("")),
      notifsColumns(this, "notifsColumns", String("")),
      generalSplitter(this, "generalSplitter", noBytes()),
      rulesSplitter(this, "rulesSplitter", noBytes())
{
}

XmlAStatus::~XmlAStatus() = default;

XmlWPlugins::XmlWPlugins(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), splitterPlugins(this, "splitterPlugins", noBytes())
{
}

XmlWPlugins::~XmlWPlugins() = default;

XmlWPaths::XmlWPaths(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), splitterPaths(this, "splitterPaths", noBytes())
{
}

XmlWPaths::~XmlWPaths() = default;

XmlAUniverse::XmlAUniverse(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      wperms(this, "wperms"),
      bills(this, "bills", String("")),
      plugins(this, "plugins"),
      paths(this, "paths")
{
}

XmlAUniverse::~XmlAUniverse() = default;

XmlGroupsUsers::XmlGroupsUsers(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      groupFilter(this, "groupFilter", String("")),
      activityFilter(this, "activityFilter", String("")),
      splitter(this, "splitter", noBytes())
{
}

XmlGroupsUsers::~XmlGroupsUsers() = default;

XmlWAdmin::XmlWAdmin(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      tab(this, "tab", 0),
      universe(this, "universe"),
      projects(this, "projects"),
      resources(this, "resources"),
      users(this, "users"),
      visibilities(this, "visibilities"),
      groups(this, "groups"),
      activities(this, "activities"),
      sites(this, "sites"),
      tags(this, "tags"),
      salary(this, "salary"),
      statuses(this, "statuses")
{
}

XmlWAdmin::~XmlWAdmin() = default;

XmlWizardUser::XmlWizardUser(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      isGenPass(this, "isGenPass", true),
      isCheckSeesAll(this, "isCheckSeesAll", true)
{
}

XmlWizardUser::~XmlWizardUser() = default;

XmlWizardADUsers::XmlWizardADUsers(Vimu::xmlContainer* parent, const String& key)
    : XmlWizardUser(parent, key),
      ad_users(this, "ad_users", String("")),
      isShowOnlyMatching(this, "isShowOnlyMatching", false)
{
}

XmlWizardADUsers::~XmlWizardADUsers() = default;

XmlWizardProject::XmlTemplate::XmlTemplate(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      project(this, "project", -2LL),
      useTemplate(this, "useTemplate", false),
      copyContent(this, "copyContent"),
      isApproveHours(this, "isApproveHours", true),
      startAsParent(this, "startAsParent", true),
      allowOG(this, "allowOG", true),
      allowNullHours(this, "allowNullHours", false),
      planned(this, "planned", 8.0)
{
}

XmlWizardProject::XmlTemplate::~XmlTemplate() = default;

XmlWizardProject::XmlWizardProject(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      template_(this, "template"),
      perms(this, "perms"),
      defaultSite(this, "defaultSite", -2LL),
      subscribeActivity(this, "subscribeActivity", String(""))
{
}

XmlWizardProject::~XmlWizardProject() = default;

XmlWizardSite::XmlWizardSite(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      durnaPort(this, "durnaPort", 45431),
      httpPort(this, "httpPort", 4080),
      lanPort(this, "lanPort", 45430)
{
}

XmlWizardSite::~XmlWizardSite() = default;

XmlNotifsStatus::XmlNotifsStatus(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), app(this, "app", String("")), email(this, "email", String(""))
{
}

XmlNotifsStatus::~XmlNotifsStatus() = default;

XmlWizardStatus::XmlWizardStatus(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      orderColumns(this, "orderColumns", String("")),
      permsColumns(this, "permsColumns", String("")),
      notifs(this, "notifs")
{
}

XmlWizardStatus::~XmlWizardStatus() = default;

XmlWizardGroup::XmlWizardGroup(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window"), groups(this, "groups"), visibilty(this, "visibilty")
{
}

XmlWizardGroup::~XmlWizardGroup() = default;

XmlWizardUserItem::XmlWizardUserItem(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window"), filter(this, "filter")
{
}

XmlWizardUserItem::~XmlWizardUserItem() = default;

XmlWizardTag::XmlWizardTag(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window"), datatype(this, "datatype", 0)
{
}

XmlWizardTag::~XmlWizardTag() = default;

XmlWizardWelcome::XmlWizardWelcome(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window"), showStartup(this, "showStartup", true), perms(this, "perms")
{
}

XmlWizardWelcome::~XmlWizardWelcome() = default;

XmlWizardSalary::XmlWizardSalary(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window"), project(this, "project", 0LL)
{
}

XmlWizardSalary::~XmlWizardSalary() = default;

XmlWindowOnly::XmlWindowOnly(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window")
{
}

XmlWindowOnly::~XmlWindowOnly() = default;
XmlWizardRule::~XmlWizardRule() = default;
XmlWizardPlugin::~XmlWizardPlugin() = default;
XmlWizardPluginVersion::~XmlWizardPluginVersion() = default;
XmlWizardPluginRevertVersion::~XmlWizardPluginRevertVersion() = default;

XmlWizards::XmlWizards(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      universe(this, "universe", -2),
      wzProject(this, "wzProject"),
      wzUser(this, "wzUser"),
      wzLumpen(this, "wzLumpen"),
      wzADUsers(this, "wzADUsers"),
      wzResource(this, "wzResource"),
      wzGroup(this, "wzGroup"),
      wzActivity(this, "wzActivity"),
      wzStatus(this, "wzStatus"),
      wzTag(this, "wzTag"),
      wzSite(this, "wzSite"),
      wzWelcome(this, "wzWelcome"),
      wAdmin(this, "wAdmin"),
      wzActiveDir(this, "wzActiveDir"),
      wzInvite(this, "wzInvite"),
      wzResurrect(this, "wzResurrect"),
      wzInvitee(this, "wzInvitee"),
      wzSalary(this, "wzSalary"),
      wzRule(this, "wzRule"),
      wzPlugin(this, "wzPlugin"),
      wzPluginVersion(this, "wzPluginVersion"),
      wzPluginRevertVersion(this, "wzPluginRevertVersion")
{
}

XmlWizards::~XmlWizards() = default;

XmlUniverseIndex::XmlUniverseIndex(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), uid(this, "uid", -2), templateId(this, "templateId", String(""))
{
}

XmlUniverseIndex::~XmlUniverseIndex() = default;

XmlWorkTimer::XmlWorkTimer(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      tasks(this, "tasks"),
      isClosed(this, "isClosed", false),
      onTop(this, "onTop", false),
      activeTasks(this, "activeTasks/task", false),
      timers(this, "timers/timer", false),
      multiTrack(this, "multiTrack", false)
{
}

XmlWorkTimer::~XmlWorkTimer() = default;
