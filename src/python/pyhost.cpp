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

ServerConnection* PyHost::connection() const
{
    return nullptr;
}

QList<int> PyHost::universeIds() const
{
    return {};
}

bool PyHost::profileAnyUserHas(int, const QVariant&) const
{
    return false;
}

SqlTableModel* PyHost::sharedModel(int, const QVariant&, int, int)
{
    return nullptr;
}

void PyHost::downloadPlugin(int requestId, const QString& hash)
{
    Vimu::printError(Vimu::String("No file-storage client for the plugin download %1 (%2)")
                         .a(Vimu::String::number(requestId))
                         .a(toVimu(hash)));
}

bool PyHost::extractArchive(const QString& archive, const QString&, qint64, qint64) const
{
    Vimu::printWarning(Vimu::String("No archive extraction for %1").a(toVimu(archive)));
    return false;
}

int PyHost::askQuestion(const QString& title, const QString& text, int buttons, int)
{
    // Without a window the question is declined: the highest button bit is No or Cancel.
    int answer = 0;
    for (int bit = 1; bit > 0 && bit <= buttons; bit <<= 1)
        if (buttons & bit)
            answer = bit;
    Vimu::printInfo(toVimu(title + QLatin1Char('\n') + text + QLatin1Char('\n') + QString::number(answer)));
    return answer;
}

bool PyHost::isApplicationActive() const
{
    return true;
}

void PyHost::offerNewPlugins(QObject*, const QList<QPair<qint64, int>>&)
{
}

void PyHost::closeUserPluginsWindow(QObject*)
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
