#include "pyevent.h"

#include "pyhost.h"

QVariant pyEventToVariant(const PyEvent* event)
{
    if (!event)
        return {};
    const int type = event->eventType;
    qint64 taskId = -2;
    if (type == 1 || type == 10 || type == 1200) {
        const auto* message = dynamic_cast<const PyMessage*>(event);
        if (!message)
            return {};
        taskId = message->taskId;
    } else if ((type >= 12 && type <= 14) || type == 100 || (type >= 110 && type <= 128) || type == 1100 ||
               type == 1101 || type == 1010 || type == 1011) {
        const auto* tasks = dynamic_cast<const PyTask*>(event);
        if (!tasks || tasks->ids.isEmpty())
            return {};
        // The first object stands for the whole event.
        taskId = tasks->ids.constFirst();
    } else {
        return {};
    }
    return pyHost().taskUniverse(taskId);
}
