#include "taskviewconf.h"

using GuiRecords::noBytes;
using Vimu::String;

XmlPresetUsers::XmlPresetUsers(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      presetName(this, "presetName", String("")),
      mainColumns(this, "column/mainColumn", false),
      exColumns(this, "exColumn/column", false),
      tagColumns(this, "tagColumn/column", false),
      actColumns(this, "actColumn/column", false)
{
}

XmlPresetUsers::~XmlPresetUsers() = default;

XmlWidgetColumns::XmlWidgetColumns(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      widgetName(this, "widgetName", String("")),
      columnsWidget(this, "columnsWidget/columnWidget", false),
      parentColumnsWidget(this, "parentColumnsWidget/parentColumnWidget", false),
      nameParts(this, "nameParts", 0),
      parentParts(this, "parentParts", 0),
      nameLastParts(this, "nameLastParts", 0),
      parentLastParts(this, "parentLastParts", 0),
      showSubTasks(this, "showSubTasks", false),
      currentPreset(this, "currentPreset", String(""))
{
}

XmlWidgetColumns::~XmlWidgetColumns() = default;

XmlColumnTasks::XmlColumnTasks(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), extras(this, "extras/extra", false), tags(this, "tags/tag", false)
{
}

XmlColumnTasks::~XmlColumnTasks() = default;

XmlToolTasks::XmlToolTasks(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      check(this, "check", String("101")),
      panels(this, "panels/columns", false),
      extras(this, "extras/extra", false),
      tags(this, "tags/tag", false),
      thumb(this, "thumb", noBytes()),
      columns(this, "columns")
{
}

XmlToolTasks::~XmlToolTasks() = default;

XmlViewerSchedules::XmlViewerSchedules(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      rows(this, "rows", noBytes()),
      universe(this, "universe", String("")),
      del(this, "del", String("0"))
{
}

XmlViewerSchedules::~XmlViewerSchedules() = default;

XmlViewerUsers::XmlViewerUsers(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      rows(this, "rows", noBytes()),
      universe(this, "universe", String("")),
      group(this, "group", String("")),
      activity(this, "activity", String(""))
{
}

XmlViewerUsers::~XmlViewerUsers() = default;

XmlViewerProjects::XmlViewerProjects(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), rows(this, "rows", noBytes()), universe(this, "universe", String(""))
{
}

XmlViewerProjects::~XmlViewerProjects() = default;

XmlWTasksEye::XmlWTasksEye(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      task(this, "task", 1),
      progress(this, "progress", 1),
      tracking(this, "tracking", 3),
      gtask(this, "gtask", 0),
      userTracking(this, "userTracking", 3)
{
}

XmlWTasksEye::~XmlWTasksEye() = default;

XmlWTasksFilter_preset::XmlWTasksFilter_preset(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      name(this, "name", String("")),
      universe(this, "universe", 0),
      projects(this, "projects", String("")),
      start(this, "start", 0),
      progress(this, "progress", 0),
      statuses(this, "statuses", String("")),
      activities(this, "activities", String("")),
      subscription(this, "subscription", false),
      references(this, "references", false),
      unwatched(this, "unwatched", false)
{
}

XmlWTasksFilter_preset::~XmlWTasksFilter_preset() = default;

XmlWTasksFilter::XmlWTasksFilter(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      disabled(this, "disabled", false),
      universe(this, "universe", 0),
      projects(this, "projects", String("")),
      start(this, "start", 0),
      progress(this, "progress", 0),
      statuses(this, "statuses", String("")),
      activities(this, "activities", String("")),
      subscription(this, "subscription", false),
      references(this, "references", false),
      unwatched(this, "unwatched", false),
      statePinDialog(this, "statePinDialog", false),
      show(this, "show", false),
      curPreset(this, "curPreset", String("")),
      presets(this, "presets/preset", true)
{
}

XmlWTasksFilter::~XmlWTasksFilter() = default;

XmlWColumnMenu::XmlWColumnMenu(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), window(this, "window")
{
}

XmlWColumnMenu::~XmlWColumnMenu() = default;

XmlWTasks::XmlWTasks(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      tool(this, "tool"),
      columns(this, "columns", String("tasks_folder")),
      eye(this, "eye"),
      filter(this, "filter"),
      ftsplitter(this, "ftsplitter", noBytes()),
      columnMenu(this, "columnMenu"),
      columnSet(this, "columnSet")
{
}

XmlWTasks::~XmlWTasks() = default;

XmlWTasksNavigator::XmlWTasksNavigator(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      tool(this, "tool"),
      eye(this, "eye"),
      filter(this, "filter"),
      headers(this, "headers/header", false),
      panelSizes(this, "panelSizes/panel", false),
      window(this, "window")
{
}

XmlWTasksNavigator::~XmlWTasksNavigator() = default;

XmlWNavigator::XmlWNavigator(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      defaultType(this, "defaultType", 2),
      panels(this, "panels"),
      folders(this, "folders"),
      tree(this, "tree"),
      ftsplitter(this, "ftsplitter", noBytes())
{
}

XmlWNavigator::~XmlWNavigator() = default;

XmlWAssignedTasks::XmlWAssignedTasks(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      list(this, "list"),
      splitter(this, "splitter", noBytes()),
      checkButtonAssigned(this, "checkButtonAssigned", 0),
      users(this, "users"),
      isFilterNotReady(this, "isFilterNotReady", true)
{
}

XmlWAssignedTasks::~XmlWAssignedTasks() = default;

XmlSettingsCopyTask::XmlSettingsCopyTask(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key), project(this, "project", defaultFlags)
{
}

XmlSettingsCopyTask::~XmlSettingsCopyTask() = default;

XmlDEvent::XmlDEvent(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      window(this, "window"),
      style(this, "style"),
      splitter(this, "splitter", noBytes()),
      columns(this, "columns", String("")),
      groupRes(this, "groupRes", String("")),
      isActivityRes(this, "isActivityRes", String("0")),
      statePinDialog(this, "statePinDialog", false),
      markUnwatch(this, "markUnwatch", false),
      subsctipt(this, "subsctipt", true),
      columnsSet(this, "columnsSet")
{
}

XmlDEvent::~XmlDEvent() = default;

XmlTasksProp::XmlTasksProp(Vimu::xmlContainer* parent, const String& key)
    : Vimu::xmlStruct(parent, key),
      columnKey(this, "columnKey"),
      propHeight(this, "propHeight", 0),
      columnTag(this, "columnTag")
{
}

XmlTasksProp::~XmlTasksProp() = default;
