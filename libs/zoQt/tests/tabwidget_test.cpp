// The tab widget: the record's tabs and places, current tab, names button, hiding, detaching
// and attaching, swaps on the bar, the record through XML, and the badge button.
#include "support/zotest.h"

#include "zotabwidget.h"
#include "zovalues.h"

#include <vimu/xmlroot.h>

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

struct TabsConf : Vimu::xmlRoot {
    TabsConf() : tabs(this, "tabWidget") {}
    ZoConf::XmlTabWidget tabs;
};

void addElement(TabsConf& conf, const char* name, int index, bool deleted = false)
{
    ZoConf::XmlTab& tab = conf.tabs.tabs.xAppend();
    tab.name.xSet(Vimu::String(name));
    tab.tabIndex.xSet(index);
    tab.markDeleted.xSet(deleted);
}

// An owner window with the tool layout beside the tab widget, as the main window places it.
struct Owner {
    explicit Owner(const QStringList& names)
    {
        auto* layout = new QHBoxLayout(&window);
        tabs = new ZoTabWidget(":/style/wh_forward.png", ":/style/wh_back.png", &window);
        layout->addLayout(tabs->toolLayout(), 1);
        layout->addWidget(tabs, 10);
        for (const QString& name : names) {
            auto* page = new QLabel(name);
            page->setObjectName(name);
            tabs->addTab(":/style/wh_folder.png", name, name.toUpper(), "tip " + name, page);
        }
        window.resize(700, 500);
    }
    ~Owner() { window.hide(); }

    // The tab names in the bar's order.
    QStringList barOrder() const
    {
        QStringList names;
        for (QAction* action : tabs->bar()->actions()) {
            if (auto* button = qobject_cast<ZoDragButton*>(tabs->bar()->widgetForAction(action)))
                names.append(button->name());
        }
        return names;
    }
    QWidget* page(const QString& name) const { return tabs->widget(tabs->indexOfName(name)); }

    QWidget window;
    ZoTabWidget* tabs;
};

class TabWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::styleWithPages(); }
};

} // namespace

TEST_F(TabWidgetTest, LoadingErasesTheDeletedAndRenumbers)
{
    TabsConf conf;
    addElement(conf, "a", 0);
    addElement(conf, "x", 1, true);
    addElement(conf, "b", 3);
    addElement(conf, "y", 5, true);
    addElement(conf, "c", 7);
    Owner owner({"c", "a", "b"});
    EXPECT_TRUE(owner.barOrder().isEmpty()) << "no button before the record";
    owner.tabs->loadTabs(&conf.tabs, "b");
    ASSERT_EQ(conf.tabs.tabs.xSize(), 3);
    QStringList stored;
    for (int i = 0; i < 3; ++i)
        stored.append(toQString(conf.tabs.tabs[i].name.xGet()) + QString::number(conf.tabs.tabs[i].tabIndex.xGet()));
    EXPECT_EQ(stored, QStringList({"a0", "b1", "c2"}));
    EXPECT_EQ(owner.barOrder(), QStringList({"a", "b", "c"})) << "tabs land at their places";
    EXPECT_EQ(owner.tabs->currentWidget(), owner.page("b")) << "the default name when none is stored";
    EXPECT_EQ(toQString(conf.tabs.currentTabName.xGet()), "b");

    // A tab added later without an element goes to the end, a container tab to the front.
    owner.tabs->addTab(":/style/wh_plus.png", "d", "D", QString(), new QLabel("d"));
    owner.tabs->addContainerTab(":/style/wh_plus.png", "e", "E", QString(), new QLabel("e"));
    EXPECT_EQ(owner.barOrder(), QStringList({"e", "a", "b", "c", "d"}));
    EXPECT_TRUE(owner.tabs->isContainerTab(owner.tabs->indexOfName("e")));
    EXPECT_EQ(conf.tabs.tabs[3].tabIndex.xGet(), 3) << "a place of -1 becomes the last and is written";

    // A page that has a tab already adds nothing.
    const int count = owner.tabs->count();
    owner.tabs->addTab(":/style/wh_plus.png", "dd", "DD", QString(), owner.page("a"));
    EXPECT_EQ(owner.tabs->count(), count);
}

