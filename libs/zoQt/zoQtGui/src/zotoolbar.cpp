// Tool bar and menu bases.
#include "zotoolbar.h"

#include "zoimages.h"
#include "zostylesettings.h"
#include "zostylesingleton.h"

#include <QAbstractItemModel>
#include <QActionEvent>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPalette>

namespace {

QString toolBarStyleSheet()
{
    return QStringLiteral("QToolBar { border: 0px; border-bottom: 1px solid %1; margin: 0px; padding: 0px; "
                          "spacing: 0px;} QToolButton#qt_toolbar_ext_button { min-width: 8px; "
                          "background-color: %2; }")
        .arg(ZoStyleSingleton::instance()->colorBarBorder().name(QColor::HexRgb),
             QGuiApplication::palette().color(QPalette::Window).name(QColor::HexRgb));
}

// A themed action added to a themed container is drawn at least at the container's size.
void enlargeAction(QAction* action, const QSize& containerSize)
{
    auto* themed = dynamic_cast<ZoStyleIcon<QAction>*>(action);
    if (!themed || !containerSize.isValid())
        return;
    if (!themed->styleIconSize().isValid() || themed->styleIconSize().height() < containerSize.height())
        themed->setSize(containerSize);
}

} // namespace

// ---- The tool bar ----

ZoQToolBarPrivate::ZoQToolBarPrivate(QWidget* parent) : StylePilicy<QToolBar>(parent)
{
    QAction* view = QToolBar::toggleViewAction();
    zMirror = new ZoStyleIcon<QAction>(this);
    zMirror->setCheckable(true);
    zMirror->setChecked(view->isChecked());
    connect(zMirror, SIGNAL(triggered()), view, SLOT(trigger()), Qt::UniqueConnection);
    connect(view, SIGNAL(toggled(bool)), this, SLOT(toggledViewChanged(bool)), Qt::UniqueConnection);
    connect(view, SIGNAL(toggled(bool)), this, SIGNAL(triggeredAction(bool)), Qt::UniqueConnection);
    layout()->setSpacing(0);
    layout()->setContentsMargins(0, 0, 0, 0);
    setStyleSheet(toolBarStyleSheet());
}

ZoQToolBarPrivate::~ZoQToolBarPrivate() = default;

QAction* ZoQToolBarPrivate::toggleViewAction() const
{
    const QAction* view = QToolBar::toggleViewAction();
    zMirror->setText(view->text());
    zMirror->setToolTip(view->toolTip());
    return zMirror;
}

void ZoQToolBarPrivate::applyStyle() { setStyleSheet(toolBarStyleSheet()); }

void ZoQToolBarPrivate::toggledViewChanged(bool check)
{
    if (check == zMirror->isChecked())
        return;
    zMirror->blockSignals(true);
    zMirror->setChecked(check);
    zMirror->blockSignals(false);
    emit triggeredAction(check);
}

// ---- The menu ----

ZoQMenu::ZoQMenu(QWidget* parent) : QMenu(parent)
{
    connect(this, SIGNAL(actionTrigered(QAction*)), this, SLOT(changeIndex(QAction*)), Qt::UniqueConnection);
}

ZoQMenu::~ZoQMenu()
{
    // The buttons may outlive the menu: they must not report to it any more.
    for (ZoStyleIcon<ZoQToolButton>* button : zButtons)
        disconnect(button, nullptr, this, nullptr);
}

ZoStyleIcon<ZoQToolButton>* ZoQMenu::createToolButton(QWidget* parent)
{
    auto* button = new ZoStyleIcon<ZoQToolButton>(parent);
    button->setIconSize(defaultIconSize());
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::DelayedPopup);
    button->setMenu(this);
    button->setDefaultAction(defaultAction());
    zButtons.append(button);
    connect(button, SIGNAL(destroyed(QObject*)), this, SLOT(deletedButton(QObject*)), Qt::UniqueConnection);
    if (zCycleOnClick)
        connect(button, SIGNAL(clicked()), this, SLOT(nextItem()), Qt::UniqueConnection);
    if (zRememberDefault)
        connect(this, SIGNAL(actionTrigered(QAction*)), button, SLOT(setDefaultAction(QAction*)), Qt::UniqueConnection);
    return button;
}

void ZoQMenu::setCycleOnClick(bool on)
{
    zCycleOnClick = on;
    // Unique: however often the mode is set, one click steps one item.
    for (ZoStyleIcon<ZoQToolButton>* button : zButtons) {
        if (on)
            connect(button, SIGNAL(clicked()), this, SLOT(nextItem()), Qt::UniqueConnection);
        else
            disconnect(button, SIGNAL(clicked()), this, SLOT(nextItem()));
    }
}

