#include "apppyhost.h"

#include <connection/serverconnection.h>
#include <engine/baseinterface.h>
#include <engine/sqlqueryqobject.h>
#include <pydurnostorage.h>
#include <pyhost.h>

#include <zofiles.h>

#include <algorithm>
#include <memory>

namespace {

class AppPyHost : public PyHost {
public:
    std::function<ServerConnection*()> connection;
    std::function<void(int, const QString&, const Vimu::Error&)> box;
    std::function<CacheManager*()> cache;
    std::unique_ptr<PyDurnoStorage> storage;

    PyFileStorage* fileStorage() const override { return storage.get(); }

    BaseInterface* backend() const
    {
        ServerConnection* c = connection();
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
        ServerConnection* c = connection();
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
        if (ServerConnection* c = connection()) {
            const QVariantMap map = c->clusterMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                keys.append(it.key().toInt());
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    bool hasSession() const override
    {
        ServerConnection* c = connection();
        return c && c->isConnected();
    }

    int serverClusterOf(int kind, const QVariant& id) const override
    {
        ServerConnection* c = connection();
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
};

std::unique_ptr<AppPyHost> host;

} // namespace

void installPythonHost(std::function<ServerConnection*()> connection,
                       std::function<void(int, const QString&, const Vimu::Error&)> box,
                       std::function<CacheManager*()> cache, std::function<IFaceDurno*()> storage)
{
    auto next = std::make_unique<AppPyHost>();
    next->connection = std::move(connection);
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