TEST_F(TabWidgetTest, AllDeletedOrUnknownCurrentMakesTheFirstTabCurrent)
{
    TabsConf conf;
    addElement(conf, "a", 0, true);
    conf.tabs.currentTabName.xSet(Vimu::String("gone"));
    Owner owner({"q", "r"});
    QSignalSpy changed(owner.tabs, &ZoTabWidget::tabChanged);
    owner.tabs->loadTabs(&conf.tabs, "r");
    EXPECT_EQ(conf.tabs.tabs.xSize(), 2);
    EXPECT_EQ(owner.tabs->currentIndex(), 0);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().first().toInt(), 0);
}

TEST_F(TabWidgetTest, NamesButtonAndAlignment)
{
    TabsConf conf;
    Owner owner({"a", "b"});
    owner.tabs->loadTabs(&conf.tabs, "a");
    QSignalSpy style(owner.tabs, &ZoTabWidget::buttonStyleChanged);
    owner.tabs->setTabStyle(2);
    owner.tabs->namesButton()->click();
    EXPECT_EQ(owner.tabs->toolButtonStyle(), 3);
    EXPECT_EQ(owner.tabs->namesButton()->toolTip(), "Hide tab names");
    owner.tabs->namesButton()->click();
    EXPECT_EQ(owner.tabs->toolButtonStyle(), 0);
    EXPECT_EQ(owner.tabs->namesButton()->toolTip(), "Show tab names");
    EXPECT_EQ(conf.tabs.tabStyle.xGet(), 0);
    EXPECT_EQ(style.last().first().toInt(), 0);
    EXPECT_EQ(owner.tabs->tab(0)->button()->toolButtonStyle(), Qt::ToolButtonIconOnly);

    owner.tabs->setToolBarAlign(32);
    EXPECT_EQ(owner.tabs->bar()->orientation(), Qt::Horizontal);
    EXPECT_EQ(owner.tabs->toolLayout()->columnStretch(3), 100);
    owner.tabs->setToolBarAlign(7);
    EXPECT_EQ(conf.tabs.toolBarAlign.xGet(), 7) << "only stored";
    EXPECT_EQ(owner.tabs->bar()->orientation(), Qt::Horizontal);
}

TEST_F(TabWidgetTest, TheLastVisibleTabStaysAndDetachedWindowsComeBack)
{
    TabsConf conf;
    Owner owner({"a", "b"});
    owner.tabs->loadTabs(&conf.tabs, "a");
    owner.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner.window));
    QSignalSpy detached(owner.tabs, &ZoTabWidget::tabDetached);

    owner.tabs->detachTab(1);
    ZoTab* b = owner.tabs->tab(1);
    ASSERT_TRUE(b->isDetached());
    EXPECT_TRUE(owner.page("b")->isWindow());
    EXPECT_EQ(owner.page("b")->windowTitle(), "B");
    ASSERT_EQ(detached.size(), 1);
    EXPECT_TRUE(detached.first().at(1).toBool());

    // "a" is the last tab neither hidden nor detached.
    owner.tabs->hideTab(0);
    owner.tabs->detachTab(0);
    EXPECT_FALSE(owner.tabs->tab(0)->isHidden());
    EXPECT_FALSE(owner.tabs->tab(0)->isDetached());
    b->tabMenuAction()->setChecked(true);
    owner.tabs->tab(0)->tabMenuAction()->setChecked(false);
    EXPECT_TRUE(owner.tabs->tab(0)->tabMenuAction()->isChecked()) << "the refused hide checks the entry again";
    // A detached tab can always be hidden: its window goes.
    owner.tabs->hideTab(1);
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(owner.page("b")->isVisible());
    owner.tabs->showTab(1);
    EXPECT_TRUE(owner.page("b")->isVisible());

    // Renaming renames the window; closing it attaches the tab again, not current.
    owner.tabs->setTabTitle(owner.page("b"), "Bee");
    EXPECT_EQ(owner.page("b")->windowTitle(), "Bee");
    owner.page("b")->move(300, 200);
    QTest::qWait(20);
    const QRect window = owner.page("b")->geometry();
    QCloseEvent close;
    QApplication::sendEvent(owner.page("b"), &close);
    EXPECT_FALSE(b->isDetached());
    EXPECT_FALSE(owner.page("b")->isWindow());
    EXPECT_TRUE(owner.tabs->bar()->actions().contains(b->barAction()));
    EXPECT_TRUE(b->barAction()->isVisible());
    EXPECT_EQ(owner.tabs->currentIndex(), 0);
    EXPECT_FALSE(detached.last().at(1).toBool());
    // The window's geometry went into the element.
    b->saveState();
    EXPECT_FALSE(conf.tabs.tabs[1].isDettached.xGet());
    EXPECT_EQ(conf.tabs.tabs[1].window.window.x.xGet(), window.x());
    EXPECT_EQ(conf.tabs.tabs[1].window.window.height.xGet(), window.height());
}

