#include "pyfilestorage.h"

#include "pyhost.h"

#include "cachefiles.h"
#include "cachemanager.h"

PyFileStorage::~PyFileStorage() = default;

CacheFiles* pyFileCache()
{
    CacheManager* cache = pyHost().cacheManager();
    return cache ? cache->cacheFiles : nullptr;
}

QString cachedFileNameForHash(int kind, const QString& hash)
{
    if (hash.isEmpty())
        return QString();
    CacheFiles* files = pyFileCache();
    if (files && files->hasFileLink(kind, hash))
        return files->fileLink(kind, hash);
    PyFileStorage* storage = pyHost().fileStorage();
    const QString name = storage ? storage->fileNameFromHash(hash) : QString();
    if (!name.isEmpty() && files)
        files->setFileLink(kind, hash, name);
    return name;
}
