// Screen capture over two offscreen screens: what each key and a drag take, the grab
// rectangle's rounding, and failed saves.
#include "support/zotest.h"

#include "zofiles.h"
#include "zoscissors.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `act` on the capture windows once they are shown.
void whenShown(const std::function<void(const QList<ZoQScissorsDialog*>&)>& act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        QList<ZoQScissorsDialog*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ZoQScissorsDialog*>(widget); dialog && dialog->isVisible())
                shown.append(dialog);
        if (shown.size() < 2)
            return;
        timer->stop();
        timer->deleteLater();
        act(shown);
    });
    timer->start(10);
}

class ScissorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoTest::useScreens(R"({"screens": [
            {"name": "A", "x": 0, "y": 0, "width": 640, "height": 480, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "B", "x": 640, "y": 0, "width": 320, "height": 240, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        ZoTest::app();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ScissorsTest, EnterTakesTheWholeDesktop)
{
    const QString path = dir.path() + "/shot.png";
    whenShown([](const QList<ZoQScissorsDialog*>& dialogs) { QTest::keyClick(dialogs.first(), Qt::Key_Return); });
    ASSERT_EQ(ZoQScissorsDialog::capture(nullptr, path), 1);
    EXPECT_EQ(ZoQScissorsDialog::lastCapturePath, path);
    EXPECT_EQ(QImage(path).size(), QSize(960, 480));
}

TEST_F(ScissorsTest, EscapeCancels)
{
    const QString path = dir.path() + "/none.png";
    whenShown([](const QList<ZoQScissorsDialog*>& dialogs) { QTest::keyClick(dialogs.last(), Qt::Key_Escape); });
    EXPECT_EQ(ZoQScissorsDialog::capture(nullptr, path), 0);
    EXPECT_EQ(ZoQScissorsDialog::lastCapturePath, path);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ScissorsTest, ADragTakesItsRectangleEitherWay)
{
    setApplicationTempDir(dir.path());
    for (const bool backwards : {false, true}) {
        whenShown([backwards](const QList<ZoQScissorsDialog*>& dialogs) {
            QWidget* window = dialogs.first();
            const QPoint from = backwards ? QPoint(115, 80) : QPoint(10, 20);
            const QPoint to = backwards ? QPoint(10, 20) : QPoint(115, 80);
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            QMouseEvent move(QEvent::MouseMove, to, window->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(window, &move);
            QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        });
        ASSERT_EQ(ZoQScissorsDialog::capture(nullptr, QString()), 1);
        EXPECT_EQ(QFileInfo(ZoQScissorsDialog::lastCapturePath).path(), dir.path());
        // 106 x 61 pixels, corners included: the odd height loses one.
        EXPECT_EQ(QImage(ZoQScissorsDialog::lastCapturePath).size(), QSize(106, 60)) << backwards;
    }
    setApplicationTempDir(QString());
}

TEST_F(ScissorsTest, AFailedSaveIsNoPicture)
{
    whenShown([](const QList<ZoQScissorsDialog*>& dialogs) { QTest::keyClick(dialogs.first(), Qt::Key_Enter); });
    EXPECT_EQ(ZoQScissorsDialog::capture(nullptr, dir.path() + "/no/such/folder/shot.png"), 0);
    EXPECT_EQ(ZoQScissorsDialog::lastCapturePath, QString());
}

TEST(ScissorsRectangle, OddSidesAboveTwoBecomeEven)
{
    EXPECT_EQ(ZoQScissorsDialog::grabRectangle({0, 0}, {4, 4}, 1.0).size(), QSize(4, 4));
    EXPECT_EQ(ZoQScissorsDialog::grabRectangle({4, 4}, {0, 0}, 1.0).size(), QSize(4, 4));
    EXPECT_EQ(ZoQScissorsDialog::grabRectangle({0, 0}, {1, 0}, 1.0).size(), QSize(2, 1));
    EXPECT_EQ(ZoQScissorsDialog::grabRectangle({10, 10}, {19, 19}, 2.0), QRect(QPoint(5, 5), QPoint(10, 10)));
}