void ZoQMenu::setRememberDefault(bool on)
{
    zRememberDefault = on;
    if (on)
        connect(this, SIGNAL(triggered(QAction*)), this, SLOT(setDefaultItem(QAction*)), Qt::UniqueConnection);
    else
        disconnect(this, SIGNAL(triggered(QAction*)), this, SLOT(setDefaultItem(QAction*)));
    for (ZoStyleIcon<ZoQToolButton>* button : zButtons) {
        if (on)
            connect(this, SIGNAL(actionTrigered(QAction*)), button, SLOT(setDefaultAction(QAction*)),
                    Qt::UniqueConnection);
        else
            disconnect(this, SIGNAL(actionTrigered(QAction*)), button, SLOT(setDefaultAction(QAction*)));
    }
}

void ZoQMenu::setItemsCheckable(bool on)
{
    if (on) {
        if (!zGroup) {
            zGroup = new QActionGroup(this);
            zGroup->setExclusive(true);
        }
        for (QAction* action : actions()) {
            action->setCheckable(true);
            zGroup->addAction(action);
        }
        if (QAction* current = defaultAction())
            current->setChecked(true);
        return;
    }
    if (!zGroup)
        return;
    while (!zGroup->actions().isEmpty()) {
        QAction* action = zGroup->actions().constLast();
        zGroup->removeAction(action);
        action->setCheckable(false);
    }
    delete zGroup;
    zGroup = nullptr;
}

void ZoQMenu::setCurrentIndex(int position)
{
    const QList<QAction*> items = actions();
    if (position >= 0 && position < items.size())
        zMakeCurrent(items.at(position));
}

bool ZoQMenu::setCurrentData(const QVariant& data)
{
    for (QAction* action : actions()) {
        if (action->data() == data) {
            zMakeCurrent(action);
            return true;
        }
    }
    return false;
}

int ZoQMenu::currentData() const
{
    const QAction* current = defaultAction();
    return current ? current->data().toInt() : -1;
}

void ZoQMenu::setDefaultItem(QAction* act) { zMakeCurrent(act); }

void ZoQMenu::nextItem()
{
    const QList<QAction*> items = actions();
    if (items.isEmpty())
        return;
    const int next = currentData() + 1;
    QAction* candidate = next >= 0 && next < items.size() ? items.at(next) : items.constFirst();
    if (!candidate->isEnabled())
        return;
    zMakeCurrent(candidate);
}

void ZoQMenu::deletedButton(QObject* btn)
{
    for (qsizetype i = 0; i < zButtons.size(); ++i) {
        if (static_cast<QObject*>(zButtons.at(i)) == btn) {
            zButtons.removeAt(i);
            return;
        }
    }
}

void ZoQMenu::changeIndex(QAction* act) { emit indexChanged(act ? act->data().toInt() : -1); }

void ZoQMenu::zMakeCurrent(QAction* action)
{
    if (!action || action == defaultAction())
        return;
    setDefaultAction(action);
    if (zGroup)
        action->setChecked(true);
    emit actionTrigered(action);
}

// ---- Themed menu and tool bar ----

ZoStyleIcon<ZoQMenu>::ZoStyleIcon(QWidget* parent) : ZoQMenu(parent), ZoStyleIconChanger(false) {}

void ZoStyleIcon<ZoQMenu>::apply()
{
    if (isIconFactorUsed(factor()))
        storeSize(scaledIconSize(factor()));
    setIcon(ZoStyleIconChanger::icon());
    setFont(QApplication::font());
}

void ZoStyleIcon<ZoQMenu>::actionEvent(QActionEvent* event)
{
    ZoQMenu::actionEvent(event);
    if (event->type() == QEvent::ActionAdded)
        enlargeAction(event->action(), styleIconSize());
}

ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>::ZoStyleIcon(QWidget* parent)
    : ZoStatWidget<ZoQToolBarPrivate>(parent), ZoStyleIconChanger(true)
{
    setIconSize(defaultIconSize());
}

void ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>::applyIconSize()
{
    if (!styleIconSize().isValid())
        return;
    for (QAction* action : actions())
        enlargeAction(action, styleIconSize());
}

void ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>::setFactor(double factor)
{
    ZoStyleIconChanger::setFactor(factor);
    if (isIconFactorUsed(factor)) {
        const QSize scaled = scaledIconSize(factor);
        setIconSize(scaled);
        storeSize(scaled);
    }
    applyIconSize();
}

void ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>::apply()
{
    if (isIconFactorUsed(factor())) {
        const QSize scaled = scaledIconSize(factor());
        setIconSize(scaled);
        storeSize(scaled);
        applyIconSize();
    }
    if (!styleIconSize().isValid())
        setIconSize(defaultIconSize());
    applyIconSize();
    setFont(QApplication::font());
}

void ZoStyleIcon<ZoStatWidget<ZoQToolBarPrivate>>::actionEvent(QActionEvent* event)
{
    ZoStatWidget<ZoQToolBarPrivate>::actionEvent(event);
    if (event->type() == QEvent::ActionAdded)
        enlargeAction(event->action(), styleIconSize());
}

// ---- Filling widgets with actions ----

void addToolBarSpacer(QToolBar* bar)
{
    auto* spacer = new ZoStatWidget<ZoQWidgetPrivate>(bar);
    spacer->setMinimumSize(0, 0);
    if (bar->orientation() == Qt::Horizontal)
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        spacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    bar->addWidget(spacer);
}

void addToolBarAction(QWidget* widget, QAction* action)
{
    widget->addAction(action);
    flattenToolButtons(widget);
}

void addToolBarActions(QWidget* widget, const QList<QAction*>& actions)
{
    widget->addActions(actions);
    flattenToolButtons(widget);
}

void insertToolBarAction(QWidget* widget, QAction* action)
{
    const QList<QAction*> present = widget->actions();
    if (present.isEmpty())
        widget->addAction(action);
    else
        widget->insertAction(present.constFirst(), action);
    flattenToolButtons(widget);
}

void insertToolBarActions(QWidget* widget, const QList<QAction*>& actions)
{
    const QList<QAction*> present = widget->actions();
    insertToolBarActionsBefore(widget, present.isEmpty() ? nullptr : present.constFirst(), actions);
}

void insertToolBarActionsBefore(QWidget* widget, QAction* before, const QList<QAction*>& actions)
{
    if (before)
        widget->insertActions(before, actions);
    else
        widget->addActions(actions);
    flattenToolButtons(widget);
}

void flattenToolButtons(QWidget* widget)
{
    for (QToolButton* button : widget->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::DelayedPopup);
    }
}

// ---- Menus ----

ZoStyleIcon<QAction>* createStyledAction(ZoQMenu* menu, const QString& text, const QVariant& data,
                                         const QString& iconName, const QKeySequence& shortcut, const QString& toolTip)
{
    auto* action = new ZoStyleIcon<QAction>(text, menu);
    if (!iconName.isEmpty())
        action->setIcon(action->setIconName(iconName));
    menu->addAction(action);
    action->setData(menu->cycleOnClick() ? QVariant(static_cast<int>(menu->actions().size()) - 1) : data);
    if (!shortcut.isEmpty()) {
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcut(shortcut);
    }
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    if (QActionGroup* group = menu->actionGroup()) {
        action->setCheckable(true);
        group->addAction(action);
    }
    if (menu->actions().size() == 1) {
        menu->setDefaultAction(action);
        if (action->isCheckable())
            action->setChecked(true);
    }
    return action;
}

ZoStyleIcon<QAction>* createStyledAction(ZoQMenu* menu, const QString& text, const QString& iconName,
                                         const QKeySequence& shortcut, const QString& toolTip)
{
    return createStyledAction(menu, text, QVariant(), iconName, shortcut, toolTip);
}

void fillMenuFromModel(ZoQMenu* menu, QAbstractItemModel* model, int textColumn, int dataColumn, int iconColumn)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->index(row, textColumn).data(Qt::DisplayRole).toString();
        const QVariant data = model->index(row, dataColumn).data(Qt::DisplayRole);
        QString iconName;
        if (iconColumn > 0) {
            const QString xpm = model->index(row, iconColumn).data(Qt::DisplayRole).toString();
            iconName = xpmToTempPng(xpm, text + QLatin1Char('_') + data.toString());
        }
        createStyledAction(menu, text, data, iconName);
    }
}

void removeAllActions(QWidget* widget)
{
    while (!widget->actions().isEmpty())
        widget->removeAction(widget->actions().constFirst());
}

void setActionEnabledAt(QWidget* widget, int position, bool enabled)
{
    const QList<QAction*> items = widget->actions();
    if (position >= 0 && position < items.size())
        items.at(position)->setEnabled(enabled);
}
