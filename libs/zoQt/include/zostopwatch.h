// Usage stopwatches and the registry of counted widgets.
//
// A UsageStopwatch adds up the seconds during which something lasts (a panel is shown, has
// the focus) and counts how often it started. The application pauses every stopwatch while
// it is inactive: a paused stopwatch that was running resumes, as a new start, when the
// application is active again. Every reader reads the total and resets it at once:
//
//     watch.start();  ...  watch.stop();
//     day.showTimes.xSet(day.showTimes + watch.total());
//     watch.reset();
//
// The registry is the process-wide set of named usage-statistics participants
// (Statistics::WidgetAction); it does not own them.
//
// Qt Core only; stopwatches and registry belong to the GUI thread and lock nothing.
#pragma once

#include <QSet>

#include <cstdint>

namespace Statistics {
class WidgetAction;
}

class UsageStopwatch {
public:
    // The bits of state() and setState().
    enum StateBits : int { Running = 1, Paused = 2, ResumePending = 4 };

    // A running stopwatch adds its time so far; a stopped one counts a start.
    void start();
    void stop();
    // Seconds so far; the running part is read up to now (and the mark moved on), so the
    // caller resets right after reading.
    double total();
    // Total and starts to 0; running, paused and the mark stay.
    void reset();
    // false pauses (remembering a running state), true resumes a paused running stopwatch.
    void setActive(bool active);
    int state() const;
    void setState(int bits);
    int starts() const { return zStarts; }
    bool isPaused() const { return zPaused; }
    bool isRunning() const { return zRunning; }

private:
    double zSinceMark();

    std::uint64_t zMark = 0;
    double zTotal = 0;
    bool zRunning = false;
    bool zPaused = false;
    bool zResumePending = false;
    int zStarts = 0;
};

// ---- Registry ----

QSet<Statistics::WidgetAction*>& statRegistry();
void addStatWidget(Statistics::WidgetAction* widget);
// Saves the widget first; false when it was not registered.
bool removeStatWidget(Statistics::WidgetAction* widget);
// Lets a registered widget write its counters into today's record.
void saveStatWidget(Statistics::WidgetAction* widget);
void saveAllStatWidgets();
void setAllStatWidgetsActive(bool active);
// Saves every widget and frees the set.
void releaseStatRegistry();
