// Files of the fixed storage folders: avatars and status icons on the icon site, plug-in
// packages on the data site, update packages from the site their release names, task
// thumbnails on the project's upload sites. Then the look-ups by content hash and the
// usage of a universe on its storage sites.
#include "ifaceDurno/ifacedurno.h"

#include "ifaceDurno/durnodelegates.h"
#include "ifaceDurno/durnoobject.h"
#include "ifaceDurno/hashtext.h"
#include "ifaceDurno/storagesites.h"

#include "cachedbmodels.h"
#include "cachemanager.h"
#include "engine/vimuqt.h"

#include <mainconf.h>

#include <vimu/log.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using Vimu::String;

namespace {

const char* const pluginsFolder = "Pellora-plugins";
const char* const updateFolder = "Pellora-update";
const char* const thumbnailsFolder = "Pellora-thumbnails";

// Every regular file below the folder, links neither listed nor entered: a plug-in's
// archive holds what its folder holds and nothing a link leads to.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

QString text(const Vimu::String& value)
{
    return vimuStringToQString(value);
}

// The request kept for a download into a fixed folder: no project, at the queue's front.
TransferRequest fixedRequest(DurnoObject* listener, int value, const QString& hashText, const QString& path,
                             bool persistent)
{
    TransferRequest request;
    request.listener = listener;
    request.projectId = 0;
    request.value = value;
    request.hashText = hashText;
    request.path = path;
    request.persistent = persistent;
    request.toTop = true;
    return request;
}

} // namespace

QString IFaceDurno::hashToText(const tcrypt::Hash& hash)
{
    return text(::hashText(hash));
}

void IFaceDurno::checkClient(const char* offlineText)
{
    if (!client)
        throw Vimu::Error(Vimu::Error::codeDefault, qStringToVimuString(tr("Durnavel is disconnected")));
    if (!client->isConnected())
        throw Vimu::Error(Vimu::Error::codeNetConnOffline, qStringToVimuString(tr(offlineText)));
}

void IFaceDurno::downloadFixed(const char* kind, const TransferRequest& request, bool icons)
{
    try {
        checkClient("Pellora is disconnected from Durnavel");
        const String site = icons ? conf()->storageIconsUrl.xGet() : conf()->storageDataUrl.xGet();
        if (site.isEmpty())
            throw Vimu::Error(Vimu::Error::codeDefault,
                              String(icons ? "Site for download avatar no set" : "Site for download plugins no set"));
        // Icons go to a temporary queue at the front; plug-in packages are kept in order.
        const bool temporary = icons;
        const tcrypt::Hash hash = hashFromText(qStringToVimuString(request.hashText));
        client->requestTransfer(IDurno::dirDownload, hash, qStringToVimuString(request.path), {site}, temporary, temporary);
        transfers[0].insert(text(::hashText(hash)), request);
        Vimu::printDebug(2, String("Downloading of %1 %2 from %3 is started").a(String(kind)).a(request.value).a(site));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("download ") << String(kind));
    }
}

void IFaceDurno::downloadAvatar(int id, const QString& hashText, const Vimu::String& folder, DurnoObject* listener)
{
    downloadFixed("Avatar", fixedRequest(listener, id, hashText, text(folder), false), true);
}

void IFaceDurno::downloadPlugin(int pluginId, const QString& hashText)
{
    downloadFixed("Plugin", fixedRequest(pluginRegistry, pluginId, hashText, QLatin1String(pluginsFolder), true), false);
}

void IFaceDurno::downloadUpdate(const SqlTable::RowRef& row)
{
    if (!client)
        return;
    const QString hashValue = ~row && row->size() > 2 ? row->at(2).toString() : QString();
    if (hashValue.isEmpty())
        throw Vimu::Error(Vimu::Error::codeDefault, qStringToVimuString(tr("Hash is empty.")));
    const QString site = row->size() > 5 ? row->at(5).toString() : QString();
    if (site.isEmpty())
        throw Vimu::Error(Vimu::Error::codeDefault, qStringToVimuString(tr("Site is empty.")));
    client->requestTransfer(IDurno::dirDownload, hashFromText(qStringToVimuString(hashValue)), String(updateFolder),
                            {qStringToVimuString(site)}, false, false);
}

