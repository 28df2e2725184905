// The dock widget base, its title bar and the dock binding of dockable widgets.
#include "zodock.h"

#include "zovalues.h"

#include <vimu/log.h>
#include <vimu/string.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTimerEvent>

namespace {

void registerDockTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<Qt::DockWidgetArea>("Qt::DockWidgetArea");
        qRegisterMetaType<QDockWidget::DockWidgetFeatures>("QDockWidget::DockWidgetFeatures");
        return true;
    }();
    (void)registered;
}

QString boolText(bool value) { return toQString(Vimu::String::number(value)); }

} // namespace

// ---- The dock ----

ZoQDockWidgetPrivate::ZoQDockWidgetPrivate(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags), zInitialTitle(title)
{
    registerDockTypes();
    QAction* view = QDockWidget::toggleViewAction();
    zMirror = new ZoStyleIcon<QAction>(this);
    zMirror->setCheckable(true);
    zMirror->setChecked(view->isChecked());
    zMirror->setText(view->text());
    zMirror->setToolTip(view->toolTip());
    connect(zMirror, SIGNAL(triggered()), view, SLOT(trigger()), Qt::UniqueConnection);
    connect(view, SIGNAL(toggled(bool)), this, SLOT(toggledViewChanged(bool)), Qt::UniqueConnection);
    connect(this, SIGNAL(visibilityChanged(bool)), this, SLOT(visibleChange(bool)), Qt::UniqueConnection);
    connect(this, SIGNAL(topLevelChanged(bool)), this, SLOT(topLevelChange(bool)), Qt::UniqueConnection);
    connect(this, SIGNAL(dockLocationChanged(Qt::DockWidgetArea)), this,
            SLOT(dockLocationChange(Qt::DockWidgetArea)), Qt::UniqueConnection);
    connect(this, SIGNAL(featuresChanged(QDockWidget::DockWidgetFeatures)), this,
            SLOT(featuresChange(QDockWidget::DockWidgetFeatures)), Qt::UniqueConnection);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
}

ZoQDockWidgetPrivate::~ZoQDockWidgetPrivate()
{
    while (!zBound.isEmpty())
        zBound.takeFirst()->zDock = nullptr;
}

QAction* ZoQDockWidgetPrivate::toggleViewAction() const
{
    const QAction* view = QDockWidget::toggleViewAction();
    zMirror->setText(view->text());
    zMirror->setToolTip(view->toolTip());
    return zMirror;
}

void ZoQDockWidgetPrivate::setTitle(const QString& title, bool keepTitle)
{
    zTitle = title;
    zKeepTitle = keepTitle;
    if (ZoDockTitle* bar = customTitleBar())
        bar->setTitle(title, keepTitle);
    else
        setWindowTitle(title);
}

void ZoQDockWidgetPrivate::setDockFloating()
{
    if (features() & QDockWidget::DockWidgetFloatable)
        setFloating(!isFloating());
}

void ZoQDockWidgetPrivate::timerEvent(QTimerEvent* event)
{
    if (zTitleBarTimer.checkTimerEvent(event)) {
        updateTitleBar();
    } else if (zVisibleTimer.checkTimerEvent(event)) {
        if (features() & QDockWidget::DockWidgetFloatable)
            Vimu::printDebug(4, toVimuString(QStringLiteral("timerEvent visibleChange %1 (must be false) %2 $")
                                                 .arg(windowTitle(), boolText(zShown))));
        zShown = true;
        // A binding told here may end another one; each is told only while it is still bound.
        const QList<ZoPrivate::WidgetOnDock_p*> bound = zBound;
        for (ZoPrivate::WidgetOnDock_p* binding : bound) {
            if (!zBound.contains(binding))
                continue;
            binding->dockShown(true);
            if (zBound.contains(binding))
                binding->dockFocus();
        }
    }
    QDockWidget::timerEvent(event);
}

void ZoQDockWidgetPrivate::visibleChange(bool isVisible)
{
    if (isVisible) {
        zVisibleTimer.start(300, ZoQTimer::Restart);
    } else {
        zShown = false;
        zVisibleTimer.stop();
    }
    if (ZoDockTitle* bar = customTitleBar())
        bar->setTitle(zTitle, zKeepTitle);
}

void ZoQDockWidgetPrivate::topLevelChange(bool isTopLevel)
{
    if (isTopLevel != zFloating)
        zTitleBarTimer.start(10, ZoQTimer::Restart);
    zFloating = isTopLevel;
}

void ZoQDockWidgetPrivate::dockLocationChange(Qt::DockWidgetArea) {}

void ZoQDockWidgetPrivate::toggledViewChanged(bool check)
{
    if (check == zMirror->isChecked())
        return;
    zMirror->blockSignals(true);
    zMirror->setChecked(check);
    zMirror->blockSignals(false);
}

