#include "pyhost.h"

#include <QObject>

namespace {

PyHost* installedHost = nullptr;

} // namespace

PyHost::~PyHost() = default;

QList<int> PyHost::clusterKeys() const
{
    return {};
}

bool PyHost::hasSession() const
{
    return false;
}

int PyHost::serverClusterOf(int, const QVariant&) const
{
    return -1;
}

QVariant PyHost::fromServerId(int, int, const QVariant& id) const
{
    return id;
}

QVariant PyHost::toServerId(int, const QVariant& id) const
{
    return id;
}

QObject* PyHost::newQueryReceiver(QObject* parent)
{
    return new QObject(parent);
}

PyHost& pyHost()
{
    static PyHost detached;
    return installedHost ? *installedHost : detached;
}

void setPyHost(PyHost* host)
{
    installedHost = host;
}
