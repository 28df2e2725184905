// The proxy style: what it draws itself, the icon colour roles and the pixmap cache.
#include "support/zotest.h"

#include "zoproxystyle.h"
#include "zostylesettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

#include <memory>

namespace {

class ProxyStyleTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::useTheme("Dark"); }

    static QImage blank(const QSize& size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }
};

TEST_F(ProxyStyleTest, TheApplicationDrawsThroughIt)
{
    auto* style = dynamic_cast<ZoProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), "fusion");
}

TEST_F(ProxyStyleTest, IconColourRoles)
{
    const ZoStyleSettings& s = *styleSettings();
    EXPECT_EQ(iconColor(0), s.colors[ZoStyleSettings::Icons]);
    EXPECT_EQ(iconColor(1), s.colors[ZoStyleSettings::IconsActive]);
    EXPECT_EQ(iconColor(2), s.colors[ZoStyleSettings::TabMainFront]);
    EXPECT_EQ(iconColor(3), s.colors[ZoStyleSettings::Current]);
    EXPECT_EQ(iconColor(4), s.colors[ZoStyleSettings::Good]);
    EXPECT_EQ(iconColor(5), s.colors[ZoStyleSettings::Bad]);
    EXPECT_FALSE(iconColor(6).isValid());
    EXPECT_EQ(iconColor(7), s.colors[ZoStyleSettings::ActiveForeground]);
    EXPECT_EQ(iconColor(8), s.colors[ZoStyleSettings::ActiveBackground]);

    const qsizetype mark = ZoTest::logMark();
    EXPECT_FALSE(iconColor(9).isValid());
    EXPECT_TRUE(ZoTest::logLinesSince(mark).contains("No has type to icons color: 9"));
}

TEST_F(ProxyStyleTest, CacheKeyHoldsTheHeightNotTheWidth)
{
    ZoStyleSettings& s = *styleSettings();
    s.iconCache.clear();
    const QPixmap narrow = styleIconPixmap(":/style/wh_save.png", QSize(16, 24), 3, true);
    const QPixmap square = styleIconPixmap(":/style/wh_save.png", QSize(24, 24), 3, true);
    EXPECT_EQ(s.iconCache.size(), 1);
    ASSERT_TRUE(s.iconCache.contains(":/style/wh_save.png24_3"));
    EXPECT_EQ(narrow.cacheKey(), square.cacheKey());
    EXPECT_FALSE(square.isNull());
    EXPECT_EQ(square.devicePixelRatio(), qApp->devicePixelRatio());
    // Another role is another entry.
    styleIconPixmap(":/style/wh_save.png", QSize(24, 24), 0, true);
    EXPECT_EQ(s.iconCache.size(), 2);
}

TEST_F(ProxyStyleTest, SplitterHandle)
{
    QStyleOption option;
    option.state = QStyle::State_Horizontal;
    QImage thin = blank(QSize(10, 40));
    {
        QPainter painter(&thin);
        option.rect = QRect(0, 0, 1, 40);
        QApplication::style()->drawControl(QStyle::CE_Splitter, &option, &painter);
    }
    EXPECT_EQ(thin, blank(QSize(10, 40))) << "a handle of width 1 draws nothing";

    QImage handle = blank(QSize(30, 40));
    {
        QPainter painter(&handle);
        option.rect = QRect(0, 0, 30, 40);
        QApplication::style()->drawControl(QStyle::CE_Splitter, &option, &painter);
    }
    const QPoint c = option.rect.center();
    EXPECT_EQ(handle.pixelColor(c.x(), c.y()), iconColor(0));
    EXPECT_EQ(handle.pixelColor(c.x(), c.y() + 9), iconColor(0));
    EXPECT_EQ(handle.pixelColor(c.x(), c.y() + 1 - 2), QApplication::palette().color(QPalette::Base));

    // A dock separator of a main window comes in the window's coordinates: the band stays on it.
    QImage window = blank(QSize(200, 200));
    {
        QPainter painter(&window);
        option.state = QStyle::State_None;
        option.rect = QRect(100, 50, 40, 6);
        QApplication::style()->drawControl(QStyle::CE_Splitter, &option, &painter);
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (qAlpha(window.pixel(x, y)) > 0)
                ASSERT_TRUE(QRect(100, 50, 40, 6).contains(x, y)) << x << "," << y;
    EXPECT_EQ(window.pixelColor(option.rect.center()), iconColor(0));
}

TEST_F(ProxyStyleTest, PressedFlatButtonTakesItsComputedColour)
{
    const QStyle* style = QApplication::style();
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 40, 24);
    option.state = QStyle::State_Enabled | QStyle::State_Sunken | QStyle::State_AutoRaise;
    option.palette = QApplication::palette();
    option.palette.setColor(QPalette::Button, Qt::white);

    // Value 1.0: a = 0, so the button is drawn in white darker 110.
    QImage ours = blank(QSize(40, 24));
    {
        QPainter painter(&ours);
        style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter);
    }
    QStyleOptionButton expected = option;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        expected.palette.setColor(QPalette::ColorGroup(group), QPalette::Button, QColor(Qt::white).darker(110));
        expected.palette.setColor(QPalette::ColorGroup(group), QPalette::Window, QColor(Qt::white).darker(110));
    }
    QImage reference = blank(QSize(40, 24));
    {
        QPainter painter(&reference);
        fusion->drawPrimitive(QStyle::PE_PanelButtonCommand, &expected, &painter);
    }
    EXPECT_EQ(ours, reference);

    // Without the pressed state Fusion draws the option as it is.
    option.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
    QImage plain = blank(QSize(40, 24));
    QImage fusionPlain = blank(QSize(40, 24));
    {
        QPainter painter(&plain);
        style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter);
        QPainter other(&fusionPlain);
        fusion->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &other);
    }
    EXPECT_EQ(plain, fusionPlain);
}

