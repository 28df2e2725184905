// The tab widget, its tabs, their drag buttons and the badge button.
#include "zotabwidget.h"

#include "zoproxystyle.h"
#include "zostylesingleton.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGridLayout>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionToolButton>

namespace {

int dropSettle = 250;

ZoStyleSingleton* colors() { return ZoStyleSingleton::instance(); }

void setButtonTextColor(QWidget* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
}

// The tab of a bar action, through the button it carries.
ZoTab* tabOfAction(QToolBar* bar, QAction* action)
{
    auto* button = qobject_cast<ZoDragButton*>(bar->widgetForAction(action));
    return button ? button->tab() : nullptr;
}

} // namespace

// ---- ZoDragButton ----

ZoDragButton::ZoDragButton(QWidget* parent) : ZoStyleIcon<ZoQToolButton>(parent)
{
    setAutoRaise(true);
    setMouseTracking(true);
}

QToolBar* ZoDragButton::zBar() const { return qobject_cast<QToolBar*>(parentWidget()); }

QPoint ZoDragButton::zAlongBar(const QPoint& from, const QPoint& delta) const
{
    QToolBar* bar = zBar();
    if (bar && bar->orientation() == Qt::Vertical)
        return QPoint(from.x(), from.y() + delta.y());
    return QPoint(from.x() + delta.x(), from.y());
}

void ZoDragButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        zPressPoint = event->globalPosition().toPoint();
        if (rect().contains(event->position().toPoint())) {
            raise();
            zPressOffset = event->position().toPoint();
        } else {
            zPressPoint = QPoint();
        }
    }
    ZoStyleIcon<ZoQToolButton>::mousePressEvent(event);
}

void ZoDragButton::mouseMoveEvent(QMouseEvent* event)
{
    // The base handling would let the button go up while it is dragged.
    if (zPressPoint.isNull() || !parentWidget() || !zTab)
        return;
    if (!zTab->cursorOverBar(false)) {
        zPressPoint = QPoint();
        setCursor(Qt::ArrowCursor);
        emit moveToDetached();
        return;
    }
    const QPoint screen = event->globalPosition().toPoint();
    const QPoint wanted = zAlongBar(pos(), screen - zPressPoint);
    const QPoint step = dragStep(pos(), wanted);
    if (step != pos()) {
        const QSignalBlocker blocker(this);
        move(step);
    }
    zPressPoint = screen;
}

void ZoDragButton::mouseReleaseEvent(QMouseEvent* event)
{
    bool sort = false;
    if (event->button() == Qt::LeftButton) {
        zDragX = 0;
        zDragY = 0;
        if (!zPressPoint.isNull()) {
            zPressPoint = QPoint();
            sort = event->position().toPoint() != zPressOffset;
            zPressOffset = QPoint();
        }
    }
    // The click first: sorting takes the buttons off the bar and back, which would end the
    // press before the button reports its release.
    QPointer<ZoDragButton> self(this);
    ZoStyleIcon<ZoQToolButton>::mouseReleaseEvent(event);
    if (sort && self)
        sortBarByOrder(this);
}

QPoint ZoDragButton::dragStep(const QPoint& current, const QPoint& wanted)
{
    QToolBar* bar = zBar();
    if (!bar)
        return current;
    bool onBar = false;
    for (QAction* action : bar->actions())
        onBar = onBar || bar->widgetForAction(action) == this;
    if (!onBar)
        return current;
    zDragX += qAbs(wanted.x() - current.x());
    zDragY += qAbs(wanted.y() - current.y());
    if (zDragX <= width() && zDragY <= height())
        return current;
    zDragX = 0;
    zDragY = 0;
    const bool byY = wanted.x() == current.x();
    const bool forward = byY ? wanted.y() > current.y() : wanted.x() > current.x();
    const int own = byY ? y() : x();
    QWidget* neighbour = nullptr;
    int best = 0;
    const QList<QAction*> actions = bar->actions();
    for (QAction* action : actions) {
        QWidget* w = bar->widgetForAction(action);
        if (!w || w == this || !w->isVisible())
            continue;
        const int at = byY ? w->y() : w->x();
        if (forward ? (at > own && (!neighbour || at < best)) : (at < own && (!neighbour || at > best))) {
            neighbour = w;
            best = at;
        }
    }
    if (!neighbour || !neighbour->rect().contains(neighbour->mapFromGlobal(QCursor::pos())))
        return current;
    const QPoint result = neighbour->pos();
    {
        const QSignalBlocker blocker(neighbour);
        neighbour->move(current);
    }
    auto* other = qobject_cast<ZoDragButton*>(neighbour);
    if (zTab && other && other->tab()) {
        const int mine = zTab->order();
        zTab->setOrder(other->tab()->order());
        other->tab()->setOrder(mine);
        zTab->saveState();
        other->tab()->saveState();
    }
    return result;
}

