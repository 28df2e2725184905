// The state records of the dialogs, the administration window and the wizards: the task
// dialog, the bulk change and duplicate dialogs, the per-status and remembered dialog values,
// the administration pages, every wizard, the template dialog's default indexes and the work
// timer.
#pragma once

#include "panelconf.h"

// The new/edit task dialog.
class XmlTaskDialog : public Vimu::xmlStruct {
public:
    XmlTaskDialog(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTaskDialog() override;

    ZoConf::XmlWindow window;
    Vimu::xmlBinary splitter;
    XmlTaskPropDialog taskProp;
    XmlDEvent definition;
    Vimu::xmlBool isLinked;
};

// The bulk change dialog (rename, replicate, insert text, insert files). The form names its
// controls with these keys.
class XmlChangeTasks : public Vimu::xmlStruct {
public:
    XmlChangeTasks(Vimu::xmlContainer* parent, const Vimu::String& key, bool breplaceDefault, bool activityDefault,
                   bool repeatDefault, int cstopDefault);
    ~XmlChangeTasks() override;

    ZoConf::XmlWindow window;
    XmlSettingsCopyTask settingsCopy;
    Vimu::xmlString columns;
    ZoConf::XmlColumnsView columnsSet;
    // Icon height of the task list.
    Vimu::xmlInt thumb;
    Vimu::xmlBool btemplate;
    Vimu::xmlBool breplace;
    Vimu::xmlBool breplicate;
    Vimu::xmlBool bcase;
    Vimu::xmlBool rsource;
    Vimu::xmlBool activity;
    Vimu::xmlBool repeat;
    Vimu::xmlInt stype;
    Vimu::xmlInt cstart;
    Vimu::xmlInt cstop;
    Vimu::xmlInt cstep;
    Vimu::xmlInt cdigits;
    Vimu::xmlBool fregexp;
    Vimu::xmlBool fsubstilute;
    Vimu::xmlBool fcase;
    Vimu::xmlBool fonce;
    Vimu::xmlArray<Vimu::xmlString> thistory;
    Vimu::xmlArray<Vimu::xmlString> rhistory;
    Vimu::xmlArray<Vimu::xmlString> whistory;
};

// The four modes of the bulk change dialog, each with its own defaults.
class XmlRenameTasksDialog : public XmlChangeTasks {
public:
    XmlRenameTasksDialog(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlRenameTasksDialog() override;
};

class XmlReplicateTasksDialog : public XmlChangeTasks {
public:
    XmlReplicateTasksDialog(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlReplicateTasksDialog() override;
};

class XmlInsertTextTasksDialog : public XmlChangeTasks {
public:
    XmlInsertTextTasksDialog(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlInsertTextTasksDialog() override;
};

class XmlInsertFilesTasksDialog : public XmlChangeTasks {
public:
    XmlInsertFilesTasksDialog(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlInsertFilesTasksDialog() override;
};

class XmlDublicateTaskDialog : public Vimu::xmlStruct {
public:
    XmlDublicateTaskDialog(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlDublicateTaskDialog() override;

    ZoConf::XmlWindow window;
    XmlSettingsCopyTask settingsCopy;
    // First number of the duplicates, as text.
    Vimu::xmlString start;
    Vimu::xmlString suffix;
    Vimu::xmlInt count;
    Vimu::xmlInt step;
};

// One remembered status dialog.
class XmlDialogStatus : public Vimu::xmlStruct {
public:
    XmlDialogStatus(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlDialogStatus() override;

    ZoConf::XmlWindow window;
    Vimu::xmlInt64 status;
    Vimu::xmlInt unid;
    Vimu::xmlInt afterAction;
};

// The dialogs remembered per task status.
class XmlPreferences : public Vimu::xmlStruct {
public:
    XmlPreferences(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlPreferences() override;

    Vimu::xmlArray<XmlDialogStatus> changingStatusForum;
    Vimu::xmlArray<XmlDialogStatus> switchStatusStartWork;
    Vimu::xmlArray<XmlDialogStatus> switchStatusStopWork;
};

// One remembered value of a dialog, found by its key.
class XmlDialogValue : public Vimu::xmlStruct {
public:
    XmlDialogValue(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlDialogValue() override;

    ZoConf::XmlWindow window;
    Vimu::xmlString key;
    Vimu::xmlInt intValue;
    Vimu::xmlDouble doubleValue;
    Vimu::xmlString stringValue;
};

// ---- Administration pages ----

// The common part of a list page.
class XmlAdminPageList : public Vimu::xmlStruct {
public:
    XmlAdminPageList(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlAdminPageList() override;

    Vimu::xmlArray<Vimu::xmlBinary> splitters;
    Vimu::xmlArray<Vimu::xmlBool> listOpenned;
};

// The filter of a user list.
class XmlFilterUsers : public Vimu::xmlStruct {
public:
    XmlFilterUsers(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlFilterUsers() override;

    Vimu::xmlString universe;
    Vimu::xmlString group;
    Vimu::xmlString activity;
};

class XmlAUsers : public XmlAdminPageList {
public:
    XmlAUsers(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlAUsers() override;

    Vimu::xmlBool showRemoved;
    XmlFilterUsers filter;
};

// The salary page.
class XmlASatary : public XmlAUsers {
public:
    XmlASatary(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlASatary() override;

    Vimu::xmlString cols;
};

class XmlMembers : public XmlAdminPageList {
public:
    XmlMembers(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlMembers() override;

    XmlFilterUsers filter;
};

// The filter of the projects page. The date defaults are taken when the record is built:
// "dateStart" today, "dateEnd" a calendar month earlier.
class XmlWProjectFilter : public Vimu::xmlStruct {
public:
    XmlWProjectFilter(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWProjectFilter() override;

    Vimu::xmlBool disabled;
    Vimu::xmlBool archived;
    Vimu::xmlInt start;
    Vimu::xmlInt dateStart;
    Vimu::xmlInt dateEnd;
};

class XmlAProjects : public XmlAdminPageList {
public:
    XmlAProjects(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlAProjects() override;

    XmlWProjectFilter filter;
    Vimu::xmlString subscribeActivity;
};

class XmlAStatus : public Vimu::xmlStruct {
public:
    XmlAStatus(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlAStatus() override;

    Vimu::xmlString generalColumns;
    Vimu::xmlString permsColumns;
    Vimu::xmlString notifsColumns;
    Vimu::xmlBinary generalSplitter;
    Vimu::xmlBinary rulesSplitter;
};

class XmlWPlugins : public Vimu::xmlStruct {
public:
    XmlWPlugins(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWPlugins() override;

    Vimu::xmlBinary splitterPlugins;
};

class XmlWPaths : public Vimu::xmlStruct {
public:
    XmlWPaths(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWPaths() override;

    Vimu::xmlBinary splitterPaths;
};

class XmlAUniverse : public Vimu::xmlStruct {
public:
    XmlAUniverse(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlAUniverse() override;

    XmlWPerms wperms;
    Vimu::xmlString bills;
    XmlWPlugins plugins;
    XmlWPaths paths;
};

// The groups-and-users picker.
class XmlGroupsUsers : public Vimu::xmlStruct {
public:
    XmlGroupsUsers(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlGroupsUsers() override;

    ZoConf::XmlWindow window;
    Vimu::xmlString groupFilter;
    Vimu::xmlString activityFilter;
    Vimu::xmlBinary splitter;
};

// The administration window.
class XmlWAdmin : public Vimu::xmlStruct {
public:
    XmlWAdmin(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWAdmin() override;

    ZoConf::XmlFullWindow window;
    Vimu::xmlInt tab;
    XmlAUniverse universe;
    XmlAProjects projects;
    XmlAUsers resources;
    XmlAUsers users;
    XmlAUsers visibilities;
    XmlMembers groups;
    XmlMembers activities;
    XmlAdminPageList sites;
    XmlAdminPageList tags;
    XmlASatary salary;
    XmlAStatus statuses;
};

// ---- Wizards ----

class XmlWizardUser : public Vimu::xmlStruct {
public:
    XmlWizardUser(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardUser() override;

    ZoConf::XmlWindow window;
    Vimu::xmlBool isGenPass;
    Vimu::xmlBool isCheckSeesAll;
};

class XmlWizardADUsers : public XmlWizardUser {
public:
    XmlWizardADUsers(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardADUsers() override;

    Vimu::xmlString ad_users;
    Vimu::xmlBool isShowOnlyMatching;
};

class XmlWizardProject : public Vimu::xmlStruct {
public:
    // The template page: the form names the controls of the flags with these keys.
    class XmlTemplate : public Vimu::xmlStruct {
    public:
        XmlTemplate(Vimu::xmlContainer* parent, const Vimu::String& key);
        ~XmlTemplate() override;