TEST_F(TabWidgetTest, DetachedAndHiddenStatesComeBackFromTheRecord)
{
    TabsConf conf;
    {
        Owner owner({"a", "b", "c"});
        owner.tabs->loadTabs(&conf.tabs, "a");
        owner.window.show();
        owner.tabs->detachTab(2);
        owner.page("c")->setGeometry(250, 150, 320, 240);
        owner.tabs->hideTab(1);
        const QString deleted = owner.tabs->deleteTab(owner.page("a"));
        EXPECT_EQ(deleted, "a");
        EXPECT_TRUE(owner.tabs->tab(0)->isHidden());
    }
    // Through the XML text and back.
    const Vimu::String text = conf.xStoreToString();
    TabsConf again;
    again.xLoadFromString(text);
    EXPECT_EQ(again.xStoreToString(), text);
    ASSERT_EQ(again.tabs.tabs.xSize(), 3);
    EXPECT_TRUE(again.tabs.tabs[0].markDeleted.xGet());
    EXPECT_TRUE(again.tabs.tabs[1].isHide.xGet());
    EXPECT_TRUE(again.tabs.tabs[2].isDettached.xGet());
    EXPECT_EQ(again.tabs.tabs[2].window.window.width.xGet(), 320);

    Owner owner({"a", "b", "c"});
    owner.tabs->loadTabs(&again.tabs, "a");
    ASSERT_EQ(again.tabs.tabs.xSize(), 3);
    EXPECT_EQ(owner.tabs->tab(0)->record(), &again.tabs.tabs[2]) << "the deleted element erased, a fresh one at the end";
    EXPECT_FALSE(again.tabs.tabs[2].markDeleted.xGet());
    EXPECT_EQ(owner.barOrder(), QStringList({"b", "c", "a"}));
    EXPECT_TRUE(owner.tabs->tab(1)->isHidden());
    EXPECT_FALSE(owner.tabs->tab(1)->tabMenuAction()->isChecked());
    EXPECT_TRUE(owner.tabs->tab(2)->isDetached());
    EXPECT_EQ(owner.page("c")->geometry().size(), QSize(320, 240));
    EXPECT_EQ(owner.tabs->currentIndex(), 0);
    QStringList menu;
    for (QAction* action : owner.tabs->menuActions())
        menu.append(action->text());
    EXPECT_EQ(menu, QStringList({"A", "B", "C"}));

    // Detached windows go and come back with their owner, their hidden flag untouched.
    owner.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.page("c")));
    owner.tabs->reapplyTabs(false);
    EXPECT_FALSE(owner.page("c")->isVisible());
    EXPECT_FALSE(owner.tabs->tab(2)->isHidden());
    owner.tabs->reapplyTabs(true);
    EXPECT_TRUE(owner.page("c")->isVisible());
}