void ZoDragButton::followCursor()
{
    if (zHoverOrigin.isNull())
        return;
    const QPoint cursor = QCursor::pos();
    const QPoint wanted = zAlongBar(pos(), cursor - zHoverOrigin);
    const QPoint step = dragStep(pos(), wanted);
    if (step != pos()) {
        const QSignalBlocker blocker(this);
        move(step);
    }
    zHoverOrigin = cursor;
}

void ZoDragButton::paintEvent(QPaintEvent* event)
{
    if (!isChecked())
        setButtonTextColor(this, underMouse() ? iconColor(1) : colors()->colorTabMainFront());
    ZoQToolButton::paintEvent(event);
    if (isChecked()) {
        QPainter painter(this);
        painter.setPen(QPen(colors()->colorActiveBackground(), 10));
        const QRect r = rect().adjusted(0, 6, 0, -5);
        painter.drawLine(r.topLeft(), r.bottomLeft());
    }
}

void sortBarByOrder(ZoDragButton* button)
{
    QToolBar* bar = button ? qobject_cast<QToolBar*>(button->parentWidget()) : nullptr;
    if (!bar)
        return;
    const QList<QAction*> actions = bar->actions();
    QList<QAction*> sorted;
    for (QAction* action : actions) {
        ZoTab* tab = tabOfAction(bar, action);
        qsizetype at = sorted.size();
        if (tab) {
            for (qsizetype i = 0; i < sorted.size(); ++i) {
                ZoTab* other = tabOfAction(bar, sorted.at(i));
                if (other && other->order() > tab->order()) {
                    at = i;
                    break;
                }
            }
        }
        sorted.insert(at, action);
    }
    if (sorted == actions)
        return;
    // The carried buttons survive their actions leaving the bar.
    for (QAction* action : actions)
        bar->removeAction(action);
    bar->addActions(sorted);
}

// ---- ZoTab ----

int ZoTab::dropSettleMsec() { return dropSettle; }
void ZoTab::setDropSettleMsec(int msec) { dropSettle = msec; }

ZoTab::ZoTab(const QString& title, ZoDragButton* button, QWidget* page, ZoTabWidget* tabWidget)
    : QObject(nullptr), zTitle(title), zTabWidget(tabWidget), zButton(button), zName(button->name()), zPage(page)
{
    setParent(tabWidget->bar());
    button->setTab(this);
    tabWidget->pageArea()->addWidget(page);
    page->hide();
    zMenuAction = new ZoStyleIcon<QAction>(button->text(), tabWidget);
    zMenuAction->setCheckable(true);
    zMenuAction->setChecked(true);
    zBarAction = new ZoCustomAction(this);
    zBarAction->setWidget(button);
    zBarAction->setIconText(button->text());
    zBarAction->setCheckable(true);
    connect(button, SIGNAL(released()), this, SLOT(onButtonClicked()), Qt::UniqueConnection);
    connect(zBarAction, SIGNAL(toggled(bool)), this, SLOT(onActionClicked(bool)), Qt::UniqueConnection);
    connect(button, SIGNAL(moveToDetached()), this, SLOT(moveToDetached()), Qt::UniqueConnection);
    connect(zMenuAction, SIGNAL(toggled(bool)), this, SLOT(menuAction(bool)), Qt::UniqueConnection);
    zDropTimer.setSingleShot(true);
    connect(&zDropTimer, &QTimer::timeout, this, [this] {
        if (zHovering && cursorOverBar(true))
            zDrop();
    });
}

ZoTab::~ZoTab()
{
    saveState();
    if (zDetached)
        delete zPage;
}

QString ZoTab::name() const { return zButton ? zButton->name() : zName; }

void ZoTab::setChecked(bool checked)
{
    if (zButton) {
        const QSignalBlocker blocker(zButton);
        zButton->setChecked(checked);
    }
    setActionCheckedQuiet(zBarAction, checked);
}

void ZoTab::setButtonVisible(bool visible)
{
    QToolBar* bar = zTabWidget->bar();
    if (!bar->actions().contains(zBarAction))
        return;
    if (!visible && zPage == zTabWidget->currentWidget())
        zTabWidget->activateDefaultTab(zOrder);
    zBarAction->setVisible(visible);
}

