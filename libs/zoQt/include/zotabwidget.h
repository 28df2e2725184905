// ZoTabWidget: the library's tab widget, a stack of pages with a bar of tab buttons. Beyond a
// plain tab widget, a tab can be hidden, or detached into a window of its own and attached
// again by dragging that window back onto the bar (or by closing it); buttons are dragged
// along the bar to reorder the tabs; and the order, the current tab, the hidden and detached
// states and the detached windows' geometry live in the owner's record
// (ZoConf::XmlTabWidget). The bar shows the tab names or only their icons.
//
//     auto* tabs = new ZoTabWidget(":/style/wh_forward.png", ":/style/wh_back.png", this);
//     tabs->addTab(":/style/wh_folder.png", "inbox", tr("Inbox"), tr("Messages to you"), inboxPage);
//     tabs->addTab(":/style/wh_date_to.png", "gantt", tr("Gantt"), QString(), ganttPage);
//     centralLayout->addLayout(tabs->toolLayout(), 1);   // the bar and its button rows
//     centralLayout->addWidget(tabs);                     // the pages
//     tabs->loadTabs(&gui.tabMainWidget, "inbox");        // buttons go on the bar here
//
// The record must outlive the tab widget: each tab writes its element when it goes.
//
// ZoTab binds one tab's button, page, bar action and menu action and does its hiding,
// detaching and re-attaching; ZoDragButton is its button; ZoTabButton a small button of the
// same look with a badge dot, for the owner's own buttons under the bar.
//
// GUI thread.
#pragma once

#include "zoattacharea.h"
#include "zolayoutconf.h"
#include "zostatwidget.h"
#include "zotoolbar.h"
#include "zowidgets.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

class QBoxLayout;
class QGridLayout;
class ZoTab;
class ZoTabWidget;

class ZoDragButton : public ZoStyleIcon<ZoQToolButton> {
    Q_OBJECT
public:
    explicit ZoDragButton(QWidget* parent = nullptr);

    // The tab's key in the record.
    const QString& name() const { return zName; }
    void setName(const QString& name) { zName = name; }
    ZoTab* tab() const { return zTab; }
    void setTab(ZoTab* tab) { zTab = tab; }

    // Where the button goes when dragged from current towards wanted: current, unless the
    // distance collected since the last swap exceeds the button's size and the cursor is over
    // the next visible button that way, which then swaps places with it.
    QPoint dragStep(const QPoint& current, const QPoint& wanted);
    // While a detached window hovers over the bar, the button follows the cursor along it.
    void followCursor();
    void setHoverOrigin(const QPoint& screenPoint) { zHoverOrigin = screenPoint; }
    void clearHoverOrigin() { zHoverOrigin = QPoint(); }

signals:
    // Dragged off the bar.
    void moveToDetached();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolBar* zBar() const;
    QPoint zAlongBar(const QPoint& from, const QPoint& delta) const;

    QString zName;
    QPoint zPressPoint;
    QPoint zHoverOrigin;
    ZoTab* zTab = nullptr;
    QPoint zPressOffset;
    int zDragX = 0;
    int zDragY = 0;
};

// Re-sorts the actions of the button's bar by their tabs' places.
void sortBarByOrder(ZoDragButton* button);

class ZoTab : public QObject {
    Q_OBJECT
public:
    // A child of the tab widget's bar; the page goes into the tab widget, hidden.
    ZoTab(const QString& title, ZoDragButton* button, QWidget* page, ZoTabWidget* tabWidget);
    // Writes the element; a detached page goes with the tab.
    ~ZoTab() override;

    QString name() const;
    // The button and the bar action, signals blocked.
    void setChecked(bool checked);
    // Hiding the current tab's button first makes the next tab current.
    void setButtonVisible(bool visible);
    // With remember, the hidden flag and the menu action follow.
    void setHidden(bool hide, bool remember);
    void setDetached(bool detach);
    // Keeps the element and puts the button on the bar at its place (once).
    void bindRecord(ZoConf::XmlTab* element);
    void saveState();
    void markDeleted();
    void setTitle(const QString& text);
    // Not owned; opened by a context menu event on the button.
    void setMenu(ZoStyleIcon<ZoQMenu>* menu);
    void setOrder(int order) { zOrder = order; }
    int order() const { return zOrder; }
    // Whether the cursor is over the bar, with one icon size of margin unless exact.
    bool cursorOverBar(bool exact) const;