void ZoQDockWidgetPrivate::featuresChange(QDockWidget::DockWidgetFeatures features)
{
    if (ZoDockTitle* bar = customTitleBar()) {
        bar->closeButton()->setVisible(features & QDockWidget::DockWidgetClosable);
        bar->pinButton()->setVisible(features & QDockWidget::DockWidgetFloatable);
    }
}

void ZoQDockWidgetPrivate::updateTitleBar()
{
    ZoDockTitle* bar = customTitleBar();
    if (isFloating()) {
        if (!bar)
            return;
        const bool wasVisible = isVisible();
        setTitleBarWidget(nullptr);
        bar->deleteLater();
        // Toggling a hint and back makes the platform build the native frame again.
        const Qt::WindowFlags flags = windowFlags();
        setWindowFlags(flags ^ Qt::NoDropShadowWindowHint);
        setWindowFlags(flags);
        if (wasVisible)
            show();
        setWindowTitle(zTitle);
        return;
    }
    if (bar)
        return;
    bar = new ZoDockTitle(this);
    bar->closeButton()->setVisible(features() & QDockWidget::DockWidgetClosable);
    bar->pinButton()->setVisible(features() & QDockWidget::DockWidgetFloatable);
    bar->setTitle(zTitle, zKeepTitle);
    setTitleBarWidget(bar);
    connect(bar->closeButton(), SIGNAL(clicked()), zMirror, SLOT(trigger()), Qt::UniqueConnection);
    connect(bar->pinButton(), SIGNAL(clicked()), this, SLOT(setDockFloating()), Qt::UniqueConnection);
    setWindowTitle(zInitialTitle);
}

ZoDockTitle* ZoQDockWidgetPrivate::customTitleBar() const { return dynamic_cast<ZoDockTitle*>(titleBarWidget()); }

// ---- The title bar ----

ZoDockTitle::ZoDockTitle(ZoQDockWidgetPrivate* dock) : QFrame(dock)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    zLabel = new QLabel(this);
    zLabel->setAlignment(Qt::AlignCenter);
    zLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const auto makeButton = [this](const char* icon) {
        auto* button = new ZoStyleIcon<ZoQToolButton>(this);
        button->setIcon(button->setIconName(QString::fromLatin1(icon)));
        button->setAutoRaise(true);
        button->setMaximumSize(16, 16);
        button->setIconSize(QSize(16, 16));
        return button;
    };
    zClose = makeButton(":/style/wh_cancel.png");
    zPin = makeButton(":/style/wh_pin.png");
    layout->addWidget(zLabel);
    layout->addWidget(zPin);
    layout->addWidget(zClose);
}

void ZoDockTitle::setTitle(const QString& title, bool keepTitle)
{
    auto* dock = qobject_cast<QDockWidget*>(parentWidget());
    auto* window = dock ? qobject_cast<QMainWindow*>(dock->parentWidget()) : nullptr;
    if (!window)
        return;
    const bool whole = keepTitle || window->tabifiedDockWidgets(dock).isEmpty();
    QFont font = zLabel->font();
    font.setPointSize(whole ? 10 : 1);
    zLabel->setFont(font);
    if (whole) {
        zClose->setMaximumSize(16, 16);
        zPin->setMaximumSize(16, 16);
        zLabel->setText(zLabel->fontMetrics().elidedText(title, Qt::ElideLeft, zLabel->width() - 1));
        zLabel->setToolTip(title);
    } else {
        zClose->setMaximumSize(14, 14);
        zPin->setMaximumSize(14, 14);
        zLabel->clear();
        setFrameShape(QFrame::NoFrame);
    }
}

void ZoDockTitle::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ZoDockTitle::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ZoDockTitle::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void ZoDockTitle::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    auto* dock = qobject_cast<ZoQDockWidgetPrivate*>(parentWidget());
    if (dock && (dock->features() & QDockWidget::DockWidgetFloatable))
        dock->setFloating(!dock->isFloating());
}

void ZoDockTitle::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    zLabel->setText(zLabel->fontMetrics().elidedText(zLabel->toolTip(), Qt::ElideLeft, zLabel->width() - 1));
}

// ---- The binding ----

namespace ZoPrivate {

WidgetOnDock_p::~WidgetOnDock_p()
{
    // Every entry goes: a binding attached twice is in the list twice.
    if (zDock)
        zDock->zBound.removeAll(this);
}

void WidgetOnDock_p::attach(ZoQDockWidgetPrivate* dock)
{
    if (zDock && zDock != dock)
        zDock->zBound.removeAll(this);
    zDock = dock;
    if (dock)
        dock->zBound.append(this);
}

bool WidgetOnDock_p::isPDockVisible() const
{
    if (!zDock)
        return true;
    const bool visible = zDock->zShown || zDock->zFloating;
    Vimu::printDebug(4, toVimuString(QStringLiteral("isPDockVisible %1 visible %2").arg(zDock->windowTitle(), boolText(visible))));
    return visible;
}

} // namespace ZoPrivate