void ZoTab::setHidden(bool hide, bool remember)
{
    if (!zDetached)
        setButtonVisible(!hide);
    else if (hide)
        zPage->hide();
    else
        bringToFront(zPage);
    if (remember) {
        zHidden = hide;
        setActionCheckedQuiet(zMenuAction, !hide);
    }
    if (auto* stat = dynamic_cast<Statistics::WidgetAction*>(zPage))
        stat->trackHidden(hide);
}

void ZoTab::zDetach(bool emitSignal)
{
    if (emitSignal)
        emit tabDetached(zPage, true);
    if (zDetached)
        return;
    setButtonVisible(false);
    zPage->setParent(nullptr);
    if (zRecord)
        zRecord->window.window.restoreWidget(zPage);
    zPage->setWindowOpacity(1);
    zPage->setWindowTitle(zTitle);
    if (!zHidden)
        bringToFront(zPage);
    zDetached = true;
    zPage->installEventFilter(this);
}

void ZoTab::zAttachBack()
{
    if (!zDetached)
        return;
    saveWindowState();
    zPage->removeEventFilter(this);
    zDropTimer.stop();
    zHovering = false;
    zPage->hide();
    zPage->setWindowOpacity(1);
    zTabWidget->pageArea()->addWidget(zPage);
    zDetached = false;
}

void ZoTab::setDetached(bool detach)
{
    if (detach) {
        zDetach(true);
    } else {
        emit tabDetached(zPage, false);
        zAttachBack();
    }
    if (auto* stat = dynamic_cast<Statistics::WidgetAction*>(zPage))
        stat->trackDetached(detach);
}

void ZoTab::bindRecord(ZoConf::XmlTab* element)
{
    zRecord = element;
    zPlaceButton();
}

void ZoTab::zPlaceButton()
{
    Q_ASSERT(zRecord);
    QToolBar* bar = zTabWidget->bar();
    const QList<QAction*> actions = bar->actions();
    if (actions.contains(zBarAction))
        return;
    const int n = zTabWidget->record() ? zTabWidget->record()->tabs.xSize() : 0;
    const int wanted = zRecord->tabIndex.xGet();
    QAction* anchor = nullptr;
    if (wanted != -1) {
        int bound = n;
        for (qsizetype i = 0; i < actions.size(); ++i) {
            ZoTab* other = tabOfAction(bar, actions.at(i));
            if (!other)
                continue;
            if (other->order() == wanted) {
                anchor = actions.at(i);
                // The tab there and every one after it move one place on.
                for (qsizetype k = i; k < actions.size(); ++k) {
                    if (ZoTab* later = tabOfAction(bar, actions.at(k)))
                        later->setOrder(later->order() + 1);
                }
                break;
            }
            if (wanted < other->order() && other->order() < bound) {
                anchor = actions.at(i);
                bound = other->order();
            }
        }
    }
    if (anchor) {
        zOrder = wanted;
        bar->insertAction(anchor, zBarAction);
    } else {
        if (wanted == -1)
            zRecord->tabIndex.xSet(n - 1);
        zOrder = zRecord->tabIndex.xGet();
        bar->addAction(zBarAction);
    }
    auto* stat = dynamic_cast<Statistics::WidgetAction*>(zPage);
    if (zRecord->isHide.xGet()) {
        if (zDetached)
            zPage->hide();
        else
            setButtonVisible(false);
        zHidden = true;
        setActionCheckedQuiet(zMenuAction, false);
        if (stat)
            stat->trackHidden(true);
    }
    if (zRecord->isDettached.xGet()) {
        emit tabDetached(zPage, true);
        zDetach(false);
        if (stat)
            stat->trackDetached(true);
    }
    setActionCheckedQuiet(zMenuAction, !zRecord->isHide.xGet());
}

void ZoTab::zMakeCurrent()
{
    zTabWidget->deactivateAll();
    zPage->show();
    setChecked(true);
    if (zButton) {
        zButton->setIcon(zButton->setColorType(3));
        setButtonTextColor(zButton, colors()->colorCurrent());
    }
    zTabWidget->setCurrentTabName(name());
    emit tabChanged(this);
}

void ZoTab::onButtonClicked(bool isFromButton)
{
    if (!zButton)
        return;
    if (!isFromButton) {
        if (zButton->isChecked())
            return;
        setChecked(true);
    }
    if (zButton->isChecked()) {
        zMakeCurrent();
    } else {
        const QSignalBlocker blocker(zButton);
        zButton->setChecked(true);
    }
}

void ZoTab::onActionClicked(bool checked)
{
    if (checked)
        zMakeCurrent();
    else
        setChecked(false);
}

void ZoTab::menuAction(bool is)
{
    if (!is && !zDetached && zTabWidget->isLastVisibleTab()) {
        setActionCheckedQuiet(zMenuAction, true);
        return;
    }
    setHidden(!is, true);
    if (is && !zDetached)
        onButtonClicked(false);
}

