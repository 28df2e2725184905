// The layout records: their keys and defaults as a plain XML reader sees them, and the
// placement of windows from window records on a screen of 1920 x 1040.
#include "support/zotest.h"

#include "zolayoutconf.h"
#include "zovalues.h"

#include <vimu/xmlroot.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

namespace {

struct LayoutConf : Vimu::xmlRoot {
    LayoutConf()
        : rect(this, "rect"), matrix(this, "matrix"), area(this, "area"), areas(this, "areas"), columns(this, "columns"),
          tabs(this, "tabs"), style(this, "style")
    {
    }
    ZoConf::XmlRect rect;
    ZoConf::XmlMatrix matrix;
    ZoConf::XmlAttachArea area;
    ZoConf::XmlMultiAttachArea areas;
    ZoConf::XmlColumnsView columns;
    ZoConf::XmlTabWidget tabs;
    ZoConf::XmlTextEditStyle style;
};

class LayoutConfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoTest::useScreens("{\"screens\": [{\"name\": \"main\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                           "\"height\": 1040, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    }
    void SetUp() override { ZoTest::app(); }

    // What ElementTree reads at the paths of the stored file.
    QString read(const LayoutConf& conf, const QStringList& paths)
    {
        const QString file = folder.path() + "/layout.conf";
        conf.xStore(toVimuString(file));
        const QString script = "import sys, xml.etree.ElementTree as T\n"
                               "r = T.parse(sys.argv[1]).getroot()\n"
                               "print(' '.join(str(r.findtext(p)) for p in sys.argv[2:]))\n";
        return ZoTest::run(TEST_PYTHON, QStringList{"-c", script, file} + paths).trimmed();
    }

    QTemporaryDir folder;
};

TEST_F(LayoutConfTest, DefaultsAndNesting)
{
    LayoutConf conf;
    EXPECT_EQ(conf.matrix.m11.xGet(), -1.0) << "a matrix never stored has negative scales";
    EXPECT_EQ(conf.matrix.m22.xGet(), -1.0);
    EXPECT_EQ(conf.matrix.dx.xGet(), 0.0);
    EXPECT_EQ(conf.tabs.toolBarAlign.xGet(), 1);
    EXPECT_EQ(conf.tabs.tabStyle.xGet(), 3);
    EXPECT_EQ(toQString(conf.style.font.family.xGet()), "Tahoma");
    EXPECT_EQ(conf.style.font.pointSize.xGet(), 10);
    EXPECT_TRUE(conf.style.isSpell.xGet());
    EXPECT_EQ(conf.areas.areas.xAppend().id.xGet(), -1);
    ZoConf::XmlColumn& column = conf.columns.columns.xAppend();
    EXPECT_EQ(column.size.xGet(), 100);
    EXPECT_FALSE(column.hidden.xGet());
    EXPECT_EQ(conf.area.buttons.xValueType(), Vimu::String("flags"));

    // A detached tab's geometry lies two levels deep.
    ZoConf::XmlTab& tab = conf.tabs.tabs.xAppend();
    EXPECT_EQ(tab.tabIndex.xGet(), -1);
    tab.name.xSet("Gantt");
    tab.window.window.storeRect(QRect(10, 60, 700, 500));
    conf.areas.areas[0].id.xSet(4);
    conf.area.buttons.xSet("101");
    column.name.xSet("title");
    column.size.xSet(240);
    EXPECT_EQ(read(conf, {"tabs/tabs/tab/name", "tabs/tabs/tab/window/window/x", "tabs/tabs/tab/window/window/height",
                          "areas/areas/area/id", "area/buttons", "columns/columns/column/size", "matrix/m11"}),
              "Gantt 10 500 4 101 240 None");

    // Read back: an element keeps its stored id.
    LayoutConf back;
    back.xLoad(toVimuString(folder.path() + "/layout.conf"));
    ASSERT_EQ(back.areas.areas.xSize(), 1);
    EXPECT_EQ(back.areas.areas[0].id.xGet(), 4);
    EXPECT_EQ(back.tabs.tabs[0].window.window.rect(), QRect(10, 60, 700, 500));
}

TEST_F(LayoutConfTest, WindowPlacement)
{
    struct Window : Vimu::xmlStruct {
        Window() : xmlStruct(nullptr, "w"), plain(this, "plain"), full(this, "full") {}
        ZoConf::XmlWindow plain;
        ZoConf::XmlFullWindow full;
    } records;
    QWidget window;
    window.resize(400, 300);

    // A fresh record keeps the window's size, centred.
    records.plain.restoreWidget(&window);
    EXPECT_EQ(window.geometry(), QRect(760, 370, 400, 300));

    // Top 10, height 500, on screen: top 35, height 450.
    records.plain.storeRect(QRect(100, 10, 400, 500));
    records.plain.restoreWidget(&window);
    EXPECT_EQ(window.geometry(), QRect(100, 35, 400, 450));

    // Larger than the screen: its size, 10 below the top, then the usual 25.
    records.plain.storeRect(QRect(0, 0, 2500, 1500));
    records.plain.restoreWidget(&window);
    EXPECT_EQ(window.geometry(), QRect(0, 35, 1920, 990));

    // Full screen comes back maximised.
    records.plain.isFullScreen.xSet(true);
    records.plain.restoreWidget(&window);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen);

    // A full window without a size opens at the screen's area less 25/25/25/50 and stores it.
    QWidget big;
    records.full.restoreWidget(&big);
    EXPECT_EQ(big.geometry(), QRect(25, 50, 1870, 965));
    EXPECT_EQ(records.full.rect(), QRect(25, 50, 1870, 965));

    big.setWindowState(Qt::WindowFullScreen);
    records.full.storeWidget(&big);
    EXPECT_TRUE(records.full.isFullScreen.xGet());
    EXPECT_FALSE(records.full.isMaximized.xGet());
}

} // namespace
