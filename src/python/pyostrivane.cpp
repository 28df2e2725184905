// The file-share module's ("Ostrivane") updates: its universe list follows the built-in
// setting of the user's universes, the server is asked for a newer release, and the user is
// offered it; the download and installation that follow a Yes are in pyinstall.cpp.
#include "ostrivaneconf.h"
#include "pyupdates_p.h"

#include "pyconfig.h"
#include "pyhost.h"
#include "pytext_p.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/log.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace {

constexpr int releaseQuery = 5;
// The kind of release the client asks for.
constexpr int releaseKind = 12;
constexpr int buttonYes = 0x00004000;
constexpr int buttonNo = 0x00010000;

} // namespace

// The release query's receiver: the first row of a release result goes to the offer.
class PyPlugins::ReleaseReceiver : public CSql::QueryReceiver<PyPlugins::QueryObj> {
public:
    ReleaseReceiver(ServerConnection* connection, PyPlugins* owner)
        : CSql::QueryReceiver<PyPlugins::QueryObj>(QStringLiteral("ostrivaneUpdateQuery"), connection, owner)
    {
    }

    Vimu::Variant result(int, const SqlTableRef& table, int queryId, const PSql::Params&) override
    {
        if (queryId != releaseQuery) {
            Vimu::printDebug(1, objectErrorText(Vimu::String("WARNING. Procedure type is not receive: ") +
                                                Vimu::String::number(queryId)));
            return Vimu::Variant();
        }
        registry->offerOstrivaneUpdate(!!table && !table->rows.isEmpty() ? table->rows.first() : Caches::Data());
        return Vimu::Variant();
    }
};

void PyPlugins::checkOstrivaneUpdate()
{
    if (!pluginsConfig)
        return;
    const QList<int> universes = OstrivaneConf().builtinUniverses();
    xOstrivanePlugin& ostrivane = pluginsConfig->ostrivane_plugin;
    QSet<int> stored;
    for (int i = 0; i < ostrivane.unids.xSize(); ++i)
        stored.insert(ostrivane.unids[i].xGet());
    if (stored != QSet<int>(universes.begin(), universes.end())) {
        ostrivane.unids.xReset();
        const QString path = toQString(ostrivane.path.xGet());
        if (universes.isEmpty()) {
            storeConfig();
            updatePlugins();
        } else if (!path.isEmpty()) {
            for (const int universe : universes)
                ostrivane.unids.xAppend().xSet(universe);
            storeConfig();
            if (QDir(path).exists())
                updatePlugins();
        }
    }
    if (universes.isEmpty() || !pendingOstrivaneVersion.isNull())
        return;
    try {
        sendReleaseQuery();
    } catch (const Vimu::Error& error) {
        Vimu::printError(error, Vimu::String());
    }
}

void PyPlugins::sendReleaseQuery()
{
    PyHost& host = pyHost();
    Vimu::String version = pluginsConfig->ostrivane_plugin.version.xGet();
    if (!version.isEmpty()) {
        Vimu::printInfo(Vimu::String("Current Ostrivane version %1").a(version));
    } else {
        Vimu::printWarning(Vimu::String("Current Ostrivane version is null!"));
        version = Vimu::String("2020-01-01T11:35:38.000");
    }
    const Vimu::TimeStamp stamp = Vimu::TimeStamp::fromISOStr(version);
    if (!queryReceiver) {
        ServerConnection* connection = host.connection();
        if (!connection)
            throw Vimu::Error("No server connection for the Ostrivane release query");
        queryReceiver = new ReleaseReceiver(connection, this);
    }
    CSql::QueryRef query(new CSql::Query(CSql::WaitAnimation(), QStringLiteral("queryOstrivaneUpdates"), -2,
                                         host.clusterKeys()));
    query->addProcedure(releaseQuery, ParamList() << Param(Vimu::Variant(releaseKind)) << Param(Vimu::Variant(stamp)));
    queryReceiver->send(query, 2, false);
}

void PyPlugins::offerOstrivaneUpdate(const Caches::Data& row)
{
    if (!row || row->isEmpty() || cellOf(row, 0).isNull()) {
        Vimu::printInfo(toVimu(tr("Ostrivane Updates are not available.")));
        return;
    }
    const QString release = cellOf(row, 3).toString();
    const QString hash = cellOf(row, 2).toString();
    const QString date =
        QDateTime::fromString(release, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toString(QStringLiteral("yyyy-MM-dd"));
    const int answer = pyHost().askQuestion(
        tr("Update pending"),
        tr("Update Ostrivane to %1 version?\nPlease close all applications using Ostrivane integration before "
           "proceeding.")
            .arg(date),
        buttonYes | buttonNo, buttonYes);
    if (answer != buttonYes)
        return;
    pendingOstrivaneVersion = release;
    pendingOstrivaneHash = hash;
    Vimu::printInfo(Vimu::String("Ostrivane start update to %1 version").a(toVimu(release)));
    pyHost().downloadPlugin(-1, hash);
}
