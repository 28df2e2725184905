#include "monitor/idurnoindicator.h"

#include "monitor/idurnowidget.h"

#include <vimu/log.h>

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

IDurnoIndicator::IDurnoIndicator(QWidget* parent, IDurnoWidget* monitor)
    : QWidget(parent),
      zMonitor(monitor),
      zStarted(),
      zConnectedIcon(QStringLiteral(":/iDurno/database.png")),
      zErrorIcon(QStringLiteral(":/iDurno/error.png"))
{
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0));
    p.setColor(QPalette::WindowText, QColor(0, 0, 0));
    setPalette(p);
    setAutoFillBackground(true);
    startTimer(500);
}

void IDurnoIndicator::collectBars(QList<IndicatorBar>& bars, int maximum) const
{
    if (!zMonitor)
        return;
    const Vimu::Ref<IDurno::Client> client = zMonitor->client();
    if (client.isEmpty())
        return;
    for (int kind : {IDurno::ioExports, IDurno::ioDownloads, IDurno::ioUploads, IDurno::ioArrivals,
                     IDurno::ioDepartures}) {
        Vimu::Ref<IDurno::IOTable> table;
        try {
            table = client.obj()->ioTable(kind);
        } catch (const Vimu::Error& error) {
            Vimu::printDebug(2, Vimu::String("idurno"), error.msg());
            continue;
        }
        if (table.isEmpty())
            continue;
        for (int i = 0; i < table.obj()->size() && bars.size() < maximum; ++i) {
            const IDurno::IOTask* task = table.obj()->task(i);
            bars.append({kind, task->percent(), task->size(), task->state() == IDurno::tcFailed});
        }
    }
}

QList<QRect> IDurnoIndicator::layoutBars(const QList<IndicatorBar>& bars, int width)
{
    QList<QRect> places;
    const int n = static_cast<int>(bars.size());
    if (n == 0)
        return places;
    int available = width - 16;
    const int gap = available / n >= 4 ? 2 : 1;
    available -= (n - 1) * gap;
    int sized = 0;
    std::int64_t total = 0;
    for (const IndicatorBar& bar : bars) {
        if (bar.size > 0) {
            ++sized;
            total += bar.size;
        }
    }
    const int share = std::min(10 * sized, available - 4 * (n - sized));
    QList<float> weights;
    float weightSum = 0;
    for (const IndicatorBar& bar : bars) {
        const float w = bar.size > 0 ? std::log(static_cast<float>(bar.size) / static_cast<float>(total) + 1.0f) : 0.0f;
        weights.append(w);
        weightSum += w;
    }
    QList<int> widths;
    int sum = 0;
    for (float w : weights) {
        const int bw = std::max(w > 0 ? static_cast<int>(w / weightSum * share) : 0, 4);
        widths.append(bw);
        sum += bw;
    }
    for (int i = 0; sum < available && i < n; ++i) {
        ++widths[i];
        ++sum;
    }
    int x = 16;
    for (int i = 0; i < n; ++i) {
        places.append(QRect(x, 0, widths[i], 0));
        x += widths[i] + gap;
    }
    return places;
}

QRect IDurnoIndicator::fillRect(const IndicatorBar& bar, int x, int barWidth, const QRect& area)
{
    const int h = area.height() - 1;
    const int bottom = area.adjusted(0, 0, -1, -1).bottom();
    const float level = bar.failed ? 100.0f : bar.percent;
    const int fill = static_cast<int>(level / 100.0f * h);
    if (bar.kind == IDurno::ioUploads || bar.kind == IDurno::ioDepartures)
        return QRect(x, bottom - fill, barWidth, fill);
    return QRect(x, 0, barWidth, fill);
}

QColor IDurnoIndicator::barColor(const IndicatorBar& bar, double seconds)
{
    if (!bar.failed) {
        if (bar.kind == IDurno::ioDownloads || bar.kind == IDurno::ioUploads)
            return QColor(50, 140, 90);
        if (bar.kind == IDurno::ioArrivals || bar.kind == IDurno::ioDepartures)
            return QColor(140, 50, 140);
        return QColor(140, 140, 50);
    }
    QColor color(255, 50, 50);
    const double phase = seconds / 2 - std::floor(seconds / 2);
    const double factor = std::abs(phase - 0.5) * 0.5 + 0.75;
    return QColor::fromHsvF(color.hsvHueF(), color.hsvSaturationF(), color.valueF() * factor);
}

void IDurnoIndicator::timerEvent(QTimerEvent*) { update(); }

void IDurnoIndicator::mousePressEvent(QMouseEvent*)
{
    if (zMonitor)
        zMonitor->bringToFront();
}

void IDurnoIndicator::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    const int h = area.height() - 1;
    QPen pen = painter.pen();
    const Vimu::Ref<IDurno::Client> client = zMonitor ? zMonitor->client() : Vimu::Ref<IDurno::Client>();
    if (client.isEmpty() || !client.obj()->isConnected()) {
        // One phase for every indicator of the program, from the first error shown.
        static const Vimu::Timer blink;
        if (blink.elapsedMiliSec() % 1000 < 500)
            zErrorIcon.paint(&painter, QRect(0, 0, 16, 16));
        return;
    }
    zConnectedIcon.paint(&painter, QRect(0, 0, 16, 16), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    QList<IndicatorBar> bars;
    collectBars(bars, 8);
    const QList<QRect> places = layoutBars(bars, area.width());
    const double seconds = zStarted.elapsedSec();
    for (int i = 0; i < bars.size(); ++i) {
        const IndicatorBar& bar = bars[i];
        const QColor color = barColor(bar, seconds);
        const int x = places[i].x();
        const int w = places[i].width();
        const QRect filled = fillRect(bar, x, w, area);
        pen.setColor(color);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(x, 0, w, h));
        painter.drawRect(filled);
        painter.fillRect(filled, color);
    }
}
