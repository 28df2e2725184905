#include "pyfilestorage.h"

#include "pyhost.h"

#include <QDateTime>

PyFileStorage::~PyFileStorage() = default;

void PyFileLinks::setFileState(int kind, const QString& path, const QString& key, qint64 seconds)
{
    Q_UNUSED(path);
    states[kind & 1].insert(key, seconds);
}

void PyFileLinks::requestFile(const QString& key)
{
    requested.insert(key, QDateTime::currentSecsSinceEpoch());
}

void PyFileLinks::clear()
{
    for (int kind = 0; kind < 2; ++kind) {
        links[kind].clear();
        states[kind].clear();
    }
    requested.clear();
}

PyFileLinks& pyFileLinks()
{
    static PyFileLinks* links = new PyFileLinks;
    return *links;
}

QString cachedFileNameForHash(int kind, const QString& hash)
{
    if (hash.isEmpty())
        return QString();
    PyFileLinks& links = pyFileLinks();
    if (links.hasLink(kind, hash))
        return links.link(kind, hash);
    PyFileStorage* storage = pyHost().fileStorage();
    const QString name = storage ? storage->fileNameFromHash(hash) : QString();
    if (!name.isEmpty())
        links.setFileLink(kind, hash, name);
    return name;
}
