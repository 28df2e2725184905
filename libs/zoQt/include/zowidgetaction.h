// Statistics::WidgetAction: what a counted widget measures of its own use. A widget gets a
// statistics name and a kind, and from then on its stopwatches run while it is visible,
// focused, hidden as a switched-off tab or detached, and its uses and value are counted. A
// save writes the counters into today's usage-statistics record (only while the user has
// the statistics on) and starts them again from zero:
//
//     panel->setStatName("tasksPanel", Statistics::WidgetAction::Window);
//     panel->trackVisible(true);  ...  panel->trackVisible(false);
//     saveAllStatWidgets();          // "show_times", "show", ... of "tasksPanel"
//
// Kinds: 0 a window or panel, 1 a sub-panel of a named panel (setParentStatName), 2 a button
// or action, 4 a value control. An unnamed widget measures and writes nothing. The widget
// templates of <zostatwidget.h> feed a Qt widget's show, hide and focus events into it.
//
// Qt Core only; GUI thread.
#pragma once

#include "zostopwatch.h"

#include <QObject>
#include <QString>

namespace Statistics {

class WidgetAction {
public:
    enum Kind : int { Window = 0, SubPanel = 1, Button = 2, ValueControl = 4 };

    WidgetAction();
    WidgetAction(const WidgetAction&) = delete;
    WidgetAction& operator=(const WidgetAction&) = delete;

    // A non-empty name joins the registry of counted widgets (an empty one does not leave it).
    virtual void setStatName(const QString& name, int kind);
    // Writes the counters into today's record (while the statistics are on) and resets them.
    virtual void save();
    // A named widget is saved and leaves the registry.
    virtual ~WidgetAction();

    void setParentStatName(const QString& name) { zParentName = name; }
    const QString& statName() const { return zName; }
    const QString& parentStatName() const { return zParentName; }
    int statKind() const { return zKind; }

    void trackVisible(bool on);
    // Kinds 0 and 1.
    void trackFocus(bool on);
    // Kind 0: a tab page switched off, or floating as a window of its own.
    void trackHidden(bool on);
    void trackDetached(bool on);
    void addUse(bool on);
    // Kind 4.
    void setStatValue(int value);
    void addChange();
    // The application's activity: pauses or resumes the stopwatches of kinds 0 and 1.
    void setActive(bool active);
    // restore false: the states of the visible and focus stopwatches into `states`, both
    // stopped; restore true: both put back into those states.
    void suspendCounters(bool restore, int states[2]);

    const UsageStopwatch& hiddenWatch() const { return zHidden; }
    const UsageStopwatch& detachedWatch() const { return zDetached; }
    const UsageStopwatch& visibleWatch() const { return zVisible; }
    const UsageStopwatch& focusWatch() const { return zFocus; }

private:
    bool zNamed() const { return !zName.isEmpty(); }

    QString zName;
    QString zParentName;
    UsageStopwatch zHidden;
    UsageStopwatch zDetached;
    UsageStopwatch zVisible;
    UsageStopwatch zFocus;
    int zKind = Window;
    bool zLastValue = false;
    int zUses = 0;
    int zValue = 0;
    int zChanges = 0;
};

} // namespace Statistics

// A participant reached through a QObject (an action's counting child, a counted widget)
// answers qobject_cast to this interface.
#define ZoStatWidgetActionIid "pellora.Statistics.WidgetAction/1.0"
Q_DECLARE_INTERFACE(Statistics::WidgetAction, ZoStatWidgetActionIid)
