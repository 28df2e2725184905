// Widget: the base of the list editors' popups and of combo-box drop-downs. It is at least
// popupSize large and stays inside its screen:
//
//     class ListPopup : public Widget {
//         ListPopup(QWidget* parent) : Widget(QSize(400, 200), parent, Qt::Popup) {}
//     };
//     popup->fitToScreen(QRect(anchor->mapToGlobal(QPoint(0, anchor->height())), anchor->size()));
//
// GUI thread.
#pragma once

#include "zostatwidget.h"
#include "zowidgets.h"

#include <QRect>
#include <QSize>

class Widget : public ZoStatWidget<ZoQWidgetPrivate> {
public:
    explicit Widget(const QSize& popupSize, QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : ZoStatWidget<ZoQWidgetPrivate>(parent, flags), popupSize(popupSize)
    {
    }

    // The rectangle grown to popupSize (its top-left staying), then pulled back 10 pixels
    // inside the screen's right edge and 30 inside its bottom where it crosses them.
    void fitToScreen(QRect rect);

    QSize popupSize;
};
