// The state records of the task views: a task tree or list with its tool panel, column
// presets, "Tasks displaying" flags, filter and filter presets; the navigator dock; the
// assigned-tasks view; the filter-tree variants of a task view; the filtered object lists
// (schedules, users, projects) shown beside task views; and the small records that task
// dialogs and panels share (copy flags, the message editor, the property rows).
//
// A view binds its record through the widget library's keepers (<zokeepers.h>); the records
// themselves only declare keys and defaults, in the order of the file.
//
//     XmlWTasks& list = gui.assignedTasks.list;      // a record inside GuiConf
//     const Vimu::String& set = list.columns.xGet(); // "assignedTasks.allocated_tasks"
#pragma once

#include "recordbase.h"

#include <zolayoutconf.h>

// One column preset of the column-settings widget.
class XmlPresetUsers : public Vimu::xmlStruct {
public:
    XmlPresetUsers(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlPresetUsers() override;

    Vimu::xmlString presetName;
    // Main columns by number, extra columns by name, tag and activity columns by id.
    Vimu::xmlArray<Vimu::xmlInt> mainColumns;
    Vimu::xmlArray<Vimu::xmlString> exColumns;
    Vimu::xmlArray<Vimu::xmlInt64> tagColumns;
    Vimu::xmlArray<Vimu::xmlInt64> actColumns;
};

// The column presets of one task widget.
class XmlWidgetColumns : public Vimu::xmlStruct {
public:
    XmlWidgetColumns(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWidgetColumns() override;

    Vimu::xmlString widgetName;
    Vimu::xmlArray<XmlPresetUsers> columnsWidget;
    // Presets of the parent rows.
    Vimu::xmlArray<XmlPresetUsers> parentColumnsWidget;
    Vimu::xmlInt nameParts;
    Vimu::xmlInt parentParts;
    Vimu::xmlInt nameLastParts;
    Vimu::xmlInt parentLastParts;
    Vimu::xmlBool showSubTasks;
    Vimu::xmlString currentPreset;
};

// One column panel of the task tool.
class XmlColumnTasks : public Vimu::xmlStruct {
public:
    XmlColumnTasks(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlColumnTasks() override;

    Vimu::xmlArray<Vimu::xmlString> extras;
    Vimu::xmlArray<Vimu::xmlInt64> tags;
};

// The task tool panel of a task view.
class XmlToolTasks : public Vimu::xmlStruct {
public:
    XmlToolTasks(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlToolTasks() override;

    Vimu::xmlString check;
    Vimu::xmlArray<XmlColumnTasks> panels;
    Vimu::xmlArray<Vimu::xmlString> extras;
    Vimu::xmlArray<Vimu::xmlInt64> tags;
    Vimu::xmlBinary thumb;
    XmlWidgetColumns columns;
};

// The filtered object lists. Each filter value is written only when it is not empty.
class XmlViewerSchedules : public Vimu::xmlStruct {
public:
    XmlViewerSchedules(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlViewerSchedules() override;

    Vimu::xmlBinary rows;
    Vimu::xmlString universe;
    Vimu::xmlString del;
};

class XmlViewerUsers : public Vimu::xmlStruct {
public:
    XmlViewerUsers(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlViewerUsers() override;

    Vimu::xmlBinary rows;
    Vimu::xmlString universe;
    Vimu::xmlString group;
    Vimu::xmlString activity;
};

class XmlViewerProjects : public Vimu::xmlStruct {
public:
    XmlViewerProjects(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlViewerProjects() override;

    Vimu::xmlBinary rows;
    Vimu::xmlString universe;
};

// The "Tasks displaying" window: the flag set of each of its five selectors.
class XmlWTasksEye : public Vimu::xmlStruct {
public:
    XmlWTasksEye(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTasksEye() override;

    ZoConf::XmlWindow window;
    Vimu::xmlInt task;
    Vimu::xmlInt progress;
    Vimu::xmlInt tracking;
    Vimu::xmlInt gtask;
    Vimu::xmlInt userTracking;
};

// One saved task filter: the filter's conditions under a name.
class XmlWTasksFilter_preset : public Vimu::xmlStruct {
public:
    XmlWTasksFilter_preset(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTasksFilter_preset() override;

    Vimu::xmlString name;
    Vimu::xmlInt universe;
    Vimu::xmlString projects;
    Vimu::xmlInt start;
    Vimu::xmlInt progress;
    Vimu::xmlString statuses;
    Vimu::xmlString activities;
    Vimu::xmlBool subscription;
    Vimu::xmlBool references;
    Vimu::xmlBool unwatched;
};

// The task filter of a view and its window "Tasks filter".
class XmlWTasksFilter : public Vimu::xmlStruct {
public:
    XmlWTasksFilter(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTasksFilter() override;

    ZoConf::XmlWindow window;
    Vimu::xmlBool disabled;
    Vimu::xmlInt universe;
    Vimu::xmlString projects;
    Vimu::xmlInt start;
    Vimu::xmlInt progress;
    Vimu::xmlString statuses;
    Vimu::xmlString activities;
    Vimu::xmlBool subscription;
    Vimu::xmlBool references;
    Vimu::xmlBool unwatched;
    Vimu::xmlBool statePinDialog;
    Vimu::xmlBool show;
    Vimu::xmlString curPreset;
    // Accumulative: the presets of the global file come first.
    Vimu::xmlArray<XmlWTasksFilter_preset> presets;
};

// The geometry of a view's column menu window.
class XmlWColumnMenu : public Vimu::xmlStruct {
public:
    XmlWColumnMenu(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWColumnMenu() override;

    ZoConf::XmlWindow window;
};

// One task tree or list view.
class XmlWTasks : public Vimu::xmlStruct {
public:
    XmlWTasks(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTasks() override;

    XmlToolTasks tool;
    // The view's column set in the columns configuration: "<instance>.<default set>", or a
    // default set's name alone, completed with this value's path.
    Vimu::xmlString columns;
    XmlWTasksEye eye;
    XmlWTasksFilter filter;
    Vimu::xmlBinary ftsplitter;
    XmlWColumnMenu columnMenu;
    ZoConf::XmlColumnsView columnSet;
};

// A task view with a filter tree beside it: the view's keys, then the filter tree's.
template <class T> class XmlOTreeFilter : public T {
public:
    XmlOTreeFilter(Vimu::xmlContainer* parent, const Vimu::String& key)
        : T(parent, key),
          tfilterSplitter(this, "tfilterSplitter", GuiRecords::noBytes()),
          tfilterVisFTree(this, "tfilterVisFTree", true),
          tfilterColumns(this, "tfilterColumns", Vimu::String("tasks_tree_filter")),
          tfilterSelected(this, "tfilterSelected/select", false),
          tfilterExpanded(this, "tfilterExpanded/expand", false)
    {
    }
    ~XmlOTreeFilter() override = default;

    Vimu::xmlBinary tfilterSplitter;
    Vimu::xmlBool tfilterVisFTree;
    Vimu::xmlString tfilterColumns;
    Vimu::xmlArray<Vimu::xmlString> tfilterSelected;
    Vimu::xmlArray<Vimu::xmlString> tfilterExpanded;
};

// The filter-tree view as the assigned-tasks and search docks hold it, with the splitter of
// its filter tree last.
template <class T> class XmlOFilter : public T {
public:
    XmlOFilter(Vimu::xmlContainer* parent, const Vimu::String& key)
        : T(parent, key), tfSplitter(this, "tfSplitter", GuiRecords::noBytes())
    {
    }
    ~XmlOFilter() override = default;

    Vimu::xmlBinary tfSplitter;
};

using XmlWTasksTreeFilter = XmlOTreeFilter<XmlWTasks>;
using XmlWTasksFiltered = XmlOFilter<XmlOTreeFilter<XmlWTasks>>;

// The panel view of the navigator dock.
class XmlWTasksNavigator : public Vimu::xmlStruct {
public:
    XmlWTasksNavigator(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWTasksNavigator() override;

    XmlToolTasks tool;
    XmlWTasksEye eye;
    XmlWTasksFilter filter;
    Vimu::xmlArray<Vimu::xmlString> headers;
    Vimu::xmlArray<Vimu::xmlInt> panelSizes;
    // The column menu's record, stored under "window".
    XmlWColumnMenu window;
};

// The navigator dock.
class XmlWNavigator : public Vimu::xmlStruct {
public:
    XmlWNavigator(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWNavigator() override;

    // The kind of view the navigator opens with.
    Vimu::xmlInt defaultType;
    XmlWTasksNavigator panels;
    XmlWTasks folders;
    XmlWTasks tree;
    Vimu::xmlBinary ftsplitter;
};

// The assigned-tasks view.
class XmlWAssignedTasks : public Vimu::xmlStruct {
public:
    XmlWAssignedTasks(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlWAssignedTasks() override;

    XmlWTasksFiltered list;
    Vimu::xmlBinary splitter;
    Vimu::xmlInt checkButtonAssigned;
    XmlViewerUsers users;
    Vimu::xmlBool isFilterNotReady;
};

// What a task copy takes along, one bit per part (see WFlagsDublicate); 204879 (0x3204F)
// copies subtasks, tag values, assignees, message definitions, internal links, the
// checklist without its values, file storages and tags.
class XmlSettingsCopyTask : public Vimu::xmlStruct {
public:
    static constexpr int defaultFlags = 0x3204F;

    XmlSettingsCopyTask(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlSettingsCopyTask() override;

    Vimu::xmlInt project;
};

// The message editor.
class XmlDEvent : public Vimu::xmlStruct {
public:
    XmlDEvent(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlDEvent() override;

    ZoConf::XmlWindow window;
    ZoConf::XmlTextEditStyle style;
    Vimu::xmlBinary splitter;
    // The file list's column set.
    Vimu::xmlString columns;
    Vimu::xmlString groupRes;
    Vimu::xmlString isActivityRes;
    Vimu::xmlBool statePinDialog;
    Vimu::xmlBool markUnwatch;
    Vimu::xmlBool subsctipt;
    ZoConf::XmlColumnsView columnsSet;
};

// One row of the task properties panel's order; both ids must be in the file.
class XmlTasksProp : public Vimu::xmlStruct {
public:
    XmlTasksProp(Vimu::xmlContainer* parent, const Vimu::String& key);
    ~XmlTasksProp() override;

    Vimu::xmlInt columnKey;
    Vimu::xmlInt propHeight;
    Vimu::xmlInt64 columnTag;
};
