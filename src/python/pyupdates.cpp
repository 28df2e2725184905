// The registry's side of the server's plug-in tables: the log-on watch, the synchronisation
// pass, the downloads it starts, the user's switches and acceptances, and the periodic check
// of network plug-in folders.
#include "pyupdates_p.h"

#include "pyconfig.h"
#include "pyhost.h"
#include "pytext_p.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimerEvent>

#include <atomic>

namespace {

constexpr int flagOff = 1;
constexpr int flagUnavailable = 2;

// The server's row flags of the plug-in list.
constexpr int rowWithdrawn = 1 | 4;
constexpr int rowNetwork = 2;

// The shared models of the plug-in tables and their load rules.
constexpr int modelMaxAge = 150;
constexpr int modelPriority = 2;
// The check of network plug-in folders.
constexpr int folderCheckMs = 180000;

QString pathOf(const xPlugin& entry)
{
    return toQString(entry.path.xGet());
}

bool folderExists(const QString& path)
{
    return !path.isEmpty() && QDir(path).exists();
}

QSet<QString> filterMissingPaths(const QSet<QString>& paths)
{
    QSet<QString> missing;
    for (const QString& path : paths)
        if (!QDir().exists(path))
            missing.insert(path);
    return missing;
}

Vimu::String idsText(qint64 pluginId, int universeId)
{
    return Vimu::String("Plugin is not exists in configure: %1 %2")
        .a(Vimu::String::number(static_cast<long>(pluginId)))
        .a(Vimu::String::number(universeId));
}

} // namespace

int PyPlugins::nextRequestId()
{
    static std::atomic<int> counter{0};
    return ++counter;
}

void PyPlugins::watchPluginTable()
{
    if (!pluginsConfig)
        return;
    PyHost& host = pyHost();
    auto& entries = pluginsConfig->pyplugins;
    const QList<int> universes = host.universeIds();
    for (int i = 0; i < entries.xSize();) {
        xPlugin& entry = entries[i];
        if (entry.typeInstall.xGet() < 0) {
            entries.xErase(i);
            continue;
        }
        const int unid = entry.unid.xGet();
        if (entry.typeInstall.xGet() == 2 && unid > 0) {
            const int flags = entry.flags.xGet();
            entry.flags.xSet(universes.contains(unid) ? flags & ~flagUnavailable : flags | flagUnavailable);
        }
        ++i;
    }
    pendingDownloads.clear();
    updateMessages.clear();
    missingPaths.clear();

    pluginListModel = host.sharedModel(DbModelKind::Plugins, QVariant(), modelMaxAge, modelPriority);
    activePluginsModel = host.sharedModel(DbModelKind::PluginsActive, QVariant(), modelMaxAge, modelPriority);
    if (host.profileAnyUserHas(20, QVariant(true)))
        return;
    if (pluginListModel)
        connect(pluginListModel, &IFaceSqlTable::changedSqlTable, this, &PyPlugins::updateStart, Qt::UniqueConnection);
    if (activePluginsModel)
        connect(activePluginsModel, &IFaceSqlTable::changedSqlTable, this, &PyPlugins::updateFinish,
                Qt::UniqueConnection);
    if (hasQueryInFlight(pluginListModel))
        return;
    checkOstrivaneUpdate();
    if (!hasQueryInFlight(activePluginsModel))
        updateFinish();
}

void PyPlugins::detachModels()
{
    pyHost().closeUserPluginsWindow(userPluginsWindow);
    if (pluginListModel)
        disconnect(pluginListModel, &IFaceSqlTable::changedSqlTable, this, &PyPlugins::updateStart);
    if (activePluginsModel)
        disconnect(activePluginsModel, &IFaceSqlTable::changedSqlTable, this, &PyPlugins::updateFinish);
}

void PyPlugins::checkMissingPaths(const QSet<QString>& paths)
{
    whenFinished(this, runOnGlobalPool<QSet<QString>>([paths] { return filterMissingPaths(paths); }), QSet<QString>(),
                 [this](const QSet<QString>& missing) {
                     if (missing != missingPaths)
                         updatePlugins();
                     missingPaths = missing;
                 });
}

