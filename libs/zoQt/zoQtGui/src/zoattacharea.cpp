// Attachment areas, their panel frames and bar actions, the keeper and the multi-area set.
#include "zoattacharea.h"

#include "zostyleicon.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// No panel is squeezed below this when another takes its space.
constexpr int kMinPanel = 50;

QByteArray splitterBytes(const ZoConf::XmlAttachArea* record)
{
    const auto& bytes = record->splitter.xGet();
    return QByteArray(bytes.constCharPtr(), bytes.size());
}

double shareAt(ZoConf::XmlAttachArea* record, int index)
{
    return record->sizesHidden[index].xGet();
}

bool isShownPosition(const QSplitter* splitter, int index)
{
    QWidget* w = splitter->widget(index);
    return w && !w->isHidden();
}

} // namespace

// ---- ZoCustomAction ----

ZoCustomAction::ZoCustomAction(QObject* parent) : QWidgetAction(parent) {}

ZoCustomAction::~ZoCustomAction()
{
    // Each bar gives the widget back through deleteWidget, so the base does not delete it now.
    const QList<QObject*> containers = associatedObjects();
    for (QObject* container : containers) {
        if (auto* widget = qobject_cast<QWidget*>(container))
            widget->removeAction(this);
    }
    if (zWidget)
        zWidget->deleteLater();
}

QWidget* ZoCustomAction::createWidget(QWidget* parent)
{
    if (!zWidget || qobject_cast<QMenu*>(parent))
        return nullptr;
    zWidget->setParent(parent);
    return zWidget;
}

void ZoCustomAction::deleteWidget(QWidget* widget)
{
    if (widget == zWidget) {
        widget->hide();
        widget->setParent(nullptr);
        return;
    }
    QWidgetAction::deleteWidget(widget);
}

void setActionCheckedQuiet(QAction* action, bool checked)
{
    if (!action)
        return;
    const QSignalBlocker blocker(action);
    action->setChecked(checked);
}

// ---- ZoAttachWidget ----

ZoAttachWidget::ZoAttachWidget(const QString& title, QWidget* widget, bool header, QWidget* parent)
    : ZoStatWidget<ZoQWidgetPrivate>(parent), zTitle(title), zWidget(widget)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    if (header) {
        auto* row = new ZoStatWidget<ZoQWidgetPrivate>(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setSpacing(0);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        zPin = new ZoStyleIcon<ZoQToolButton>(row);
        zPin->setAutoRaise(true);
        zPin->setIconSize(QSize(10, 10));
        zPin->setSize(QSize(10, 10));
        zPin->setIcon(zPin->setIconName(QStringLiteral(":/style/wh_pin.png")));
        connect(zPin, SIGNAL(clicked()), this, SLOT(z_close()));
        rowLayout->addWidget(zPin);
        rowLayout->addWidget(new QLabel(title, row));
        layout->addWidget(row);
    }
    if (widget)
        layout->addWidget(widget);
}

void ZoAttachWidget::showEvent(QShowEvent* event)
{
    ZoStatWidget<ZoQWidgetPrivate>::showEvent(event);
    emit sizeRestored(this);
}

void ZoAttachWidget::hideEvent(QHideEvent* event)
{
    ZoStatWidget<ZoQWidgetPrivate>::hideEvent(event);
    emit sizeRemembered(this);
}

void ZoAttachWidget::z_close() { emit closed(this); }

// ---- ZoAttachArea ----

ZoAttachArea::ZoAttachArea(QWidget* parent) : ZoStatWidget<ZoQWidgetPrivate>(parent)
{
    zLayout = new QGridLayout(this);
    zLayout->setSpacing(0);
    zLayout->setContentsMargins(0, 0, 0, 0);
    zSplitter = new QSplitter(Qt::Horizontal, this);
    zSplitter->setChildrenCollapsible(false);
    zLayout->addWidget(zSplitter, 0, 0);
    connect(zSplitter, SIGNAL(splitterMoved(int,int)), this, SLOT(z_moveSplitter()));
}

