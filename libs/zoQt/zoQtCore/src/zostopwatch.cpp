// Usage stopwatches and the statistics widget registry.
#include "zostopwatch.h"

#include "zoclock.h"
#include "zowidgetaction.h"

#include <QList>

// ---- UsageStopwatch ----

double UsageStopwatch::zSinceMark()
{
    const std::uint64_t now = ZoClock::tick();
    // A clock set back (a test releasing its clock) counts as no time.
    const double seconds = now > zMark ? ZoClock::ticksToSec(now - zMark) : 0.0;
    zMark = now;
    return seconds;
}

void UsageStopwatch::start()
{
    if (zRunning) {
        zTotal += zSinceMark();
    } else {
        ++zStarts;
        zRunning = true;
        zMark = ZoClock::tick();
    }
    zResumePending = false;
}

void UsageStopwatch::stop()
{
    if (!zRunning)
        return;
    zTotal += zSinceMark();
    zRunning = false;
}

double UsageStopwatch::total()
{
    if (!zRunning)
        return zTotal;
    return zTotal + zSinceMark();
}

void UsageStopwatch::reset()
{
    zTotal = 0;
    zStarts = 0;
}

void UsageStopwatch::setActive(bool active)
{
    if (!active) {
        if (zRunning) {
            zResumePending = true;
            zTotal += zSinceMark();
            zRunning = false;
        }
    } else if (zPaused && zResumePending) {
        start();
    }
    zPaused = !active;
}

int UsageStopwatch::state() const
{
    return (zRunning ? Running : 0) | (zPaused ? Paused : 0) | (zResumePending ? ResumePending : 0);
}

void UsageStopwatch::setState(int bits)
{
    zPaused = (bits & Paused) != 0;
    zResumePending = (bits & ResumePending) != 0;
    const bool running = (bits & Running) != 0;
    if (running && !zRunning)
        zMark = ZoClock::tick();
    zRunning = running;
}

// ---- Registry ----

namespace {

QSet<Statistics::WidgetAction*>*& registryPointer()
{
    static QSet<Statistics::WidgetAction*>* registry = nullptr;
    return registry;
}

} // namespace

QSet<Statistics::WidgetAction*>& statRegistry()
{
    QSet<Statistics::WidgetAction*>*& registry = registryPointer();
    if (!registry)
        registry = new QSet<Statistics::WidgetAction*>();
    return *registry;
}

void addStatWidget(Statistics::WidgetAction* widget)
{
    statRegistry().insert(widget);
}

bool removeStatWidget(Statistics::WidgetAction* widget)
{
    saveStatWidget(widget);
    QSet<Statistics::WidgetAction*>* registry = registryPointer();
    return registry && registry->remove(widget);
}

void saveStatWidget(Statistics::WidgetAction* widget)
{
    QSet<Statistics::WidgetAction*>* registry = registryPointer();
    if (registry && registry->contains(widget))
        widget->save();
}

void saveAllStatWidgets()
{
    QSet<Statistics::WidgetAction*>* registry = registryPointer();
    if (!registry)
        return;
    // A save may add or remove participants: walk a copy.
    const QList<Statistics::WidgetAction*> widgets = registry->values();
    for (Statistics::WidgetAction* widget : widgets)
        saveStatWidget(widget);
}

void setAllStatWidgetsActive(bool active)
{
    QSet<Statistics::WidgetAction*>* registry = registryPointer();
    if (!registry)
        return;
    const QList<Statistics::WidgetAction*> widgets = registry->values();
    for (Statistics::WidgetAction* widget : widgets)
        widget->setActive(active);
}

void releaseStatRegistry()
{
    QSet<Statistics::WidgetAction*>*& registry = registryPointer();
    if (!registry)
        return;
    saveAllStatWidgets();
    delete registry;
    registry = nullptr;
}
