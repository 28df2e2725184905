// The dialog container and the program's message box: their modal loops, keys, results and
// geometry.
#include "support/zotest.h"

#include "zodbox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QSpacerItem>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

namespace {

class DBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Room for a box of 800 (a window adjusts to two thirds of its screen at most).
        ZoTest::useScreens("{\"screens\": [{\"name\": \"main\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                           "\"height\": 1040, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    }
    void SetUp() override { ZoTest::useTheme("Light"); }

    static void press(QWidget* modal, const QKeySequence& key)
    {
        modal->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
        QTest::keySequence(modal, key);
    }
    static void closeFromTitleBar(QWidget* modal)
    {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(modal->windowHandle());
    }
    static QList<ZoDBoxButton> twoButtons()
    {
        return {{QMessageBox::AcceptRole, "Yes", QKeySequence(), ":/style/wh_plus.png"},
                {QMessageBox::RejectRole, "No", QKeySequence(), QString()}};
    }
};

TEST_F(DBoxTest, ContainerAcceptsWithReturnAndCancelsWithShiftEscape)
{
    QLabel* content = new QLabel("Copy flags");
    ZoDialogContainer box(content);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.okButton()->text(), "Ok");
    EXPECT_EQ(box.cancelButton()->toolTip(), QKeySequence(Qt::SHIFT | Qt::Key_Escape).toString(QKeySequence::NativeText));

    ZoTest::onModal([](QWidget* modal) { press(modal, QKeySequence(Qt::Key_Return)); });
    EXPECT_EQ(box.exec(), 1);
    EXPECT_FALSE(box.isVisible());

    // Escape alone is bound to nothing; the second run cancelled gives 0.
    ZoTest::onModal([&box](QWidget* modal) {
        press(modal, QKeySequence(Qt::Key_Escape));
        QTest::qWait(150);
        EXPECT_TRUE(box.isVisible());
        press(modal, QKeySequence(Qt::SHIFT | Qt::Key_Escape));
    });
    EXPECT_EQ(box.exec(), 0);

    ZoTest::onModal([](QWidget* modal) { closeFromTitleBar(modal); });
    EXPECT_EQ(box.exec(), 0);
    EXPECT_EQ(box.windowModality(), Qt::NonModal);
}

TEST_F(DBoxTest, ContainerTextsMessageAndButtons)
{
    ZoDialogContainer box(new QLabel("Panel"));
    box.setButtonTexts("Close", QString());
    EXPECT_EQ(box.okButton()->text(), "Close");
    EXPECT_EQ(box.cancelButton()->text(), "Cancel");
    box.hideCancelButton();
    EXPECT_TRUE(box.cancelButton()->isHidden());
    box.setButtonShortcuts(QKeySequence("Ctrl+S"), QKeySequence());
    EXPECT_EQ(box.okButton()->shortcut(), QKeySequence("Ctrl+S"));
    box.setMessage("Choose the flags");
    box.show();
    auto* message = box.findChildren<QLabel*>().first();
    EXPECT_TRUE(message->isVisible());
    box.setMessage(QString());
    EXPECT_FALSE(message->isVisible());
    box.hide();
}

TEST_F(DBoxTest, ReturnGivesTheFocusedRoleAndEscapeTheLast)
{
    ZoDBox box;
    box.setText("Delete the task?");
    box.setButtons(twoButtons(), QMessageBox::ApplyRole);
    EXPECT_EQ(box.defaultRole(), QMessageBox::AcceptRole) << "no button of role 7: the first one";
    ASSERT_NE(box.button(QMessageBox::AcceptRole), nullptr);
    EXPECT_FALSE(box.button(QMessageBox::AcceptRole)->icon().isNull());

    ZoTest::onModal([&box](QWidget* modal) {
        EXPECT_EQ(modal, &box);
        EXPECT_EQ(box.focusWidget(), box.button(QMessageBox::AcceptRole));
        press(modal, QKeySequence(Qt::Key_Return));
    });
    EXPECT_EQ(box.exec(), QMessageBox::AcceptRole);

    ZoTest::onModal([](QWidget* modal) { press(modal, QKeySequence(Qt::Key_Escape)); });
    EXPECT_EQ(box.exec(), QMessageBox::RejectRole);
    ZoTest::onModal([](QWidget* modal) { closeFromTitleBar(modal); });
    EXPECT_EQ(box.exec(), QMessageBox::RejectRole) << "again the last button's role";

    ZoTest::onModal([&box](QWidget*) { box.button(QMessageBox::RejectRole)->click(); });
    EXPECT_EQ(box.exec(), QMessageBox::RejectRole);
}

TEST_F(DBoxTest, BoxWithoutButtons)
{
    ZoDBox box;
    box.setText("Nothing to choose");
    ZoTest::onModal([](QWidget* modal) { press(modal, QKeySequence(Qt::Key_Return)); });
    EXPECT_EQ(box.exec(), QMessageBox::YesRole);
    ZoTest::onModal([](QWidget* modal) { press(modal, QKeySequence(Qt::Key_Escape)); });
    EXPECT_EQ(box.exec(), QMessageBox::InvalidRole);
}

TEST_F(DBoxTest, WidthStaysWithin400And800)
{
    // A content that would like a given width but can make do with less.
    struct Natural : QWidget {
        explicit Natural(int width) : width(width) {}
        QSize sizeHint() const override { return QSize(width, 40); }
        QSize minimumSizeHint() const override { return QSize(50, 40); }
        int width;
    };
    struct Case {
        int natural;
        int expected;
    } cases[] = {{300, 400}, {600, -1}, {1000, 800}};
    for (const Case& c : cases) {
        ZoDBox box(new Natural(c.natural));
        fitMessageBoxGeometry(&box);
        if (c.expected > 0)
            EXPECT_EQ(box.width(), c.expected) << c.natural;
        else
            EXPECT_TRUE(box.width() > c.natural && box.width() < 800) << box.width();
        // Centred on the screen's available area.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_NEAR(box.geometry().center().x(), area.center().x(), 1);
    }
}

TEST_F(DBoxTest, LayoutIconAndText)
{
    ZoDBox plain;
    QLayout* layout = plain.layout();
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(layout->itemAt(0)->spacerItem(), nullptr) << "the text sits between two spacers";
    EXPECT_NE(layout->itemAt(2)->spacerItem(), nullptr);
    plain.setIcon(QPixmap());
    EXPECT_TRUE(plain.iconLabel()->pixmap().isNull());
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    plain.setIcon(icon);
    EXPECT_FALSE(plain.iconLabel()->pixmap().isNull());
    EXPECT_TRUE(plain.textLabel()->wordWrap());
    EXPECT_TRUE(plain.textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    auto* content = new QLabel("details");
    ZoDBox withContent(content);
    EXPECT_EQ(content->parent(), &withContent);
    EXPECT_EQ(withContent.layout()->itemAt(1)->widget(), content);
}

TEST_F(DBoxTest, ArrowCursorWhileOpen)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ZoDBox box;
    box.setButtons(twoButtons(), QMessageBox::RejectRole);
    Qt::CursorShape during = Qt::BlankCursor;
    ZoTest::onModal([&during, &box](QWidget*) {
        during = QGuiApplication::overrideCursor()->shape();
        box.button(QMessageBox::RejectRole)->click();
    });
    EXPECT_EQ(box.exec(), QMessageBox::RejectRole);
    EXPECT_EQ(during, Qt::ArrowCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
}

} // namespace
