// The window keepers: geometry restored once at the first show and stored at the end (only
// when shown), the window's own settings loaded once and stored on the save timer and at the
// end, as a plain XML reader finds them in the written file.
#include "support/zotest.h"

#include "zokeepers.h"
#include "zovalues.h"

#include <vimu/xmlroot.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimerEvent>
#include <QWidget>

namespace {

struct XmlTool : Vimu::xmlStruct {
    XmlTool(Vimu::xmlContainer* parent, const Vimu::String& key)
        : xmlStruct(parent, key), window(this, "window"), note(this, "note", Vimu::String(""))
    {
    }
    ZoConf::XmlWindow window;
    Vimu::xmlString note;
};

struct XmlBigTool : Vimu::xmlStruct {
    XmlBigTool(Vimu::xmlContainer* parent, const Vimu::String& key) : xmlStruct(parent, key), window(this, "window") {}
    ZoConf::XmlFullWindow window;
};

struct Gui : Vimu::xmlRoot {
    Gui() : tool(this, "tool"), big(this, "big"), preferences(this, "dialogPreferences"), bar(this, "addressBar") {}
    XmlTool tool;
    XmlBigTool big;
    ZoConf::XmlWindow preferences;
    XmlTool bar;
};

// A tool window with settings of its own.
class ToolWindow : public QWidget {
public:
    void loadSettings(XmlTool& record)
    {
        ++loads;
        note = toQString(record.note.xGet());
    }
    void storeSettings(XmlTool& record)
    {
        ++stores;
        record.note.xSet(toVimuString(note));
    }
    int loads = 0;
    int stores = 0;
    QString note;
};

class KeepersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoTest::useScreens("{\"screens\": [{\"name\": \"main\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                           "\"height\": 1040, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    }
    void SetUp() override { ZoTest::app(); }

    QString read(const QStringList& paths)
    {
        const QString file = folder.path() + "/gui.conf";
        gui.xStore(toVimuString(file));
        const QString script = "import sys, xml.etree.ElementTree as T\n"
                               "r = T.parse(sys.argv[1]).getroot()\n"
                               "print(' '.join(str(r.findtext(p)) for p in sys.argv[2:]))\n";
        return ZoTest::run(TEST_PYTHON, QStringList{"-c", script, file} + paths).trimmed();
    }
    // What the 10-minute timer does, without the 10 minutes.
    template <class K> static void saveTick(K& keeper)
    {
        QTimerEvent tick(keeper.timerId);
        QCoreApplication::sendEvent(&keeper, &tick);
    }

    Gui gui;
    QTemporaryDir folder;
};

TEST_F(KeepersTest, FirstShowRestoresAndTheEndStores)
{
    gui.tool.window.storeRect(QRect(300, 200, 400, 300));
    gui.tool.note.xSet("kept");
    {
        ZoConf::KeeperQWindow<XmlTool, ToolWindow> window(&gui.tool);
        EXPECT_EQ(window.loads, 1);
        EXPECT_EQ(window.note, "kept");
        EXPECT_GT(window.timerId, 0);
        EXPECT_EQ(window.windowRecord, &gui.tool.window);
        window.show();
        EXPECT_EQ(window.geometry(), QRect(300, 200, 400, 300));
        // A second show moves nothing.
        window.setGeometry(500, 400, 420, 320);
        window.hide();
        window.show();
        EXPECT_EQ(window.geometry(), QRect(500, 400, 420, 320));
        window.note = "changed";
        saveTick(window);
        EXPECT_EQ(window.stores, 1);
        EXPECT_EQ(gui.tool.window.rect(), QRect(500, 400, 420, 320));
        window.setGeometry(600, 400, 420, 320);
    }
    EXPECT_EQ(read({"tool/window/x", "tool/window/width", "tool/note", "tool/window/isMaximized"}),
              "600 420 changed None");
}

TEST_F(KeepersTest, NeverShownStoresSettingsButNoGeometry)
{
    {
        ZoConf::KeeperQWindow<XmlTool, ToolWindow> window(&gui.tool);
        window.setGeometry(10, 50, 300, 200);
        window.note = "hidden";
        saveTick(window);
        EXPECT_EQ(window.stores, 1);
        EXPECT_EQ(gui.tool.window.width.xGet(), 0);
    }
    EXPECT_EQ(read({"tool/note", "tool/window/x", "tool/window/width"}), "hidden None None");
}

TEST_F(KeepersTest, FullWindowOpensNearlyScreenSized)
{
    ZoConf::KeeperQWindow<XmlBigTool, QWidget> window(&gui.big);
    window.show();
    EXPECT_EQ(window.geometry(), QRect(25, 50, 1870, 965));
    EXPECT_EQ(read({"big/window/x", "big/window/y", "big/window/width", "big/window/height"}), "25 50 1870 965");
}

TEST_F(KeepersTest, FullScreenComesBackMaximised)
{
    {
        ZoConf::Window<QWidget> preferences(&gui.preferences);
        preferences.show();
        preferences.setWindowState(Qt::WindowFullScreen);
    }
    EXPECT_EQ(read({"dialogPreferences/isFullScreen"}), "true");
    ZoConf::Window<QWidget> again(&gui.preferences);
    again.show();
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(again.windowState() & Qt::WindowFullScreen);
}

TEST_F(KeepersTest, ObjectKeeperStoresWithoutGeometry)
{
    gui.bar.note.xSet("columns");
    {
        ZoConf::KeeperQObject<XmlTool, ToolWindow, QWidget> bar(&gui.bar);
        EXPECT_EQ(bar.loads, 1);
        EXPECT_EQ(bar.timerId, -1) << "its owner starts the timer";
        bar.startSaveTimer();
        const int timer = bar.timerId;
        EXPECT_GT(timer, 0);
        bar.startSaveTimer();
        EXPECT_EQ(bar.timerId, timer);
        bar.show();
        bar.note = "thumb";
        saveTick(bar);
        EXPECT_EQ(bar.stores, 1);
        EXPECT_EQ(toQString(gui.bar.note.xGet()), "thumb");
        bar.note = "last";
    }
    EXPECT_EQ(read({"addressBar/note", "addressBar/window/x"}), "last None");
}

} // namespace
