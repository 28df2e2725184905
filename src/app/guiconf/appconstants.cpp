#include "appconstants.h"

#include <QRegularExpression>

namespace ActionIds {

const std::array<const char*, 34> attachs = {
    "",
    "action_attachs_download_thumbnails",
    "action_attachs_download_file",
    "action_attachs_download_all_files",
    "action_attachs_upload_file",
    "action_attachs_upload_all_files",
    "",
    "action_attachs_copy_file_path",
    "action_attachs_copy_http_link_to_file",
    "action_attachs_copy_http_link_to_files",
    "action_attachs_copy_http_link_to_file_multi",
    "",
    "action_attachs_approve",
    "action_attachs_set_task_thumbnail",
    "action_attachs_create_thumbnails",
    "action_attachs_create_thumbnails_for_all_files",
    "",
    "action_attachs_add_to_lunvex_playlist",
    "action_attachs_add_all_to_lunvex_playlist",
    "",
    "action_attachs_add_to_compare",
    "",
    "action_attachs_compare_files",
    "action_attachs_compare_all_files",
    "",
    "",
    "",
    "",
    "action_attachs_save_as",
    "action_attachs_save_as_all",
    "",
    "action_attachs_remove_file",
    "action_attachs_remove_all_file",
    "",
};

const std::array<const char*, 20> events = {
    "",
    "action_events_scroll_to_parent_post",
    "",
    "action_events_copy_url_as_http",
    "",
    "action_events_reply",
    "",
    "action_events_visible_for_clients",
    "action_events_approve",
    "",
    "action_events_cut",
    "action_events_copy",
    "action_events_copy_thread",
    "action_events_paste",
    "",
    "action_events_edit",
    "action_events_delete",
    "",
    "action_events_translate",
    "",
};

const std::array<const char*, 32> tasks = {
    "",
    "action_tasks_new_task",
    "action_tasks_new_task_from_tempalte",
    "action_tasks_task_properties",
    "action_tasks_task_chats",
    "",
    "action_tasks_delete",
    "",
    "action_tasks_archive",
    "",
    "action_tasks_cut_task",
    "action_tasks_cut_task_and_leave_reference",
    "action_tasks_copy_task",
    "action_tasks_copy_task_as_reference",
    "",
    "action_tasks_paste",
    "action_tasks_special_paste",
    "action_tasks_make_unique",
    "",
    "action_tasks_mark_the_task_done",
    "",
    "action_tasks_mark_as_unread",
    "action_tasks_subscribe",
    "action_tasks_add_to_favorite",
    "",
    "action_tasks_replicate_task",
    "action_tasks_multi_rename_tasks",
    "action_tasks_import_tasks",
    "",
    "action_tasks_select_tasks_for_linking",
    "action_tasks_make_link",
    "action_tasks_link_the_selected_tasks_to_the_chain",
};

} // namespace ActionIds

// The survey service is a deployment's; the host stands for it.
const std::array<SurveyEntry, 3> kSurveyEntries = {{
    {"https://survey.pellora.test/r/onboarding1{lang_code}?email={email}", {0, 5, 30, 5}},
    {"https://survey.pellora.test/r/onboarding2{lang_code}?email={email}", {1, 10, 30, 10}},
    {"https://survey.pellora.test/r/onboardingcommercial2{lang_code}?email={email}", {2, 45, -1, 20}},
}};

const std::array<InterfaceLanguage, 2> kInterfaceLanguages = {{
    {"en", "English"},
    {"ru", "Russian"},
}};

namespace AppPatterns {

const QRegularExpression htmlBody(QStringLiteral("<body[^>]*>(.*)</body>"),
                                  QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression breaksAfterBlocks(QStringLiteral(
    R"re((<\/p>|<\/code>|<\/h[123456]>|<\/p>(?:\n<\/blockquote>)+|(?:<\/p>)?(?:\n<\/li>\n<\/[ou]l>)+)((?:\n<br\/>)+))re"));
const QRegularExpression tagRestAfterQuote(QStringLiteral(R"re(\"[^>]*?>)re"));
const QRegularExpression imageSource(QStringLiteral(R"re(<img[^>]*?\s+src\s*=\s*\")re"));
const QRegularExpression orderedListStart(QStringLiteral(R"re(<ol[^>]+?start=\"(\d+)\"[^>]*>)re"));
const QRegularExpression markdownHashImage(QStringLiteral(R"re(!\[(.+)\]\(http[^\)]+hash=(\w+)[^\)]*\))re"));
const QRegularExpression fontSize(QStringLiteral(R"re((?:font-size\s*:\s*)(\d+)(?:px|pt))re"));

} // namespace AppPatterns

const char* const kRichTextStyleSheet =
    "body { padding: 0; line-height: 1; }\n"
    "p, h1, h2, h3, h4, h5, h6 { border: none; margin: 0; }\n"
    "ol { border: none; -qt-list-indent: 0; margin-left: 30px; }\n"
    "ul { border: none; margin-top: 8px; margin-bottom: 8px; }\n"
    "p, li { white-space: pre-wrap; margin: 0; }\n"
    "hr { border-top: 1px solid @color_base; margin-top: 4px; margin-bottom: 4px; }\n"
    "pre { margin-left: 0; margin-right: 0; margin-top: 16px; margin-bottom: 16px; padding: 8px; line-height: 1; "
    "background-color: @color_base; border: 1px solid @color_base; white-space: pre-wrap; }\n"
    "code { background-color: @color_base; }\n"
    "pre code { background-color: transparent; }\n"
    "table { border: 1px solid @color_base; margin-top: 16px; margin-bottom: 16px; font-size: 13px; "
    "background-color: @color_base; border-collapse: collapse; }\n"
    "blockquote { border-left: 4px solid red; }\n"
    "table th { font-weight: 500; }\n"
    "table th, table td { height: unset; line-height: 17px; border: 1px solid @color_base; "
    "padding-left: 10px; padding-right: 10px; padding-top: 5px; padding-bottom: 5px; }\n";
