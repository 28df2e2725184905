// Tool bar and menu bases: the mirror of the show/hide action, the style sheet that follows the
// style, filling bars with actions, and menus with a current item and their buttons.
#include "support/zotest.h"

#include "zostylesettings.h"
#include "zostylesingleton.h"
#include "zotoolbar.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QLayout>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "zofiles.h"

namespace {

class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::useTheme("Dark"); }
};

TEST_F(ToolBarTest, MirrorActionEmitsOnceOrTwice)
{
    QWidget window;
    ZoQToolBarPrivate bar(&window);
    window.show();
    QAction* view = static_cast<QToolBar&>(bar).toggleViewAction();
    QAction* mirror = bar.toggleViewAction();
    ASSERT_NE(mirror, view);
    EXPECT_TRUE(view->isChecked());
    EXPECT_TRUE(mirror->isChecked());
    EXPECT_TRUE(mirror->isCheckable());
    bar.setWindowTitle("Tasks");
    EXPECT_EQ(bar.toggleViewAction()->text(), "Tasks");

    QSignalSpy relayed(&bar, SIGNAL(triggeredAction(bool)));
    mirror->trigger();
    EXPECT_FALSE(bar.isVisible());
    ASSERT_EQ(relayed.count(), 1) << "through the mirror: once";
    EXPECT_FALSE(relayed.at(0).at(0).toBool());

    relayed.clear();
    QSignalSpy mirrorTriggered(mirror, SIGNAL(triggered(bool)));
    view->trigger();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(mirror->isChecked());
    EXPECT_EQ(relayed.count(), 2) << "by another route: twice";
    EXPECT_EQ(mirrorTriggered.count(), 0);

    relayed.clear();
    view->trigger();
    EXPECT_FALSE(mirror->isChecked());
    EXPECT_EQ(relayed.count(), 2);
}