void PyPlugins::updateStart()
{
    checkOstrivaneUpdate();
    if (!hasQueryInFlight(activePluginsModel))
        updateFinish();
}

void PyPlugins::updateFinish()
{
    if (!pluginsConfig)
        return;
    const bool developer = pluginsConfig->enabledDevelop.xGet();
    const bool allOff = pluginsConfig->disabledAll.xGet();
    if (developer || allOff) {
        Vimu::printInfo(Vimu::String("Developer mode %1, Disable plugins %2")
                            .a(Vimu::String(developer ? "true" : "false"))
                            .a(Vimu::String(allOff ? "true" : "false")));
        return;
    }
    auto& entries = pluginsConfig->pyplugins;
    bool changed = false;

    // Availability: an installed or network plug-in whose id left the plug-in list.
    for (int i = 0; i < entries.xSize();) {
        xPlugin& entry = entries[i];
        const int type = entry.typeInstall.xGet();
        if (type < 0) {
            entries.xErase(i);
            continue;
        }
        ++i;
        if (type == 2)
            continue;
        const bool listed =
            pluginListModel && pluginListModel->findRowByValue(1, QVariant(qlonglong(entry.uid.xGet()))) >= 0;
        const int flags = entry.flags.xGet();
        const int marked = listed ? flags & ~flagUnavailable : flags | flagUnavailable;
        if (marked != flags) {
            entry.flags.xSet(marked);
            Vimu::printInfo(Vimu::String("%1 mark %2 found").a(entry.path.xGet()).a(Vimu::String(listed ? "was" : "not")));
            changed = true;
        }
    }

    QList<QPair<qint64, int>> newPlugins;
    QSet<QString> networkFolders;
    const int listRows = pluginListModel ? pluginListModel->rowCount() : 0;
    for (int r = 0; r < listRows; ++r) {
        const Caches::Data row = rowOf(pluginListModel, r);
        const qint64 pluginId = cellOf(row, 1).toLongLong();
        const int rowFlags = cellOf(row, 4).toInt();
        const int universeId = cellOf(row, 5).toInt();
        const QString path = cellOf(row, 2).toString();
        const int index = indexOf(QVariant(qlonglong(pluginId)), universeId);
        if (rowFlags & rowWithdrawn) {
            if (index < 0)
                continue;
            xPlugin& entry = entries[index];
            if (entry.typeInstall.xGet() == 0 && folderExists(pathOf(entry)))
                removePluginFolder(pathOf(entry));
            entries.xErase(index);
            updateMessages.append(tr("Plugin \"%1\" has been removed.").arg(path));
            changed = true;
        } else if (rowFlags & rowNetwork) {
            if (index < 0) {
                newPlugins.append({pluginId, universeId});
                xPlugin& entry = entries.xAppend();
                entry.typeInstall.xSet(1);
                entry.uid.xSet(pluginId);
                entry.unid.xSet(universeId);
                entry.path.xSet(toVimu(path));
                entry.flags.xSet(flagOff);
                continue;
            }
            xPlugin& entry = entries[index];
            if (pathOf(entry) != path) {
                entry.typeInstall.xSet(1);
                entry.unid.xSet(universeId);
                entry.path.xSet(toVimu(path));
                if (!(entry.flags.xGet() & flagOff)) {
                    updateMessages.append(tr("Plugin \"%1\" has been updated.").arg(path));
                    changed = true;
                }
            } else if (!(entry.flags.xGet() & flagOff)) {
                // A relative path would be resolved against the current folder: only
                // absolute ones (after the directory map) are checked.
                const QString mapped = pyHost().mapDirectoryPath(path);
                if (QDir::isAbsolutePath(mapped))
                    networkFolders.insert(mapped);
            }
        }
    }

    Caches::DataMulti downloads;
    const int activeRows = activePluginsModel ? activePluginsModel->rowCount() : 0;
    for (int r = 0; r < activeRows; ++r) {
        const Caches::Data row = rowOf(activePluginsModel, r);
        const qint64 pluginId = cellOf(row, 0).toLongLong();
        const QString version = cellOf(row, 8).toString();
        const int universeId = cellOf(row, 4).toInt();
        const int index = indexOf(QVariant(qlonglong(pluginId)), universeId);
        if (index < 0) {
            newPlugins.append({pluginId, universeId});
            xPlugin& entry = entries.xAppend();
            entry.typeInstall.xSet(0);
            entry.uid.xSet(pluginId);
            entry.unid.xSet(universeId);
            entry.flags.xSet(flagOff);
            continue;
        }
        const xPlugin& entry = entries[index];
        const bool needed = toQString(entry.version.xGet()) != version || !folderExists(pathOf(entry));
        if (needed && !(entry.flags.xGet() & flagOff))
            downloads.append(row);
    }

    storeConfig();
    if (!newPlugins.isEmpty())
        pyHost().offerNewPlugins(userPluginsWindow, newPlugins);
    if (changed && downloads.isEmpty())
        updatePlugins();
    else if (!changed && downloads.isEmpty() && !networkFolders.isEmpty())
        checkMissingPaths(networkFolders);
    if (!networkFolders.isEmpty())
        timer.start(folderCheckMs, ZoQTimer::Restart);
    if (!downloads.isEmpty())
        pluginsDownload(downloads);
}

