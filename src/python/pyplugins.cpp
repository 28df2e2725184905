#include "pyplugins.h"

#include "pyconfig.h"
#include "pyhost.h"
#include "pyinterpreter.h"
#include "pytext_p.h"

#include <vimu/log.h>

#include <QCoreApplication>
#include <QDir>

namespace {

PyPlugins* programRegistry = nullptr;

constexpr int flagOff = 1;
constexpr int flagUnavailable = 2;

const QString& ostrivanePrefix()
{
    static const QString prefix = QStringLiteral("costrivane") + QStringLiteral("#+#");
    return prefix;
}

bool isEnabled(const xPlugin& entry)
{
    return (entry.flags.xGet() & (flagOff | flagUnavailable)) == 0;
}

QString installedId(const xPlugin& entry)
{
    return QStringLiteral("%1_%2").arg(entry.uid.xGet()).arg(entry.unid.xGet());
}

// Stored paths may come from Windows machines: split at backslashes first, at slashes when
// that gives no folder. Empty parts count.
QStringList pathParts(const QString& path)
{
    QStringList parts = path.split(QLatin1Char('\\'));
    if (parts.size() < 2)
        parts = path.split(QLatin1Char('/'));
    return parts;
}

QString packageOf(const QString& path)
{
    return pathParts(path).constLast();
}

QString folderOf(const QString& path)
{
    QStringList parts = pathParts(path);
    parts.removeLast();
    return parts.join(QLatin1Char('/'));
}

// Network and developer folders may live under a mapped prefix. A network path comes from
// the server: unless it is absolute after the map it would be resolved against the current
// folder, so it gives no folder at all.
QString mappedFolderOf(const xPlugin& entry)
{
    const QString folder = folderOf(toQString(entry.path.xGet()));
    const int type = entry.typeInstall.xGet();
    if (type != 1 && type != 2)
        return folder;
    const QString mapped = pyHost().mapDirectoryPath(folder);
    return type == 1 && !QDir::isAbsolutePath(mapped) ? QString() : mapped;
}

} // namespace

bool isOstrivanePluginId(const QVariant& id)
{
    return id.typeId() == QMetaType::QString && id.toString().startsWith(ostrivanePrefix());
}

PyPlugins::PyPlugins(xPlugins* config, QObject* parent) : QObject(parent), pluginsConfig(config)
{
    if (!programRegistry)
        programRegistry = this;
    userPluginsWindow = pyHost().newUserPluginsWindow();
}

PyPlugins::PyPlugins(xPlugins* config, NoRegistration) : QObject(nullptr), pluginsConfig(config)
{
}

PyPlugins::~PyPlugins()
{
    delete userPluginsWindow;
    timer.stop();
    missingPaths.clear();
    updateMessages.clear();
    pendingDownloads.clear();
    pendingOstrivaneVersion.clear();
    if (programRegistry == this)
        programRegistry = nullptr;
}

bool PyPlugins::isDeveloperMode() const
{
    return pluginsConfig && pluginsConfig->enabledDevelop.xGet();
}

bool PyPlugins::arePluginsDisabled() const
{
    return pluginsConfig && pluginsConfig->disabledAll.xGet();
}

void PyPlugins::storeConfig()
{
    try {
        pluginsConfig->xStore();
    } catch (const Vimu::Error& error) {
        Vimu::printError(error, "plug-in configuration");
    }
}

void PyPlugins::setPluginsDisabled(bool disabled)
{
    if (!pluginsConfig)
        return;
    pluginsConfig->disabledAll.xSet(disabled);
    storeConfig();
    Vimu::printInfo(Vimu::String("Plugins were %1").a(Vimu::String(disabled ? "disabled" : "enabled")));
    if (disabled) {
        updateMessages.clear();
        pendingDownloads.clear();
    }
    updatePlugins();
}

void PyPlugins::setDeveloperMode(bool on)
{
    if (!pluginsConfig)
        return;
    pluginsConfig->enabledDevelop.xSet(on);
    storeConfig();
    Vimu::printInfo(Vimu::String("Developer mode was %1").a(Vimu::String(on ? "enabled" : "disabled")));
    pyHost().setDeveloperModeChecked(on);
    if (on) {
        updateMessages.clear();
        pendingDownloads.clear();
    }
    updatePlugins();
}

