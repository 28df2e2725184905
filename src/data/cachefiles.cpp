// The file cache.
#include "cachefiles.h"

CacheFiles::CacheFiles(QObject* parent) : QObject(parent)
{
    linkTimer.setInterval(180000);
}

void CacheFiles::setFileStorage(IFaceDurno* storage)
{
    fileStorage = storage;
    linkTimer.start();
}

void CacheFiles::clear()
{
    linkStates = QHash<QString, int>();
}