tcrypt::Hash IFaceDurno::finishSyncExport(const Vimu::Ref<IDurno::Export>& exp)
{
    exp->setAttemptLimit(3);
    exp->setDropWhenFinished(false);
    // The caller waits, but not for ever: an export that cannot get through is cancelled
    // and reported instead.
    if (!exp->wait(Vimu::Timer(uploadWaitSeconds))) {
        exp->cancel();
        client->dropExport(exp->id());
        throw Vimu::Error(Vimu::Error::codeTimeout,
                          qStringToVimuString(tr("Export of %1 did not end within %2 seconds and was cancelled")
                                                  .arg(text(exp->name()))
                                                  .arg(uploadWaitSeconds)));
    }
    client->dropExport(exp->id());
    const Vimu::Error failure = exp->error();
    if (!failure.msg().isEmpty() && failure.code() != Vimu::Error::codeInterrupted)
        throw failure;
    return exp->hash();
}

QString IFaceDurno::uploadAvatar(const QString& localPath, const Vimu::String& folder)
{
    checkClient("Pellora is disconnected from Durnavel");
    if (!QFileInfo(localPath).isFile())
        throw Vimu::Error(Vimu::Error::codeFileNotFound, qStringToVimuString(tr("File %1 is not found").arg(localPath)));
    const Vimu::Ref<IDurno::Export> exp = client->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), folder, 0,
                                                                     Vimu::Path(qStringToVimuString(localPath)), false);
    const tcrypt::Hash hash = finishSyncExport(exp);
    const String site = conf()->storageIconsUrl.xGet();
    if (site.isEmpty())
        throw Vimu::Error(Vimu::Error::codeDefault,
                          qStringToVimuString(tr("Destination for avatar uploading is not set")));
    Vimu::printInfo(String("Uploading of Avatar %1 to %2 is started").a(exp->path().fileName(true)).a(site));
    client->requestTransfer(IDurno::dirUpload, hash, folder, {site}, false, true);
    return hashToText(hash);
}

QString IFaceDurno::uploadPlugin(int unid, const QString& folderPath)
{
    if (folderPath.isEmpty())
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, qStringToVimuString(tr("Path to plugin is empty")));
    if (!QFileInfo(folderPath).isDir())
        throw Vimu::Error(Vimu::Error::codeFileNotFound, qStringToVimuString(tr("Path to plugin is not exist")));
    checkClient("Pellora has not connection to Durnavel");
    const QStringList files = filesBelow(folderPath);
    if (files.isEmpty())
        throw Vimu::Error(Vimu::Error::codeDefault, qStringToVimuString(tr("Folder %1 is empty.").arg(folderPath)));
    QString base = folderPath;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString archiveName = QDir(base).dirName() + QStringLiteral(".zip");
    std::vector<String> names;
    for (QString f : files) {
        f.replace(QLatin1Char('\\'), QLatin1Char('/'));
        names.push_back(qStringToVimuString(f.startsWith(base) ? f.mid(base.size()) : f));
    }
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Export of plugin to durnavel is started: %1").arg(base)));
    const Vimu::Ref<IDurno::Export> exp =
        client->createExportMulti(Vimu::Ref<IDurno::ExportDelegate>(), String(pluginsFolder), unid,
                                  qStringToVimuString(archiveName), names, Vimu::Path(qStringToVimuString(folderPath)), 6);
    const tcrypt::Hash hash = finishSyncExport(exp);
    const String site = conf()->storageDataUrl.xGet();
    if (site.isEmpty())
        throw Vimu::Error(Vimu::Error::codeDefault,
                          qStringToVimuString(tr("Destination for plugins uploading is not set")));
    client->requestTransfer(IDurno::dirUpload, hash, String(pluginsFolder), {site}, false, true);
    return hashToText(hash);
}

QString IFaceDurno::uploadThumbnail(const QString& localPath, qint64 projectId)
{
    checkClient("Pellora is disconnected from Durnavel");
    if (!QFileInfo(localPath).isFile())
        throw Vimu::Error(Vimu::Error::codeFileNotFound, qStringToVimuString(tr("File %1 is not found").arg(localPath)));
    if (projectId <= 0)
        return QString();
    if (!cacheManager || !cacheManager->cacheDbModels)
        throw Vimu::Error(Vimu::Error::codeObjectIsClosed, "The storage client has no session");
    const int unid = wireUniverse(cacheManager->projectUniverseId(projectId));
    const Vimu::Ref<IDurno::Export> exp =
        client->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), String(thumbnailsFolder), unid,
                                   Vimu::Path(qStringToVimuString(localPath)), false);
    const tcrypt::Hash hash = finishSyncExport(exp);
    SqlTableModel* model =
        cacheManager->cacheDbModels->bindingModel(BindingModelKind::SitesUpload, QVariant(projectId), 150, 10);
    const std::vector<String> sites = model ? storageUrl(model) : std::vector<String>();
    if (sites.empty())
        throw Vimu::Error(noStorageError, qStringToVimuString(noStorageText(1)));
    QStringList named;
    for (const String& s : sites)
        named << siteLogText(s);
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Uploading of Thumbnail %1 to %2 is started")
                                            .arg(text(exp->path().fileName(true)), named.join(QLatin1Char(';')))));
    client->requestTransfer(IDurno::dirUpload, hash, exp->name(), sites, false, true);
    return hashToText(hash);
}

