// Style icons: palette variants of names, the files written for QML and HTML and their disk
// cache, the changer that follows style changes, and the themed actions, menus and tool bars.
//
// The program runs on one screen of the pixel ratio in ZOQT_TEST_DPR (1 when unset); the
// build runs it once at 1 and once at 2.
#include "support/zotest.h"

#include "zoapplication.h"
#include "zoimages.h"
#include "zoproxystyle.h"
#include "zosettingswidget.h"
#include "zostatistics.h"
#include "zostyleicon.h"
#include "zostylesettings.h"
#include "zotoolbar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace {

int testRatio()
{
    const int ratio = qEnvironmentVariableIntValue("ZOQT_TEST_DPR");
    return ratio > 0 ? ratio : 1;
}

class StyleIconTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoTest::useScreens(QStringLiteral("{\"screens\": [{\"name\": \"main\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                                          "\"height\": 1040, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": %1}]}")
                               .arg(testRatio())
                               .toUtf8());
    }
    void SetUp() override { ZoTest::useTheme("Dark"); }

    static QString userIcons() { return userIconsFolder(); }
    // Every file below the user's icons folder.
    static QStringList userIconFiles()
    {
        QStringList files;
        QDirIterator it(userIcons(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }
    static void clearUserIcons() { QDir(userIcons()).removeRecursively(); }
    // Icons written into the program's own folder, which every test process shares.
    static QString ownName(const char* base)
    {
        return QStringLiteral("%1_%2").arg(QLatin1String(base)).arg(QCoreApplication::applicationPid());
    }
};

TEST_F(StyleIconTest, TheScreenGivesThePixelRatio)
{
    EXPECT_EQ(devicePixelRatio(), testRatio());
}

TEST_F(StyleIconTest, NamesFollowThePalette)
{
    QString dark = ":/style/wh_save.png";
    EXPECT_EQ(adaptIconToPalette(dark), ":/style/bl_save.png");
    QString other = "icons/wh_save.png";
    EXPECT_EQ(adaptIconToPalette(other), "icons/wh_save.png");
    ZoTest::useTheme("Light");
    QString light = ":/style/bl_save.png";
    EXPECT_EQ(adaptIconToPalette(light), ":/style/wh_save.png");
    QString kept = ":/style/wh_cancel.png";
    EXPECT_EQ(adaptIconToPalette(kept), ":/style/wh_cancel.png");
}

TEST_F(StyleIconTest, ResourceIconResolvesToItsVariantInTheRoleColour)
{
    for (const char* theme : {"Dark", "Light"}) {
        ZoTest::useTheme(theme);
        const bool dark = QString(theme) == "Dark";
        const QString path = resolveStyleIconPath(":/style/wh_save.png", QSize(28, 28), 0, true);
        const QString variant = dark ? "bl_save" : "wh_save";
        EXPECT_TRUE(path.startsWith(userIcons() + "custom/28/")) << path.toStdString();
        EXPECT_TRUE(path.contains(variant)) << path.toStdString();
        if (testRatio() == 2)
            EXPECT_TRUE(path.endsWith(variant + "@2x.png")) << path.toStdString();
        else
            EXPECT_TRUE(path.endsWith(variant + ".png")) << path.toStdString();
        const QImage image(path);
        ASSERT_EQ(image.size(), QSize(28, 28) * testRatio());
        // Every drawn pixel is in the role's colour.
        bool drawn = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    drawn = true;
                    ASSERT_EQ(QColor(image.pixel(x, y)), iconColor(0)) << theme;
                }
        EXPECT_TRUE(drawn);
        // Another role is another file: the first one stays as it was.
        const QString active = resolveStyleIconPath(":/style/wh_save.png", QSize(28, 28), 1, true);
        EXPECT_NE(active, path);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

TEST_F(StyleIconTest, StyleVariantFilesAndTheirDiskCache)
{
    const QString app = appIconsFolder();
    const QString gear = ownName("gear");
    const QString source = app + "filled/" + gear + ".svg";
    ZoTest::writeFile(source, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                              "<rect width=\"8\" height=\"8\" fill=\"#000\"/></svg>");
    const QColor color(10, 200, 30);
    const QString first = makeStyleIconFile(":/style/wh_" + gear + ".svg", QSize(24, 24), color, true);
    QFile::remove(source);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith(userIcons() + "#0ac81e/filled/24/")) << first.toStdString();
    // The margin of a 24-pixel icon is 4 pixels (times the ratio).
    const QImage image(first);
    const int r = testRatio();
    EXPECT_EQ(qAlpha(image.pixel(4 * r - 1, 4 * r - 1)), 0);
    EXPECT_EQ(image.pixelColor(4 * r, 4 * r), color);
    // The second request finds the cached rendering: the source is gone by now.
    EXPECT_EQ(makeStyleIconFile(":/style/wh_" + gear + ".svg", QSize(24, 24), color, true), first);
    EXPECT_EQ(makeStyleIconFile(":/style/wh_" + gear + ".svg", QSize(24, 24), QColor(1, 2, 3), true), QString());

    // A 16-pixel icon has a margin of 1 pixel.
    ZoTest::writeFile(source, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                              "<rect width=\"8\" height=\"8\" fill=\"#000\"/></svg>");
    const QImage small(makeStyleIconFile(gear + ".svg", QSize(16, 16), color, true));
    QFile::remove(source);
    EXPECT_EQ(qAlpha(small.pixel(r - 1, r - 1)), 0);
    EXPECT_EQ(qAlpha(small.pixel(r, r)), 255);
}

TEST_F(StyleIconTest, UserCustomIconComesFirst)
{
    const QString app = appIconsFolder();
    const QString flag = ownName("flag");
    const QString appCustom = app + "custom/" + flag + ".svg";
    const QString variant = app + "filled/" + flag + ".svg";
    const QByteArray red = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                           "<rect width=\"8\" height=\"8\" fill=\"#f00\"/></svg>";
    ZoTest::writeFile(appCustom, red);
    ZoTest::writeFile(variant, red);
    QImage user(8, 8, QImage::Format_ARGB32);
    user.fill(Qt::blue);
    QDir().mkpath(userIcons() + "custom");
    ASSERT_TRUE(user.save(userIcons() + "custom/" + flag + ".png"));

    const QString path = makeStyleIconFile(":/style/bl_" + flag + ".png", QSize(16, 16), QColor(), false);
    EXPECT_EQ(customIconPath(":/style/wh_" + flag + ".png"), appCustom);
    QFile::remove(appCustom);
    EXPECT_EQ(customIconPath(":/style/wh_" + flag + ".png"), variant);
    QFile::remove(variant);
    EXPECT_EQ(path, userIcons() + "custom/" + flag + ".png");
    EXPECT_EQ(QImage(path).pixelColor(2, 2), QColor(Qt::blue));
}

TEST_F(StyleIconTest, ChangerFollowsFromItsFirstSetter)
{
    struct Counting : ZoStyleIconChanger {
        Counting() : ZoStyleIconChanger(false) {}
        void apply() override { ++applied; }
        int applied = 0;
    } changer;
    ZoConf::SettingsWidget* pages = styleSettings()->settingsPages;
    emit pages->applyPreset();
    EXPECT_EQ(changer.applied, 0);
    EXPECT_FALSE(changer.isFollowing());

    EXPECT_TRUE(changer.setIconName(QString()).isNull());
    EXPECT_TRUE(changer.isFollowing());
    emit pages->applyPreset();
    EXPECT_EQ(changer.applied, 1);
    changer.setColorType(1);
    changer.setSize(QSize(16, 16));
    emit pages->applyPreset();
    EXPECT_EQ(changer.applied, 2) << "following is one connection";
    changer.follow(false);
    emit pages->applyPreset();
    EXPECT_EQ(changer.applied, 2);

    const QIcon icon = changer.setIconName(":/style/wh_plus.png");
    EXPECT_EQ(changer.iconName(), ":/style/bl_plus.png");
    EXPECT_FALSE(icon.isNull());
    EXPECT_TRUE(changer.setMask(true).isMask());
}

TEST_F(StyleIconTest, StyleChangeRecoloursEveryActionAndASecondDecodesNothing)
{
    std::vector<std::unique_ptr<ZoStyleIcon<QAction>>> actions;
    for (int i = 0; i < 20; ++i)
        actions.push_back(std::make_unique<ZoStyleIcon<QAction>>(":/style/wh_save.png", "Save", nullptr));
    // A themed action without an icon name does not follow until it gets one.
    ZoStyleIcon<QAction> plain("Plain", nullptr);
    EXPECT_FALSE(plain.isFollowing());

    ZoTest::useTheme("Light");
    ZoStyleSettings& s = *styleSettings();
    const QString key = ":/style/wh_save.png28_0";
    ASSERT_TRUE(s.iconCache.contains(key));
    EXPECT_EQ(s.iconCache.size(), 1) << "twenty actions, one decoding";
    const QColor light = iconColor(0);
    for (const auto& action : actions)
        EXPECT_EQ(action->iconName(), ":/style/wh_save.png");

    // Announced again with the cache warm: nothing is decoded or written again.
    clearUserIcons();
    emit s.settingsPages->applyPreset();
    EXPECT_TRUE(userIconFiles().isEmpty());
    EXPECT_EQ(s.iconCache.size(), 1);

    ZoTest::useTheme("Dark");
    EXPECT_NE(iconColor(0), light);
    for (const auto& action : actions)
        EXPECT_EQ(action->iconName(), ":/style/bl_save.png");
    const QImage drawn = actions.front()->QAction::icon().pixmap(QSize(28, 28)).toImage();
    bool coloured = false;
    for (int y = 0; y < drawn.height() && !coloured; ++y)
        for (int x = 0; x < drawn.width() && !coloured; ++x)
            coloured = qAlpha(drawn.pixel(x, y)) == 255 && QColor(drawn.pixel(x, y)) == iconColor(0);
    EXPECT_TRUE(coloured);
}

TEST_F(StyleIconTest, ToolBarFactorSizesTheActionsAddedLater)
{
    ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>> bar;
    EXPECT_EQ(bar.iconSize(), defaultIconSize());
    EXPECT_TRUE(bar.isFollowing());
    auto* before = new ZoStyleIcon<QAction>(":/style/wh_plus.png", "Before", &bar);
    bar.addAction(before);
    EXPECT_FALSE(before->styleIconSize().isValid()) << "a bar without a size leaves its actions alone";

    bar.setFactor(0.01);
    EXPECT_EQ(bar.iconSize(), defaultIconSize());
    bar.setFactor(1.5);
    const QSize scaled(42, 42);
    ASSERT_EQ(defaultIconSize(), QSize(28, 28));
    EXPECT_EQ(bar.iconSize(), scaled);
    EXPECT_EQ(before->styleIconSize(), scaled);

    auto* small = new ZoStyleIcon<QAction>(":/style/wh_plus.png", "Small", &bar);
    small->setSize(QSize(16, 16));
    auto* tall = new ZoStyleIcon<QAction>(":/style/wh_plus.png", "Tall", &bar);
    tall->setSize(QSize(48, 48));
    auto* bare = new QAction("Bare", &bar);
    bar.addActions({small, tall, bare});
    EXPECT_EQ(small->styleIconSize(), scaled);
    EXPECT_EQ(tall->styleIconSize(), QSize(48, 48));

    // A menu does the same for its items.
    ZoStyleIcon<ZoQMenu> menu;
    menu.setSize(QSize(20, 20));
    ZoStyleIcon<QAction>* item = createStyledAction(&menu, "Item", ":/style/wh_plus.png");
    EXPECT_EQ(item->styleIconSize(), QSize(20, 20));
}

TEST_F(StyleIconTest, ActionCountsEachTriggerOnce)
{
    ZoStyleIcon<QAction> action("Count", nullptr);
    action.setCheckable(true);
    action.setStatName("zotest_count", Statistics::WidgetAction::Button);
    action.setStatName("zotest_count", Statistics::WidgetAction::Button);
    ASSERT_NE(action.statObject(), nullptr);
    EXPECT_EQ(action.statObject()->parent(), &action);
    action.trigger();
    action.trigger();
    action.trigger();
    saveStatWidget(action.statObject());
    Statistics::Button& record =
        statisticsButton(statisticsToday(*usageStatistics()), Vimu::String("zotest_count"));
    EXPECT_EQ(record.triggered.xGet(), 3);
    EXPECT_TRUE(record.isCheck.xGet());
}

TEST_F(StyleIconTest, ToolButtonScale)
{
    ZoStyleIcon<ZoQToolButton> button;
    EXPECT_EQ(button.iconSize(), defaultIconSize());
    EXPECT_TRUE(button.autoRaise());
    button.setIcon(button.setIconName(":/style/wh_help.png"));
    scaleToolButtonIcon(&button, 0.005);
    EXPECT_EQ(button.iconSize(), defaultIconSize());
    scaleToolButtonIcon(&button, 0.5);
    EXPECT_EQ(button.iconSize(), QSize(14, 14));
    EXPECT_EQ(button.styleIconSize(), QSize(14, 14));
    EXPECT_EQ(button.factor(), 0.5);
}

} // namespace
