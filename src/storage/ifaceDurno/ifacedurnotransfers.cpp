// Attachment downloads and uploads: the request to the active client with the project's
// storage sites, requests parked while the site list loads, and the agent's report that a
// transfer has finished.
#include "ifaceDurno/ifacedurno.h"

#include "ifaceDurno/durnoobject.h"
#include "ifaceDurno/hashtext.h"
#include "ifaceDurno/storagesites.h"

#include "cachedbmodels.h"
#include "cachefiles.h"
#include "cachemanager.h"
#include "engine/vimuqt.h"

#include <vimu/log.h>

#include <zostatistics.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

using Vimu::String;

namespace {

const char* directionWord(int direction)
{
    return direction == 1 ? "Uploading" : "Downloading";
}

// Seconds since 1970 of a file's last change, read without following a link.
qint64 modifiedTime(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return 0;
    return static_cast<qint64>(st.st_mtime);
}

} // namespace

bool IFaceDurno::usablePath(const QString& local)
{
    const QString root = storagePath();
    if (root.isEmpty() || local.isEmpty())
        return false;
    const QByteArray file = QFile::encodeName(local);
    struct stat st {};
    // The file itself is no link: the storage never stores one, and a link would lead out.
    if (::lstat(file.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    char folder[PATH_MAX];
    char base[PATH_MAX];
    const QByteArray parent = QFile::encodeName(QFileInfo(local).absolutePath());
    if (!::realpath(parent.constData(), folder) || !::realpath(QFile::encodeName(root).constData(), base))
        return false;
    const QString inside = QFile::decodeName(folder);
    const QString top = QFile::decodeName(base);
    return inside == top || inside.startsWith(top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/'));
}

QString IFaceDurno::noStorageText(int direction)
{
    return direction == 1 ? tr("No file storage allocated to this project. File transfer is impossible. Go to Tools "
                               "-> Administrator -> Projects and select a storage or contact your system administrator.")
                          : tr("There are no file storages in the universe. File transfer is impossible. Go to Tools "
                               "-> Administrator -> Sites and specify address and port of file storage or contact "
                               "your system administrator.");
}

void IFaceDurno::startTransfer(int direction, const TransferRequest& request, const QString& note)
{
    if (request.projectId <= 0 || direction < 0 || direction > 1)
        return;
    try {
        if (!cacheManager || !cacheManager->cacheDbModels)
            throw Vimu::Error(Vimu::Error::codeObjectIsClosed, "The storage client has no session");
        const int kind = direction == 0 ? BindingModelKind::SitesDownload : BindingModelKind::SitesUpload;
        SqlTableModel* sites = cacheManager->cacheDbModels->bindingModel(kind, QVariant(request.projectId), 150, 3);
        if (!sites)
            throw Vimu::Error(Vimu::Error::codeObjectIsClosed, "The storage client has no session");
        if (sites->pendingCount() > 0) {
            siteLists[direction].insert(static_cast<QObject*>(sites), request);
            connect(sites, SIGNAL(changedSqlTable()), this, SLOT(changeSites()), Qt::UniqueConnection);
            return;
        }
        const std::vector<String> list = storageUrl(sites);
        if (list.empty())
            throw Vimu::Error(noStorageError, qStringToVimuString(noStorageText(direction)));
        QString path = request.path;
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        path.replace(QLatin1Char('?'), QLatin1Char('_'));
        const tcrypt::Hash hash = hashFromText(qStringToVimuString(request.hashText));
        if (!client)
            throw Vimu::Error(Vimu::Error::codeNetConnOffline, "Connection to Durnavel is off-line");
        client->requestTransfer(direction + 1, hash, qStringToVimuString(path), list, !request.persistent,
                                request.toTop);
        // The tables are keyed as the completion names the hash, whatever case the request used.
        transfers[direction].insert(vimuStringToQString(hashText(hash)), request);
        Vimu::printInfo(qStringToVimuString(QStringLiteral("%1 of file %2 in %3 is started$")
                                                .arg(QLatin1String(directionWord(direction)), note, request.path)));
    } catch (const Vimu::Error& e) {
        transferFailed(direction, request, e);
    }
}

void IFaceDurno::transferFailed(int direction, const TransferRequest& request, const Vimu::Error& error)
{
    Vimu::printError(error, String(directionWord(direction)));
    if (Statistics::XmlStatistics* doc = usageStatistics(); doc && statisticsEnabled(*doc)) {
        Statistics::Errors& errors = statisticsToday(*doc).errors;
        if (direction == 1)
            countUploadError(errors, error.code());
        else
            countDownloadError(errors, error.code());
    }
    // One box at most every 2 seconds.
    if (errorNoticeTimer.isActive())
        return;
    errorNoticeTimer.start(2000, ZoQTimer::Restart);
    if (error.code() == noStorageError)
        showError(tr("Durnavel."), error);
    else if (direction == 0 && request.persistent && error.code() != Vimu::Error::codeNetConnOffline
             && error.code() != Vimu::Error::codeNetHostNotFound)
        showError(tr("Downloading"), error);
}

bool IFaceDurno::transferCompleted(int direction, const tcrypt::Hash& hash, bool, const Vimu::String& fileName)
{
    const QString key = vimuStringToQString(hashText(hash));
    const QString local = mapped(vimuStringToQString(fileName));
    bool usable = true;
    const auto found = transfers[direction].constFind(key);
    if (found != transfers[direction].constEnd()) {
        const TransferRequest request = found.value();
        transfers[direction].remove(key);
        usable = usablePath(local);
        if (!usable) {
            Vimu::printWarning(qStringToVimuString(
                QStringLiteral("The file %1 of hash %2 is not in the storage in use: ignored").arg(local, key)));
        } else if (direction == 0 && request.projectId == 0 && request.path == QLatin1String("Pellora-plugins")
                   && !packageMatches(key, local)) {
            // The plug-in installer gets nothing but the package that was asked for.
            usable = false;
        } else if (request.listener && durnoObjects.contains(request.listener)) {
            if (direction == 0)
                request.listener->downloadFinished(request.value, key, local);
            else
                request.listener->uploadFinished(request.value, key, local);
        } else if (cacheManager && cacheManager->cacheFiles) {
            CacheFiles* files = cacheManager->cacheFiles;
            if (files->hasFileLink(CacheFiles::Thumbnails, key)) {
                files->setFileLink(CacheFiles::Thumbnails, key, local);
            } else if (direction == 0) {
                files->setFileState(CacheFiles::Files, local, key, modifiedTime(local));
                files->setFileLink(CacheFiles::Files, key, local);
            }
            files->dropRequest(key);
        }
    } else {
        usable = usablePath(local);
        if (usable && direction == 0 && updatePackages.contains(key))
            offerInstall(key, local);
    }
    Vimu::printInfo(qStringToVimuString(QStringLiteral("%1 of %2 has been completed$")
                                            .arg(QLatin1String(directionWord(direction)), vimuStringToQString(fileName))));
    return usable;
}

void IFaceDurno::downloadComplete(const tcrypt::Hash& ihash, bool fromPersistentQueue, const Vimu::String& fileName)
{
    if (!transferCompleted(0, ihash, fromPersistentQueue, fileName))
        return;
    emit downloaded(QStringList{vimuStringToQString(hashText(ihash)), mapped(vimuStringToQString(fileName))});
}

void IFaceDurno::uploadComplete(const tcrypt::Hash& ihash, bool fromPersistentQueue, const Vimu::String& fileName)
{
    transferCompleted(1, ihash, fromPersistentQueue, fileName);
}