void ZoTab::moveToDetached()
{
    if (zTabWidget->isLastVisibleTab())
        return;
    setDetached(true);
    zPage->move(QCursor::pos());
}

void ZoTab::saveWindowState()
{
    if (!zDetached || !zRecord)
        return;
    ZoConf::XmlFullWindow& window = zRecord->window.window;
    window.isMaximized.xSet(zPage->windowState().testFlag(Qt::WindowMaximized));
    window.isFullScreen.xSet(zPage->windowState().testFlag(Qt::WindowFullScreen));
    window.storeRect(zPage->geometry());
}

void ZoTab::saveState()
{
    if (!zRecord)
        return;
    zRecord->name.xSet(qStringToVimuString(name()));
    zRecord->isDettached.xSet(zDetached);
    zRecord->isHide.xSet(zHidden);
    zRecord->tabIndex.xSet(zOrder);
    saveWindowState();
}

void ZoTab::markDeleted()
{
    if (zRecord)
        zRecord->markDeleted.xSet(true);
}

void ZoTab::setTitle(const QString& text)
{
    zTitle = text;
    if (zButton)
        zButton->setText(text);
    zBarAction->setIconText(text);
    if (zDetached)
        zPage->setWindowTitle(text);
}

void ZoTab::setMenu(ZoStyleIcon<ZoQMenu>* menu)
{
    zMenu = menu;
    if (zButton) {
        zButton->setContextMenuPolicy(Qt::DefaultContextMenu);
        zButton->installEventFilter(this);
    }
}

bool ZoTab::cursorOverBar(bool exact) const
{
    QToolBar* bar = zTabWidget->bar();
    const QSize margin = exact ? QSize(0, 0) : bar->iconSize();
    const QPoint cursor = bar->mapFromGlobal(QCursor::pos());
    const QRect r = bar->rect();
    return cursor.x() + margin.width() >= r.left() && cursor.y() + margin.height() >= r.top()
        && cursor.x() - margin.width() <= r.right() && cursor.y() - margin.height() <= r.bottom();
}

void ZoTab::showButtonForDrop(bool show)
{
    if (show) {
        if (zBarAction->isVisible() || !zButton)
            return;
        zBarAction->setVisible(true);
        zBarAction->setChecked(true);
        QCursor::setPos(zButton->mapToGlobal(zButton->rect().center()));
        zButton->setHoverOrigin(QCursor::pos());
    } else {
        zBarAction->setVisible(false);
    }
}

void ZoTab::zDrop()
{
    zHovering = false;
    zDropTimer.stop();
    setDetached(false);
    setButtonVisible(true);
    zHidden = false;
    setActionCheckedQuiet(zMenuAction, true);
    if (auto* stat = dynamic_cast<Statistics::WidgetAction*>(zPage))
        stat->trackHidden(false);
    onButtonClicked(false);
    if (zButton)
        sortBarByOrder(zButton);
}

bool ZoTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == zPage) {
        switch (event->type()) {
        case QEvent::Close:
            setButtonVisible(true);
            emit tabDetached(zPage, false);
            zAttachBack();
            if (auto* stat = dynamic_cast<Statistics::WidgetAction*>(zPage))
                stat->trackDetached(false);
            event->ignore();
            return true;
        case QEvent::Move:
            if (!zHovering && cursorOverBar(true))
                zHovering = true;
            if (zHovering) {
                if (cursorOverBar(true)) {
                    zPage->setWindowOpacity(0.3);
                    showButtonForDrop(true);
                    if (zButton)
                        zButton->followCursor();
                    // Where the window system reports no end of the title-bar drag, a
                    // window that rests over the bar has been dropped there.
                    zDropTimer.start(dropSettle);
                } else {
                    zHovering = false;
                    zDropTimer.stop();
                    if (zButton)
                        zButton->clearHoverOrigin();
                    zPage->setWindowOpacity(1);
                    showButtonForDrop(false);
                }
            }
            break;
        case QEvent::NonClientAreaMouseButtonRelease:
            if (zHovering)
                zDrop();
            break;
        default:
            break;
        }
        return false;
    }
    if (zButton && watched == zButton && event->type() == QEvent::ContextMenu && zMenu)
        zMenu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    return false;
}

// ---- ZoTabWidget ----

