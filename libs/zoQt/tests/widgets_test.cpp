// Widget bases and window placement, on two screens side by side: "A" of pixel ratio 2 and
// "B" of ratio 1, each 1920 x 1040.
#include "support/zotest.h"

#include "zoproxystyle.h"
#include "zowidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

class WidgetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoTest::useScreens(
            "{\"screens\": ["
            "{\"name\": \"A\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1040, \"logicalDpi\": 96, "
            "\"logicalBaseDpi\": 96, \"dpr\": 2},"
            "{\"name\": \"B\", \"x\": 1920, \"y\": 0, \"width\": 1920, \"height\": 1040, \"logicalDpi\": 96, "
            "\"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    }
    void SetUp() override
    {
        ZoTest::useTheme("Dark");
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
    }

    static QScreen* screen(int index) { return QGuiApplication::screens().at(index); }
};

TEST_F(WidgetsTest, FitRectOnScreen)
{
    QScreen* a = screen(0);
    ASSERT_EQ(a->availableGeometry(), QRect(0, 0, 1920, 1040));
    struct Case {
        QRect current;
        QRect wanted;
        QRect expected;
    } cases[] = {
        // A size alone is centred.
        {QRect(), QRect(-1, -1, 800, 600), QRect(560, 220, 800, 600)},
        // Nothing wanted: the current size, centred.
        {QRect(5, 5, 400, 200), QRect(), QRect(760, 420, 400, 200)},
        // Larger than the area: its size 10 below its top, then down 25 with 25 less height.
        {QRect(), QRect(0, 0, 3000, 2000), QRect(0, 35, 1920, 990)},
        // A place on screen stays; on the other screen it is measured against that one.
        {QRect(), QRect(100, 300, 400, 300), QRect(100, 300, 400, 300)},
        {QRect(), QRect(2000, 100, 400, 300), QRect(2000, 100, 400, 300)},
        // Partly outside: centred on the screen under its centre.
        {QRect(), QRect(1800, 100, 400, 300), QRect(2680, 370, 400, 300)},
        // A top above 25 moves down with the bottom staying, then the height shrinks by 25.
        {QRect(), QRect(100, 10, 400, 500), QRect(100, 35, 400, 450)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitRectOnScreen(a, c.current, c.wanted), c.expected) << c.wanted.x() << "," << c.wanted.y();
    EXPECT_EQ(availableRect(a, 0), QRect(0, 25, 1920, 1015));
    EXPECT_EQ(availableRect(a, 25), QRect(25, 50, 1870, 965));
}

TEST_F(WidgetsTest, CenteredRectUsesTheParentsScreen)
{
    QWidget parent;
    parent.setGeometry(2100, 100, 300, 200);
    parent.show();
    ASSERT_EQ(parent.screen(), screen(1));
    QWidget child(&parent, Qt::Window);
    child.resize(400, 200);
    EXPECT_EQ(centeredRect(&child, QRect()), QRect(1920 + 760, 420, 400, 200));
    EXPECT_EQ(availableRect(&child, 0), QRect(1920, 25, 1920, 1015));
}

TEST_F(WidgetsTest, WindowSystemCloseOnlyHides)
{
    ZoQWidgetPrivate window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window.windowHandle());
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WidgetsTest, ScreenChangeRescalesBetweenPixelRatios)
{
    ZoQMainWindowPrivate window;
    window.setGeometry(100, 100, 1000, 800);
    window.show();
    ASSERT_EQ(window.screen(), screen(0));
    QSize size;
    EXPECT_EQ(handleScreenChange(&window, 0, size), 0);
    EXPECT_FALSE(size.isValid()) << "no change, nothing written";

    const qsizetype mark = ZoTest::logMark();
    window.windowHandle()->setScreen(screen(1));
    ASSERT_EQ(window.screen(), screen(1));
    EXPECT_EQ(handleScreenChange(&window, 0, size), 1);
    EXPECT_EQ(size, QSize(500, 400));
    const QStringList lines = ZoTest::logLinesSince(mark);
    EXPECT_TRUE(lines.contains("Screen has been changed. 0 to 1"));
    EXPECT_TRUE(lines.contains("Screen DPI has been changed. 2 to 1"));

    window.windowHandle()->setScreen(screen(0));
    EXPECT_EQ(handleScreenChange(&window, 1, size), 0);
    EXPECT_EQ(size, QSize(2000, 1600));

    // A widget that is no window is left alone.
    QWidget inner(&window);
    EXPECT_EQ(handleScreenChange(&inner, 7, size), 7);
}

