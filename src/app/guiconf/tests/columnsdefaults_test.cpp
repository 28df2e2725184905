// The built-in column sets: each reads back as the views show it, and a columns file that does
// not load leaves them alone in force.
#include "columnsdefaults.h"
#include "guiconf.h"

#include "support/confcheck.h"

#include <zocolumnsconf.h>

#include <string>

using Vimu::String;
using VimuTest::text;

namespace {

struct BuiltInSet {
    const char* name;
    // "<column>@<position>:<size>" per column, "h" for a hidden one, joined by "|".
    const char* columns;
    const char* sortColumn;
    int sortOrder;
};

// clang-format off
const BuiltInSet kSets[] = {
    {"task_links", "seq_order@0:30h|thumb@1:46|acivityid@2:50|self_costs@3:70|name@4:200|parent@5:200|status@6:100|cc_status_stat@7:100|progress@8:100|activity@9:100|assigned@10:100|priority@11:100h|planned@12:100h|declared@13:100h|approved@14:100h|resource_declared@15:100h|resource_approved@16:100h|offset@17:100h|duration@18:100h|costs@19:100h|pays@20:100h|self_pays@21:100h|created@22:100h|modifyTime@23:100h|extended@24:100h|1#+#definition@25:100h|1#+#last message@26:100h|creatorid@27:100h", "self_costs", 0},
    {"attachs", "thumb@0:70|file name@1:200|size@2:150|extended@3:100|comments@4:150|comments@5:150|task@6:230", "file name", 0},
    {"first_tasks_panel", "seq_order@0:30|thumb@1:46|acivityid@2:50|name@3:230|parent@4:100h|status@5:100|cc_status_stat@6:100|progress@7:100h|activity@8:100h|assigned@9:100h|priority@10:100h|planned@11:100h|declared@12:100h|approved@13:100h|resource_declared@14:100h|resource_approved@15:100h|offset@16:100h|duration@17:100h|costs@18:100h|pays@19:100h|self_pays@20:100h|created@21:100h|modifyTime@22:100h|extended@23:100h|1#+#definition@24:100h|1#+#last message@25:100h|creatorid@26:100h", "seq_order", 0},
    {"last_tasks_panel", "seq_order@0:30|thumb@1:46|acivityid@2:50|name@3:230|parent@4:100|status@5:100|cc_status_stat@6:100|progress@7:100h|activity@8:100|assigned@9:100|priority@10:100h|planned@11:100h|declared@12:100h|approved@13:100h|resource_declared@14:100h|resource_approved@15:100h|offset@16:100h|duration@17:100h|costs@18:100h|pays@19:100h|self_pays@20:100h|created@21:100h|modifyTime@22:100h|extended@23:100h|1#+#definition@24:100h|1#+#last message@25:100h|creatorid@26:100h", "seq_order", 0},
    {"tasks_folder", "seq_order@0:30|thumb@1:46|acivityid@2:50|name@3:230|parent@4:100|status@5:100|cc_status_stat@6:100|progress@7:100h|activity@8:100|assigned@9:100|priority@10:100h|planned@11:100h|declared@12:100h|approved@13:100h|resource_declared@14:100h|resource_approved@15:100h|offset@16:100h|duration@17:100h|costs@18:100h|pays@19:100h|self_pays@20:100h|created@21:100h|modifyTime@22:100h|extended@23:100h|1#+#definition@24:100h|1#+#last message@25:100h|creatorid@26:100h", "seq_order", 0},
    {"tasks_tree", "seq_order@0:30|thumb@1:46|acivityid@2:50|mtm@3:230|parent@4:100h|status@5:100|cc_status_stat@6:100|progress@7:100h|activity@8:100h|assigned@9:100h|priority@10:100h|planned@11:100h|declared@12:100h|approved@13:100h|resource_declared@14:100h|resource_approved@15:100h|offset@16:100h|duration@17:100h|costs@18:100h|pays@19:100h|self_pays@20:100h|created@21:100h|modifyTime@22:100h|extended@23:100h|1#+#definition@24:100h|1#+#last message@25:100h|creatorid@26:100h", "seq_order", 0},
    {"tasks_user_track", "parent_uid@0:46|mtm@1:150|planned_delta@2:120|seq_order@3:30h|thumb@4:46|acivityid@5:50|name@6:230|parent@7:200|status@8:100h|cc_status_stat@9:100|progress@10:100h|activity@11:100h|assigned@12:100h|priority@13:100h|planned@14:100h|declared@15:100h|approved@16:100h|resource_declared@17:100h|resource_approved@18:100h|offset@19:100h|duration@20:100h|costs@21:100h|pays@22:100h|self_pays@23:100h|created@24:100h|modifyTime@25:100h|extended@26:100h|1#+#definition@27:100h|1#+#last message@28:100h|creatorid@29:100h", "mtm", 0},
    {"allocated_tasks", "seq_order@0:30h|thumb@1:46|acivityid@2:50|name@3:200|parent@4:200|status@5:100|cc_status_stat@6:100|progress@7:100h|activity@8:100|assigned@9:100h|priority@10:100h|planned@11:100h|declared@12:100h|approved@13:100h|resource_declared@14:100h|resource_approved@15:100h|offset@16:100|duration@17:100|costs@18:100h|pays@19:100h|self_pays@20:100h|created@21:100h|modifyTime@22:100h|extended@23:100h|1#+#definition@24:100h|1#+#last message@25:100h|creatorid@26:100h", "offset", 0},
    {"following_tasks", "seq_order@0:30h|thumb@1:46|acivityid@2:50|name@3:200|parent@4:200|status@5:100|cc_status_stat@6:100|progress@7:100h|activity@8:100|assigned@9:100|priority@10:100h|planned@11:100h|declared@12:100h|approved@13:100h|resource_declared@14:100h|resource_approved@15:100h|offset@16:100|duration@17:100|costs@18:100h|pays@19:100h|self_pays@20:100h|created@21:100h|modifyTime@22:100h|extended@23:100h|1#+#definition@24:100h|1#+#last message@25:100h|creatorid@26:100h", "thumb", 1},
    {"tasks_stat", "seq_order@0:30|thumb@1:46|acivityid@2:50h|mtm@3:230|parent@4:100h|status@5:100|cc_status_stat@6:100|progress@7:100|activity@8:100h|assigned@9:100h|priority@10:100h|planned@11:100|2#+#users approved@12:100|2#+#users declared@13:100|2#+#resources approved@14:100|2#+#resources declared@15:100|offset@16:100h|duration@17:100h|created@18:100h|modifyTime@19:100h|costs@20:100|2#+#pays@21:100|2#+#planned salary@22:100|2#+#user's salary@23:100|2#+#resource revenue@24:100|3#+#total_expenses@25:100|3#+#total_balance@26:100|3#+#overdraft@27:100|1#+#definition@28:100h|1#+#last message@29:100h|creatorid@30:100h", "seq_order", 0},
    {"tasks_user_stat", "seq_order@0:30|thumb@1:46|acivityid@2:50|mtm@3:230|parent@4:100h|activity@5:100h|assigned@6:100h|priority@7:100h|offset@8:100h|duration@9:100h|5#+#finish@10:100|5#+#budget@11:100|5#+#status@12:100|5#+#progress@13:100|5#+#planned hours@14:100|5#+#declared hours@15:100|5#+#approved hours@16:100|5#+#salary/revenue@17:100|created@18:100h|modifyTime@19:100h|5#+#overdue@20:100|5#+#expired@21:100|5#+#report rating@22:100|5#+#likes@23:100|5#+#dislikes@24:100|5#+#user rating@25:100|1#+#definition@26:100h|1#+#last message@27:100h|creatorid@28:100h", "seq_order", 0},
    {"tasks_tracking", "seq_order@0:30|thumb@1:46|acivityid@2:50|name@3:230|parent@4:100h|status@5:100h|cc_status_stat@6:100h|progress@7:100h|activity@8:100h|assigned@9:100h|priority@10:100h|planned@11:100h|declared@12:100h|approved@13:100h|resource_declared@14:100h|resource_approved@15:100h|offset@16:100h|duration@17:100h|costs@18:100h|pays@19:100h|self_pays@20:100h|created@21:100h|modifyTime@22:100h|1#+#definition@23:100h|1#+#last message@24:100h|creatorid@25:100h", "seq_order", 0},
    {"tasks_tree_filter", "thumb@0:46|name@1:240|all@2:45|unread@3:45", "name", 0},
    {"costs", "commit@0:120|flags@1:110|money@2:70|comment@3:190|user@4:170", "commit", 0},
    {"search_messages", "thumb@0:90|type@1:100|text@2:260|declared@3:60|approved@4:60|extended@5:230|task@5:230|created@6:100|modified@7:100|created by@8:120|modified by@10:120", "task", 0},
    {"schedule_users", "name@0:350|startdate@1:100", "startdate", 1},
    {"salary", "project@0:231|man_hour_rate@1:100|valid_from@2:133", "project", 0},
    {"bills", "is_valid@0:100|allow_logins@1:120|allow_lumpens@2:120|start_date@3:120|stop_date@4:120|allow_hddspace@5:200|mtm@6:120|descr@7:100", "is_valid", 0},
    {"general_statuses", "icon_xpm@0:30|name@1:180|color@2:70|description@3:230", "order_no", 0},
    {"perms_status", "icon_xpm@0:30|name@1:180|perm_leave_bits@2:100|perm_enter_bits@3:100", "order_no", 0},
    {"ad_users", "name@1:180|login@2:100|email@3:170", "name", 0},
    {"task_names", "thumb@0:46|icon@1:50|name@2:140|activity@3:90|clipboard@4:140|new name@5:150|new activity@6:100|parent@7:300", "", 0},
    {"task_history", "thumb@0:46|type@1:46|text@2:200|task@3:500|url@4:500h|date@5:120", "", 0},
    {"task_active", "seq_order@0:30h|self_costs@1:70|thumb@2:46|acivityid@3:50|name@4:200|parent@5:200|status@6:100|cc_status_stat@7:100|progress@8:100h|activity@9:100h|assigned@10:100h|priority@11:100h|planned@12:100h|declared@13:100h|approved@14:100h|resource_declared@15:100h|resource_approved@16:100h|offset@17:100h|duration@18:100h|costs@19:100h|pays@20:100h|self_pays@21:100h|created@22:100h|modifyTime@23:100h|1#+#definition@24:100h|1#+#last message@25:100h|creatorid@26:100h", "name", 0},
};
// clang-format on

std::string describe(const ZoConf::XmlColumnsView& set)
{
    std::string out;
    for (int i = 0; i < set.columns.xSize(); ++i) {
        const ZoConf::XmlColumn& c = set.columns[i];
        if (i)
            out += "|";
        out += text(c.name.xGet()) + "@" + std::to_string(c.position.xGet()) + ":" + std::to_string(c.size.xGet())
               + (c.hidden.xGet() ? "h" : "");
    }
    return out;
}

class ColumnsDefaults : public ConfTest::Folder {};

TEST_F(ColumnsDefaults, BuiltInSetsReadBack)
{
    ZoConf::ColumnsConf columns;
    ASSERT_EQ(loadWithDefaults(columns, columnsDefaultsDocument()).code(), 0);
    ASSERT_EQ(columns.defaultColumns.xSize(), static_cast<int>(std::size(kSets)));
    EXPECT_EQ(columns.tables.xSize(), 0);
    for (int i = 0; i < columns.defaultColumns.xSize(); ++i) {
        const ZoConf::XmlColumnsView& set = columns.defaultColumns[i];
        const BuiltInSet& expected = kSets[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(text(set.name.xGet()), expected.name);
        EXPECT_EQ(describe(set), expected.columns);
        EXPECT_EQ(text(set.sortColumn.xGet()), expected.sortColumn);
        EXPECT_EQ(set.sortOrder.xGet(), expected.sortOrder);
    }
}

// A first start: a navigator tree gets its own set, backed by the "tasks_tree" defaults.
TEST_F(ColumnsDefaults, FirstStartLookup)
{
    ZoConf::ColumnsConf columns;
    ASSERT_EQ(loadWithDefaults(columns, columnsDefaultsDocument()).code(), 0);
    GuiConf gui;
    ASSERT_EQ(loadWithDefaults(gui, GuiConf::defaultsDocument()).code(), 0);
    const ZoConf::ColumnsLookup found = columns.findColumns(gui.navigator.tree.columns);
    ASSERT_NE(found.family, nullptr);
    EXPECT_EQ(describe(*found.family).substr(0, 52), "seq_order@0:30|thumb@1:46|acivityid@2:50|mtm@3:230|p");
    EXPECT_EQ(text(found.family->sortColumn.xGet()), "seq_order");
    EXPECT_EQ(found.view->columns.xSize(), 0);
    EXPECT_EQ(columns.tables.xSize(), 1);
    // A default part that names no built-in set gives a set with nothing behind it.
    gui.navigator.tree.columns.xSet(String("navigator_tree.no_such_set"));
    EXPECT_EQ(columns.findColumns(gui.navigator.tree.columns).family, nullptr);
}

TEST_F(ColumnsDefaults, FileThatDoesNotLoadLeavesTheBuiltInSets)
{
    const char* files[] = {
        "<config><tables><table><name>a.tasks_tree</name>",   // cut short
        "<config><tables><table><columns><column><size>wide</size></column></columns></table></tables></config>",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        std::filesystem::create_directories(dir.file("user"));
        dir.write("user/columns.personal.conf", file);
        ZoConf::ColumnsConf columns;
        const Vimu::Error failed = loadWithDefaults(columns, columnsDefaultsDocument());
        EXPECT_NE(failed.code(), 0);
        EXPECT_EQ(columns.defaultColumns.xSize(), static_cast<int>(std::size(kSets)));
        EXPECT_EQ(columns.tables.xSize(), 0);
    }
}

// What views change is stored; the built-in sets are never written.
TEST_F(ColumnsDefaults, StoresOnlyTheViewsSets)
{
    {
        ZoConf::ColumnsConf columns;
        ASSERT_EQ(loadWithDefaults(columns, columnsDefaultsDocument()).code(), 0);
        ZoConf::XmlColumnsView& set = columns.tables.xAppend();
        set.name.xSet(String("navigator_tree.tasks_tree"));
        ZoConf::XmlColumn& column = set.columns.xAppend();
        column.name.xSet(String("mtm"));
        column.size.xSet(300);
        set.sortColumn.xSet(String("mtm"));
        columns.xStore();
    }
    ConfTest::expectGolden(personal("columns"), "columns.golden.xml");
    ZoConf::ColumnsConf again;
    ASSERT_EQ(loadWithDefaults(again, columnsDefaultsDocument()).code(), 0);
    EXPECT_EQ(again.tables.xSize(), 1);
    EXPECT_EQ(again.defaultColumns.xSize(), static_cast<int>(std::size(kSets)));
}

} // namespace
