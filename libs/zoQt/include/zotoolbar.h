// Tool bars and menus of the program.
//
// ZoQToolBarPrivate is the tool bar base: it takes the user's font, draws a one-pixel bottom
// line in the style's bar-border colour and follows every new style; its toggleViewAction()
// is a checkable mirror of QToolBar's own, for the windows' menus. The program mostly uses it
// counted and themed, as ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>.
//
// ZoQMenu is a menu with a current item (its default action): it can remember the item last
// chosen, step to the next item on each click of its buttons, and make tool buttons that show
// the current item and pop the menu up when held.
//
//     auto* menu = new ZoStyleIcon<ZoQMenu>(bar);
//     menu->setCycleOnClick(true);
//     createStyledAction(menu, tr("Day"), QVariant(), ":/style/wh_date_to.png");
//     createStyledAction(menu, tr("Week"), QVariant(), ":/style/wh_date_to.png");
//     addToolBarAction(bar, menu->createToolButton(bar)->defaultAction());
//     connect(menu, SIGNAL(indexChanged(int)), view, SLOT(setScale(int)));
//
// GUI thread.
#pragma once

#include "zostatwidget.h"
#include "zostyleicon.h"
#include "zostyleservices.h"
#include "zowidgets.h"

#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QToolBar>
#include <QVariant>

class QAbstractItemModel;
class QActionEvent;
class QActionGroup;

// A widget T that follows every new style: after each application of the style its
// applyStyle() hook runs, then it takes the style's font again and repaints.
template <class T> class StylePilicy : public T, public ZoConf::WidgetStyle {
public:
    explicit StylePilicy(QWidget* parent = nullptr) : T(parent)
    {
        registerWidgetStyle(this);
        styleChanged();
    }
    ~StylePilicy() override { unregisterWidgetStyle(this); }

    void styleChanged() override
    {
        applyStyle();
        T::setFont(userFont());
        T::update();
    }

protected:
    virtual void applyStyle() {}
};

class ZoQToolBarPrivate : public StylePilicy<QToolBar> {
    Q_OBJECT
public:
    explicit ZoQToolBarPrivate(QWidget* parent = nullptr);
    ~ZoQToolBarPrivate() override;

    // The mirror of the bar's show/hide action, with its current text and tool tip.
    QAction* toggleViewAction() const;
    // The thumbnail-size control of bars that embed one.
    virtual QWidget* thumbControl() const { return nullptr; }

signals:
    // The bar was shown or hidden through its toggle-view action.
    void triggeredAction(bool check);

protected:
    // The bottom line and the extension button in the style's colours.
    void applyStyle() override;

private slots:
    void toggledViewChanged(bool check);

private:
    ZoStyleIcon<QAction>* zMirror;
};

class ZoQMenu : public QMenu {
    Q_OBJECT
public:
    explicit ZoQMenu(QWidget* parent = nullptr);
    ~ZoQMenu() override;

    // A tool button that shows the current item and opens the menu when held.
    ZoStyleIcon<ZoQToolButton>* createToolButton(QWidget* parent);
    // A click on a button steps to the next item; items added from now on are numbered.
    void setCycleOnClick(bool on);
    // The item the user picks becomes current, and the buttons follow the current item.
    void setRememberDefault(bool on);
    // Exclusive checkable items.
    void setItemsCheckable(bool on);
    void setCurrentIndex(int position);
    // Makes the first item with that data current; false when none has it.
    bool setCurrentData(const QVariant& data);
    // The current item's data; -1 without a current item.
    int currentData() const;

    bool cycleOnClick() const { return zCycleOnClick; }
    bool rememberDefault() const { return zRememberDefault; }
    QActionGroup* actionGroup() const { return zGroup; }
    const QList<ZoStyleIcon<ZoQToolButton>*>& buttons() const { return zButtons; }

signals:
    void actionTrigered(QAction* act);
    void indexChanged(int index);

public slots:
    void setDefaultItem(QAction* act);

private slots:
    void nextItem();
    void deletedButton(QObject* btn);
    void changeIndex(QAction* act);

private:
    void zMakeCurrent(QAction* action);

    QList<ZoStyleIcon<ZoQToolButton>*> zButtons;
    QActionGroup* zGroup = nullptr;
    bool zCycleOnClick = false;
    bool zRememberDefault = true;
};

// The themed menu: items added to it are drawn at least at its own icon size.
template <> class ZoStyleIcon<ZoQMenu> : public ZoQMenu, public ZoStyleIconChanger {
public:
    explicit ZoStyleIcon(QWidget* parent = nullptr);
    void apply() override;

protected:
    void actionEvent(QActionEvent* event) override;
};

// The counted, themed tool bar. Its icon size is the default icon size, or that size times
// its factor; themed actions added to it are drawn at least at that size.
template <> class ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>> : public ZoStatWidget<ZoQToolBarPrivate>,
                                                                 public ZoStyleIconChanger {
public:
    explicit ZoStyleIcon(QWidget* parent = nullptr);
    // Brings every themed action of the bar up to the bar's size.
    void applyIconSize();
    // Above 0.01 the bar's icon size becomes the default size times the factor.
    void setFactor(double factor);
    void apply() override;

protected:
    void actionEvent(QActionEvent* event) override;
};

// ---- Filling tool bars (and other widgets) with actions ----

// An expanding spacer: what is added after it sits at the far end of the bar.
void addToolBarSpacer(QToolBar* bar);
void addToolBarAction(QWidget* widget, QAction* action);
void addToolBarActions(QWidget* widget, const QList<QAction*>& actions);
// Before the first action, or at the end of an empty widget.
void insertToolBarAction(QWidget* widget, QAction* action);
void insertToolBarActions(QWidget* widget, const QList<QAction*>& actions);
// Before `before`, or at the end when it is null.
void insertToolBarActionsBefore(QWidget* widget, QAction* before, const QList<QAction*>& actions);
// Every tool button that is a direct child: auto-raise, and held to pop up its menu.
void flattenToolButtons(QWidget* widget);

// ---- Menus ----

// A themed item; with cycling on, its data is its position. The first item becomes current.
ZoStyleIcon<QAction>* createStyledAction(ZoQMenu* menu, const QString& text, const QVariant& data,
                                         const QString& iconName, const QKeySequence& shortcut = QKeySequence(),
                                         const QString& toolTip = QString());
ZoStyleIcon<QAction>* createStyledAction(ZoQMenu* menu, const QString& text, const QString& iconName,
                                         const QKeySequence& shortcut = QKeySequence(),
                                         const QString& toolTip = QString());
// One item per row: the text column's text, the data column's value and, for an icon column
// above 0, its XPM picture written as an icon file.
void fillMenuFromModel(ZoQMenu* menu, QAbstractItemModel* model, int textColumn, int dataColumn, int iconColumn);
void removeAllActions(QWidget* widget);
void setActionEnabledAt(QWidget* widget, int position, bool enabled);
