// The tray's task state and the index of new events.
#include "traytasks.h"

bool TrayTasks::hasUnwatched(int task) const
{
    const auto it = unwatched.constFind(task);
    return it != unwatched.constEnd() && (it->flag || it->count >= 1);
}

int TrayTasks::unwatchedScore(int task) const
{
    const auto it = unwatched.constFind(task);
    if (it == unwatched.constEnd())
        return 0;
    const int flag = it->flag ? 1 : 0;
    return it->count > 0 ? flag + it->count + 1 : flag;
}

void NewEventIndex::add(int event, int task)
{
    eventTask.insert(event, task);
    taskEvents[task].insert(event);
}

void NewEventIndex::forget(const QSet<int>& events, TrayTasks* tray)
{
    for (int event : events) {
        const auto found = eventTask.constFind(event);
        if (found == eventTask.constEnd())
            continue;
        const int task = found.value();
        const ParentList* listed = tray ? tray->tasks.find(task) : nullptr;
        if (!listed || !listed->stale) {
            taskEvents.remove(task);
            continue;
        }
        const auto set = taskEvents.find(task);
        if (set == taskEvents.end())
            continue;
        if (set->size() == 1 && set->contains(event) && tray->resetTaskUnwatched)
            tray->resetTaskUnwatched(task);
        set->remove(event);
        if (set->isEmpty())
            taskEvents.erase(set);
    }
}

void NewEventIndex::clear()
{
    eventTask.clear();
    taskEvents.clear();
}
