#include "ifaceDurno/externalviewers.h"

#include <vimu/log.h>

#include "engine/vimuqt.h"

namespace {

// A path begins with a prefix only at a separator: "/net/store" does not begin "/net/storex".
bool beginsPath(const QString& path, const QString& prefix)
{
    if (prefix.isEmpty() || !path.startsWith(prefix))
        return false;
    return path.size() == prefix.size() || prefix.endsWith(QLatin1Char('/')) || path[prefix.size()] == QLatin1Char('/');
}

} // namespace

QString MapsDb::directoryMapLookup(const QString& path) const
{
    if (!inUse() || path.isEmpty())
        return QString();
    for (const QStringList& row : rows) {
        for (int i = 1; i < row.size(); ++i)
            if (beginsPath(path, row[i]))
                return row[0] + path.mid(row[i].size());
    }
    return QString();
}

QString MapsDb::mapDirectoryPath(const QString& path) const
{
    const QString mapped = directoryMapLookup(path);
    return mapped.isEmpty() ? path : mapped;
}

void MapsDb::addDirectoryMap(const QString& network, const QString& local)
{
    rows.prepend(QStringList{local, network, network});
    useMap = true;
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Directory %1 map to %2").arg(network, local)));
}

QStringList templateVariables(const QString& commandTemplate)
{
    QStringList names;
    int at = 0;
    while ((at = commandTemplate.indexOf(QLatin1String("$("), at)) >= 0) {
        const int end = commandTemplate.indexOf(QLatin1Char(')'), at + 2);
        if (end < 0)
            break;
        const QString name = commandTemplate.mid(at + 2, end - at - 2);
        if (!name.contains(QLatin1String("PELLORA_HOME"), Qt::CaseInsensitive))
            names << name;
        at = end + 1;
    }
    return names;
}

FoundViewer findViewerByName(const QList<ViewerEntry>& viewers, const QString& name)
{
    for (const ViewerEntry& v : viewers) {
        if (v.name.isEmpty() || !name.startsWith(v.name, Qt::CaseInsensitive))
            continue;
        FoundViewer found;
        found.name = v.name;
        found.commandTemplate = v.name.startsWith(QLatin1String("Lunvex"))
            ? QStringLiteral("\"$(PELLORA_HOME)/lunvex\" \"$(file)\" $(hide) $(userconf)")
            : v.commandTemplate;
        found.variables = templateVariables(found.commandTemplate);
        return found;
    }
    return FoundViewer();
}