ZoAttachArea::~ZoAttachArea() = default;

void ZoAttachArea::setToolBarVisible(bool visible)
{
    if (visible) {
        delete zBar;
        zBar = new Bar(this);
        zBar->setIconSize(defaultIconSize());
        zPlaceBar();
    } else {
        delete zBar;
        zBar = nullptr;
    }
}

void ZoAttachArea::showToolBar(bool visible)
{
    if (zBar)
        zBar->setVisible(visible);
}

void ZoAttachArea::zPlaceBar()
{
    if (!zBar)
        return;
    int barRow = 0, barColumn = 0, splitterRow = 0, splitterColumn = 0;
    switch (zBarPosition) {
    case 1: splitterColumn = 1; break;
    case 2: barColumn = 1; break;
    case 32: splitterRow = 1; break;
    case 64: barRow = 1; break;
    default: return;
    }
    zLayout->removeWidget(zBar);
    zLayout->removeWidget(zSplitter);
    zLayout->addWidget(zBar, barRow, barColumn);
    zLayout->addWidget(zSplitter, splitterRow, splitterColumn);
    const bool upright = zBarPosition == 1 || zBarPosition == 2;
    zBar->setOrientation(upright ? Qt::Vertical : Qt::Horizontal);
    for (const auto& pair : std::as_const(zPanels)) {
        if (pair.second)
            pair.second->setOrientation(upright ? Qt::Vertical : Qt::Horizontal);
    }
}

void ZoAttachArea::setBarPosition(int position)
{
    zBarPosition = position;
    zPlaceBar();
}

void ZoAttachArea::setSplitterOrientation(int orientation)
{
    const auto wanted = static_cast<Qt::Orientation>(orientation);
    if (zSplitter->orientation() != wanted)
        zSplitter->setOrientation(wanted);
}

void ZoAttachArea::setOrientation(int orientation, int position)
{
    setSplitterOrientation(orientation);
    if (position != zBarPosition)
        setBarPosition(position);
}

int ZoAttachArea::barOrientation() const { return zBarPosition == 1 || zBarPosition == 2 ? 2 : 1; }

void ZoAttachArea::setRecord(ZoConf::XmlAttachArea* record)
{
    zRecord = record;
    restoreState();
}

int ZoAttachArea::zLength() const
{
    return zSplitter->orientation() == Qt::Horizontal ? zSplitter->width() : zSplitter->height();
}

int ZoAttachArea::zPairOf(ZoAttachWidget* frame) const
{
    for (int i = 0; i < zPanels.size(); ++i) {
        if (zPanels.at(i).first == frame)
            return i;
    }
    return -1;
}

int ZoAttachArea::zPairOf(const QString& title) const
{
    if (title.isEmpty())
        return -1;
    for (int i = 0; i < zPanels.size(); ++i) {
        if (zPanels.at(i).first->title() == title)
            return i;
    }
    return -1;
}

ZoAttachArea::Button* ZoAttachArea::addWidget(QWidget* widget, const QString& title, bool header, bool on,
                                              const QString& buttonText)
{
    return insertWidget(widget, title, header, -1, -1, on, buttonText);
}

ZoAttachArea::Button* ZoAttachArea::insertWidget(QWidget* widget, const QString& title, bool header,
                                                 int splitterPosition, int barPosition, bool on,
                                                 const QString& buttonText)
{
    auto* frame = new ZoAttachWidget(title, widget, header, this);
    if (splitterPosition == -1 || splitterPosition >= zSplitter->count())
        zSplitter->addWidget(frame);
    else
        zSplitter->insertWidget(splitterPosition, frame);
    Button* button = nullptr;
    if (!title.isEmpty()) {
        connect(frame, SIGNAL(closed(ZoAttachWidget*)), this, SLOT(z_hideWidget(ZoAttachWidget*)));
        button = zMakeButton(buttonText.isEmpty() ? title : buttonText, frame, barPosition, on);
    }
    ensureSizeEntry(frame);
    restoreState();
    return button;
}

