// The task models.
#include "ifacetasks.h"

#include "cachemanager.h"

IFaceTasks::IFaceTasks(QObject* parent, int shownColumns) : IFaceCachedRows(parent, shownColumns) {}

void IFaceTasks::setCacheManager(CacheManager* manager)
{
    IFaceCachedRows::setCacheManager(manager);
    rowSource = manager->taskRowCache;
    attachListCache(modelKind);
}
