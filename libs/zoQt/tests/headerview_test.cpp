// The header view: column sets found in the columns configuration, applied to the sections,
// changed by the user and written back; the records are read back with ElementTree.
#include "support/zotest.h"

#include "zocolumnsconf.h"
#include "zoheaderview.h"
#include "zotreeview.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

// A view record of a window: the value "columns" names its column set.
struct WindowRecord : Vimu::xmlStruct {
    explicit WindowRecord(const char* key) : xmlStruct(nullptr, key), columns(this, "columns", Vimu::String("")) {}
    Vimu::xmlString columns;
};

class View : public ZoQTreeViewPrivate {
public:
    QVariant valueOf(const QModelIndex& index) const override { return index.isValid() ? index.row() : QVariant(); }
    QModelIndex indexOf(const QVariant& value) const override
    {
        return value.isNull() || !model() ? QModelIndex() : model()->index(value.toInt(), 0);
    }
    void currentValueChanged(const QVariant&, bool) override {}
};

const char* const defaultsText = R"(<config><defaultColumns>
  <defaults><name>tasks</name><columns>
    <column><name>name</name><position>0</position><size>200</size></column>
    <column><name>status</name><position>1</position><size>80</size></column>
    <column><name>extra</name><position>2</position><hidden>true</hidden></column>
  </columns><sortColumn>name</sortColumn></defaults>
  <defaults><name>plain</name><columns>
    <column><name>name</name><position>0</position></column>
  </columns><sortOrder>1</sortOrder></defaults>
</defaultColumns></config>)";

class HeaderViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        conf.xSetLocalDir(toVimuString(folder.path()));
        conf.xLoad(Vimu::String(defaultsText));
    }

    // Columns with keys under role 256 and titles under 257.
    static void setColumns(QStandardItemModel& model, const QStringList& keys)
    {
        model.setColumnCount(static_cast<int>(keys.size()));
        for (int i = 0; i < keys.size(); ++i) {
            model.setHeaderData(i, Qt::Horizontal, keys.at(i), ZoQHeaderView::KeyRole);
            model.setHeaderData(i, Qt::Horizontal, keys.at(i).toUpper(), ZoQHeaderView::TitleRole);
        }
        model.setRowCount(3);
    }

    static int section(ZoQHeaderView* header, const QString& key)
    {
        for (int i = 0; i < header->count(); ++i)
            if (header->columnKey(i) == key)
                return i;
        return -1;
    }

    // Stores the configuration and reads the set of that name back with ElementTree: one
    // line per column, "name position size hidden", then "sort <column> <order>".
    QStringList storedSet(const QString& name)
    {
        conf.xStore();
        const QString script = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for t in root.iter('table'):
    if t.findtext('name') == sys.argv[2]:
        for c in t.iter('column'):
            print(c.findtext('name'), c.findtext('position', '0'), c.findtext('size', '100'), c.findtext('hidden', 'false'))
        print('sort', t.findtext('sortColumn', ''), t.findtext('sortOrder', '0'))
)";
        const QString out = ZoTest::run(TEST_PYTHON, {"-c", script, toQString(*conf.xFindPersonalCfg(true)), name});
        return out.split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir folder;
    ZoConf::ColumnsConf conf;
};

