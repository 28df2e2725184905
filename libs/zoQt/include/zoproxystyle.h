// ZoProxyStyle: the style through which the application draws its widgets, laid over Qt's
// "Fusion". It draws a few elements itself in the colours of the current style: the focus
// frame of item views, tab widget frames and the tab bar's base line, pressed auto-raise
// buttons, the down arrow of buttons, splitter handles, and disabled, active and selected
// icons. The style object installs it once, at its construction.
//
// Styled icons are drawn in a colour role of the current palette (iconColor) and come from
// one cache of pixmaps keyed by name, height and role (styleIconPixmap):
//
//     QPixmap save = styleIconPixmap(":/style/wh_save.png", QSize(24, 24), 0, true);
//
// Roles: 0 icons, 1 active icons, 2 main tab front, 3 current, 4 good, 5 bad, 6 the icon's
// own colours, 7 active foreground, 8 active background.
//
// GUI thread.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QProxyStyle>
#include <QSize>
#include <QString>

class ZoProxyStyle : public QProxyStyle {
public:
    explicit ZoProxyStyle(const QString& baseStyle);
    ~ZoProxyStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const override;
};

// The colour of an icon colour role, read now; invalid without the style object, for role 6
// and for an unknown role (which is logged as an error).
QColor iconColor(int role);
// The icon in the role's colour at the size, from the cache (filled through
// resolveStyleIconPath); the cache key holds the height, not the width.
QPixmap styleIconPixmap(const QString& name, const QSize& size, int role, bool padded);