ZoAttachArea::Button* ZoAttachArea::zMakeButton(const QString& text, ZoAttachWidget* frame, int barPosition, bool on)
{
    // Without a bar the button stays a hidden child of the area.
    auto* button = new Button(zBar ? static_cast<QWidget*>(zBar) : this);
    if (!zBar)
        button->hide();
    button->follow(false);
    button->setAutoRaise(true);
    button->setIconSize(defaultIconSize());
    button->setCheckable(true);
    button->setChecked(on);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setOrientation(zBarPosition == 1 || zBarPosition == 2 ? Qt::Vertical : Qt::Horizontal);
    button->setText(text);
    button->setToolTip(text);
    connect(button, SIGNAL(toggled(bool)), this, SLOT(z_showWidget(bool)));
    if (zBar) {
        zBar->show();
        auto* action = new ZoCustomAction(this);
        action->setWidget(button);
        connect(action, SIGNAL(toggled(bool)), button, SLOT(setChecked(bool)));
        connect(button, SIGNAL(toggled(bool)), action, SLOT(setChecked(bool)));
        action->setCheckable(true);
        action->setIconText(text);
        action->setChecked(on);
        const QList<QAction*> actions = zBar->actions();
        if (barPosition != -1 && barPosition < actions.size())
            zBar->insertAction(actions.at(barPosition), action);
        else
            zBar->addAction(action);
        zActions.insert(frame, action);
    }
    zPanels.append(qMakePair(frame, button));
    return button;
}

void ZoAttachArea::takeWidget(QWidget* widget)
{
    for (int i = 0; i < zSplitter->count(); ++i) {
        auto* frame = qobject_cast<ZoAttachWidget*>(zSplitter->widget(i));
        if (frame && frame->widget() == widget) {
            widget->setParent(nullptr);
            frame->setParent(nullptr);
            frame->deleteLater();
            return;
        }
    }
}

QSet<QString> ZoAttachArea::titles() const
{
    QSet<QString> set;
    for (const auto& pair : zPanels)
        set.insert(pair.first->title());
    return set;
}

ZoAttachArea::Button* ZoAttachArea::buttonOfPanel(ZoAttachWidget* frame) const
{
    const int i = zPairOf(frame);
    return i < 0 ? nullptr : zPanels.at(i).second;
}

ZoAttachWidget* ZoAttachArea::panel(const QString& title) const
{
    const int i = zPairOf(title);
    return i < 0 ? nullptr : zPanels.at(i).first;
}

bool ZoAttachArea::isChecked(const QString& title) const
{
    const int i = zPairOf(title);
    return i >= 0 && zPanels.at(i).second->isChecked();
}

void ZoAttachArea::setChecked(const QString& title, bool on)
{
    const int i = zPairOf(title);
    if (i >= 0 && zPanels.at(i).second->isChecked() != on)
        zPanels.at(i).second->setChecked(on);
}

void ZoAttachArea::setAllChecked(bool on)
{
    if (!zBar)
        return;
    const QList<QAction*> actions = zBar->actions();
    for (QAction* action : actions) {
        auto* button = qobject_cast<QToolButton*>(zBar->widgetForAction(action));
        if (button && button->isCheckable() && button->isChecked() != on)
            button->setChecked(on);
    }
}

bool ZoAttachArea::isButtonVisible(const QString& title) const
{
    const int i = zPairOf(title);
    if (i < 0 || !zBar)
        return false;
    QAction* action = zActions.value(zPanels.at(i).first);
    return action && zBar->actions().contains(action);
}