TEST_F(HeaderViewTest, SetNamesAreCompletedFromTheValuesPath)
{
    struct Case {
        const char* path;
        const char* key;
        const char* name;
    } cases[] = {
        {"gui/main[0]/columns", "tasks", "gui_main_0__columns.tasks"},
        {"/config/views/view[2]/columns", "attachs", "config_views_view_2__columns.attachs"},
        {"gui/main[0]/columns", "navigator_panel1.last_tasks_panel", "navigator_panel1.last_tasks_panel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoConf::columnsSetName(c.path, c.key), c.name) << c.path;

    WindowRecord gui("gui");
    gui.columns.xSet("tasks");
    EXPECT_EQ(ZoConf::columnsSetName(gui.columns), "gui_columns.tasks");
    const ZoConf::ColumnsLookup found = conf.findColumns(gui.columns);
    ASSERT_NE(found.view, nullptr);
    EXPECT_EQ(toQString(found.view->name.xGet()), "gui_columns.tasks");
    ASSERT_NE(found.family, nullptr);
    EXPECT_EQ(toQString(found.family->name.xGet()), "tasks");
    EXPECT_EQ(conf.findColumns(gui.columns).view, found.view) << "found again, not appended";

    gui.columns.xSet("navigator_panel1.last_tasks_panel");
    const ZoConf::ColumnsLookup other = conf.findColumns(gui.columns);
    EXPECT_EQ(toQString(other.view->name.xGet()), "navigator_panel1.last_tasks_panel");
    EXPECT_EQ(other.family, nullptr) << "no such default set";
    EXPECT_EQ(conf.tables.xSize(), 2);

    // Sets of the user's own without a name are dropped on the way.
    conf.tables.xAppend();
    conf.findColumns(gui.columns);
    EXPECT_EQ(conf.tables.xSize(), 2);
}

TEST_F(HeaderViewTest, NewViewShowsItsDefaultsAndStoresWhatTheUserChanged)
{
    WindowRecord gui("gui");
    gui.columns.xSet("tasks");
    QStandardItemModel model;
    setColumns(model, {"extra", "status", "unknown", "name"});
    View view;
    view.setModel(&model);
    ZoQHeaderView* header = view.headerView();
    header->loadColumns(conf, gui.columns);

    const int name = section(header, "name");
    const int status = section(header, "status");
    const int extra = section(header, "extra");
    const int unknown = section(header, "unknown");
    EXPECT_EQ(header->sectionSize(name), 200);
    EXPECT_EQ(header->sectionSize(status), 80);
    EXPECT_TRUE(header->isSectionHidden(extra));
    EXPECT_TRUE(header->isSectionHidden(unknown)) << "a column nobody knows starts hidden";
    EXPECT_EQ(header->columnState().columns.last().name, "unknown");
    EXPECT_EQ(header->columnState().columns.last().size, 100);
    EXPECT_EQ(header->sortIndicatorSection(), name);
    // The deferred re-ordering puts the sections in the stored order.
    ASSERT_TRUE(ZoTest::waitFor([&] { return header->visualIndex(name) == 0; }, 3000));
    EXPECT_EQ(header->visualIndex(status), 1);
    EXPECT_EQ(header->visualIndex(extra), 2);
    EXPECT_EQ(header->visualIndex(unknown), 3);

    // Hidden and shown again, a column gets its width back.
    header->resizeSection(status, 240);
    header->hideColumn(status);
    EXPECT_TRUE(header->isSectionHidden(status));
    header->showColumn(status);
    EXPECT_EQ(header->sectionSize(status), 240);
    header->showColumn(unknown);
    header->resizeSection(unknown, 60);
    header->moveSection(header->visualIndex(unknown), 0);

    header->saveColumns(conf, gui.columns);
    const QStringList stored = storedSet("gui_columns.tasks");
    EXPECT_TRUE(stored.contains("unknown 0 60 false")) << stored.join(" | ").toStdString();
    EXPECT_TRUE(stored.contains("name 1 200 false"));
    EXPECT_TRUE(stored.contains("status 2 240 false"));
    EXPECT_TRUE(stored.contains("extra 3 100 true"));
    EXPECT_EQ(stored.last(), "sort name 0");
    EXPECT_EQ(stored.size(), 5);
}

TEST_F(HeaderViewTest, ExistingViewMeetsNewDefaultsKeptWidthsAndNoSort)
{
    WindowRecord gui("gui");
    gui.columns.xSet("view1.tasks");
    ZoConf::XmlColumnsView& own = conf.tables.xAppend();
    own.name.xSet("view1.tasks");
    own.sortOrder.xSet(1);
    auto add = [&](const char* name, int position, int size, bool hidden) {
        ZoConf::XmlColumn& c = own.columns.xAppend();
        c.name.xSet(name);
        c.position.xSet(position);
        c.size.xSet(size);
        c.hidden.xSet(hidden);
    };
    add("name", 0, 150, false);
    add("status", 1, 0, true);
    add("plugin", 5, 90, false);
    own.sortColumn.xSet("");

    QStandardItemModel model;
    setColumns(model, {"name", "status", "extra"});
    View view;
    view.setModel(&model);
    ZoQHeaderView* header = view.headerView();
    header->loadColumns(conf, gui.columns);
    header->loadColumns(conf, gui.columns);

    EXPECT_EQ(header->sectionSize(0), 150);
    EXPECT_TRUE(header->isSectionHidden(1));
    EXPECT_TRUE(header->isSectionHidden(2)) << "the default set's column came in, hidden as it says there";
    EXPECT_EQ(header->sortIndicatorSection(), section(header, "name")) << "the defaults' sort column";

    header->showColumn(1);
    EXPECT_EQ(header->sectionSize(1), 100) << "a kept width of 0";
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->saveColumns(conf, gui.columns);
    header->saveColumns(conf, gui.columns);
    const QStringList stored = storedSet("view1.tasks");
    EXPECT_TRUE(stored.contains("plugin 5 90 false")) << "a column the model lacks keeps its place: "
                                                      << stored.join(" | ").toStdString();
    EXPECT_EQ(stored.filter(QRegularExpression("^name ")).size(), 1) << "no duplicates after two loads";
    EXPECT_EQ(stored.size(), 5);
    EXPECT_EQ(stored.last(), "sort  1") << "no indicator: the column empty, the order kept";
}

TEST_F(HeaderViewTest, LockedColumnsAndTheMenu)
{
    WindowRecord gui("gui");
    gui.columns.xSet("tasks");
    QStandardItemModel model;
    setColumns(model, {"name", "status", "extra", "costs"});
    View view;
    view.setModel(&model);
    ZoQHeaderView* header = view.headerView();
    header->loadColumns(conf, gui.columns);
    header->setLockedColumns({"costs"});
    const int costs = section(header, "costs");
    EXPECT_EQ(header->sectionResizeMode(costs), QHeaderView::Fixed);

    auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out.append(a->isSeparator() ? QString("-") : a->text());
        return out;
    };
    std::unique_ptr<QMenu> menu(header->createContextMenu(0));
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu.get()), QStringList({"Hide column", "Show All", "-", "show : EXTRA"}));
    menu.reset(header->createContextMenu(-1));
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu.get()), QStringList({"Show All", "show : EXTRA"}));

    header->showAllHidden();
    header->showColumn(costs);
    EXPECT_FALSE(header->isSectionHidden(section(header, "extra")));
    EXPECT_TRUE(header->isSectionHidden(costs)) << "a locked column stays hidden";
    menu.reset(header->createContextMenu(-1));
    ASSERT_TRUE(menu) << "the locked column is hidden";
    EXPECT_EQ(texts(menu.get()), QStringList({"Show All"}));
}

TEST_F(HeaderViewTest, OnlyTheFirstResetWithSectionsAppliesTheLayout)
{
    WindowRecord gui("gui");
    gui.columns.xSet("tasks");
    QStandardItemModel first;
    QStandardItemModel second;
    setColumns(first, {"name", "status", "extra"});
    setColumns(second, {"name", "status", "extra"});
    QSortFilterProxyModel proxy;
    View view;
    view.setModel(&proxy);
    ZoQHeaderView* header = view.headerView();
    header->loadColumns(conf, gui.columns);
    EXPECT_EQ(header->count(), 0);

    proxy.setSourceModel(&first);
    EXPECT_TRUE(header->isSectionHidden(2)) << "applied at the first reset with sections";
    header->showSection(2);
    proxy.setSourceModel(&second);
    EXPECT_FALSE(header->isSectionHidden(2)) << "a later reset applies nothing";
}

} // namespace
