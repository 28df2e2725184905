// The program-wide constants: the patterns as tables of accepted and refused texts (the five
// field checks through the widget library's validators), the command-table positions, the
// survey and language tables and the style sheet.
#include "appconstants.h"

#include <zovalidators.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstring>
#include <functional>
#include <string>

namespace {

TEST(AppConstants, FieldChecks)
{
    struct Case {
        const char* what;
        std::function<Vimu::Error(const QString&)> check;
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"host", validateHost, "10.0.0.1", true},
        {"host", validateHost, "db.pellora.test", true},
        {"host", validateHost, "host:80", false},
        {"host", validateHost, "a/b", false},
        {"host", validateHost, "a,b", false},
        {"host", validateHost, "", false},
        {"email", validateEmail, "ann.lee+work@mail.example.org", true},
        {"email", validateEmail, "Ann@example.org", false},
        {"email", validateEmail, "ann@example", false},
        {"email", validateEmail, "ann@-example.org", false},
        {"email", validateEmail, "ann..lee@example.org", false},
        {"login", validateLogin, "user1", true},
        {"login", validateLogin, "first.last@corp-1_x", true},
        {"login", validateLogin, "User1", false},
        {"login", validateLogin, "user 1", false},
        {"name", validateName, "Report (final) #2", true},
        {"name", validateName, "a/b", false},
        {"name", validateName, "what?", false},
        {"name", validateName, "\"quoted\"", false},
        {"universe", validateUniverseName, "Студия 7_main-2.0", true},
        {"universe", validateUniverseName, "Acme & Co", false},
        {"universe", validateUniverseName, "a/b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.check(QString::fromUtf8(c.text)).code() == 0, c.valid) << c.what << ": " << c.text;
}

TEST(AppConstants, ConversionPatterns)
{
    struct Case {
        const QRegularExpression* pattern;
        const char* text;
        bool matches;
        int group;              // the group checked
        const char* captured;   // its text
    };
    const Case cases[] = {
        {&AppPatterns::htmlBody, "<html><BODY class=\"x\">\n<p>a</p>\n</body></html>", true, 1, "\n<p>a</p>\n"},
        {&AppPatterns::htmlBody, "<p>no body</p>", false, 0, ""},
        {&AppPatterns::breaksAfterBlocks, "<p>a</p>\n<br/>\n<br/>", true, 1, "</p>"},
        {&AppPatterns::breaksAfterBlocks, "<p>a</p>\n<br/>\n<br/>", true, 2, "\n<br/>\n<br/>"},
        {&AppPatterns::breaksAfterBlocks, "<h3>t</h3>\n<br/>", true, 1, "</h3>"},
        {&AppPatterns::breaksAfterBlocks, "</p>\n</li>\n</ol>\n<br/>", true, 1, "</p>\n</li>\n</ol>"},
        {&AppPatterns::breaksAfterBlocks, "<li>x</li>\n</ul>\n<br/>", false, 0, ""},
        {&AppPatterns::breaksAfterBlocks, "<p>a</p><br/>", false, 0, ""},
        {&AppPatterns::tagRestAfterQuote, "<a href=\"x\" class=y>text", true, 0, "\"x\" class=y>"},
        {&AppPatterns::tagRestAfterQuote, "<a href=x>", false, 0, ""},
        {&AppPatterns::imageSource, "<img alt=\"\" src = \"pic.png\">", true, 0, "<img alt=\"\" src = \""},
        {&AppPatterns::imageSource, "<imgsrc=\"pic.png\">", false, 0, ""},
        {&AppPatterns::orderedListStart, "<ol type=\"1\" start=\"7\">", true, 1, "7"},
        {&AppPatterns::orderedListStart, "<ol>", false, 0, ""},
        {&AppPatterns::markdownHashImage, "![shot](https://files.test/get?hash=ab12&x=1)", true, 2, "ab12"},
        {&AppPatterns::markdownHashImage, "![shot](https://files.test/get?id=1)", false, 0, ""},
        {&AppPatterns::fontSize, "color: red; font-size : 14pt;", true, 1, "14"},
        {&AppPatterns::fontSize, "font-size: 12em", false, 0, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.pattern->isValid()) << c.pattern->pattern().toStdString();
        const QRegularExpressionMatch match = c.pattern->match(QString::fromUtf8(c.text));
        EXPECT_EQ(match.hasMatch(), c.matches) << c.text;
        if (c.matches)
            EXPECT_EQ(match.captured(c.group).toStdString(), c.captured) << c.text;
    }
}

TEST(AppConstants, CommandTablePositions)
{
    struct Case {
        const char* const* ids;
        std::size_t size;
        std::size_t position;   // 1-based, as the command tables count
        const char* id;
    };
    const Case cases[] = {
        {ActionIds::attachs.data(), ActionIds::attachs.size(), 1, ""},
        {ActionIds::attachs.data(), ActionIds::attachs.size(), 2, "action_attachs_download_thumbnails"},
        {ActionIds::attachs.data(), ActionIds::attachs.size(), 24, "action_attachs_compare_all_files"},
        {ActionIds::attachs.data(), ActionIds::attachs.size(), 25, ""},
        {ActionIds::attachs.data(), ActionIds::attachs.size(), 28, ""},
        {ActionIds::attachs.data(), ActionIds::attachs.size(), 29, "action_attachs_save_as"},
        {ActionIds::attachs.data(), ActionIds::attachs.size(), 33, "action_attachs_remove_all_file"},
        {ActionIds::attachs.data(), ActionIds::attachs.size(), 34, ""},
        {ActionIds::events.data(), ActionIds::events.size(), 9, "action_events_approve"},
        {ActionIds::events.data(), ActionIds::events.size(), 19, "action_events_translate"},
        {ActionIds::events.data(), ActionIds::events.size(), 20, ""},
        {ActionIds::tasks.data(), ActionIds::tasks.size(), 3, "action_tasks_new_task_from_tempalte"},
        {ActionIds::tasks.data(), ActionIds::tasks.size(), 19, ""},
        {ActionIds::tasks.data(), ActionIds::tasks.size(), 32, "action_tasks_link_the_selected_tasks_to_the_chain"},
    };
    EXPECT_EQ(ActionIds::attachs.size(), 34u);
    EXPECT_EQ(ActionIds::events.size(), 20u);
    EXPECT_EQ(ActionIds::tasks.size(), 32u);
    for (const Case& c : cases) {
        ASSERT_LE(c.position, c.size);
        EXPECT_STREQ(c.ids[c.position - 1], c.id) << "position " << c.position;
    }
}

TEST(AppConstants, SurveyLanguagesAndStyle)
{
    EXPECT_STREQ(kInterfaceLanguages[0].code, "en");
    EXPECT_STREQ(kInterfaceLanguages[1].name, "Russian");
    for (const SurveyEntry& entry : kSurveyEntries) {
        const std::string url = entry.url;
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
        EXPECT_NE(url.find("{lang_code}?email={email}"), std::string::npos) << url;
    }
    EXPECT_EQ(kSurveyEntries[2].numbers, (std::array<int, 4>{2, 45, -1, 20}));
    EXPECT_STREQ(StatIds::wizard_add_users_from_Active_Directory, "wizard_add_users_from_Active_Directory");
    EXPECT_DOUBLE_EQ(hourFraction * 24, 1.0);
    const std::string sheet = kRichTextStyleSheet;
    for (const char* rule : {"-qt-list-indent: 0", "border-left: 4px solid red", "white-space: pre-wrap",
                             "pre code { background-color: transparent; }", "line-height: 17px"})
        EXPECT_NE(sheet.find(rule), std::string::npos) << rule;
}

} // namespace
