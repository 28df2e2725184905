// Program-wide constants: the usage-statistics identifiers of windows, widgets and commands,
// the identifiers of the commands of three command tables by position, the onboarding survey
// entries, the interface languages, the patterns of the HTML and Markdown conversions and of
// the text editor, and the default rich-text style sheet.
//
// The checks of host names, e-mail addresses, logins, object names and universe names are the
// widget library's validators (<zovalidators.h>), which hold those patterns.
//
//     Statistics::WidgetAction::setStatName(StatIds::dialog_new_task, 0);
//     const char* id = ActionIds::tasks[1];      // "action_tasks_new_task"
#pragma once

#include <array>

class QRegularExpression;

// The names of interface elements in the usage statistics (widgets and dialogs with kind 0,
// commands with kind 2); each constant is its own text.
namespace StatIds {

inline constexpr char dialog_access_rights[] = "dialog_access_rights";
inline constexpr char dialog_copy_settings[] = "dialog_copy_settings";
inline constexpr char dialog_edit_message[] = "dialog_edit_message";
inline constexpr char dialog_edit_task[] = "dialog_edit_task";
inline constexpr char dialog_multi_rename_tasks[] = "dialog_multi_rename_tasks";
inline constexpr char dialog_new_message[] = "dialog_new_message";
inline constexpr char dialog_new_task[] = "dialog_new_task";
inline constexpr char dialog_preferences[] = "dialog_preferences";
inline constexpr char dialog_profile[] = "dialog_profile";
inline constexpr char dialog_replicate_task[] = "dialog_replicate_task";
inline constexpr char dialog_roles[] = "dialog_roles";
inline constexpr char dialog_styles[] = "dialog_styles";
inline constexpr char wizard_add_a_material_resource[] = "wizard_add_a_material_resource";
inline constexpr char wizard_add_users_from_Active_Directory[] = "wizard_add_users_from_Active_Directory";
inline constexpr char wizard_getting_started_wizard[] = "wizard_getting_started_wizard";
inline constexpr char wizard_new_activity[] = "wizard_new_activity";
inline constexpr char wizard_new_email_user[] = "wizard_new_email_user";
inline constexpr char wizard_new_file_storage[] = "wizard_new_file_storage";
inline constexpr char wizard_new_group[] = "wizard_new_group";
inline constexpr char wizard_new_project[] = "wizard_new_project";
inline constexpr char wizard_new_standard_user[] = "wizard_new_standard_user";
inline constexpr char wizard_new_status[] = "wizard_new_status";
inline constexpr char wizard_new_tag[] = "wizard_new_tag";
inline constexpr char wizard_tasks_displaying[] = "wizard_tasks_displaying";
inline constexpr char wizard_tasks_filter[] = "wizard_tasks_filter";
inline constexpr char tab_main_calendar[] = "tab_main_calendar";
inline constexpr char tab_main_canban[] = "tab_main_canban";
inline constexpr char tab_main_gantt[] = "tab_main_gantt";
inline constexpr char tab_main_inbox[] = "tab_main_inbox";
inline constexpr char tab_main_mypage[] = "tab_main_mypage";
inline constexpr char tab_main_navigator[] = "tab_main_navigator";
inline constexpr char tab_main_plan[] = "tab_main_plan";
inline constexpr char tab_main_plan_pages[] = "tab_main_plan_pages";
inline constexpr char tab_main_relax[] = "tab_main_relax";
inline constexpr char tab_main_search[] = "tab_main_search";
inline constexpr char tab_main_task_tracking[] = "tab_main_task_tracking";
inline constexpr char tab_main_to_do_list[] = "tab_main_to_do_list";
inline constexpr char tab_main_user_tracking[] = "tab_main_user_tracking";
inline constexpr char tab_subpanel_forum[] = "tab_subpanel_forum";
inline constexpr char tab_subpanel_links[] = "tab_subpanel_links";
inline constexpr char tab_subpanel_prop[] = "tab_subpanel_prop";
inline constexpr char tab_subpanel_task_track[] = "tab_subpanel_task_track";
inline constexpr char tab_subpanel_user_track[] = "tab_subpanel_user_track";
inline constexpr char props_assigned_widget[] = "props_assigned_widget";
inline constexpr char props_costs_widget[] = "props_costs_widget";
inline constexpr char props_hashtags_widget[] = "props_hashtags_widget";
inline constexpr char props_links_widget[] = "props_links_widget";
inline constexpr char props_main_widget[] = "props_main_widget";
inline constexpr char props_modified_widget[] = "props_modified_widget";
inline constexpr char props_planned_widget[] = "props_planned_widget";
inline constexpr char props_progress_widget[] = "props_progress_widget";
inline constexpr char props_subscript_widget[] = "props_subscript_widget";
inline constexpr char props_tags_widget[] = "props_tags_widget";
inline constexpr char gview_default_row[] = "gview_default_row";
inline constexpr char gview_disable_slow_scroll[] = "gview_disable_slow_scroll";
inline constexpr char gview_export_to_pdf[] = "gview_export_to_pdf";
inline constexpr char gview_gradient[] = "gview_gradient";
inline constexpr char gview_mid[] = "gview_mid";
inline constexpr char gview_next_page[] = "gview_next_page";
inline constexpr char gview_prev_page[] = "gview_prev_page";
inline constexpr char gview_redo[] = "gview_redo";
inline constexpr char gview_resize_all[] = "gview_resize_all";
inline constexpr char gview_scale_timeline_height[] = "gview_scale_timeline_height";
inline constexpr char gview_schedule_work[] = "gview_schedule_work";
inline constexpr char gview_show_reports[] = "gview_show_reports";
inline constexpr char gview_show_task_name[] = "gview_show_task_name";
inline constexpr char gview_show_three_week[] = "gview_show_three_week";
inline constexpr char gview_show_two_week[] = "gview_show_two_week";
inline constexpr char gview_show_week[] = "gview_show_week";
inline constexpr char gview_switch_pos_panels[] = "gview_switch_pos_panels";
inline constexpr char gview_scale_to_day[] = "gview_scale_to_day";
inline constexpr char gview_scale_to_current_day[] = "gview_scale_to_current_day";
inline constexpr char gview_scale_to_double_week[] = "gview_scale_to_double_week";
inline constexpr char gview_scale_to_current_double_week[] = "gview_scale_to_current_double_week";
inline constexpr char gview_scale_to_month[] = "gview_scale_to_month";
inline constexpr char gview_scale_to_current_month[] = "gview_scale_to_current_month";
inline constexpr char gview_scale_to_week[] = "gview_scale_to_week";
inline constexpr char gview_scale_to_current_week[] = "gview_scale_to_current_week";
inline constexpr char gview_scale_to_year[] = "gview_scale_to_year";
inline constexpr char gview_scale_to_current_year[] = "gview_scale_to_current_year";
inline constexpr char gview_undo[] = "gview_undo";
inline constexpr char gview_vis_scroll[] = "gview_vis_scroll";
inline constexpr char gview_zoom_current[] = "gview_zoom_current";
inline constexpr char gview_zoom_in[] = "gview_zoom_in";
inline constexpr char gview_zoom_out[] = "gview_zoom_out";
inline constexpr char action_tool_messages_decrease_font_size[] = "action_tool_messages_decrease_font_size";
inline constexpr char action_tool_messages_deselected_all[] = "action_tool_messages_deselected_all";
inline constexpr char action_tool_messages_expand_all_messages[] = "action_tool_messages_expand_all_messages";
inline constexpr char action_tool_messages_export_to_pdf[] = "action_tool_messages_export_to_pdf";
inline constexpr char action_tool_messages_increase_font_size[] = "action_tool_messages_increase_font_size";
inline constexpr char action_tool_message_paste[] = "action_tool_message_paste";
inline constexpr char action_tool_message_scissors[] = "action_tool_message_scissors";
inline constexpr char action_tool_messages_selected_all[] = "action_tool_messages_selected_all";
inline constexpr char action_tool_messages_set_original_font_size[] = "action_tool_messages_set_original_font_size";
inline constexpr char action_tool_messages_shrink_all_messages[] = "action_tool_messages_shrink_all_messages";
inline constexpr char action_tool_messages_timer_start_work[] = "action_tool_messages_timer_start_work";
inline constexpr char action_tool_tasks_add_message_to_tasks[] = "action_tool_tasks_add_message_to_tasks";
inline constexpr char action_tool_tasks_add_to_inbox[] = "action_tool_tasks_add_to_inbox";
inline constexpr char action_tool_tasks_expand_selected_tasks[] = "action_tool_tasks_expand_selected_tasks";
inline constexpr char action_tool_tasks_export_to_excel[] = "action_tool_tasks_export_to_excel";
inline constexpr char action_tool_tasks_paste_message_to_tasks[] = "action_tool_tasks_paste_message_to_tasks";
inline constexpr char action_tool_tasks_shrink_all_projects[] = "action_tool_tasks_shrink_all_projects";
inline constexpr char action_bar_address_indicate_bad[] = "action_bar_address_indicate_bad";
inline constexpr char action_bar_fake_logoff[] = "action_bar_fake_logoff";
inline constexpr char action_bar_address_refresh[] = "action_bar_address_refresh";
inline constexpr char action_bar_address_unwatch[] = "action_bar_address_unwatch";
inline constexpr char action_bar_address_w_commander[] = "action_bar_address_w_commander";
inline constexpr char action_bar_status_unwatch[] = "action_bar_status_unwatch";
inline constexpr char action_frame_oldest_first[] = "action_frame_oldest_first";
inline constexpr char action_frame_recent_first[] = "action_frame_recent_first";
inline constexpr char action_frame_oldest_last[] = "action_frame_oldest_last";
inline constexpr char action_frame_recent_last[] = "action_frame_recent_last";
inline constexpr char action_frame_oldest_middle[] = "action_frame_oldest_middle";
inline constexpr char action_frame_recent_middle[] = "action_frame_recent_middle";
inline constexpr char action_simple_copy_to_clipboard[] = "action_simple_copy_to_clipboard";
inline constexpr char action_tool_lunvex_recorder_start[] = "action_tool_lunvex_recorder_start";
inline constexpr char nav_widgets_far[] = "nav_widgets_far";
inline constexpr char nav_widgets_panels[] = "nav_widgets_panels";
inline constexpr char nav_widgets_tree[] = "nav_widgets_tree";
inline constexpr char widgets_address_bar_tools[] = "widgets_address_bar_tools";
inline constexpr char widgets_administrative_tools[] = "widgets_administrative_tools";
inline constexpr char widgets_attachments[] = "widgets_attachments";
inline constexpr char widgets_opacity_to_drop_v_events[] = "widgets_opacity_to_drop_v_events";
inline constexpr char widgets_opacity_to_drop_tasks_tree[] = "widgets_opacity_to_drop_tasks_tree";
inline constexpr char widgets_parent_forum[] = "widgets_parent_forum";
inline constexpr char widgets_prev_forum[] = "widgets_prev_forum";
inline constexpr char widgets_python_debug_tools[] = "widgets_python_debug_tools";
inline constexpr char widgets_sub_forum[] = "widgets_sub_forum";
inline constexpr char widgets_task_tools[] = "widgets_task_tools";
inline constexpr char windows_administrator[] = "windows_administrator";
inline constexpr char windows_project_stat[] = "windows_project_stat";
inline constexpr char windows_task_manager[] = "windows_task_manager";
inline constexpr char windows_user_stat[] = "windows_user_stat";
inline constexpr char windows_viewers_editor[] = "windows_viewers_editor";
inline constexpr char windows_working_schedules[] = "windows_working_schedules";
inline constexpr char thumb_other[] = "thumb_other";
inline constexpr char thumb_forum[] = "thumb_forum";

} // namespace StatIds