    const QString& title() const { return zTitle; }
    ZoDragButton* button() const { return zButton; }
    QWidget* page() const { return zPage; }
    ZoCustomAction* barAction() const { return zBarAction; }
    ZoStyleIcon<QAction>* tabMenuAction() const { return zMenuAction; }
    ZoTabWidget* tabWidget() const { return zTabWidget; }
    ZoConf::XmlTab* record() const { return zRecord; }
    bool isHidden() const { return zHidden; }
    bool isDetached() const { return zDetached; }
    bool isHovering() const { return zHovering; }
    // The page is a container of other tabs (added by addContainerTab).
    bool isContainer() const { return zContainer; }
    void setContainer(bool container) { zContainer = container; }

    // How long a detached window must rest over the bar to count as dropped there, where the
    // window system reports no end of the title-bar drag.
    static int dropSettleMsec();
    static void setDropSettleMsec(int msec);

signals:
    void tabChanged(ZoTab* tab);
    void tabDetached(QWidget* wg, bool detach);

public slots:
    // Makes the tab current; a second click on the current tab changes nothing.
    void onButtonClicked(bool isFromButton);
    void onButtonClicked() { onButtonClicked(true); }

private slots:
    void onActionClicked(bool checked);
    void moveToDetached();
    void menuAction(bool is);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void zPlaceButton();
    void zDetach(bool emitSignal);
    void zAttachBack();
    void zMakeCurrent();
    void zDrop();
    void saveWindowState();
    void showButtonForDrop(bool show);

    ZoConf::XmlTab* zRecord = nullptr;
    QString zTitle;
    ZoTabWidget* zTabWidget;
    QPointer<ZoDragButton> zButton;
    QString zName;
    ZoCustomAction* zBarAction;
    QWidget* zPage;
    ZoStyleIcon<QAction>* zMenuAction;
    ZoStyleIcon<ZoQMenu>* zMenu = nullptr;
    bool zHidden = false;
    bool zDetached = false;
    int zOrder = -1;
    bool zHovering = false;
    bool zContainer = false;
    QTimer zDropTimer;
};