ZoTabWidget::ZoTabWidget(const QString& iconShow, const QString& iconHide, QWidget* parent)
    : ZoStatWidget<ZoQWidgetPrivate>(parent), zIconHide(iconHide), zIconShow(iconShow)
{
    zBar = new Bar(this);
    zBarGuard = zBar;
    zBar->setAcceptDrops(true);
    zBar->setFactor(1.25);

    zNamesButton = new ZoStyleIcon<ZoQToolButton>(this);
    zNamesButton->setIcon(zNamesButton->setIconName(iconHide));
    zNamesButton->setIcon(zNamesButton->setColorType(2));
    connect(zNamesButton, SIGNAL(clicked()), this, SLOT(showTabNames()), Qt::UniqueConnection);
    zNamesRow = zMakeRow(zNamesButton);

    zAddButton = new ZoStyleIcon<ZoQToolButton>(this);
    zAddButton->setIcon(zAddButton->setIconName(QStringLiteral(":/style/wh_plus.png")));
    zAddButton->setIcon(zAddButton->setColorType(2));
    zFolderButton = new ZoStyleIcon<ZoQToolButton>(this);
    zFolderButton->setIcon(zFolderButton->setIconName(QStringLiteral(":/style/wh_folder.png")));
    zFolderButton->setIcon(zFolderButton->setColorType(2));
    zAddRow = zMakeRow(zAddButton);
    zFolderRow = zMakeRow(zFolderButton);

    zToolLayout = new QGridLayout();
    zToolLayoutGuard = zToolLayout;
    zToolLayout->setContentsMargins(0, 0, 0, 0);
    zToolLayout->setSpacing(0);
    zToolLayout->addWidget(zNamesRow, 0, 0);
    zToolLayout->addWidget(zAddRow, 1, 0);
    zToolLayout->addWidget(zFolderRow, 2, 0);
    zToolLayout->addWidget(zBar, 3, 0);

    zMainLayout = new QGridLayout(this);
    zMainLayout->setContentsMargins(0, 0, 0, 0);
    zMainLayout->setSpacing(0);
    zPageArea = new QBoxLayout(QBoxLayout::LeftToRight);
    zPageArea->setContentsMargins(0, 0, 0, 0);
    zPageArea->setSpacing(0);
    zMainLayout->addLayout(zPageArea, 0, 1);
    zFolderRow->hide();
}

ZoTabWidget::~ZoTabWidget()
{
    // The tabs write their elements while the pages and buttons are still there. The bar is
    // the owner's child once the tool layout is placed, and may be gone already.
    delete zBarGuard.data();
    // A tool layout the owner never placed.
    if (zToolLayoutGuard && !zToolLayoutGuard->parent())
        delete zToolLayoutGuard.data();
}

ZoTabWidget::Bar* ZoTabWidget::zMakeRow(QToolButton* button)
{
    auto* row = new Bar(this);
    row->addWidget(button);
    row->setLayoutDirection(Qt::RightToLeft);
    return row;
}

ZoDragButton* ZoTabWidget::zMakeButton(const QString& icon, const QString& name, const QString& text,
                                       const QString& toolTip, QWidget* page, bool scaled)
{
    auto* button = new ZoDragButton(zBar);
    button->hide();
    button->setText(text);
    button->setName(name);
    button->setIcon(button->setIconName(icon));
    if (scaled && isIconFactorUsed(zBar->factor()))
        scaleToolButtonIcon(button, zBar->factor());
    button->setIcon(button->setColorType(2));
    button->setToolTip(toolTip);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (auto* stat = dynamic_cast<Statistics::WidgetAction*>(page))
        stat->setStatName(name, 0);
    return button;
}

void ZoTabWidget::addTab(const QString& icon, const QString& name, const QString& text, const QString& toolTip,
                         QWidget* page)
{
    if (!page || containsPage(page))
        return;
    appendTab(zMakeButton(icon, name, text, toolTip, page, true), page, false, false);
}

void ZoTabWidget::addContainerTab(const QString& icon, const QString& name, const QString& text,
                                  const QString& toolTip, QWidget* page)
{
    if (!page || containsPage(page))
        return;
    appendTab(zMakeButton(icon, name, text, toolTip, page, false), page, true, true);
}

void ZoTabWidget::appendTab(ZoDragButton* button, QWidget* page, bool front, bool container)
{
    auto* tab = new ZoTab(button->text(), button, page, this);
    tab->setContainer(container);
    connect(tab, SIGNAL(tabChanged(ZoTab*)), this, SLOT(slotTabChanged(ZoTab*)), Qt::UniqueConnection);
    connect(tab, SIGNAL(tabDetached(QWidget*,bool)), this, SIGNAL(tabDetached(QWidget*,bool)), Qt::UniqueConnection);
    zTabs.append(tab);
    applyButtonStyle();
    if (zRecord)
        bindTabRecord(tab, front);
}