bool IFaceDurno::packageMatches(const QString& hashValue, const QString& local)
{
    try {
        if (contentHashOfFile(qStringToVimuString(local)) == hashFromText(qStringToVimuString(hashValue)))
            return true;
        Vimu::printError(qStringToVimuString(
            QStringLiteral("The package %1 does not hold the content of hash %2: refused").arg(local, hashValue)));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, qStringToVimuString(QStringLiteral("Check of package %1").arg(local)));
    }
    return false;
}

// ---- Look-ups by hash and site usage ----

Vimu::Ref<IDurno::QueryResolve> IFaceDurno::resolveHash(const Vimu::String& hashValue, const Vimu::String& fileName,
                                                        const QWeakPointer<QObject>& receiver)
{
    if ((hashValue.isNull() ? 0 : hashValue.size().bytes()) != 64)
        throw Vimu::errInvalidArgument(qStringToVimuString(tr("Hash has wrong length")));
    const tcrypt::Hash hash = hashFromText(hashValue);
    if (!client || !client->isConnected())
        return Vimu::Ref<IDurno::QueryResolve>();
    if (hash.isNull()) {
        Vimu::printDebug(2, String("queryResolve: hash is null"));
        return Vimu::Ref<IDurno::QueryResolve>();
    }
    // The delegate holds the receiver weakly: a receiver gone before the answer gets none.
    const Vimu::Ref<IDurno::QueryDelegate> delegate(new QueryDelegate(receiver));
    return client->queryResolve(hash, fileName, delegate, Vimu::Timer(10.0));
}

QString IFaceDurno::fileNameFromHash(const Vimu::String& hashValue, const Vimu::String& fileName)
{
    QString result;
    if (!hashValue.isEmpty()) {
        try {
            const tcrypt::Hash hash = hashFromText(hashValue);
            if (hash.isNull()) {
                Vimu::printDebug(2, String("queryResolve: hash is null"));
            } else if (~client) {
                const Vimu::Ref<IDurno::QueryResolve> query =
                    client->queryResolve(hash, fileName, Vimu::Ref<IDurno::QueryDelegate>(), Vimu::Timer(3.0));
                if (query->wait() && query->error().code() == 0 && query->resultCode() == 0)
                    result = text(*query->path());
                client->dropQuery(query->id());
            }
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("fileNameFromHash"));
        }
    }
    return mapped(result);
}

void IFaceDurno::querySiteQuota(int unid, const QString& address, const QString& certificateText,
                                const QString& lanAddress, qint64 siteId)
{
    if (!client)
        return;
    const Vimu::Ref<IDurno::QueryDelegate> main(new QueryDelegate(selfPointer));
    quotaRequests[0].insert(siteId, client->queryUniverse(unid, qStringToVimuString(address),
                                                          qStringToVimuString(certificateText), main,
                                                          Vimu::Timer(10.0)));
    if (isHostPort(lanAddress)) {
        const Vimu::Ref<IDurno::QueryDelegate> lan(new QueryDelegate(selfPointer));
        quotaRequests[1].insert(siteId, client->queryUniverse(unid, qStringToVimuString(lanAddress),
                                                              qStringToVimuString(certificateText), lan,
                                                              Vimu::Timer(10.0)));
    }
}

void IFaceDurno::querySiteQuotaComplete(int id)
{
    try {
        for (auto& table : quotaRequests) {
            for (auto it = table.begin(); it != table.end(); ++it) {
                const Vimu::Ref<IDurno::QueryUniverse> query = it.value();
                if (!query || query->id() != id)
                    continue;
                const qint64 site = it.key();
                table.erase(it);
                const Vimu::Error failure = query->error();
                if (failure.code() != 0)
                    Vimu::printError(failure, String("querySiteQuota"));
                else
                    emit siteQuotaCompleted(query->universeId(), site, query->countFiles(), query->size(),
                                            query->quota());
                return;
            }
        }
    } catch (const Vimu::Error& e) {
        if (e.msg().isEmpty() || e.code() == Vimu::Error::codeInterrupted)
            Vimu::printError(e, String("querySiteQuotaComplete"));
        else
            showError(tr("Durnavel"), e);
    }
}
