// The storage strip of the main window's tool bar: a database icon and up to eight thin bars,
// one per running transfer, coloured by direction and filled by progress; a blinking error
// icon while there is no connected client. A click opens the storage monitor.
//
//     auto* indicator = new IDurnoIndicator(nullptr, monitor);
//     indicator->setMinimumWidth(70);
//     toolBar->addWidget(indicator);
#pragma once

#ifndef Q_MOC_RUN
#include <vimu/timer.h>
#endif

#include <QIcon>
#include <QList>
#include <QRect>
#include <QWidget>

#include <cstdint>

class IDurnoWidget;

struct IndicatorBar {
    int kind = 0;
    float percent = 0;
    std::int64_t size = 0;
    bool failed = false;
};

class IDurnoIndicator : public QWidget {
    Q_OBJECT
public:
    IDurnoIndicator(QWidget* parent, IDurnoWidget* monitor);

    // The bars of the monitor's client: exports, downloads, uploads, arrivals, departures,
    // each in table order, at most `maximum`.
    void collectBars(QList<IndicatorBar>& bars, int maximum) const;
    // Where the bars go on a strip `width` pixels wide: x and width of each.
    static QList<QRect> layoutBars(const QList<IndicatorBar>& bars, int width);
    // The filled part of a bar at `x`, `barWidth` wide, on a strip of rectangle `area`.
    static QRect fillRect(const IndicatorBar& bar, int x, int barWidth, const QRect& area);
    // The colour of a bar `seconds` after the indicator started.
    static QColor barColor(const IndicatorBar& bar, double seconds);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    IDurnoWidget* zMonitor;
    Vimu::Timer zStarted;
    QIcon zConnectedIcon;
    QIcon zErrorIcon;
};
