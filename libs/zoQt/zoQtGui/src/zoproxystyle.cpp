// The application's proxy style, the icon colour roles and the pixmap cache of style icons.
#include "zoproxystyle.h"

#include "zoapplication.h"
#include "zoimages.h"
#include "zostyleicon.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <vimu/log.h>

#include <QApplication>
#include <QPainter>
#include <QRegion>
#include <QStyleOption>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace {

QColor settingsColor(int slot)
{
    const ZoStyleSettings* settings = styleSettings();
    return settings ? settings->colors[static_cast<std::size_t>(slot)] : QColor();
}

// The colour of a pressed flat button, from the value of its Button colour: light buttons get
// darker, dark ones lighter, the darkest a fixed grey.
QColor pressedButtonColor(const QColor& button)
{
    const double a = 1.0 - button.valueF();
    const int factor = static_cast<int>(std::floor(a * 50 + 110));
    if (a <= 0.15)
        return button.darker(factor);
    if (a <= 0.4)
        return button.lighter(factor);
    if (a <= 0.75)
        return button.darker(factor);
    if (a <= 0.95)
        return button.lighter(static_cast<int>(std::floor(a * 50 + 120)));
    return QColor(40, 40, 40);
}

QPixmap recoloured(const QPixmap& pixmap, const QColor& color)
{
    QImage image = pixmap.toImage();
    if (!colorizeImage(image, color))
        return pixmap;
    return QPixmap::fromImage(image);
}

} // namespace

ZoProxyStyle::ZoProxyStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

ZoProxyStyle::~ZoProxyStyle() = default;

void ZoProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    const QColor window = option->palette.color(QPalette::Window);
    const QColor frame = window.darker(140);
    switch (element) {
    case PE_Frame:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if ((option->state & State_HasFocus) && widget && widget->inherits("QAbstractItemView")) {
            QStyleOptionFocusRect focus;
            focus.initFrom(widget);
            focus.backgroundColor = window;
            focus.state |= State_KeyboardFocusChange;
            QProxyStyle::drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
        }
        return;
    case PE_FrameTabWidget: {
        painter->save();
        painter->fillRect(option->rect.adjusted(0, 0, -1, -1), window);
        const auto* tabFrame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        if (tabFrame && tabFrame->version >= 1) {
            QRect r = option->rect.adjusted(0, 0, -1, -1);
            if (tabFrame->shape != QTabBar::RoundedSouth) {
                r.adjust(0, 0, 0, -1);
                painter->setPen(QColor(0, 0, 0, 15));
                painter->drawLine(option->rect.bottomLeft(), option->rect.bottomRight());
            }
            painter->setPen(frame);
            painter->drawRect(r);
            painter->setPen(QColor(255, 255, 255, 30));
            painter->drawRect(r.adjusted(1, 1, -1, -1));
        }
        painter->restore();
        return;
    }
    case PE_FrameTabBarBase: {
        const auto* base = qstyleoption_cast<const QStyleOptionTabBarBase*>(option);
        if (base && base->version >= 1 && base->shape == QTabBar::RoundedNorth) {
            painter->save();
            painter->setPen(frame.lighter(110));
            painter->setClipRegion(QRegion(option->rect).subtracted(base->selectedTabRect));
            painter->drawLine(option->rect.topLeft(), option->rect.topRight());
            painter->restore();
            return;
        }
        break;
    }
    case PE_PanelButtonCommand:
        if ((option->state & (State_Sunken | State_On)) && (option->state & State_AutoRaise)) {
            const QColor pressed = pressedButtonColor(option->palette.color(QPalette::Button));
            QStyleOption copy(*option);
            for (int group = 0; group < QPalette::NColorGroups; ++group) {
                const auto g = static_cast<QPalette::ColorGroup>(group);
                copy.palette.setBrush(g, QPalette::Button, pressed);
                copy.palette.setBrush(g, QPalette::Window, pressed);
            }
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
            return;
        }
        break;
    case PE_IndicatorArrowDown:
        if (option->type & 2) {
            const QPixmap triangle(QStringLiteral(":/main/triangle.png"));
            if (!triangle.isNull()) {
                painter->save();
                painter->setRenderHint(QPainter::SmoothPixmapTransform);
                const QSize size = triangle.deviceIndependentSize().toSize();
                painter->drawPixmap(option->rect.right() - size.width() + 1, option->rect.bottom() - size.height() + 1,
                                    triangle);
                painter->restore();
            }
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ZoProxyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element != CE_Splitter) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect r = option->rect;
    if (r.width() < 2 || r.height() < 2)
        return;
    const QPoint c = r.center();
    const QColor base = QApplication::palette().color(QPalette::Base);
    const QColor dots = settingsColor(ZoStyleSettings::Icons);
    static const int kOffsets[] = {-6, -3, 0, 3, 6, 9};
    // The band starts at the handle's own edge: a splitter handle's rectangle starts at 0, but
    // the dock separators of a main window come in the window's coordinates.
    if (option->state & State_Horizontal) {
        painter->fillRect(r.left(), c.y() - 8, r.width(), 21, base);
        for (int d : kOffsets)
            painter->fillRect(c.x(), c.y() + d, 2, 2, dots);
    } else {
        painter->fillRect(c.x() - 8, r.top(), 21, r.height(), base);
        for (int d : kOffsets)
            painter->fillRect(c.x() + d, c.y(), 2, 2, dots);
    }
}

int ZoProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_TabBarTabHSpace) {
        const auto* bar = qobject_cast<const QTabBar*>(widget);
        if (bar && bar->shape() == QTabBar::RoundedWest)
            return 4;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QPixmap ZoProxyStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const
{
    const QPalette palette = option ? option->palette : QApplication::palette();
    switch (mode) {
    case QIcon::Disabled: {
        const QColor c = palette.color(QPalette::Disabled, QPalette::Window);
        const double a = 1.0 - c.valueF();
        int lightness = c.lightness();
        if (a <= 0.4)
            lightness -= 36;
        else if (a <= 0.9)
            lightness += 36;
        else
            lightness += 60;
        lightness = std::clamp(lightness, 0, 255);
        return recoloured(pixmap, QColor(lightness, lightness, lightness));
    }
    case QIcon::Active:
        if (hasStyleSettings() && pixmap.toImage().isGrayscale())
            return recoloured(pixmap, settingsColor(ZoStyleSettings::IconsActive));
        return pixmap;
    case QIcon::Selected: {
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return pixmap;
        QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
        highlight.setAlphaF(0.3f);
        {
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), highlight);
        }
        return QPixmap::fromImage(image);
    }
    default:
        return pixmap;
    }
}

QColor iconColor(int role)
{
    switch (role) {
    case 0: return settingsColor(ZoStyleSettings::Icons);
    case 1: return settingsColor(ZoStyleSettings::IconsActive);
    case 2: return settingsColor(ZoStyleSettings::TabMainFront);
    case 3: return settingsColor(ZoStyleSettings::Current);
    case 4: return settingsColor(ZoStyleSettings::Good);
    case 5: return settingsColor(ZoStyleSettings::Bad);
    case 6: return QColor();
    case 7: return settingsColor(ZoStyleSettings::ActiveForeground);
    case 8: return settingsColor(ZoStyleSettings::ActiveBackground);
    default:
        Vimu::printError(toVimuString(QStringLiteral("No has type to icons color: %1").arg(role)));
        return QColor();
    }
}

QPixmap styleIconPixmap(const QString& name, const QSize& size, int role, bool padded)
{
    ZoStyleSettings* settings = styleSettings();
    if (!settings)
        return QPixmap(resolveStyleIconPath(name, size, role, padded));
    const QString key = name + QString::number(size.height()) + QLatin1Char('_') + QString::number(role);
    const auto cached = settings->iconCache.constFind(key);
    if (cached != settings->iconCache.constEnd())
        return *cached;
    QPixmap pixmap(resolveStyleIconPath(name, size, role, padded));
    pixmap.setDevicePixelRatio(devicePixelRatio());
    settings->iconCache.insert(key, pixmap);
    return pixmap;
}