const xPlugin* PyPlugins::findEntry(const QVariant& id, bool enabledOnly) const
{
    if (!pluginsConfig)
        return nullptr;
    const bool developer = pluginsConfig->enabledDevelop.xGet();
    const bool allOff = pluginsConfig->disabledAll.xGet();
    if (!developer && allOff)
        return nullptr;
    const QString text = id.toString();
    const auto& entries = pluginsConfig->pyplugins;
    for (int i = 0; i < entries.xSize(); ++i) {
        const xPlugin& entry = entries[i];
        if (enabledOnly && !isEnabled(entry))
            continue;
        const int type = entry.typeInstall.xGet();
        const bool matches = developer ? type == 2 && toQString(entry.path.xGet()) == text
                                       : (type == 0 || type == 1) && installedId(entry) == text;
        if (matches)
            return &entry;
    }
    return nullptr;
}

bool PyPlugins::isPluginEnabled(const QVariant& id) const
{
    if (isOstrivanePluginId(id))
        return true;
    const xPlugin* entry = findEntry(id, false);
    return entry && isEnabled(*entry);
}

QString PyPlugins::pluginPackageName(const QVariant& id) const
{
    if (isOstrivanePluginId(id) && pluginsConfig && pluginsConfig->ostrivane_plugin.unids.xSize() > 0)
        return packageOf(toQString(pluginsConfig->ostrivane_plugin.path.xGet()));
    const xPlugin* entry = findEntry(id, true);
    return entry ? packageOf(toQString(entry->path.xGet())) : QString();
}

QString PyPlugins::pluginText(const QVariant& id) const
{
    if (isOstrivanePluginId(id) && pluginsConfig && pluginsConfig->ostrivane_plugin.unids.xSize() > 0)
        return folderOf(toQString(pluginsConfig->ostrivane_plugin.path.xGet()));
    if (const xPlugin* entry = findEntry(id, true))
        return mappedFolderOf(*entry);
    if (id == QVariant(QStringLiteral("PYTHON_FRONT_UID")))
        return pyFrontendDir();
    return QString();
}

QVariantList PyPlugins::loadList() const
{
    QVariantList ids;
    if (!pluginsConfig)
        return ids;
    const bool developer = pluginsConfig->enabledDevelop.xGet();
    const bool allOff = pluginsConfig->disabledAll.xGet();
    const auto& universes = pluginsConfig->ostrivane_plugin.unids;
    for (int i = 0; i < universes.xSize(); ++i)
        ids.append(ostrivanePrefix() + QString::number(universes[i].xGet()));
    const auto& entries = pluginsConfig->pyplugins;
    for (int i = 0; i < entries.xSize(); ++i) {
        const xPlugin& entry = entries[i];
        if (!isEnabled(entry))
            continue;
        const int type = entry.typeInstall.xGet();
        if (developer && type == 2)
            ids.append(toQString(entry.path.xGet()));
        else if (!developer && !allOff && (type == 0 || type == 1))
            ids.append(installedId(entry));
    }
    return ids;
}

QVariant PyPlugins::pluginUniverse(const QVariant& id) const
{
    if (isOstrivanePluginId(id)) {
        QVariant universe = pyHost().currentTaskUniverse();
        if (!universe.isValid()) {
            const QStringList parts = id.toString().split(QStringLiteral("#+#"));
            if (parts.size() == 2)
                universe = parts.at(1).toInt();
        }
        if (universe.isValid())
            return universe;
    }
    const xPlugin* entry = findEntry(id, true);
    if (!entry)
        return {};
    const int universe = entry->unid.xGet();
    if (entry->typeInstall.xGet() == 2 && universe < 0) {
        // A developer plug-in bound to no universe works in the user's first one.
        const QVariant first = pyHost().firstUniverseId();
        if (first.isValid())
            return first.toInt();
    }
    return universe;
}

int PyPlugins::indexOf(const QVariant& pluginId, int universeId) const
{
    if (!pluginsConfig)
        return -1;
    const auto& entries = pluginsConfig->pyplugins;
    for (int i = 0; i < entries.xSize(); ++i) {
        const xPlugin& entry = entries[i];
        if (QVariant(qlonglong(entry.uid.xGet())) == pluginId && entry.unid.xGet() == universeId)
            return i;
    }
    return -1;
}

void PyPlugins::updatePlugins()
{
    PyHost& host = pyHost();
    if (!host.hasSession())
        return;
    host.refreshPython();
    if (updateMessages.isEmpty())
        return;
    const QString messages = updateMessages.join(QLatin1Char('\n'));
    Vimu::printInfo(toVimu(messages));
    host.notifyUser(-2, QCoreApplication::translate("PyPlugins", "Plugins updates") + QLatin1Char('\n') + messages, true);
    updateMessages.clear();
    missingPaths.clear();
}

PyPlugins& pyPlugins()
{
    if (programRegistry)
        return *programRegistry;
    static PyPlugins* none = new PyPlugins(nullptr, PyPlugins::NoRegistration{});
    return *none;
}
