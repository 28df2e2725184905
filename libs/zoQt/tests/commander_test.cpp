// The two-panel command widget: crossing by click and by key, function-key order and labels,
// the panel focus and the keys it keeps from the application.
#include "support/zotest.h"

#include "zocommander.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

namespace {

class Commander : public ZoWidgetCommander {
public:
    using ZoWidgetCommander::ZoWidgetCommander;
    QList<int> keys;
    int escapes = 0;
    QList<int> ticks;

protected:
    void functionKeyClicked(int key, Qt::KeyboardModifiers, bool) override { keys.append(key); }
    void escapePressed() override { ++escapes; }
    void activePanelTick(int panel) override { ticks.append(panel); }
};

class CommanderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZoTest::app(); }
    void SetUp() override
    {
        modifiers = Qt::NoModifier;
        ZoWidgetCommander::setModifiersQuery([this] { return modifiers; });
        for (const char* name : {"A0", "A1", "B0", "B1"}) {
            auto* page = new QLineEdit(QString::fromLatin1(name));
            page->setObjectName(QString::fromLatin1(name));
            pages.append(page);
        }
        c.addPage(0, pages[0]);
        c.addPage(0, pages[1]);
        c.addPage(1, pages[2]);
        c.addPage(1, pages[3]);
        // A0 and B1 shown.
        c.setCurrentPage(0, 0);
        c.resize(600, 400);
    }
    void TearDown() override { ZoWidgetCommander::setModifiersQuery({}); }

    QString shown(int panel) const
    {
        QWidget* page = c.currentPage(panel);
        return page ? page->objectName() : QString();
    }

    Qt::KeyboardModifiers modifiers;
    Commander c;
    QList<QWidget*> pages;
};

} // namespace

TEST_F(CommanderTest, CrossingByClickAndByKey)
{
    ASSERT_EQ(shown(0), "A0");
    ASSERT_EQ(shown(1), "B1");
    // A click toggles the action first, then crosses.
    c.functionKeys().value(Qt::Key_F9).action->trigger();
    EXPECT_TRUE(c.isCrossed());
    EXPECT_EQ(shown(0), "A0");
    EXPECT_EQ(shown(1), "A1");
    EXPECT_EQ(c.panelOf(pages[1]), 1) << "A1 moved to the other panel";
    EXPECT_EQ(c.panelOf(pages[0]), 0) << "position 0 stays";

    // The key crosses first, then toggles the action.
    Commander k;
    k.addPage(0, pages[0] = new QLineEdit);
    pages[0]->setObjectName("A0");
    k.addPage(0, pages[1] = new QLineEdit);
    pages[1]->setObjectName("A1");
    k.setCurrentPage(0, 0);
    k.addPage(1, pages[2] = new QLineEdit);
    pages[2]->setObjectName("B0");
    k.addPage(1, pages[3] = new QLineEdit);
    pages[3]->setObjectName("B1");
    QTest::keyPress(pages[0], Qt::Key_F9);
    EXPECT_TRUE(k.isCrossed());
    EXPECT_EQ(k.currentPage(0)->objectName(), "B1");
    EXPECT_EQ(k.currentPage(1)->objectName(), "B0");
    EXPECT_TRUE(k.keys.isEmpty()) << "F9 is the commander's own";
}

TEST_F(CommanderTest, FunctionKeysKeepTheirOrderAndFollowTheModifiers)
{
    const int order[] = {Qt::Key_F10, Qt::Key_F3, Qt::Key_F1, Qt::Key_F8, Qt::Key_F2,
                         Qt::Key_F5, Qt::Key_F4, Qt::Key_F7, Qt::Key_F6};
    for (int key : order) {
        const QString name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
        c.addFunctionKey(key, name, QStringLiteral("Do ") + name, QStringLiteral("tip ") + name,
                         QString(), key == Qt::Key_F5 ? QStringLiteral("Copy links") : QString(), QString(), false);
    }
    QStringList bar;
    for (QAction* action : c.functionBar()->actions()) {
        if (!action->text().isEmpty())
            bar.append(action->text().section(' ', 0, 0));
    }
    EXPECT_EQ(bar, QStringList({"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}));
    // The spacers stay at both ends.
    EXPECT_TRUE(c.functionBar()->actions().first()->text().isEmpty());
    EXPECT_TRUE(c.functionBar()->actions().last()->text().isEmpty());

    c.show();
    modifiers = Qt::ControlModifier | Qt::AltModifier;
    ASSERT_TRUE(ZoTest::waitFor([&] { return !c.functionKeys().value(Qt::Key_F9).action->isVisible(); }, 2000));
    QAction* f5 = c.functionKeys().value(Qt::Key_F5).action;
    EXPECT_TRUE(f5->isVisible());
    EXPECT_EQ(f5->text(), "F5 Copy links");
    EXPECT_FALSE(c.functionKeys().value(Qt::Key_F1).action->isVisible());
    modifiers = Qt::NoModifier;
    ASSERT_TRUE(ZoTest::waitFor([&] { return c.functionKeys().value(Qt::Key_F9).action->isVisible(); }, 2000));
    EXPECT_EQ(f5->text(), "F5 Do F5");
    EXPECT_EQ(f5->toolTip(), "tip F5");

    // A registered key reaches the hook and is kept from application shortcuts.
    QTest::keyPress(pages[0], Qt::Key_F5);
    EXPECT_EQ(c.keys, QList<int>{Qt::Key_F5});
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(pages[0], &override);
    EXPECT_TRUE(override.isAccepted());
    // F2 on its press and on its release.
    QTest::keyClick(pages[0], Qt::Key_F2);
    EXPECT_EQ(c.keys, QList<int>({Qt::Key_F5, Qt::Key_F2, Qt::Key_F2}));
}

TEST_F(CommanderTest, TabSwitchesPanelsEscapeReachesTheHookAltF4IsRefused)
{
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c));
    pages[0]->setFocus();
    ASSERT_TRUE(ZoTest::waitFor([&] { return pages[0]->hasFocus(); }));
    EXPECT_EQ(c.activePanel(), 0);
    QTest::keyClick(pages[0], Qt::Key_Tab);
    ASSERT_TRUE(ZoTest::waitFor([&] { return pages[3]->hasFocus(); }));
    EXPECT_EQ(c.activePanel(), 1);
    ASSERT_TRUE(ZoTest::waitFor([&] { return c.ticks.contains(1); }, 2000));

    QTest::keyClick(pages[3], Qt::Key_Escape);
    EXPECT_EQ(c.escapes, 1);

    modifiers = Qt::AltModifier;
    QCloseEvent close;
    QApplication::sendEvent(&c, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(c.isVisible());

    // With no page shown in a panel there is no active panel and Tab does nothing.
    pages[3]->hide();
    pages[0]->setFocus();
    EXPECT_EQ(c.activePanel(), -1);
}