TEST_F(TabWidgetTest, ASwapWritesBothElementsAndASortFollowsThePlaces)
{
    TabsConf conf;
    Owner owner({"a", "b", "c"});
    owner.tabs->loadTabs(&conf.tabs, "a");
    owner.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner.window));
    ZoDragButton* a = owner.tabs->tab(0)->button();
    ZoDragButton* b = owner.tabs->tab(1)->button();
    ASSERT_EQ(owner.tabs->bar()->orientation(), Qt::Vertical);
    const QPoint aAt = a->pos();
    const QPoint bAt = b->pos();

    // Not more than its own height: no swap.
    QCursor::setPos(b->mapToGlobal(b->rect().center()));
    EXPECT_EQ(a->dragStep(aAt, aAt + QPoint(0, a->height() / 2)), aAt);
    // Further, with the cursor over the next button: a swap.
    const QPoint step = a->dragStep(aAt, aAt + QPoint(0, a->height()));
    EXPECT_EQ(step, bAt);
    EXPECT_EQ(b->pos(), aAt);
    EXPECT_EQ(owner.tabs->tab(0)->order(), 1);
    EXPECT_EQ(owner.tabs->tab(1)->order(), 0);
    EXPECT_EQ(conf.tabs.tabs[0].tabIndex.xGet(), 1);
    EXPECT_EQ(conf.tabs.tabs[1].tabIndex.xGet(), 0);
    EXPECT_EQ(toQString(conf.tabs.tabs[1].name.xGet()), "b");
    sortBarByOrder(a);
    EXPECT_EQ(owner.barOrder(), QStringList({"b", "a", "c"}));
    EXPECT_TRUE(ZoTest::waitFor([&] { return a->isVisible(); }));

    // The cursor elsewhere: the distance collects but nothing swaps.
    QCursor::setPos(owner.window.mapToGlobal(QPoint(600, 480)));
    EXPECT_EQ(b->dragStep(b->pos(), b->pos() + QPoint(0, 3 * b->height())), b->pos());
}

TEST_F(TabWidgetTest, DraggingAButtonOffTheBarDetachesItsTab)
{
    TabsConf conf;
    Owner owner({"a", "b"});
    owner.tabs->loadTabs(&conf.tabs, "a");
    owner.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner.window));
    ZoDragButton* b = owner.tabs->tab(1)->button();
    const QPoint inside = b->rect().center();
    QTest::mousePress(b, Qt::LeftButton, {}, inside);
    const QPoint far = b->mapToGlobal(inside) + QPoint(400, 0);
    QCursor::setPos(far);
    QMouseEvent move(QEvent::MouseMove, b->mapFromGlobal(far), far, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &move);
    EXPECT_TRUE(owner.tabs->tab(1)->isDetached());
    EXPECT_EQ(owner.page("b")->pos(), far);

    // The last attached tab cannot be dragged off.
    ZoDragButton* a = owner.tabs->tab(0)->button();
    QTest::mousePress(a, Qt::LeftButton, {}, a->rect().center());
    QMouseEvent again(QEvent::MouseMove, a->mapFromGlobal(far), far, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a, &again);
    EXPECT_FALSE(owner.tabs->tab(0)->isDetached());
    QTest::mouseRelease(a, Qt::LeftButton);
}

TEST_F(TabWidgetTest, BadgeRepaintsOnlyOnAChange)
{
    ZoTabButton button;
    button.setText("Support");
    button.resize(80, 80);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_EQ(button.iconSize(), scaledIconSize(1.25));
    const QImage plain = button.grab().toImage();
    button.setBadgeNumber(3);
    EXPECT_EQ(button.badgeNumber(), 3);
    const QImage badged = button.grab().toImage();
    EXPECT_NE(plain, badged);
    button.setBadgeNumber(0);
    EXPECT_EQ(button.grab().toImage(), plain);
}
