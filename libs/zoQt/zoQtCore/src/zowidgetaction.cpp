// The usage-statistics mix-in of counted widgets.
#include "zowidgetaction.h"

#include "zostatistics.h"
#include "zovalues.h"

namespace Statistics {

WidgetAction::WidgetAction() = default;

WidgetAction::~WidgetAction()
{
    if (zNamed())
        removeStatWidget(this);
}

void WidgetAction::setStatName(const QString& name, int kind)
{
    zName = name;
    zKind = kind;
    if (zNamed())
        addStatWidget(this);
}

void WidgetAction::trackVisible(bool on)
{
    if (!zNamed())
        return;
    on ? zVisible.start() : zVisible.stop();
}

void WidgetAction::trackFocus(bool on)
{
    if (!zNamed() || (zKind != Window && zKind != SubPanel))
        return;
    on ? zFocus.start() : zFocus.stop();
}

void WidgetAction::trackHidden(bool on)
{
    if (!zNamed() || zKind != Window)
        return;
    on ? zHidden.start() : zHidden.stop();
}

void WidgetAction::trackDetached(bool on)
{
    if (!zNamed() || zKind != Window)
        return;
    on ? zDetached.start() : zDetached.stop();
}

void WidgetAction::addUse(bool on)
{
    ++zUses;
    zLastValue = on;
}

void WidgetAction::setStatValue(int value)
{
    if (zKind == ValueControl)
        zValue = value;
}

void WidgetAction::addChange()
{
    ++zChanges;
}

void WidgetAction::setActive(bool active)
{
    if (!zNamed())
        return;
    if (zKind == Window) {
        zHidden.setActive(active);
        zDetached.setActive(active);
    }
    if (zKind == Window || zKind == SubPanel) {
        zVisible.setActive(active);
        zFocus.setActive(active);
    }
}

void WidgetAction::suspendCounters(bool restore, int states[2])
{
    if (restore) {
        zVisible.setState(states[0]);
        zFocus.setState(states[1]);
        return;
    }
    states[0] = zVisible.state();
    states[1] = zFocus.state();
    zVisible.stop();
    zFocus.stop();
}

void WidgetAction::save()
{
    if (!zNamed())
        return;
    // Every total is read (which moves the running stopwatches' marks) before the reset, so
    // what was measured while the switch was off is dropped rather than kept for later.
    const double hidden = zHidden.total();
    const double detached = zDetached.total();
    const double visible = zVisible.total();
    int shows = zVisible.starts();
    const double focused = zFocus.total();
    XmlStatistics& doc = *usageStatistics();
    if (statisticsEnabled(doc)) {
        DayData& day = statisticsToday(doc);
        const Vimu::String name = toVimuString(zName);
        switch (zKind) {
        case Window:
            if (hidden != 0 || detached != 0 || visible != 0 || focused != 0 || shows != 0) {
                Widget& record = statisticsWidget(day, name);
                add(record.detachmentTimes, detached);
                add(record.hideTimes, hidden);
                add(record.showTimes, visible);
                if (!record.writeDayInfo.xGet()) {
                    record.writeDayInfo.xSet(true);
                    // A part shown before counting began counts as shown once.
                    if (visible != 0 && shows == 0)
                        shows = 1;
                }
                add(record.show, shows);
                add(record.focusTimes, focused);
            }
            break;
        case SubPanel:
            if (!zParentName.isEmpty() && (visible != 0 || focused != 0)) {
                Widget& record = statisticsSubpanel(day, toVimuString(zParentName), name);
                add(record.showTimes, visible);
                add(record.focusTimes, focused);
            }
            break;
        case Button:
            if (zUses != 0) {
                Statistics::Button& record = statisticsButton(day, name);
                add(record.triggered, zUses);
                record.isCheck.xSet(zLastValue);
                zUses = 0;
            }
            break;
        case ValueControl:
            if (zValue != 0) {
                Thumbhale& record = statisticsThumbnail(day, name);
                record.value.xSet(zValue);
                add(record.changed, zChanges);
                zChanges = 0;
            }
            break;
        default: break;
        }
    }
    zHidden.reset();
    zDetached.reset();
    zVisible.reset();
    zFocus.reset();
}

} // namespace Statistics
