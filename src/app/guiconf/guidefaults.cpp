// The built-in defaults document of the GUI configuration: only the values that differ from
// the records' own defaults. Every task view names its column set as "<instance>.<default
// set>", the default set being one of the columns configuration's built-in sets.
#include "guiconf.h"

namespace {

// Five notification events of a new status, in the application and by e-mail.
#define PELLORA_NOTIFY_APP "ev_def:St-0=1 ev_rev:St-0=1 ev_rep:St-0=1 ev_msg:St-0=1 ev_clrev:St-0=1"
#define PELLORA_NOTIFY_EMAIL                                                                                   \
    "ev_def:St-0=1#delay=0-0 ev_rev:St-0=1#delay=0-0 ev_rep:St-0=1#delay=0-0 ev_msg:St-0=1#delay=0-0 "         \
    "ev_clrev:St-0=1#delay=0-0"

const char* const kDefaults = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<config>
	<dialogChangeNotifies><x>-1</x><y>-1</y><width>550</width><height>600</height></dialogChangeNotifies>
	<dialogTaskProp><x>-1</x><y>-1</y><width>600</width><height>633</height></dialogTaskProp>
	<windowMain>
		<window><isMaximized>true</isMaximized></window>
		<presetsDocks>
			<preset><name>Default windows position</name></preset>
			<preset><name>"Worker"</name></preset>
			<preset><name>"Overseer"</name></preset>
		</presetsDocks>
		<mainArea><areas><area><id>0</id></area><area><id>1</id></area></areas></mainArea>
		<navigatorTaskTracking>
			<defaultType>2</defaultType>
			<folders><columns>tracking_folders.tasks_folder</columns></folders>
			<tree><columns>tracking_tree.tasks_tree</columns></tree>
		</navigatorTaskTracking>
		<propDetached><tasksLinks><columns>propDetached_links.task_links</columns></tasksLinks></propDetached>
		<forumDetached>
			<attachs><columns>forumDetached_attachs.attachs</columns></attachs>
			<devent><columns>forumDetached_devent.attachs</columns></devent>
		</forumDetached>
		<linksDetached>
			<tasks><columns>linksDetached_tasks.task_links</columns></tasks>
			<assignedTasksCal><list><columns>linksDetached_assigned.allocated_tasks</columns></list></assignedTasksCal>
			<parentTasksCal><columns>linksDetached_parents.tasks_folder</columns></parentTasksCal>
		</linksDetached>
	</windowMain>
	<navigator>
		<defaultType>2</defaultType>
		<folders><columns>navigator_folders.tasks_folder</columns></folders>
		<tree><columns>navigator_tree.tasks_tree</columns></tree>
	</navigator>
	<addressBar><columns>addressBar.task_history</columns></addressBar>
	<assignedTasks><list><columns>assignedTasks.allocated_tasks</columns></list></assignedTasks>
	<interestTasks><list><columns>interestTasks.following_tasks</columns></list></interestTasks>
	<events>
		<attachs><columns>events_attachs.attachs</columns></attachs>
		<devent><columns>events_devent.attachs</columns></devent>
	</events>
	<tasksProp><tasksLinks><columns>tasksProp_links.task_links</columns></tasksLinks></tasksProp>
	<tasksPropEdit><tasksLinks><columns>tasksPropEdit_links.task_links</columns></tasksLinks></tasksPropEdit>
	<taskNew>
		<window><x>-1</x><y>-1</y><width>1000</width><height>600</height></window>
		<taskProp><tasksLinks><columns>taskNew_links.task_links</columns></tasksLinks></taskProp>
		<definition><columns>taskNew_definition.attachs</columns></definition>
	</taskNew>
	<multiTasksNew>
		<window><x>-1</x><y>-1</y><width>700</width><height>400</height></window>
		<taskProp><tasksLinks><columns>multiTasksNew_links.task_links</columns></tasksLinks></taskProp>
	</multiTasksNew>
	<search>
		<tasks><columns>search_tasks.tasks_folder</columns></tasks>
		<events><columns>search.search_messages</columns></events>
		<atatchs><columns>search_attachs.attachs</columns></atatchs>
	</search>
	<verticalTabsHidden>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs></hiddenTabs><tabIndex>0</tabIndex></verticalTabs>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs></hiddenTabs><tabIndex>1</tabIndex></verticalTabs>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs></hiddenTabs><tabIndex>2</tabIndex></verticalTabs>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs><tabs>Forum</tabs></hiddenTabs><tabIndex>3</tabIndex></verticalTabs>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs><tabs>Forum</tabs></hiddenTabs><tabIndex>4</tabIndex></verticalTabs>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs><tabs>Forum</tabs></hiddenTabs><tabIndex>5</tabIndex></verticalTabs>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs></hiddenTabs><tabIndex>6</tabIndex></verticalTabs>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs></hiddenTabs><tabIndex>7</tabIndex></verticalTabs>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs><tabs>Forum</tabs></hiddenTabs><tabIndex>8</tabIndex></verticalTabs>
		<verticalTabs><hiddenTabs><tabs>Properties</tabs></hiddenTabs><tabIndex>9</tabIndex></verticalTabs>
	</verticalTabsHidden>
	<projectsStats><tasks><tasks><columns>projectsStats.tasks_stat</columns></tasks></tasks></projectsStats>
	<usersStats><tasks><tasks><columns>usersStats.tasks_user_stat</columns></tasks></tasks></usersStats>
	<activityReports><tasks><list><columns>activityReports.tasks_folder</columns></list></tasks></activityReports>
	<userTrack><tasks><list><columns>userTrack.tasks_user_track</columns></list></tasks></userTrack>
	<wizards>
		<wzStatus><notifs><app>)xml" PELLORA_NOTIFY_APP R"xml(</app><email>)xml" PELLORA_NOTIFY_EMAIL R"xml(</email></notifs></wzStatus>
		<wzPlugin><window><x>-1</x><y>-1</y><width>800</width><height>500</height></window></wzPlugin>
		<wzPluginVersion><window><x>-1</x><y>-1</y><width>800</width><height>500</height></window></wzPluginVersion>
		<wzPluginRevertVersion><window><x>-1</x><y>-1</y><width>400</width><height>500</height></window></wzPluginRevertVersion>
	</wizards>
	<dialogRenameTasks><columns>dialogRenameTasks.task_names</columns></dialogRenameTasks>
	<dialogReplicateTasks><columns>dialogReplicateTasks.task_names</columns></dialogReplicateTasks>
	<dialogInsertTextTasks><columns>dialogInsertTextTasks.task_names</columns></dialogInsertTextTasks>
	<dialogInsertFilesTasks><columns>dialogInsertFilesTasks.task_names</columns></dialogInsertFilesTasks>
	<wWorkTimer><tasks><columns>wWorkTimer.task_active</columns></tasks></wWorkTimer>
	<tasksCommander>
		<navigatorLeft>
			<defaultType>1</defaultType>
			<folders><columns>commanderLeft_folders.tasks_folder</columns></folders>
			<tree><columns>commanderLeft_tree.first_tasks_panel</columns></tree>
		</navigatorLeft>
		<navigatorRight>
			<defaultType>1</defaultType>
			<folders><columns>commanderRight_folders.tasks_folder</columns></folders>
			<tree><columns>commanderRight_tree.last_tasks_panel</columns></tree>
		</navigatorRight>
		<tasksPropLeft><tasksLinks><columns>commanderLeft_links.task_links</columns></tasksLinks></tasksPropLeft>
		<tasksPropRight><tasksLinks><columns>commanderRight_links.task_links</columns></tasksLinks></tasksPropRight>
		<searchLeft>
			<tasks><columns>commanderLeft_search.tasks_folder</columns></tasks>
			<events><columns>commanderLeft.search_messages</columns></events>
		</searchLeft>
		<searchRight>
			<tasks><columns>commanderRight_search.tasks_folder</columns></tasks>
			<events><columns>commanderRight.search_messages</columns></events>
		</searchRight>
		<commandLine><columns>commandLine.task_history</columns></commandLine>
	</tasksCommander>
	<wPlanned>
		<gant><tasks><columns>planGantt_tasks.tasks_tree</columns></tasks></gant>
		<links><tasks><columns>planLinks_tasks.task_links</columns></tasks></links>
		<calendar>
			<assignedTasksCal><list><columns>planCalendar_assigned.allocated_tasks</columns></list></assignedTasksCal>
			<parentTasksCal><columns>planCalendar_parents.tasks_folder</columns></parentTasksCal>
		</calendar>
		<plan><tasks><columns>plan_tasks.tasks_tree</columns></tasks></plan>
		<planUserTasks><columns>planUserTasks.allocated_tasks</columns></planUserTasks>
		<planNotUserTasks><columns>planNotUserTasks.tasks_folder</columns></planNotUserTasks>
	</wPlanned>
</config>
)xml";

#undef PELLORA_NOTIFY_APP
#undef PELLORA_NOTIFY_EMAIL

} // namespace

const Vimu::String& GuiConf::defaultsDocument()
{
    static const Vimu::String text(kDefaults);
    return text;
}