// Position i names the command at position i of the matching command table; an empty text
// marks a position without one (the tables put separators there).
namespace ActionIds {

extern const std::array<const char*, 34> attachs;
extern const std::array<const char*, 20> events;
extern const std::array<const char*, 32> tasks;

} // namespace ActionIds

// An onboarding survey page: its address, with "{lang_code}" and "{email}" to fill in, and
// four numbers that the survey page reads.
struct SurveyEntry {
    const char* url;
    std::array<int, 4> numbers;
};

extern const std::array<SurveyEntry, 3> kSurveyEntries;

// The interface languages, code and display name; the style object shows the second one
// under its own name.
struct InterfaceLanguage {
    const char* code;
    const char* name;
};

extern const std::array<InterfaceLanguage, 2> kInterfaceLanguages;

// The patterns of the HTML and Markdown conversions and of the text editor, compiled once at
// start and only read afterwards.
namespace AppPatterns {

// The body of an HTML document (case-insensitive, "." matching line ends).
extern const QRegularExpression htmlBody;
// Line breaks after closing block tags: the tag in group 1, the breaks in group 2.
extern const QRegularExpression breaksAfterBlocks;
// The rest of a tag after a quoted value.
extern const QRegularExpression tagRestAfterQuote;
extern const QRegularExpression imageSource;
// The start number of an ordered list in group 1.
extern const QRegularExpression orderedListStart;
// A Markdown image of the service's storage: the caption and the content hash.
extern const QRegularExpression markdownHashImage;
// The font size of a style in group 1 (pixels or points).
extern const QRegularExpression fontSize;

} // namespace AppPatterns

// The default rich-text style sheet; "@color_base" stands for a palette colour's name.
extern const char* const kRichTextStyleSheet;

// One hour as a fraction of a day.
inline constexpr double hourFraction = 1.0 / 24.0;
