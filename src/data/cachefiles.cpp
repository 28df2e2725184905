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

void CacheFiles::setFileState(int kind, const QString& path, const QString& hashText, qint64 modified)
{
    if (kind == Thumbnails || kind == Files)
        fileStates[kind].insert(path, qMakePair(hashText, modified));
}

QPair<QString, qint64> CacheFiles::fileState(int kind, const QString& path) const
{
    if (kind != Thumbnails && kind != Files)
        return {};
    return fileStates[kind].value(path, qMakePair(QString(), qint64(0)));
}

void CacheFiles::setFileLink(int kind, const QString& hashText, const QString& path)
{
    if (kind == Thumbnails || kind == Files)
        fileLinks[kind].insert(hashText, path);
}

QString CacheFiles::fileLink(int kind, const QString& hashText) const
{
    return kind == Thumbnails || kind == Files ? fileLinks[kind].value(hashText) : QString();
}

bool CacheFiles::hasFileLink(int kind, const QString& hashText) const
{
    return (kind == Thumbnails || kind == Files) && fileLinks[kind].contains(hashText);
}