class ZoTabWidget : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    using Bar = ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>;

    // The names button shows iconHide while the names are shown, iconShow while they are not.
    ZoTabWidget(const QString& iconShow, const QString& iconHide, QWidget* parent = nullptr);
    ~ZoTabWidget() override;

    // At the end of the bar; the page is named for the usage statistics by the tab's name.
    void addTab(const QString& icon, const QString& name, const QString& text, const QString& toolTip, QWidget* page);
    // A tab whose page holds tabs of its own: at the front of the bar when its record element
    // is new, its button at the default icon size, and marked so owners can tell.
    void addContainerTab(const QString& icon, const QString& name, const QString& text, const QString& toolTip,
                         QWidget* page);
    // Binds the record (erasing the elements marked deleted and numbering the rest again),
    // then puts every tab on the bar and makes the stored current tab current (the default
    // name when none is stored).
    void loadTabs(ZoConf::XmlTabWidget* record, const QString& defaultName);
    ZoConf::XmlTabWidget* record() const { return zRecord; }

    int count() const { return static_cast<int>(zTabs.size()); }
    // The index must be valid.
    ZoTab* tab(int index) const { return zTabs.at(index); }
    QWidget* widget(int index) const;
    bool isValidIndex(int index) const { return index >= 0 && index < count(); }
    bool isDetached(int index) const;
    int indexOf(QWidget* page) const;
    int indexOfName(const QString& name) const;
    int indexOfButton(QObject* button) const;
    bool containsPage(QWidget* page) const { return indexOf(page) >= 0; }
    // The first checked tab that is not detached.
    int currentIndex() const;
    ZoTab* currentTab() const;
    QWidget* currentWidget() const;
    void activateTab(int index);
    // The attached, shown tab at the next place after order on the bar, else the first one.
    void activateDefaultTab(int order);
    void showTab(int index);
    void showTab(QWidget* page);
    // Refused for the last tab that is neither hidden nor detached (a detached tab can always
    // be hidden).
    void hideTab(int index);
    void hideTab(QWidget* page);
    void detachTab(int index);
    void detachTab(QWidget* page);
    void attachTab(int index);
    // Fewer than two tabs are neither hidden nor detached.
    bool isLastVisibleTab() const;
    // Hides the tab and marks its element deleted; its name, or empty.
    QString deleteTab(QWidget* page);
    QString setTabTitle(QWidget* page, const QString& title);
    void setTabMenu(int index, ZoStyleIcon<ZoQMenu>* menu);
    void setTabMenu(QWidget* page, ZoStyleIcon<ZoQMenu>* menu);
    QList<QAction*> menuActions() const;
    // false hides the detached windows with their owner, true shows them again.
    void reapplyTabs(bool restore);
    // 1 left, 2 right, 32 top, 64 bottom; any other value is only stored.
    void setToolBarAlign(int alignment);
    // A Qt::ToolButtonStyle.
    void setTabStyle(int style);
    int toolButtonStyle() const;
    void setIconScale(double factor);
    void setToolRowVisible(bool visible);
    void setNamesRowVisible(bool visible);
    void setFolderRowVisible(bool visible);
    QToolButton* addButton() const { return zAddButton; }
    QToolButton* folderButton() const { return zFolderButton; }
    QToolButton* namesButton() const { return zNamesButton; }
    // The bar and its rows, for the owner to place beside the widget.
    QGridLayout* toolLayout() const { return zToolLayout; }
    Bar* bar() const { return zBar; }
    QBoxLayout* pageArea() const { return zPageArea; }
    bool isContainerTab(int index) const { return isValidIndex(index) && zTabs.at(index)->isContainer(); }

    // For the tabs.
    void deactivateAll();
    void setCurrentTabName(const QString& name);

signals:
    void tabChanged(int index);
    void tabDetached(QWidget* wg, bool detach);
    void buttonStyleChanged(int style);

private slots:
    void slotTabChanged(ZoTab* tab);
    void showTabNames();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ZoDragButton* zMakeButton(const QString& icon, const QString& name, const QString& text, const QString& toolTip,
                              QWidget* page, bool scaled);
    void appendTab(ZoDragButton* button, QWidget* page, bool front, bool container);
    void bindTabRecord(ZoTab* tab, bool front);
    void applyRecord(const QString& defaultName);
    void applyButtonStyle();
    Bar* zMakeRow(QToolButton* button);

    ZoConf::XmlTabWidget* zRecord = nullptr;
    QGridLayout* zMainLayout;
    QBoxLayout* zPageArea;
    QGridLayout* zToolLayout;
    QPointer<QGridLayout> zToolLayoutGuard;
    Bar* zBar;
    QPointer<Bar> zBarGuard;
    QList<ZoTab*> zTabs;
    QList<ZoTab*> zSavedWindows;
    Bar* zNamesRow;
    Bar* zAddRow;
    Bar* zFolderRow;
    ZoStyleIcon<ZoQToolButton>* zNamesButton;
    ZoStyleIcon<ZoQToolButton>* zAddButton;
    ZoStyleIcon<ZoQToolButton>* zFolderButton;
    QString zIconHide;
    QString zIconShow;
};

class ZoTabButton : public ZoStyleIcon<ZoQToolButton> {
    Q_OBJECT
public:
    explicit ZoTabButton(QWidget* parent = nullptr);

    int badgeNumber() const { return zBadge; }

public slots:
    // A dot at the top right for any number above 0; the number is not drawn.
    void setBadgeNumber(int number);
    void setButtonStyle(int style);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int zBadge = 0;
};