TEST_F(ProxyStyleTest, DownArrowOfButtonsIsTheTriangle)
{
    const QPixmap triangle(":/main/triangle.png");
    ASSERT_FALSE(triangle.isNull());
    QStyleOptionToolButton option;
    option.rect = QRect(0, 0, 20, 20);
    QImage image = blank(QSize(20, 20));
    {
        QPainter painter(&image);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter);
    }
    // Bottom-right corner to bottom-right corner.
    EXPECT_GT(qAlpha(image.pixel(19, 19)), 0);
    EXPECT_EQ(qAlpha(image.pixel(19 - triangle.width(), 19)), 0);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
}

TEST_F(ProxyStyleTest, GeneratedIconPixmaps)
{
    const QStyle* style = QApplication::style();
    QPixmap grey(8, 8);
    grey.fill(QColor(100, 100, 100));
    QPixmap coloured(8, 8);
    coloured.fill(QColor(200, 30, 30));

    QStyleOption option;
    option.palette = QApplication::palette();
    // Disabled on a window colour of value 0.95 (a = 0.05): grey 36 below its lightness.
    const QColor window = QColor::fromHsvF(0, 0, 0.95);
    option.palette.setColor(QPalette::Disabled, QPalette::Window, window);
    const int l = window.lightness() - 36;
    EXPECT_EQ(style->generatedIconPixmap(QIcon::Disabled, coloured, &option).toImage().pixelColor(3, 3),
              QColor(l, l, l));
    // Dark windows get a lighter grey.
    option.palette.setColor(QPalette::Disabled, QPalette::Window, QColor(20, 20, 20));
    EXPECT_EQ(style->generatedIconPixmap(QIcon::Disabled, coloured, &option).toImage().pixelColor(3, 3),
              QColor(20 + 60, 20 + 60, 20 + 60));

    EXPECT_EQ(style->generatedIconPixmap(QIcon::Active, grey, &option).toImage().pixelColor(3, 3), iconColor(1));
    EXPECT_EQ(style->generatedIconPixmap(QIcon::Active, coloured, &option).cacheKey(), coloured.cacheKey());
    EXPECT_EQ(style->generatedIconPixmap(QIcon::Normal, grey, &option).cacheKey(), grey.cacheKey());

    option.palette.setColor(QPalette::Active, QPalette::Highlight, Qt::blue);
    const QColor selected = style->generatedIconPixmap(QIcon::Selected, grey, &option).toImage().pixelColor(3, 3);
    EXPECT_GT(selected.blue(), selected.red());
}

TEST_F(ProxyStyleTest, WestTabsAreTight)
{
    QTabBar west;
    west.setShape(QTabBar::RoundedWest);
    QTabBar north;
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &west), 4);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &north),
              fusion->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &north));
}

} // namespace
