// Animated pictures, busy overlays, the two-state button and the popup base's placement.
#include "support/zotest.h"

#include "zodock.h"
#include "zodualbutton.h"
#include "zopopupwidget.h"
#include "zostylesettings.h"
#include "zowanimate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

void usePaletteLightness(int lightness)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, QColor(lightness, lightness, lightness));
    QApplication::setPalette(palette);
}

void touch(const QString& path) { ZoTest::writeFile(path, QByteArray("frame")); }

class AnimateTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::app(); }
    void TearDown() override { ZoWAnimate::setDelays(1, 2000); }

    // A window with a panel inside, shown and active.
    struct Window {
        Window()
        {
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(20, 30, 20, 20);
            panel = new QWidget(&window);
            layout->addWidget(panel);
            window.setGeometry(100, 100, 400, 300);
            window.show();
            window.activateWindow();
        }
        QRect panelOnScreen() const { return QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()); }

        QWidget window;
        QWidget* panel;
    };
};

} // namespace

TEST_F(AnimateTest, TheFrameSetFollowsThePaletteAndPlaysInNameOrder)
{
    usePaletteLightness(150);
    EXPECT_EQ(ZoAnimatePic::frameSetName(256), "bl_256");
    usePaletteLightness(151);
    EXPECT_EQ(ZoAnimatePic::frameSetName(256), "wh_256");

    // Frames of our own in place of the shipped ones: nothing is unpacked over them.
    const QString folder = userIconsFolder() + "animate/wh_256";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"10.png", "2.png", "1.PNG", "notes.txt"})
        touch(folder + "/" + QString::fromLatin1(name));
    ZoAnimatePic pic(256);
    EXPECT_EQ(pic.folder(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(pic.frameCount(), 4) << "every entry counts";
    QStringList played;
    for (int i = 0; i < 4; ++i)
        played.append(QFileInfo(pic.nextFrame()).fileName());
    EXPECT_EQ(played, QStringList({"1.PNG", "10.png", "2.png", "1.PNG"}));

    // Sizes without frames log and stay empty.
    const qsizetype mark = ZoTest::logMark();
    ZoAnimatePic odd(32);
    EXPECT_TRUE(odd.folder().isEmpty());
    EXPECT_TRUE(odd.nextFrame().isEmpty());
    EXPECT_TRUE(ZoTest::logLinesSince(mark).join('\n').contains("Size is not exist!"));
}

TEST_F(AnimateTest, TheProgramsArchiveIsUnpackedOnce)
{
    usePaletteLightness(240);
    const QString archive = appIconsFolder() + "animate/wh_24.zip";
    ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();
    const QString folder = userIconsFolder() + "animate/wh_24";
    QDir(folder).removeRecursively();
    ZoAnimatePic pic(24);
    ASSERT_EQ(pic.folder(), QFileInfo(folder).absoluteFilePath());
    const int frames = pic.frameCount();
    EXPECT_GE(frames, 8);
    touch(folder + "/zz_marker.txt");
    pic.setInterval(20);
    QSignalSpy changed(&pic, &ZoAnimatePic::picChanged);
    pic.start();
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_TRUE(QFileInfo(changed.first().first().toString()).isFile());
    EXPECT_TRUE(QFile::exists(folder + "/zz_marker.txt")) << "a second start unpacks nothing";
    EXPECT_EQ(pic.frameCount(), frames + 1);
    pic.stop();
    EXPECT_FALSE(pic.isRunning());
}

TEST_F(AnimateTest, ModeTwoStoppedEarlyNeverShowsModeOneBlocksAtOnce)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    ZoWAnimate holder;
    ZoWAnimate::setDelays(1, 300);

    holder.start(w.panel, 2);
    ZoPrivate::ZoWAnimate_p* overlay = holder.overlay(w.panel);
    ASSERT_NE(overlay, nullptr);
    QTest::qWait(100);
    holder.stop(w.panel);
    QTest::qWait(500);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(w.panel->isEnabled());

    holder.start(QList<QWidget*>{nullptr, w.panel}, 1);
    ASSERT_TRUE(ZoTest::waitFor([&] { return overlay->isVisible(); }, 1000));
    EXPECT_TRUE(overlay->isWindow());
    EXPECT_FALSE(w.panel->isEnabled());
    EXPECT_EQ(overlay->geometry(), w.panelOnScreen());

    // It follows the window and the panel.
    w.window.move(160, 140);
    ASSERT_TRUE(ZoTest::waitFor([&] { return overlay->geometry() == w.panelOnScreen(); }));
    w.window.resize(500, 360);
    ASSERT_TRUE(ZoTest::waitFor([&] { return overlay->geometry() == w.panelOnScreen(); }));
    w.panel->hide();
    EXPECT_FALSE(overlay->isVisible());
    w.panel->show();
    EXPECT_TRUE(ZoTest::waitFor([&] { return overlay->isVisible(); }));

    holder.stop(w.panel);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(w.panel->isEnabled());
    EXPECT_EQ(holder.overlay(w.panel), overlay) << "kept for the next start";
}

