// Widget bases, the upright tool button and window placement.
#include "zowidgets.h"

#include "zoproxystyle.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <vimu/log.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QWindow>

#include <cmath>
#include <cstdio>

namespace {

// The screen that placements refer to: the parent's, else the active window's, else the
// primary screen.
QScreen* referenceScreen(QWidget* widget)
{
    QWidget* reference = widget ? widget->parentWidget() : nullptr;
    if (!reference)
        reference = QApplication::activeWindow();
    if (reference && reference->screen())
        return reference->screen();
    return QGuiApplication::primaryScreen();
}

QScreen* windowScreen(QWindow* window)
{
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

QString ratioText(double ratio)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", ratio);
    return QString::fromLatin1(text);
}

} // namespace

// ---- Bases ----

void ZoQWidgetPrivate::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->spontaneous()) {
        event->ignore();
        hide();
    }
}

// ---- The tool button ----

ZoQToolButton::ZoQToolButton(QWidget* parent) : QToolButton(parent) { setAutoRaise(true); }

void ZoQToolButton::setOrientation(int orientation)
{
    zOrientation = orientation;
    if (orientation == 1)
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    else if (orientation == 2)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

QSize ZoQToolButton::sizeHint() const
{
    const QSize hint = QToolButton::sizeHint();
    return zOrientation == 2 ? hint.transposed() : hint;
}

void ZoQToolButton::fillStyleOption(QStyleOptionToolButton& option) const
{
    option.initFrom(this);
    option.subControls = QStyle::SC_ToolButton;
    option.activeSubControls = QStyle::SC_ToolButton;
    option.arrowType = Qt::NoArrow;
    option.toolButtonStyle = Qt::ToolButtonTextBesideIcon;
    if (zOrientation == 2)
        option.rect.setSize(option.rect.size().transposed());
    option.state |= QStyle::State_AutoRaise;
    if (underMouse())
        option.state |= QStyle::State_Raised;
    if (isDown())
        option.state |= QStyle::State_Sunken;
    if (isChecked())
        option.state |= QStyle::State_On;
    option.text = text();
    option.icon = icon();
    option.iconSize = iconSize();
}

void ZoQToolButton::paintEvent(QPaintEvent* event)
{
    if (zNativePaint) {
        QToolButton::paintEvent(event);
        return;
    }
    if (!isVisible() || (zOrientation != 1 && zOrientation != 2))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (zMenuIndicator)
        option.features |= QStyleOptionToolButton::HasMenu;
    if (isChecked() || isDown()) {
        const QBrush active(iconColor(1));
        for (int group = 0; group < QPalette::NColorGroups; ++group)
            option.palette.setBrush(static_cast<QPalette::ColorGroup>(group), QPalette::ButtonText, active);
    }
    if (zOrientation == 2) {
        option.rect.setSize(option.rect.size().transposed());
        if (zFlipped) {
            painter.rotate(-90);
            painter.translate(-height(), 0);
        } else {
            painter.rotate(90);
            painter.translate(0, -width());
        }
    }
    style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
}

ZoStyleIcon<ZoQToolButton>::ZoStyleIcon(QWidget* parent) : ZoQToolButton(parent), ZoStyleIconChanger(false)
{
    setIconSize(defaultIconSize());
}

void ZoStyleIcon<ZoQToolButton>::apply()
{
    if (isIconFactorUsed(factor()))
        setIconSize(scaledIconSize(factor()));
    setIcon(ZoStyleIconChanger::icon());
}

void scaleToolButtonIcon(ZoStyleIcon<ZoQToolButton>* button, double factor)
{
    button->setFactor(factor);
    if (!isIconFactorUsed(factor))
        return;
    const QSize size = scaledIconSize(factor);
    button->setIconSize(size);
    button->setIcon(button->setSize(size));
}

// ---- Window functions ----

void bringToFront(QWidget* window)
{
    if (!window->testAttribute(Qt::WA_WState_Visible))
        window->show();
    else if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->setWindowState(window->windowState() | Qt::WindowActive);
    window->activateWindow();
    window->raise();
}

void bringToFront(QWindow* window)
{
    if (!window->isVisible())
        window->show();
    else if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->requestActivate();
    window->raise();
}

QRect fitRectOnScreen(QScreen* screen, const QRect& current, const QRect& wanted)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect area;
    QRect rect;
    if (wanted.isNull() || !wanted.isValid()) {
        area = screen ? screen->availableGeometry() : QRect();
        rect = current;
        rect.moveCenter(area.center());
    } else if (wanted.x() != -1 || wanted.y() != -1) {
        QScreen* at = QGuiApplication::screenAt(wanted.center());
        if (!at)
            at = QGuiApplication::primaryScreen();
        area = at ? at->availableGeometry() : QRect();
        rect = wanted;
    } else {
        area = screen ? screen->availableGeometry() : QRect();
        rect = wanted;
        rect.moveCenter(area.center());
    }
    if (!area.contains(rect)) {
        rect.moveCenter(area.center());
        if (!area.contains(rect))
            rect = QRect(area.left(), area.top() + 10, area.width(), area.height());
    }
    if (rect.top() < 25) {
        rect.setTop(rect.top() + 25);
        rect.setHeight(rect.height() - 25);
    }
    return rect;
}

QRect centeredRect(QWidget* widget, const QRect& wanted)
{
    return fitRectOnScreen(referenceScreen(widget), widget->geometry(), wanted);
}

QRect centeredRect(QWindow* window, const QRect& wanted)
{
    return fitRectOnScreen(windowScreen(window), window->geometry(), wanted);
}

QRect availableRect(QScreen* screen, int margin)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return area.adjusted(margin, margin + 25, -margin, -margin);
}

QRect availableRect(QWidget* widget, int margin) { return availableRect(referenceScreen(widget), margin); }

QRect availableRect(QWindow* window, int margin) { return availableRect(windowScreen(window), margin); }

int handleScreenChange(QWidget* window, int lastScreenIndex, QSize& newSize)
{
    if (!window->windowFlags().testFlag(Qt::Window) || !window->screen())
        return lastScreenIndex;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int index = static_cast<int>(screens.indexOf(window->screen()));
    if (index == lastScreenIndex)
        return index;
    Vimu::printInfo(toVimuString(QStringLiteral("Screen has been changed. %1 to %2").arg(lastScreenIndex).arg(index)));
    const int count = static_cast<int>(screens.size());
    if (lastScreenIndex >= 0 && lastScreenIndex < count && index >= 0) {
        const double r0 = screens.at(lastScreenIndex)->devicePixelRatio();
        const double r1 = screens.at(index)->devicePixelRatio();
        if (r0 != r1) {
            Vimu::printInfo(
                toVimuString(QStringLiteral("Screen DPI has been changed. %1 to %2").arg(ratioText(r0), ratioText(r1))));
            const QSize size = window->geometry().size();
            const auto scaled = [r0, r1](int side) {
                return static_cast<int>(std::lround(r0 > r1 ? side / r0 : side * r1));
            };
            newSize = QSize(scaled(size.width()), scaled(size.height()));
        }
    }
    return index;
}
