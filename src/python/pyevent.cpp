#include "pyevent.h"

#include "pyhost.h"

#include "cachemanager.h"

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
    CacheManager* cache = pyHost().cacheManager();
    if (!cache)
        return {};
    const RowRef row = cache->taskRowCache->row(cache->idMap->localId(taskId));
    if (!row || row->size() <= 24)
        return {};
    return QVariant(int(cache->projectUniverseId(row->at(24).toLongLong())));
}