        // The template project; -2 for none.
        Vimu::xmlInt64 project;
        Vimu::xmlBool useTemplate;
        XmlSettingsCopyTask copyContent;
        Vimu::xmlBool isApproveHours;
        Vimu::xmlBool startAsParent;
        Vimu::xmlBool allowOG;
        Vimu::xmlBool allowNullHours;
        // Hours; the page edits minutes.
        Vimu::xmlDouble planned;
    };

    XmlWizardProject(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardProject() override;

    ZoConf::XmlWindow window;
    XmlTemplate template_;
    XmlWPerms perms;
    Vimu::xmlInt64 defaultSite;
    Vimu::xmlString subscribeActivity;
};

class XmlWizardSite : public Vimu::xmlStruct {
public:
    XmlWizardSite(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardSite() override;

    ZoConf::XmlWindow window;
    Vimu::xmlInt durnaPort;
    Vimu::xmlInt httpPort;
    Vimu::xmlInt lanPort;
};

class XmlNotifsStatus : public Vimu::xmlStruct {
public:
    XmlNotifsStatus(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlNotifsStatus() override;

    Vimu::xmlString app;
    Vimu::xmlString email;
};

class XmlWizardStatus : public Vimu::xmlStruct {
public:
    XmlWizardStatus(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardStatus() override;

    ZoConf::XmlWindow window;
    Vimu::xmlString orderColumns;
    Vimu::xmlString permsColumns;
    XmlNotifsStatus notifs;
};

class XmlWizardGroup : public Vimu::xmlStruct {
public:
    XmlWizardGroup(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardGroup() override;

    ZoConf::XmlWindow window;
    XmlFilterUsers groups;
    XmlFilterUsers visibilty;
};

class XmlWizardUserItem : public Vimu::xmlStruct {
public:
    XmlWizardUserItem(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardUserItem() override;

    ZoConf::XmlWindow window;
    XmlFilterUsers filter;
};

class XmlWizardTag : public Vimu::xmlStruct {
public:
    XmlWizardTag(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardTag() override;

    ZoConf::XmlWindow window;
    Vimu::xmlInt datatype;
};

class XmlWizardWelcome : public Vimu::xmlStruct {
public:
    XmlWizardWelcome(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardWelcome() override;

    ZoConf::XmlWindow window;
    // The welcome window opens at start-up.
    Vimu::xmlBool showStartup;
    XmlWPerms perms;
};

class XmlWizardSalary : public Vimu::xmlStruct {
public:
    XmlWizardSalary(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizardSalary() override;

    ZoConf::XmlWindow window;
    Vimu::xmlInt64 project;
};

// Windows and wizards that keep only their geometry.
class XmlWindowOnly : public Vimu::xmlStruct {
public:
    XmlWindowOnly(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWindowOnly() override;

    ZoConf::XmlWindow window;
};

class XmlWizardRule : public XmlWindowOnly {
public:
    using XmlWindowOnly::XmlWindowOnly;
    ~XmlWizardRule() override;
};

class XmlWizardPlugin : public XmlWindowOnly {
public:
    using XmlWindowOnly::XmlWindowOnly;
    ~XmlWizardPlugin() override;
};

class XmlWizardPluginVersion : public XmlWindowOnly {
public:
    using XmlWindowOnly::XmlWindowOnly;
    ~XmlWizardPluginVersion() override;
};

class XmlWizardPluginRevertVersion : public XmlWindowOnly {
public:
    using XmlWindowOnly::XmlWindowOnly;
    ~XmlWizardPluginRevertVersion() override;
};

class XmlWizards : public Vimu::xmlStruct {
public:
    XmlWizards(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWizards() override;

    Vimu::xmlInt universe;
    XmlWizardProject wzProject;
    XmlWizardUser wzUser;
    XmlWizardUser wzLumpen;
    XmlWizardADUsers wzADUsers;
    ZoConf::XmlWindow wzResource;
    XmlWizardGroup wzGroup;
    XmlWizardUserItem wzActivity;
    XmlWizardStatus wzStatus;
    XmlWizardTag wzTag;
    XmlWizardSite wzSite;
    XmlWizardWelcome wzWelcome;
    XmlWAdmin wAdmin;
    ZoConf::XmlWindow wzActiveDir;
    ZoConf::XmlWindow wzInvite;
    XmlWizardUser wzResurrect;
    XmlWizardUser wzInvitee;
    XmlWizardSalary wzSalary;
    XmlWizardRule wzRule;
    XmlWizardPlugin wzPlugin;
    XmlWizardPluginVersion wzPluginVersion;
    XmlWizardPluginRevertVersion wzPluginRevertVersion;
};

// One default index of the template dialog.
class XmlUniverseIndex : public Vimu::xmlStruct {
public:
    XmlUniverseIndex(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlUniverseIndex() override;

    Vimu::xmlInt uid;
    Vimu::xmlString templateId;
};

// The work timer window.
class XmlWorkTimer : public Vimu::xmlStruct {
public:
    XmlWorkTimer(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWorkTimer() override;

    ZoConf::XmlWindow window;
    XmlWTasks tasks;
    Vimu::xmlBool isClosed;
    Vimu::xmlBool onTop;
    Vimu::xmlArray<Vimu::xmlInt64> activeTasks;
    Vimu::xmlArray<XmlTaskTimer> timers;
    Vimu::xmlBool multiTrack;
};