QAction* ZoAttachArea::setButtonVisible(const QString& title, bool visible, bool switchOff, int barPosition)
{
    const int i = zPairOf(title);
    if (i < 0)
        return nullptr;
    ZoAttachWidget* frame = zPanels.at(i).first;
    Button* button = zPanels.at(i).second;
    ZoCustomAction* action = zActions.value(frame);
    QAction* result = nullptr;
    if (visible) {
        if (action && zBar && zBar->actions().contains(action)) {
            result = action;
        } else {
            const bool on = action ? action->isChecked() : button->isChecked();
            const QString text = action ? action->iconText() : button->text();
            zActions.remove(frame);
            zPanels.removeAt(i);
            if (action)
                delete action;
            else
                button->deleteLater();
            zMakeButton(text, frame, barPosition, on);
        }
    } else {
        if (action && zBar && zBar->actions().contains(action))
            zBar->removeAction(action);
        if (switchOff)
            button->setChecked(false);
        result = action;
    }
    if (zBar) {
        if (visible)
            zBar->show();
        else if (zBar->actions().isEmpty())
            zBar->hide();
    }
    return result;
}

void ZoAttachArea::setBarButtonVisible(const QString& text, bool visible)
{
    if (!zBar)
        return;
    if (visible) {
        QAction* action = zHiddenButtons.take(text);
        if (action)
            zBar->addAction(action);
        return;
    }
    const QList<QAction*> actions = zBar->actions();
    for (QAction* action : actions) {
        auto* button = qobject_cast<QToolButton*>(zBar->widgetForAction(action));
        if (!button || button->text() != text)
            continue;
        zHiddenButtons.insert(text, action);
        if (button->isChecked())
            button->setChecked(false);
        zBar->removeAction(action);
        return;
    }
}

QToolButton* ZoAttachArea::addBarAction(QAction* action)
{
    if (!zBar || !action)
        return nullptr;
    zBar->addAction(action);
    zBar->show();
    return qobject_cast<QToolButton*>(zBar->widgetForAction(action));
}

void ZoAttachArea::removeBarAction(QAction* action)
{
    if (zBar && zBar->actions().contains(action))
        zBar->removeAction(action);
}

void ZoAttachArea::equalizeSizes()
{
    const int count = zSplitter->count();
    if (count == 0)
        return;
    zSplitter->setSizes(QList<int>(count, zLength() / count));
}

int ZoAttachArea::defaultPanelLength() const
{
    const int count = zSplitter->count();
    return count == 0 ? 100 : zLength() / count;
}

void ZoAttachArea::ensureSizeEntry(ZoAttachWidget* frame)
{
    if (!zRecord)
        return;
    const int n = zSplitter->indexOf(frame);
    if (n < 0)
        return;
    if (n >= zRecord->sizesHidden.xSize()) {
        zRecord->sizesHidden.xAppend();
        if (n < zRecord->sizesHidden.xSize())
            zRecord->sizesHidden[n].xSet(0.0);
    }
}

void ZoAttachArea::restoreState()
{
    if (!zRecord || zSplitter->count() == 0)
        return;
    const QByteArray state = splitterBytes(zRecord);
    if (!state.isEmpty())
        zSplitter->restoreState(state);
    const QString flags = toQString(zRecord->buttons.xGet());
    for (int i = 0; i < zPanels.size(); ++i) {
        ZoAttachWidget* frame = zPanels.at(i).first;
        Button* button = zPanels.at(i).second;
        if (!button)
            continue;
        bool on = button->isChecked();
        if (i < flags.size())
            on = flags.at(i) == QLatin1Char('1');
        {
            const QSignalBlocker blocker(button);
            button->setChecked(on);
        }
        setActionCheckedQuiet(zActions.value(frame), on);
        frame->setVisible(on);
    }
}

void ZoAttachArea::saveState()
{
    if (!zRecord || !zShown)
        return;
    const QByteArray state = zSplitter->saveState();
    if (!state.isEmpty())
        zRecord->splitter.xSet(Vimu::Buffer<char, 512>(state.constData(), static_cast<int>(state.size())));
    QString flags = toQString(zRecord->buttons.xGet());
    for (int i = 0; i < zPanels.size(); ++i) {
        const QChar mark = zPanels.at(i).second->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        if (i < flags.size())
            flags[i] = mark;
        else
            flags.append(mark);
    }
    zRecord->buttons.xSet(toVimuString(flags));
}