TEST_F(AnimateTest, AControlItsOwnerDisabledStaysDisabled)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.panel->setEnabled(false);
    ZoWAnimate holder;
    holder.start(w.panel, 1);
    ASSERT_TRUE(ZoTest::waitFor([&] { return holder.overlay(w.panel)->isVisible(); }, 1000));
    holder.stop(w.panel);
    EXPECT_FALSE(w.panel->isEnabled());
}

TEST_F(AnimateTest, InsideADockTheOverlayWaitsForTheDockToShowItsContent)
{
    ZoTest::styleWithPages();
    QMainWindow main;
    auto* dock = new ZoQDockWidgetPrivate("Tasks", &main);
    auto* panel = new QWidget;
    dock->setWidget(panel);
    main.addDockWidget(Qt::LeftDockWidgetArea, dock);
    main.setGeometry(80, 80, 600, 400);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ZoWAnimate holder;
    holder.start(panel, 1);
    ZoPrivate::ZoWAnimate_p* overlay = holder.overlay(panel);
    EXPECT_EQ(overlay->dock(), dock);
    EXPECT_EQ(overlay->targetWindow(), &main);
    // The dock counts as showing its content 300 ms after it appeared.
    ASSERT_TRUE(ZoTest::waitFor([&] { return dock->isShown(); }));
    overlay->showNow();
    ASSERT_TRUE(ZoTest::waitFor([&] { return overlay->isVisible(); }));
    dock->hide();
    EXPECT_FALSE(overlay->isVisible());
    holder.stop(panel);
    EXPECT_TRUE(panel->isEnabled());
}

TEST_F(AnimateTest, OverlaysGoWithTheirHolderOrTheirTarget)
{
    Window w;
    auto* other = new QWidget(&w.window);
    {
        ZoWAnimate holder;
        holder.start({w.panel, other}, 2);
        QPointer<QWidget> first = holder.overlay(w.panel);
        delete other;
        EXPECT_EQ(holder.overlay(other), nullptr) << "the target took its overlay along";
        ASSERT_TRUE(first);
    }
    EXPECT_TRUE(w.panel->findChildren<ZoPrivate::ZoWAnimate_p*>().isEmpty());
}

TEST_F(AnimateTest, DualButtonShowsTheTextsOfItsState)
{
    ZoTest::styleWithPages();
    ZoDualButton button;
    button.setCheckable(true);
    button.setStateTexts({"Unpin", ":/style/wh_pin_filled.png"}, {"Pin", ":/style/wh_pin.png"});
    EXPECT_EQ(button.toolTip(), "Pin");
    EXPECT_TRUE(button.iconName().endsWith("_pin.png"));
    button.toggle();
    EXPECT_EQ(button.toolTip(), "Unpin");
    EXPECT_TRUE(button.iconName().endsWith("_pin_filled.png"));
    EXPECT_FALSE(button.QToolButton::icon().isNull());
    button.setMixed(true);
    EXPECT_EQ(button.toolTip(), "Unpin");
}

TEST_F(AnimateTest, PopupsGrowToTheirMinimumAndStayOnScreen)
{
    Widget popup(QSize(400, 200), nullptr, Qt::Popup);
    popup.fitToScreen(QRect(100, 100, 100, 50));
    EXPECT_EQ(popup.geometry(), QRect(100, 100, 400, 200));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    popup.fitToScreen(QRect(screen.right() - 50, screen.bottom() - 60, 100, 50));
    EXPECT_EQ(popup.geometry().right(), screen.right() - 10);
    EXPECT_EQ(popup.geometry().bottom(), screen.bottom() - 30);
    EXPECT_EQ(popup.geometry().size(), QSize(400, 200));
}