void ZoTabWidget::bindTabRecord(ZoTab* tab, bool front)
{
    auto& tabs = zRecord->tabs;
    const QString name = tab->name();
    bool bound = false;
    for (int i = 0; i < tabs.xSize(); ++i) {
        if (toQString(tabs[i].name.xGet()) == name) {
            tab->bindRecord(&tabs[i]);
            bound = true;
        }
    }
    if (bound)
        return;
    ZoConf::XmlTab& element = tabs.xAppend();
    if (front)
        element.tabIndex.xSet(0);
    tab->bindRecord(&element);
}

void ZoTabWidget::loadTabs(ZoConf::XmlTabWidget* record, const QString& defaultName)
{
    zRecord = record;
    if (!record)
        return;
    auto& tabs = record->tabs;
    bool erased = false;
    for (int i = tabs.xSize() - 1; i >= 0; --i) {
        if (tabs[i].markDeleted.xGet()) {
            tabs.xErase(i);
            erased = true;
        }
    }
    if (erased) {
        QMap<int, int> byIndex;
        for (int i = 0; i < tabs.xSize(); ++i)
            byIndex.insert(tabs[i].tabIndex.xGet(), i);
        int next = 0;
        for (auto it = byIndex.cbegin(); it != byIndex.cend(); ++it)
            tabs[it.value()].tabIndex.xSet(next++);
    }
    applyRecord(defaultName);
}

void ZoTabWidget::applyRecord(const QString& defaultName)
{
    if (!zRecord)
        return;
    if (zRecord->currentTabName.xGet().isEmpty())
        zRecord->currentTabName.xSet(qStringToVimuString(defaultName));
    const QString current = toQString(zRecord->currentTabName.xGet());
    setToolBarAlign(zRecord->toolBarAlign.xGet());
    setTabStyle(zRecord->tabStyle.xGet());
    bool matched = false;
    for (ZoTab* tab : std::as_const(zTabs)) {
        bindTabRecord(tab, false);
        if (tab->name() == current) {
            tab->onButtonClicked(false);
            matched = true;
        }
    }
    if (!matched && !zTabs.isEmpty())
        zTabs.first()->onButtonClicked(false);
}

QWidget* ZoTabWidget::widget(int index) const { return zTabs.at(index)->page(); }

bool ZoTabWidget::isDetached(int index) const { return zTabs.at(index)->isDetached(); }

int ZoTabWidget::indexOf(QWidget* page) const
{
    for (int i = 0; i < count(); ++i) {
        if (zTabs.at(i)->page() == page)
            return i;
    }
    return -1;
}

int ZoTabWidget::indexOfName(const QString& name) const
{
    for (int i = 0; i < count(); ++i) {
        if (zTabs.at(i)->name() == name)
            return i;
    }
    return -1;
}

int ZoTabWidget::indexOfButton(QObject* button) const
{
    for (int i = 0; i < count(); ++i) {
        if (zTabs.at(i)->button() == button)
            return i;
    }
    return -1;
}

int ZoTabWidget::currentIndex() const
{
    for (int i = 0; i < count(); ++i) {
        ZoTab* tab = zTabs.at(i);
        if (tab->button() && tab->button()->isChecked() && !tab->isDetached())
            return i;
    }
    return -1;
}

ZoTab* ZoTabWidget::currentTab() const
{
    const int i = currentIndex();
    return i < 0 ? nullptr : zTabs.at(i);
}

QWidget* ZoTabWidget::currentWidget() const
{
    ZoTab* tab = currentTab();
    return tab ? tab->page() : nullptr;
}

void ZoTabWidget::activateTab(int index)
{
    if (isValidIndex(index))
        zTabs.at(index)->onButtonClicked(false);
}

void ZoTabWidget::activateDefaultTab(int order)
{
    ZoTab* next = nullptr;
    ZoTab* first = nullptr;
    for (ZoTab* tab : std::as_const(zTabs)) {
        if (tab->isHidden() || tab->isDetached())
            continue;
        if (tab->order() > order && (!next || tab->order() < next->order()))
            next = tab;
        if (!first || tab->order() < first->order())
            first = tab;
    }
    if (ZoTab* chosen = next ? next : first)
        chosen->onButtonClicked(false);
}

void ZoTabWidget::showTab(int index)
{
    if (isValidIndex(index))
        zTabs.at(index)->setHidden(false, true);
}

void ZoTabWidget::showTab(QWidget* page) { showTab(indexOf(page)); }

void ZoTabWidget::hideTab(int index)
{
    if (!isValidIndex(index))
        return;
    ZoTab* tab = zTabs.at(index);
    if (!tab->isDetached() && isLastVisibleTab())
        return;
    tab->setHidden(true, true);
}

