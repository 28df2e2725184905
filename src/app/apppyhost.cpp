// Python's headers name things "slots": they are read before Qt's keywords exist here.
#include <pysession_p.h>

#include "apppyhost.h"

#include "appplugindownloads.h"

#include <cachedbmodels.h>
#include <cachemanager.h>
#include <connection/profileuser.h>
#include <connection/serverconnection.h>
#include <engine/baseinterface.h>
#include <engine/sqlqueryqobject.h>
#include <ifaceDurno/ifacedurno.h>
#include <ostrivaneconf.h>
#include <pyconfig.h>
#include <pydurnostorage.h>
#include <pyevent.h>
#include <pyhost.h>
#include <pyplugins.h>

#include <vimu/log.h>

#include <zofiles.h>
#include <zostatistics.h>

#include <algorithm>
#include <memory>

namespace {

// The plug-in records of the run (startPythonPlugins to stopPythonPlugins).
struct PluginRecords {
    std::unique_ptr<xPlugins> config;
    std::unique_ptr<OstrivaneConf> ostrivane;
    std::unique_ptr<AppPluginDownloads> downloads;
    std::unique_ptr<PyPlugins> registry;
    IFaceDurno* storage = nullptr;
    PythonQuestionBox ask;
    bool active = true;
};
PluginRecords records;
PythonAppHooks appHooks;

class AppPyHost : public PyHost {
public:
    std::function<ServerConnection*()> sessionConnection;
    std::function<void(int, const QString&, const Vimu::Error&)> box;
    std::function<CacheManager*()> cache;
    std::unique_ptr<PyDurnoStorage> storage;

    PyFileStorage* fileStorage() const override { return storage.get(); }

    BaseInterface* backend() const
    {
        ServerConnection* c = sessionConnection();
        return c ? c->interfaceRef().obj() : nullptr;
    }

    QVariant fromServerId(int kind, int cluster, const QVariant& id) const override
    {
        BaseInterface* b = backend();
        return b ? b->mapIdForCluster(kind, cluster, id) : id;
    }

    QVariant toServerId(int kind, const QVariant& id) const override
    {
        BaseInterface* b = backend();
        return b ? b->mapId(kind, id) : id;
    }

    QObject* newQueryReceiver(QObject* parent) override
    {
        ServerConnection* c = sessionConnection();
        if (!c)
            return PyHost::newQueryReceiver(parent);
        auto* receiver = new CSql::QueryReceiver<SqlQueryQObject>(QStringLiteral("senderPython"), c);
        receiver->setParent(parent);
        return receiver;
    }

    CacheManager* cacheManager() const override { return cache ? cache() : nullptr; }