void ZoAttachArea::showEvent(QShowEvent* event)
{
    ZoStatWidget<ZoQWidgetPrivate>::showEvent(event);
    if (zShown || !zRecord || zSplitter->count() == 0)
        return;
    if (splitterBytes(zRecord).isEmpty())
        equalizeSizes();
    zShown = true;
}

void ZoAttachArea::saveData(QWidget* w)
{
    if (!zRecord)
        return;
    const int n = zSplitter->indexOf(w);
    if (n < 0)
        return;
    QList<int> sizes = zSplitter->sizes();
    const int length = zLength();
    const int entries = zRecord->sizesHidden.xSize();
    if (n < entries && length > 0) {
        double x = sizes.at(n);
        if (n > zMainIndex) {
            for (int j = entries - 1; j > n; --j) {
                if (j < sizes.size())
                    x += sizes.at(j);
            }
        } else if (n < zMainIndex) {
            for (int j = 0; j < n; ++j)
                x += sizes.at(j);
        }
        zRecord->sizesHidden[n].xSet(x / length);
    }
    int first = -1, last = -1;
    for (int i = 0; i < sizes.size(); ++i) {
        if (isShownPosition(zSplitter, i)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    auto nearestAfter = [&] {
        for (int i = n + 1; i < sizes.size(); ++i) {
            if (isShownPosition(zSplitter, i))
                return i;
        }
        return -1;
    };
    auto nearestBefore = [&] {
        for (int i = n - 1; i >= 0; --i) {
            if (isShownPosition(zSplitter, i))
                return i;
        }
        return -1;
    };
    int receiver;
    if (n <= first)
        receiver = nearestAfter();
    else if (n > zMainIndex || n == last)
        receiver = nearestBefore();
    else
        receiver = nearestAfter();
    if (receiver >= 0) {
        sizes[receiver] += sizes.at(n);
        sizes[n] = 0;
    }
    zSplitter->setSizes(sizes);
}

void ZoAttachArea::restoreData(QWidget* w)
{
    if (!zRecord)
        return;
    const int n = zSplitter->indexOf(w);
    if (n < 0)
        return;
    QList<int> sizes = zSplitter->sizes();
    const int length = zLength();
    const int count = zSplitter->count();
    const int entries = zRecord->sizesHidden.xSize();
    // A single panel has the whole length.
    int d = count > 1 ? length / (count - 1) : length;
    if (n < entries && shareAt(zRecord, n) > 0)
        d = static_cast<int>(std::lround(length * shareAt(zRecord, n)));
    int f = d;
    if (n > zMainIndex) {
        for (int j = entries - 1; j > n; --j) {
            if (j < sizes.size())
                f -= sizes.at(j);
        }
        f = qMax(f, kMinPanel);
    } else if (n < zMainIndex) {
        for (int j = 0; j < n; ++j)
            f -= sizes.at(j);
        f = qMax(f, kMinPanel);
    }
    sizes[n] = f;
    auto take = [&](int i) {
        // True when the walk ends here.
        if (sizes.at(i) - f >= kMinPanel) {
            sizes[i] -= f;
            return true;
        }
        f -= sizes.at(i) - kMinPanel;
        sizes[i] = kMinPanel;
        return false;
    };
    if (n > zMainIndex) {
        for (int i = n - 1; i >= 0; --i) {
            if (!isShownPosition(zSplitter, i))
                continue;
            if (sizes.at(i) + kMinPanel < f) {
                sizes[n] = sizes.at(i) / 2;
                continue;
            }
            if (take(i))
                break;
        }
    } else {
        for (int i = n + 1; i < sizes.size(); ++i) {
            if (!isShownPosition(zSplitter, i))
                continue;
            if (take(i))
                break;
        }
    }
    zSplitter->setSizes(sizes);
}

void ZoAttachArea::z_showWidget(bool on)
{
    auto* button = qobject_cast<QToolButton*>(sender());
    int i = -1;
    for (int k = 0; k < zPanels.size(); ++k) {
        if (zPanels.at(k).second == button)
            i = k;
    }
    if (i < 0)
        return;
    ZoAttachWidget* frame = zPanels.at(i).first;
    if (on) {
        frame->setVisible(true);
        restoreData(frame);
    } else {
        saveData(frame);
        frame->setVisible(false);
    }
}

void ZoAttachArea::z_hideWidget(ZoAttachWidget* frame)
{
    const int i = zPairOf(frame);
    if (i < 0)
        return;
    saveData(frame);
    {
        const QSignalBlocker blocker(zPanels.at(i).second);
        zPanels.at(i).second->setChecked(false);
    }
    setActionCheckedQuiet(zActions.value(frame), false);
    frame->setVisible(false);
}

void ZoAttachArea::z_moveSplitter() {}

// ---- The keeper ----

namespace ZoConf {

KeeperQObject<XmlAttachArea, ZoAttachArea, QWidget>::KeeperQObject(XmlAttachArea* settings, QWidget* parent)
    : ZoAttachArea(parent), Keeper<XmlAttachArea>(settings)
{
    if (Keeper<XmlAttachArea>::record) {
        timerId = startTimer(kKeeperSaveMsec, Qt::CoarseTimer);
        setRecord(Keeper<XmlAttachArea>::record);
    }
}

KeeperQObject<XmlAttachArea, ZoAttachArea, QWidget>::~KeeperQObject()
{
    if (Keeper<XmlAttachArea>::record)
        saveState();
}

void KeeperQObject<XmlAttachArea, ZoAttachArea, QWidget>::timerEvent(QTimerEvent* event)
{
    ZoAttachArea::timerEvent(event);
    if (event->timerId() == timerId)
        saveState();
}

} // namespace ZoConf

// ---- ZoMultiAttachArea ----

ZoMultiAttachArea::ZoMultiAttachArea(ZoConf::XmlMultiAttachArea* record, QWidget* parent)
    : ZoStatWidget<ZoQWidgetPrivate>(parent), zRecord(record), zSaveOnDestroy(false)
{
    zLayout = new QVBoxLayout(this);
    zLayout->setSpacing(0);
    zLayout->setContentsMargins(0, 0, 0, 0);
}

ZoMultiAttachArea::ZoMultiAttachArea(QWidget* parent) : ZoMultiAttachArea(nullptr, parent)
{
    zSaveOnDestroy = true;
}

ZoMultiAttachArea::~ZoMultiAttachArea()
{
    if (!zSaveOnDestroy || !zRecord)
        return;
    for (const QPointer<ZoAttachArea>& area : std::as_const(zAreas)) {
        if (area)
            area->saveState();
    }
}

ZoAttachArea* ZoMultiAttachArea::addArea(int id, int orientation, int barPosition, int parentId, int splitterPosition)
{
    ZoAttachArea* area = zRecord ? new ZoConf::AttachAreaKeeper(&areaRecord(id), this) : new ZoAttachArea(this);
    area->setOrientation(orientation, barPosition);
    area->setToolBarVisible(true);
    area->bar()->hide();
    ZoAttachArea* parentArea = zAreas.value(parentId);
    if (parentArea)
        parentArea->insertWidget(area, QString(), false, splitterPosition, -1, false, QString());
    else
        zLayout->addWidget(area);
    zAreas.insert(id, area);
    return area;
}

ZoAttachArea* ZoMultiAttachArea::area(int id) const { return zAreas.value(id); }

ZoConf::XmlMultiAttachAreaItem& ZoMultiAttachArea::areaRecord(int id)
{
    auto& areas = zRecord->areas;
    for (int i = 0; i < areas.xSize(); ++i) {
        if (areas[i].id.xGet() == id)
            return areas[i];
    }
    auto& item = areas.xAppend();
    item.id.xSet(id);
    return item;
}

void ZoMultiAttachArea::reloadArea(int id)
{
    ZoAttachArea* area = zAreas.value(id);
    if (area && zRecord)
        area->setRecord(&areaRecord(id));
}
