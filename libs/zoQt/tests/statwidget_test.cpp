// The widget templates: a counted widget follows its show, hide and focus events, views take
// the user's alternating rows and font, and an action's counting child counts triggers.
#include "support/zotest.h"

#include "zostatistics.h"
#include "zostatwidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFocusEvent>
#include <QListView>
#include <QSignalSpy>

namespace {

class StatWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::app(); }
};

TEST_F(StatWidgetTest, NamedWidgetFollowsShowHideAndFocus)
{
    ZoStatWidget<QWidget> unnamed;
    unnamed.show();
    EXPECT_FALSE(unnamed.visibleWatch().isRunning());
    unnamed.hide();

    ZoStatWidget<QWidget> panel;
    panel.setStatName(QStringLiteral("panel"), Statistics::WidgetAction::Window);
    panel.show();
    EXPECT_TRUE(panel.visibleWatch().isRunning());
    EXPECT_EQ(panel.visibleWatch().starts(), 1);
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(&panel, &in);
    EXPECT_TRUE(panel.focusWatch().isRunning());
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&panel, &out);
    EXPECT_FALSE(panel.focusWatch().isRunning());
    panel.hide();
    EXPECT_FALSE(panel.visibleWatch().isRunning());
}

TEST_F(StatWidgetTest, ViewsTakeTheUsersRowsAndFont)
{
    ZoWAutoFocus<ZoConf::UserFont<ZoConf::UserAltRow<QListView>>> view;
    EXPECT_TRUE(view.autoFocus());
    view.setAlternatingRowColors(true);
    view.show();
    // Without style settings the rows do not alternate.
    EXPECT_FALSE(view.alternatingRowColors());
    EXPECT_EQ(view.font(), userFont());
    view.hide();

    ZoConf::UserAltRow<QListView> own;
    own.setOwnAlternatingRows(true);
    own.setAlternatingRowColors(true);
    own.show();
    EXPECT_TRUE(own.alternatingRowColors());
}

TEST_F(StatWidgetTest, DescriptionEditorReportsTheEndOfEditing)
{
    DescEdit edit;
    QSignalSpy finished(&edit, &DescEdit::editingFinished);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&edit, &out);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(edit.sizeHint(), QSize(-1, -1));
    EXPECT_EQ(edit.minimumSizeHint().height(), 20);
}

TEST_F(StatWidgetTest, ActionTriggersCountAsUses)
{
    QAction action(QStringLiteral("Save"));
    action.setCheckable(true);
    auto* counter = new ZoStatObject(&action);
    counter->setStatName(QStringLiteral("saveAction"), Statistics::WidgetAction::Button);
    QObject::connect(&action, SIGNAL(triggered(bool)), counter, SLOT(triggerStat(bool)), Qt::UniqueConnection);
    action.trigger();
    action.trigger();
    QMetaObject::invokeMethod(counter, "triggerStat", Q_ARG(QAction*, &action));

    QObject* object = counter;
    Statistics::WidgetAction* participant = qobject_cast<Statistics::WidgetAction*>(object);
    ASSERT_EQ(participant, static_cast<Statistics::WidgetAction*>(counter));
    EXPECT_TRUE(statRegistry().contains(participant));

    saveStatWidget(participant);
    Statistics::Button& record = statisticsButton(statisticsToday(*usageStatistics()), Vimu::String("saveAction"));
    EXPECT_EQ(record.triggered.xGet(), 3);
    EXPECT_FALSE(record.isCheck.xGet());
}

} // namespace
