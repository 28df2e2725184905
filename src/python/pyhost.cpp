#include "pyhost.h"

#include "pytext_p.h"

#include <vimu/log.h>
#include <vimu/path.h>

#include <QCoreApplication>
#include <QDir>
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

QVariant PyHost::currentTaskUniverse() const
{
    return {};
}

CacheManager* PyHost::cacheManager() const
{
    return nullptr;
}

bool PyHost::showDeleted() const
{
    return false;
}

PyFileStorage* PyHost::fileStorage() const
{
    return nullptr;
}

QVariant PyHost::firstUniverseId() const
{
    return {};
}

QString PyHost::mapDirectoryPath(const QString& path) const
{
    return path;
}

QString PyHost::applicationTempDir() const
{
    // The folder the widget library gives the program: "<tmp>/temp<application>-<uid>".
    try {
        return toQString(*Vimu::Path::userPrivateTempDir(toVimu("temp" + QCoreApplication::applicationName())));
    } catch (const Vimu::Error& error) {
        Vimu::printError(error, "temporary folder");
        return QDir::tempPath();
    }
}

void PyHost::messageBox(BoxKind kind, const QString&, const Vimu::Error& error)
{
    if (error.msg().isEmpty())
        return;
    if (kind == WarningBox)
        Vimu::printWarning(error, Vimu::String());
    else
        Vimu::printError(error, Vimu::String());
}

void PyHost::notifyUser(qint64, const QString&, bool)
{
}

void PyHost::recordApiUsage(const QString&, const QVariant&)
{
}

QObject* PyHost::newUserPluginsWindow()
{
    return nullptr;
}

void PyHost::setDeveloperModeChecked(bool)
{
}

void PyHost::refreshPython()
{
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