void ZoTabWidget::hideTab(QWidget* page) { hideTab(indexOf(page)); }

void ZoTabWidget::detachTab(int index)
{
    if (!isValidIndex(index) || isLastVisibleTab())
        return;
    zTabs.at(index)->setDetached(true);
}

void ZoTabWidget::detachTab(QWidget* page) { detachTab(indexOf(page)); }

void ZoTabWidget::attachTab(int index)
{
    if (!isValidIndex(index))
        return;
    ZoTab* tab = zTabs.at(index);
    tab->setDetached(false);
    if (!tab->isHidden())
        tab->setButtonVisible(true);
}

bool ZoTabWidget::isLastVisibleTab() const
{
    int visible = 0;
    for (ZoTab* tab : zTabs) {
        if (!tab->isHidden() && !tab->isDetached())
            ++visible;
    }
    return visible < 2;
}

QString ZoTabWidget::deleteTab(QWidget* page)
{
    const int i = indexOf(page);
    if (i < 0)
        return QString();
    ZoTab* tab = zTabs.at(i);
    tab->setHidden(true, true);
    tab->markDeleted();
    return tab->name();
}

QString ZoTabWidget::setTabTitle(QWidget* page, const QString& title)
{
    const int i = indexOf(page);
    if (i < 0)
        return QString();
    zTabs.at(i)->setTitle(title);
    return zTabs.at(i)->name();
}

void ZoTabWidget::setTabMenu(int index, ZoStyleIcon<ZoQMenu>* menu)
{
    if (isValidIndex(index))
        zTabs.at(index)->setMenu(menu);
}

void ZoTabWidget::setTabMenu(QWidget* page, ZoStyleIcon<ZoQMenu>* menu) { setTabMenu(indexOf(page), menu); }

QList<QAction*> ZoTabWidget::menuActions() const
{
    QList<QAction*> actions;
    for (ZoTab* tab : zTabs)
        actions.append(tab->tabMenuAction());
    return actions;
}

void ZoTabWidget::reapplyTabs(bool restore)
{
    if (!restore) {
        zSavedWindows.clear();
        for (ZoTab* tab : std::as_const(zTabs)) {
            if (tab->isDetached() && !tab->isHidden()) {
                zSavedWindows.append(tab);
                tab->setHidden(true, false);
            }
        }
        return;
    }
    for (ZoTab* tab : std::as_const(zSavedWindows))
        tab->setHidden(false, false);
    zSavedWindows.clear();
}

void ZoTabWidget::setToolBarAlign(int alignment)
{
    int row = 0, column = 0;
    Qt::Orientation orientation = Qt::Vertical;
    bool known = true;
    switch (alignment) {
    case 1: column = 1; break;
    case 2: break;
    case 32: row = 1; orientation = Qt::Horizontal; break;
    case 64: orientation = Qt::Horizontal; break;
    default: known = false; break;
    }
    if (known) {
        zMainLayout->removeItem(zPageArea);
        zBar->setOrientation(orientation);
        zMainLayout->addLayout(zPageArea, row, column);
        if (alignment == 32) {
            zToolLayout->removeWidget(zAddRow);
            zToolLayout->removeWidget(zFolderRow);
            zToolLayout->removeWidget(zBar);
            zToolLayout->addWidget(zAddRow, 0, 1);
            zToolLayout->addWidget(zFolderRow, 0, 2);
            zToolLayout->addWidget(zBar, 0, 3);
            zToolLayout->setColumnStretch(3, 100);
        }
    }
    if (zRecord)
        zRecord->toolBarAlign.xSet(alignment);
}

void ZoTabWidget::applyButtonStyle()
{
    const Qt::ToolButtonStyle style = zBar->toolButtonStyle();
    for (ZoTab* tab : std::as_const(zTabs)) {
        if (tab->button())
            tab->button()->setToolButtonStyle(style);
    }
    emit buttonStyleChanged(style);
}

void ZoTabWidget::setTabStyle(int style)
{
    zBar->setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(style));
    applyButtonStyle();
    zNamesButton->setIcon(zNamesButton->setIconName(style != 0 ? zIconHide : zIconShow));
    zNamesButton->setToolTip(style != 0 ? tr("Hide tab names") : tr("Show tab names"));
    if (zRecord)
        zRecord->tabStyle.xSet(style);
}

int ZoTabWidget::toolButtonStyle() const { return zBar->toolButtonStyle(); }

void ZoTabWidget::showTabNames() { setTabStyle(zBar->toolButtonStyle() == Qt::ToolButtonTextUnderIcon ? 0 : 3); }