    QList<int> clusterKeys() const override
    {
        QList<int> keys;
        if (ServerConnection* c = sessionConnection()) {
            const QVariantMap map = c->clusterMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                keys.append(it.key().toInt());
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    bool hasSession() const override
    {
        ServerConnection* c = sessionConnection();
        return c && c->isConnected();
    }

    int serverClusterOf(int kind, const QVariant& id) const override
    {
        ServerConnection* c = sessionConnection();
        return c ? c->clusterOf(id.toULongLong(), kind) : -1;
    }

    QString applicationTempDir() const override
    {
        QString folder = ::applicationTempDir();
        while (folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        return folder;
    }

    void messageBox(BoxKind kind, const QString& title, const Vimu::Error& error) override
    {
        if (box)
            box(kind, title, error);
        else
            PyHost::messageBox(kind, title, error);
    }

    // ---- The plug-in updates ----

    ServerConnection* connection() const override { return sessionConnection(); }

    QList<int> universeIds() const override
    {
        ServerConnection* c = sessionConnection();
        return c ? c->universeIds() : QList<int>();
    }

    bool profileAnyUserHas(int column, const QVariant& value) const override
    {
        ServerConnection* c = sessionConnection();
        return c && c->profile() && c->profile()->anyUserHas(column, value);
    }

    SqlTableModel* sharedModel(int kind, const QVariant& param, int maxAge, int priority) override
    {
        CacheManager* manager = cacheManager();
        if (!manager || !manager->cacheDbModels)
            return nullptr;
        return manager->cacheDbModels->model(kind, param, maxAge, static_cast<CSql::Priority>(priority));
    }

    QString mapDirectoryPath(const QString& path) const override
    {
        return records.storage ? records.storage->directoryMap.mapDirectoryPath(path) : path;
    }

    void downloadPlugin(int requestId, const QString& hash) override
    {
        if (records.downloads)
            records.downloads->requestPackage(requestId, hash);
        else
            PyHost::downloadPlugin(requestId, hash);
    }

    bool extractArchive(const QString& archive, const QString& folder, qint64 maxEntries,
                        qint64 maxUnpackedBytes) const override
    {
        return extractZip(archive, folder, ZipLimits{maxEntries, maxUnpackedBytes});
    }

    int askQuestion(const QString& title, const QString& text, int buttons, int defaultButton) override
    {
        if (records.ask)
            return records.ask(title, text, buttons, defaultButton);
        return PyHost::askQuestion(title, text, buttons, defaultButton);
    }

    bool isApplicationActive() const override { return records.active; }

    QVariant firstUniverseId() const override
    {
        const QList<int> ids = universeIds();
        return ids.isEmpty() ? QVariant() : QVariant(ids.first());
    }

    void refreshPython() override
    {
        if (appHooks.refresh)
            appHooks.refresh();
    }

    void setDeveloperModeChecked(bool on) override
    {
        if (appHooks.setDeveloperMode)
            appHooks.setDeveloperMode(on);
    }

    bool showDeleted() const override { return appHooks.showDeleted ? appHooks.showDeleted() : PyHost::showDeleted(); }

    void recordApiUsage(const QString& key, const QVariant& value) override
    {
        Statistics::XmlStatistics* doc = usageStatistics();
        if (!doc || !statisticsEnabled(*doc))
            return;
        Statistics::API& api = statisticsToday(*doc).useApi;
        if (key == QLatin1String("errors"))
            Statistics::add(api.errors, value.toInt());
        else if (key == QLatin1String("event"))
            api.event.xSet(value.toBool());
        else if (key == QLatin1String("action"))
            api.action.xSet(value.toBool());
        else if (key == QLatin1String("logon"))
            api.logon.xSet(value.toBool());
        else if (key == QLatin1String("logoff"))
            api.logoff.xSet(value.toBool());
    }

    // The program has no tray icon yet: its notices go to the log.
    void notifyUser(qint64 id, const QString& text, bool) override
    {
        Vimu::printInfo(toVimu(QStringLiteral("Notice %1: %2").arg(id).arg(text)));
    }

    // The user plug-in settings window is not part of the program yet: what the registry
    // would show in it is logged.
    void offerNewPlugins(QObject*, const QList<QPair<qint64, int>>& plugins) override
    {
        QStringList ids;
        for (const auto& plugin : plugins)
            ids << QStringLiteral("%1 in universe %2").arg(plugin.first).arg(plugin.second);
        Vimu::printInfo(toVimu(QStringLiteral("New plugins offered: ") + ids.join(QStringLiteral(", "))));
    }
};

std::unique_ptr<AppPyHost> host;

} // namespace

void installPythonHost(std::function<ServerConnection*()> connection,
                       std::function<void(int, const QString&, const Vimu::Error&)> box,
                       std::function<CacheManager*()> cache, std::function<IFaceDurno*()> storage)
{
    auto next = std::make_unique<AppPyHost>();
    next->sessionConnection = std::move(connection);
    next->box = std::move(box);
    next->cache = std::move(cache);
    if (storage)
        next->storage = std::make_unique<PyDurnoStorage>(std::move(storage));
    setPyHost(next.get());
    host = std::move(next);
}

void removePythonHost()
{
    setPyHost(nullptr);
    host.reset();
}

void startPythonPlugins(IFaceDurno* storage, PythonQuestionBox ask)
{
    if (records.registry)
        return;
    records.storage = storage;
    records.ask = std::move(ask);
    records.config = std::make_unique<xPlugins>();
    loadPluginsConfig(*records.config);
    records.downloads = std::make_unique<AppPluginDownloads>(storage);
    records.registry = std::make_unique<PyPlugins>(records.config.get());
    records.ostrivane = std::make_unique<OstrivaneConf>();
}

PyPlugins* pythonPlugins()
{
    return records.registry.get();
}

OstrivaneConf* ostrivaneConf()
{
    return records.ostrivane.get();
}

void watchPythonPlugins()
{
    if (records.registry)
        records.registry->watchPluginTable();
}

bool pythonLogoff(const std::function<void(const QString&, const Vimu::Error&)>& warn)
{
    bool answer = true;
    // Plug-in hooks run only in a session the log-on step started; none is made here to ask.
    try {
        if (pySessionIfAny()) {
            if (PySession::hasLogoffHook())
                answer = pySession()->logoffGuarded();
            if (answer && PySession::hasLogonHook())
                pySession()->stopAllTimers();
        }
    } catch (const Vimu::Error& e) {
        answer = true;
        if (warn)
            warn(QStringLiteral("Python logoff"), e);
        else
            Vimu::printWarning(e, Vimu::String("Python logoff"));
    }
    if (answer && records.registry)
        records.registry->detachModels();
    return answer;
}

void setPythonApplicationActive(bool active)
{
    records.active = active;
}

void stopPythonPlugins()
{
    if (records.config) {
        try {
            records.config->xStore();
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, Vimu::String("plugins config"));
        }
    }
    destroyPySession();
    finalizePython();
    records.registry.reset();
    records.downloads.reset();
    records.ostrivane.reset();
    records.config.reset();
    records.storage = nullptr;
    records.ask = nullptr;
}

void setPythonAppHooks(PythonAppHooks hooks)
{
    appHooks = std::move(hooks);
}

void pythonRestart()
{
    restartPython();
}

void pythonSetAutoReload(bool on)
{
    setAutoReloadPython(on);
}

void pythonSetEnabled(bool on)
{
    setPythonEnabled(on);
}

void pythonSetOutputRedirect(bool on)
{
    setPythonOutputRedirect(on);
}

bool pythonTestEvents()
{
    if (!PySession::hasEventHook())
        return false;
    // The session owns a payload once beforeEvent took it; until then it is ours.
    Vimu::printInfo(Vimu::String("Test event without error"));
    auto ok = std::make_unique<PyTest>();
    const int passed = pySession()->beforeEvent(ok.get());
    ok.release();
    pySession()->afterEvent(passed);
    Vimu::printInfo(Vimu::String("Test event with error"));
    auto failing = std::make_unique<PyTest>();
    const int failed = pySession()->beforeEvent(failing.get());
    failing.release();
    pySession()->errorEvent(failed, Vimu::Error(Vimu::String("Test error")));
    return true;
}