TEST_F(WidgetsTest, BringToFrontShowsAndRestores)
{
    QWidget window;
    bringToFront(&window);
    EXPECT_TRUE(window.isVisible());
    window.setWindowState(Qt::WindowMinimized);
    bringToFront(&window);
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.windowState() & Qt::WindowActive);
}

// The pixels of a grabbed button in a colour, and their bounding box.
QRect pixelsOf(const QImage& image, const QColor& color, int* count)
{
    QRect box;
    *count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == color && qAlpha(image.pixel(x, y)) == 255) {
                box |= QRect(x, y, 1, 1);
                ++*count;
            }
    return box;
}

TEST_F(WidgetsTest, CheckedToolButtonWritesInTheActiveIconColour)
{
    QWidget host;
    host.setGeometry(100, 100, 300, 100);
    ZoQToolButton button(&host);
    button.setText("MMMM");
    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    button.setCheckable(true);
    button.resize(button.sizeHint());
    host.show();
    const QColor active = iconColor(1);
    ASSERT_TRUE(active.isValid());
    int count = 0;
    pixelsOf(button.grab().toImage(), active, &count);
    EXPECT_EQ(count, 0) << "an unchecked button keeps its text colour";
    button.setChecked(true);
    pixelsOf(button.grab().toImage(), active, &count);
    EXPECT_GT(count, 10);
}

TEST_F(WidgetsTest, VerticalToolButtonStandsUpright)
{
    QWidget host;
    host.setGeometry(100, 100, 200, 300);
    ZoQToolButton button(&host);
    button.setText("MMMMMMMM");
    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    button.setCheckable(true);
    button.setChecked(true);
    const QSize flat = button.sizeHint();
    button.setOrientation(2);
    EXPECT_EQ(button.sizeHint(), flat.transposed());
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(button.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    button.resize(button.sizeHint());
    host.show();

    int count = 0;
    const QRect upright = pixelsOf(button.grab().toImage(), iconColor(1), &count);
    ASSERT_GT(count, 10);
    EXPECT_GT(upright.height(), upright.width() * 2) << "the text runs along the button";
    button.setFlipped(true);
    const QRect flipped = pixelsOf(button.grab().toImage(), iconColor(1), &count);
    EXPECT_GT(flipped.height(), flipped.width() * 2);

    button.setOrientation(1);
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    button.resize(button.sizeHint());
    const QRect lying = pixelsOf(button.grab().toImage(), iconColor(1), &count);
    EXPECT_GT(lying.width(), lying.height() * 2);
}

TEST_F(WidgetsTest, PlainOptionOfTheButton)
{
    ZoQToolButton button;
    button.setText("Go");
    button.setCheckable(true);
    button.setChecked(true);
    button.resize(60, 20);
    button.setOrientation(2);
    QStyleOptionToolButton option;
    button.fillStyleOption(option);
    EXPECT_EQ(option.rect.size(), QSize(20, 60));
    EXPECT_TRUE(option.state & QStyle::State_AutoRaise);
    EXPECT_TRUE(option.state & QStyle::State_On);
    EXPECT_EQ(option.toolButtonStyle, Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(option.text, "Go");
}

TEST_F(WidgetsTest, SeparatorAndRadioButton)
{
    ZoQSeparator separator;
    EXPECT_TRUE(separator.isSeparator());
    ZoQRadioButton radio("Choice");
    radio.setStatName("zotest_radio", 3);
    EXPECT_EQ(radio.statName(), "zotest_radio");
    EXPECT_EQ(radio.text(), "Choice");
}

} // namespace