void PyPlugins::pluginsDownload(Caches::DataMulti plugins)
{
    PyHost& host = pyHost();
    for (const Caches::Data& row : plugins) {
        const qint64 pluginId = cellOf(row, 0).toLongLong();
        const int universeId = cellOf(row, 4).toInt();
        const QString hash = cellOf(row, 9).toString();
        const int requestId = nextRequestId();
        host.downloadPlugin(requestId, hash);
        // QMap detaches itself before the write when it is shared.
        pendingDownloads.insert(requestId, PendingDownload{pluginId, universeId, hash});
    }
}

void PyPlugins::markUpdated(const QString& folder, const Caches::Data& row)
{
    try {
        if (!QDir(folder).exists())
            throw Vimu::Error("Plugin path is not exists");
        const qint64 pluginId = cellOf(row, 0).toLongLong();
        const int universeId = cellOf(row, 4).toInt();
        const int index = indexOf(QVariant(qlonglong(pluginId)), universeId);
        if (index < 0)
            throw Vimu::Error(idsText(pluginId, universeId));
        xPlugin& entry = pluginsConfig->pyplugins[index];
        const QString version = cellOf(row, 8).toString();
        entry.path.xSet(toVimu(folder));
        entry.version.xSet(toVimu(version));
        entry.flags.xSet(0);
        updateMessages.append(tr("Plugin \"%1\" has been updated to %2 version.").arg(cellOf(row, 2).toString(), version));
        storeConfig();
    } catch (const Vimu::Error& error) {
        Vimu::printError(error, Vimu::String());
    }
}