void ZoTabWidget::setIconScale(double factor)
{
    zBar->setFactor(factor);
    scaleToolButtonIcon(zAddButton, factor);
    zAddRow->setFactor(factor);
    zFolderRow->setFactor(factor);
    scaleToolButtonIcon(zNamesButton, factor);
}

void ZoTabWidget::setToolRowVisible(bool visible) { zAddRow->setVisible(visible); }
void ZoTabWidget::setNamesRowVisible(bool visible) { zNamesRow->setVisible(visible); }
void ZoTabWidget::setFolderRowVisible(bool visible) { zFolderRow->setVisible(visible); }

void ZoTabWidget::deactivateAll()
{
    const QColor text = palette().color(QPalette::ButtonText);
    for (ZoTab* tab : std::as_const(zTabs)) {
        ZoDragButton* button = tab->button();
        if (!button)
            continue;
        tab->setChecked(false);
        button->setIcon(button->setColorType(2));
        setButtonTextColor(button, text);
        if (!tab->isDetached())
            tab->page()->hide();
    }
}

void ZoTabWidget::setCurrentTabName(const QString& name)
{
    if (zRecord)
        zRecord->currentTabName.xSet(qStringToVimuString(name));
}

void ZoTabWidget::slotTabChanged(ZoTab* tab) { emit tabChanged(tab ? indexOfButton(tab->button()) : -1); }

void ZoTabWidget::showEvent(QShowEvent* event)
{
    QPalette palette = zBar->palette();
    const QColor back = colors()->colorTabMainBack();
    const QColor front = colors()->colorTabMainFront();
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Base})
        palette.setColor(role, back);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(role, front);
    for (Bar* bar : {zBar, zNamesRow, zAddRow, zFolderRow}) {
        bar->setPalette(palette);
        bar->setAutoFillBackground(true);
    }
    ZoStatWidget<ZoQWidgetPrivate>::showEvent(event);
}

// ---- ZoTabButton ----

ZoTabButton::ZoTabButton(QWidget* parent) : ZoStyleIcon<ZoQToolButton>(parent)
{
    setAutoRaise(true);
    setIconSize(defaultIconSize());
    setMouseTracking(true);
    setIcon(setColorType(1));
    scaleToolButtonIcon(this, 1.25);
}

void ZoTabButton::mousePressEvent(QMouseEvent* event)
{
    ZoStyleIcon<ZoQToolButton>::mousePressEvent(event);
    if (isDown())
        setIcon(setColorType(7));
}

void ZoTabButton::mouseReleaseEvent(QMouseEvent* event)
{
    ZoStyleIcon<ZoQToolButton>::mouseReleaseEvent(event);
    if (!isDown())
        setIcon(setColorType(1));
}

void ZoTabButton::setBadgeNumber(int number)
{
    if (number == zBadge)
        return;
    zBadge = number;
    repaint();
}

void ZoTabButton::setButtonStyle(int style) { setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(style)); }

void ZoTabButton::paintEvent(QPaintEvent*)
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QRect outer(4, 4, width() - 8, height() - 8);
    const QRect inner = outer.adjusted(4, 4, -4, -4);
    QColor back;
    QColor text;
    const bool hover = option.state.testFlag(QStyle::State_MouseOver);
    if (isDown()) {
        back = colors()->colorActiveBackground();
        text = colors()->colorActiveForeground();
    } else {
        back = colors()->colorMessageBackground();
        text = colors()->colorIconsActive();
        back.setAlphaF(hover ? 0.5f : 1.0f);
        text.setAlphaF(hover ? 1.0f : 0.8f);
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter.fillRect(painter.viewport(), colors()->colorTabMainBack());
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    painter.drawRoundedRect(outer, 4, 4);
    if (toolButtonStyle() != Qt::ToolButtonIconOnly) {
        painter.setPen(text);
        painter.setFont(option.font);
        painter.drawText(inner, Qt::AlignHCenter | Qt::AlignBottom, option.text);
    }
    if (!option.icon.isNull()) {
        const QPixmap pixmap = option.icon.pixmap(option.iconSize, QIcon::Normal, QIcon::Off);
        QRect place(QPoint(0, 0), option.iconSize);
        place.moveCenter(inner.center());
        if (toolButtonStyle() != Qt::ToolButtonIconOnly)
            place.moveTop(inner.top());
        if (!hover)
            painter.setOpacity(0.8);
        painter.drawPixmap(place, pixmap);
        painter.setOpacity(1.0);
    }
    if (zBadge > 0) {
        const QSize dot(qRound(option.iconSize.width() / 4.0), qRound(option.iconSize.height() / 4.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors()->colorActiveBackground());
        painter.drawEllipse(QRect(QPoint(width() - dot.width() - 3, 3), dot));
    }
}