TEST_F(ToolBarTest, StyleSheetAndFontFollowTheStyle)
{
    ZoQToolBarPrivate bar;
    EXPECT_EQ(bar.layout()->spacing(), 0);
    EXPECT_EQ(bar.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    const QString border = ZoStyleSingleton::instance()->colorBarBorder().name();
    EXPECT_TRUE(bar.styleSheet().contains("border-bottom: 1px solid " + border)) << bar.styleSheet().toStdString();
    EXPECT_TRUE(bar.styleSheet().contains("background-color: " + QApplication::palette().color(QPalette::Window).name()));
    EXPECT_EQ(bar.font(), userFont());

    ZoTest::useTheme("Light");
    const QString light = ZoStyleSingleton::instance()->colorBarBorder().name();
    ASSERT_NE(light, border);
    EXPECT_TRUE(bar.styleSheet().contains("border-bottom: 1px solid " + light));
    EXPECT_TRUE(bar.styleSheet().contains("background-color: " + QApplication::palette().color(QPalette::Window).name()));
    EXPECT_EQ(bar.thumbControl(), nullptr);
}

TEST_F(ToolBarTest, FillingBars)
{
    QToolBar vertical;
    vertical.setOrientation(Qt::Vertical);
    addToolBarSpacer(&vertical);
    ASSERT_EQ(vertical.actions().size(), 1);
    QWidget* spacer = vertical.widgetForAction(vertical.actions().first());
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    QToolBar bar;
    QAction first("First"), second("Second"), third("Third"), fourth("Fourth");
    insertToolBarAction(&bar, &second);
    EXPECT_EQ(bar.actions(), QList<QAction*>({&second}));
    insertToolBarAction(&bar, &first);
    EXPECT_EQ(bar.actions(), QList<QAction*>({&first, &second}));
    insertToolBarActionsBefore(&bar, nullptr, {&fourth});
    insertToolBarActionsBefore(&bar, &fourth, {&third});
    EXPECT_EQ(bar.actions(), QList<QAction*>({&first, &second, &third, &fourth}));
    for (QToolButton* button : bar.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(button->autoRaise());
        EXPECT_EQ(button->popupMode(), QToolButton::DelayedPopup);
    }

    QMenu menu;
    menu.addActions({&first, &second});
    setActionEnabledAt(&menu, 1, false);
    setActionEnabledAt(&menu, 9, false);
    EXPECT_FALSE(second.isEnabled());
    removeAllActions(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST_F(ToolBarTest, FirstItemIsCurrentQuietly)
{
    ZoQMenu menu;
    QSignalSpy triggered(&menu, SIGNAL(actionTrigered(QAction*)));
    QSignalSpy index(&menu, SIGNAL(indexChanged(int)));
    ZoStyleIcon<QAction>* first = createStyledAction(&menu, "Day", 10, ":/style/wh_date_to.png",
                                                     QKeySequence("Ctrl+1"), "One day");
    createStyledAction(&menu, "Week", 20, QString());
    EXPECT_EQ(menu.defaultAction(), first);
    EXPECT_EQ(menu.currentData(), 10);
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(first->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_EQ(first->toolTip(), "One day");
    EXPECT_FALSE(first->QAction::icon().isNull());

    EXPECT_TRUE(menu.setCurrentData(20));
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(index.at(0).at(0).toInt(), 20);
    EXPECT_TRUE(menu.setCurrentData(20)) << "already current";
    EXPECT_EQ(index.count(), 1);
    EXPECT_FALSE(menu.setCurrentData(30));
    menu.setCurrentIndex(1);
    menu.setCurrentIndex(7);
    EXPECT_EQ(index.count(), 1);
}

TEST_F(ToolBarTest, CycleStepsOneItemPerClick)
{
    QWidget parent;
    ZoQMenu menu;
    menu.setCycleOnClick(true);
    ZoStyleIcon<QAction>* items[3];
    for (int i = 0; i < 3; ++i)
        items[i] = createStyledAction(&menu, QString("Item %1").arg(i), 99, QString());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i]->data().toInt(), i) << "cycling numbers the items";
    ZoStyleIcon<ZoQToolButton>* button = menu.createToolButton(&parent);
    // However often the mode is set, one click is one step.
    menu.setCycleOnClick(true);
    menu.setCycleOnClick(true);
    menu.setCurrentIndex(2);

    QSignalSpy index(&menu, SIGNAL(indexChanged(int)));
    button->click();
    EXPECT_EQ(menu.defaultAction(), items[0]);
    ASSERT_EQ(index.count(), 1);
    EXPECT_EQ(index.at(0).at(0).toInt(), 0);
    EXPECT_EQ(button->defaultAction(), items[0]) << "the button shows the current item";

    button->click();
    EXPECT_EQ(menu.defaultAction(), items[1]);
    EXPECT_EQ(index.count(), 2);

    // A disabled next item stops the cycle where it is.
    items[2]->setEnabled(false);
    button->click();
    EXPECT_EQ(menu.defaultAction(), items[1]);
    EXPECT_EQ(index.count(), 2);

    menu.setCycleOnClick(false);
    items[2]->setEnabled(true);
    button->click();
    EXPECT_EQ(menu.defaultAction(), items[1]);
}

TEST_F(ToolBarTest, RememberedChoiceAndButtons)
{
    QWidget parent;
    ZoQMenu menu;
    QAction* a = createStyledAction(&menu, "A", 1, QString());
    QAction* b = createStyledAction(&menu, "B", 2, ":/style/wh_plus.png");
    ZoStyleIcon<ZoQToolButton>* button = menu.createToolButton(&parent);
    EXPECT_EQ(button->defaultAction(), a);
    EXPECT_EQ(button->popupMode(), QToolButton::DelayedPopup);
    EXPECT_EQ(button->menu(), &menu);

    // Before setRememberDefault(true) the menu's own choices are not followed.
    b->trigger();
    EXPECT_EQ(menu.defaultAction(), a);
    menu.setRememberDefault(true);
    menu.setRememberDefault(true);
    QSignalSpy index(&menu, SIGNAL(indexChanged(int)));
    b->trigger();
    EXPECT_EQ(menu.defaultAction(), b);
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(button->defaultAction(), b);
    EXPECT_EQ(button->text(), "B");

    menu.setRememberDefault(false);
    a->trigger();
    EXPECT_EQ(menu.defaultAction(), b);

    // A destroyed button leaves the list, and mode switches no longer touch it.
    ASSERT_EQ(menu.buttons().size(), 1);
    delete button;
    EXPECT_TRUE(menu.buttons().isEmpty());
    menu.setCycleOnClick(true);
    menu.setRememberDefault(true);
}

TEST_F(ToolBarTest, CheckableItems)
{
    ZoQMenu menu;
    createStyledAction(&menu, "A", 1, QString());
    QAction* b = createStyledAction(&menu, "B", 2, QString());
    menu.setItemsCheckable(true);
    ASSERT_NE(menu.actionGroup(), nullptr);
    EXPECT_TRUE(menu.actionGroup()->isExclusive());
    EXPECT_TRUE(menu.actions().first()->isChecked());
    menu.setDefaultItem(b);
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(menu.actions().first()->isChecked());
    QAction* c = createStyledAction(&menu, "C", 3, QString());
    EXPECT_TRUE(c->isCheckable());

    menu.setItemsCheckable(false);
    EXPECT_EQ(menu.actionGroup(), nullptr);
    for (QAction* action : menu.actions())
        EXPECT_FALSE(action->isCheckable());
    EXPECT_FALSE(createStyledAction(&menu, "D", 4, QString())->isCheckable());
}

TEST_F(ToolBarTest, MenuFromModelWithXpmIcons)
{
    QTemporaryDir temp;
    setApplicationTempDir(temp.path());
    QStandardItemModel model(2, 6);
    const char* xpm = "/* XPM */\nstatic const char *x[] = {\n\"2 2 1 1\",\n\". c #ff0000\",\n\"..\",\n\"..\"};\n";
    model.setData(model.index(0, 0), 7);
    model.setData(model.index(0, 1), "New");
    model.setData(model.index(0, 5), xpm);
    model.setData(model.index(1, 0), 8);
    model.setData(model.index(1, 1), "../Done");
    model.setData(model.index(1, 5), xpm);
    ZoQMenu menu;
    fillMenuFromModel(&menu, &model, 1, 0, 5);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().at(0)->text(), "New");
    EXPECT_EQ(menu.actions().at(0)->data().toInt(), 7);
    EXPECT_FALSE(menu.actions().at(0)->icon().isNull());
    EXPECT_TRUE(QFileInfo::exists(temp.path() + "/New_7"));
    EXPECT_TRUE(QFileInfo::exists(temp.path() + "/.._Done_8"));
    setApplicationTempDir(QString());
}

} // namespace