void PyPlugins::switchPlugin(const QVariant& pluginId, int universeId, bool on)
{
    try {
        const qint64 id = pluginId.toLongLong();
        const int index = indexOf(QVariant(qlonglong(id)), universeId);
        if (index < 0)
            throw Vimu::Error(idsText(id, universeId));
        xPlugin& entry = pluginsConfig->pyplugins[index];
        const int type = entry.typeInstall.xGet();
        if (type == 0) {
            for (auto it = pendingDownloads.begin(); it != pendingDownloads.end(); ++it) {
                if (it->pluginId != id || it->universeId != universeId)
                    continue;
                if (!on) {
                    // Cancelled: a late arrival finds no request and is refused, and the
                    // plug-in is switched off below like any other.
                    pendingDownloads.erase(it);
                    break;
                }
                // Switched on while its package is on the way: nothing more to do.
                throw Vimu::Error();
            }
        }
        if (on) {
            SqlTableModel* model = type == 0 ? activePluginsModel : pluginListModel;
            const int row = !model ? -2
                            : type == 0
                                ? model->findRowMatching(0, 4, QVariant(qlonglong(id)), QVariant(universeId))
                                : model->findRowMatching(1, 5, QVariant(qlonglong(id)), QVariant(universeId));
            if (row < 0)
                throw Vimu::Error(Vimu::String("Plugin not found: id %1").a(Vimu::String::number(static_cast<long>(id))));
            const Caches::DataMulti rows{rowOf(model, row)};
            if (type == 0)
                acceptPlugins(rows, {});
            else
                acceptPlugins({}, rows);
            return;
        }
        if (type == 0 && folderExists(pathOf(entry))) {
            removePluginFolder(pathOf(entry));
            entry.path.xSet(Vimu::String());
        }
        entry.flags.xSet(flagOff);
        storeConfig();
        updatePlugins();
    } catch (const Vimu::Error& error) {
        Vimu::printError(error, Vimu::String());
    }
}

void PyPlugins::acceptPlugins(const Caches::DataMulti& packages, const Caches::DataMulti& network)
{
    if (!pluginsConfig)
        return;
    auto& entries = pluginsConfig->pyplugins;
    // The entry of a row by its plug-in and universe columns; a missing one is logged.
    const auto entryOf = [this](const Caches::Data& row, int idColumn, int universeColumn) {
        const qint64 pluginId = cellOf(row, idColumn).toLongLong();
        const int universeId = cellOf(row, universeColumn).toInt();
        const int index = indexOf(QVariant(qlonglong(pluginId)), universeId);
        if (index < 0)
            Vimu::printError(idsText(pluginId, universeId));
        return index;
    };
    for (const Caches::Data& row : network) {
        const int index = entryOf(row, 1, 5);
        if (index < 0)
            continue;
        entries[index].flags.xSet(0);
        updateMessages.append(tr("Plugin \"%1\" has been updated.").arg(cellOf(row, 2).toString()));
    }
    if (!network.isEmpty())
        storeConfig();

    Caches::DataMulti downloads;
    for (const Caches::Data& row : packages) {
        const int index = entryOf(row, 0, 4);
        if (index < 0)
            continue;
        xPlugin& entry = entries[index];
        const QString path = pathOf(entry);
        if (toQString(entry.version.xGet()) == cellOf(row, 8).toString() && folderExists(path))
            markUpdated(path, row);
        else
            downloads.append(row);
        entries[index].flags.xSet(0);
    }
    if (!downloads.isEmpty())
        pluginsDownload(downloads);
    else if (!packages.isEmpty() || !network.isEmpty())
        updatePlugins();
}

void PyPlugins::timerEvent(QTimerEvent* event)
{
    QObject::timerEvent(event);
    PyHost& host = pyHost();
    if (!timer.checkTimerEvent(event) || !host.isApplicationActive() || !host.hasSession() || !pluginsConfig)
        return;
    QSet<QString> folders;
    const int rows = pluginListModel ? pluginListModel->rowCount() : 0;
    for (int r = 0; r < rows; ++r) {
        const Caches::Data row = rowOf(pluginListModel, r);
        const int flags = cellOf(row, 4).toInt();
        if (!(flags & rowNetwork) || (flags & rowWithdrawn))
            continue;
        const int index = indexOf(QVariant(cellOf(row, 1).toLongLong()), cellOf(row, 5).toInt());
        if (index < 0)
            continue;
        const xPlugin& entry = pluginsConfig->pyplugins[index];
        const QString path = cellOf(row, 2).toString();
        if (pathOf(entry) != path || (entry.flags.xGet() & flagOff))
            continue;
        const QString mapped = host.mapDirectoryPath(path);
        if (QDir::isAbsolutePath(mapped))
            folders.insert(mapped);
    }
    if (!folders.isEmpty())
        checkMissingPaths(folders);
}
