// Exports of attachment files into the storage: the request of a message's attachments,
// the wait for the project's universe id, the start of each export, its end, and the
// upload to the project's sites that follows when the in-process agent holds the file.
#include "ifaceDurno/ifacedurno.h"

#include "ifaceDurno/creatorthumbs.h"
#include "ifaceDurno/durnodelegates.h"
#include "ifaceDurno/hashtext.h"
#include "ifaceDurno/thumblist.h"

#include "cachedbmodels.h"
#include "cachefiles.h"
#include "cachemanager.h"
#include "engine/vimuqt.h"

#include <mainconf.h>

#include <vimu/log.h>

#include <zostatistics.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <limits>

using Vimu::String;

int IFaceDurno::wireUniverse(qint64 unid)
{
    if (unid < std::numeric_limits<int>::min() || unid > std::numeric_limits<int>::max())
        throw Vimu::Error(Vimu::Error::codeInvalidArgument,
                          qStringToVimuString(QStringLiteral("Universe id %1 is out of the storage's range").arg(unid)));
    return static_cast<int>(unid);
}

namespace {

// What every file of a description is registered with: its message, group and option, the
// request's project and folder.
ExportEntry entryOf(const AttachmentExport& request, qint64 message, const AttachmentDescription& d)
{
    ExportEntry e;
    e.projectId = request.projectId;
    e.folder = request.folder;
    e.messageId = message;
    e.groupId = d.groupId;
    e.option = d.option;
    return e;
}

} // namespace

void IFaceDurno::waitForUniverses()
{
    // One connection however many requests wait: the projects' rows carry the universe ids.
    if (SqlTableModel* projects = cacheManager->cacheDbModels->model(DbModelKind::ProjectsDel, QVariant(), 150, 2))
        connect(projects, SIGNAL(changedSqlTable()), this, SLOT(setUnid()), Qt::UniqueConnection);
}

void IFaceDurno::exportFile(const AttachmentExport& request)
{
    if (!cacheManager)
        return;
    if (cacheManager->projectUniverseId(request.projectId) < 0) {
        pendingExports.append(request);
        waitForUniverses();
        return;
    }
    QList<ThumbnailJobRef> jobs;
    for (const AttachmentDescription& d : request.descriptions) {
        const qint64 message = cacheManager->idMap ? cacheManager->idMap->serverId(d.messageLocalId) : 0;
        // Every file of a description is described afresh: nothing of the previous
        // description's files may stick to it.
        ExportEntry e = entryOf(request, message, d);
        const auto archive = request.archives.constFind(d.name);
        if (archive != request.archives.constEnd()) {
            e.path = archive->first;
            e.tag = 0;
            e.size = d.size;
            e.fileName = d.name;
            e.description = d.text;
            exportFiles(true, e, true, archive->second);
            continue;
        }
        if (d.mainRow >= 0) {
            e.path = d.mainPath;
            e.tag = 0;
            e.size = d.size;
            e.fileName = d.name;
            e.description = d.text;
            exportFiles(false, e, true, QStringList());
        }
        if (d.secondRow >= 0) {
            e.path = d.secondPath;
            e.tag = 4;
            e.size = 0;
            e.fileName.clear();
            e.description.clear();
            exportFiles(false, e, true, QStringList());
        }
        if (!d.previewPath.isEmpty()) {
            e.path = d.previewPath;
            e.tag = 6;
            e.size = 0;
            e.fileName.clear();
            e.description.clear();
            exportFiles(false, e, true, QStringList());
        }
        if (d.thumbnailPaths.isEmpty()) {
            ThumbnailJobRef job(new ThumbnailJob);
            job->rowId = d.mainRow >= 0 ? d.mainRow : d.linkedRow;
            job->description = d;
            job->folder = request.folder;
            job->ownerId = request.ownerId;
            job->projectId = request.projectId;
            if ((d.mainRow >= 0 || d.linkedRow >= 0) && !d.text.isEmpty()) {
                ExportEntry waiting = entryOf(request, message, d);
                waiting.tag = d.mainRow >= 0 ? 0 : 5;
                waiting.description = d.text;
                thumbnailExports.append(waiting);
            }
            jobs.append(job);
        } else {
            for (int i = 0; i < d.thumbnailPaths.size(); ++i) {
                e.path = d.thumbnailPaths[i];
                e.tag = i + 1;
                e.size = 0;
                e.fileName.clear();
                e.description.clear();
                exportFiles(false, e, false, QStringList());
            }
        }
    }
    if (!jobs.isEmpty())
        requestExportThumbnails(jobs);
    thumbCreator->processQueue();
}

void IFaceDurno::exportThumbnailJobs(const QList<ThumbnailJobRef>& jobs)
{
    if (!cacheManager)
        return;
    QList<ThumbnailJobRef> ready;
    for (const ThumbnailJobRef& job : jobs) {
        const int task = cacheManager->idMap ? cacheManager->idMap->localId(job->ownerId) : 0;
        const qint64 project = task > 0 ? cacheManager->taskProjectId(task) : -2;
        if (project > 0)
            job->projectId = project;
        if (cacheManager->projectUniverseId(job->projectId) < 0) {
            pendingExportRefs.append(job);
            waitForUniverses();
        } else {
            ready.append(job);
        }
    }
    if (!ready.isEmpty())
        requestExportThumbnails(ready);
    thumbCreator->processQueue();
}

void IFaceDurno::exportFiles(bool archive, const ExportEntry& entry, bool checkStored, const QStringList& files)
{
    if (!client)
        return;
    exportQueue.append(entry);
    try {
        const int unid = wireUniverse(cacheManager ? cacheManager->projectUniverseId(entry.projectId) : -2);
        QString dest = entry.folder;
        if (dest.startsWith(QLatin1Char('/')))
            dest.remove(0, 1);
        const Vimu::Ref<IDurno::ExportDelegate> delegate(new ExportDelegate(selfPointer, entry.toParams()));
        Vimu::Ref<IDurno::Export> exp;
        if (archive) {
            QString base = entry.path;
            base.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (!base.endsWith(QLatin1Char('/')))
                base += QLatin1Char('/');
            std::vector<String> names;
            for (QString file : files) {
                file.replace(QLatin1Char('\\'), QLatin1Char('/'));
                file.remove(base);
                names.push_back(qStringToVimuString(file));
            }
            Vimu::printInfo(qStringToVimuString(
                QStringLiteral("Export of archive %1 from %2 to durnavel is started").arg(base, dest)));
            exp = client->createExportMulti(delegate, qStringToVimuString(dest), unid,
                                            qStringToVimuString(entry.fileName), names,
                                            Vimu::Path(qStringToVimuString(entry.path)), 6);
        } else {
            if (checkStored && cacheManager && cacheManager->cacheFiles) {
                const QPair<QString, qint64> stored = cacheManager->cacheFiles->fileState(CacheFiles::Files, entry.path);
                if (!stored.first.isEmpty() && stored.second != 0
                    && stored.second == QFileInfo(entry.path).lastModified().toSecsSinceEpoch()) {
                    Vimu::printInfo(qStringToVimuString(
                        QStringLiteral("File %1 from %2 already exists in Durnavel").arg(entry.path, dest)));
                    exportFinished(stored.first, entry.path, entry.toParams());
                    return;
                }
            }
            Vimu::printInfo(
                qStringToVimuString(QStringLiteral("Export of file %1 from %2 is started").arg(entry.path, dest)));
            exp = client->createExportSingle(delegate, qStringToVimuString(dest), unid,
                                             Vimu::Path(qStringToVimuString(entry.path)), checkStored);
        }
        exp->setAttemptLimit(10);
        exp->setDropWhenFinished(false);
        Vimu::printInfo(String("Export of id %1 is started").a(exp->id()));
    } catch (const Vimu::Error& e) {
        showError(tr("Export of file failed"), e);
        exportQueue.removeLast();
        if (Statistics::XmlStatistics* doc = usageStatistics(); doc && statisticsEnabled(*doc))
            countExportError(statisticsToday(*doc).errors, e.code());
    }
}

void IFaceDurno::exportComplete(int idExport)
{
    Vimu::printInfo(String("Export of file has been complete. ID %1").a(idExport));
    Vimu::Ref<IDurno::Export> exp;
    try {
        if (!client)
            throw Vimu::Error(Vimu::Error::codeNetConnOffline, "Connection to Durnavel is off-line");
        exp = client->getExport(idExport);
        client->dropExport(idExport);
        Vimu::printInfo(String("Drop export after completing. ID %1").a(idExport));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("exportComplete"));
    }
    QVariantList params;
    if (~exp)
        if (const auto* delegate = dynamic_cast<const ExportDelegate*>(exp->delegate().obj()))
            params = delegate->params();
    try {
        if (!exp)
            throw Vimu::Error(Vimu::Error::codeDefault, qStringToVimuString(tr("Export is missing!")));
        const Vimu::Error failure = exp->error();
        if (~failure && failure.code() != 0 && failure.code() != Vimu::Error::codeInterrupted)
            throw failure;
        const QString path = vimuStringToQString(*exp->path());
        const QString hash = vimuStringToQString(hashText(exp->hash()));
        Vimu::printInfo(
            qStringToVimuString(QStringLiteral("Export of file %1 with hash %2 has been completed").arg(path, hash)));
        if (params.size() == 2 && (params[0].toString() == QLatin1String("IS_DUMP")
                                   || params[0].toString() == QLatin1String("IS_STAT"))) {
            const QString name = QFileInfo(path).fileName();
            if (params[0].toString() == QLatin1String("IS_DUMP"))
                sendDumpArchive(hash, name, params[1].toString());
            else
                sendStatisticsArchive(hash, name, params[1].toString());
            return;
        }
        exportFinished(hash, path, params);
    } catch (const Vimu::Error& e) {
        // The entry of an export that failed for good is never registered: it leaves the
        // queue, so the export timer does not wait for it forever.
        if (params.size() >= 11) {
            ExportEntry failed;
            ExportEntry::fromParams(failed, params);
            for (int i = 0; i < exportQueue.size(); ++i)
                if (exportQueue[i].hashText.isEmpty()
                    && exportQueue[i].sameAttachment(failed.messageId, failed.groupId, failed.tag)
                    && exportQueue[i].path == failed.path) {
                    exportQueue.removeAt(i);
                    break;
                }
        }
        if (e.msg().isEmpty() || e.code() == Vimu::Error::codeInterrupted)
            Vimu::printError(e, String("exportComplete"));
        else
            showError(tr("Durnavel"), e);
    }
}

void IFaceDurno::exportFinished(const QString& hash, const QString& path, const QVariantList& params)
{
    ExportEntry e;
    ExportEntry::fromParams(e, params);
    const QString local = mapped(path);
    for (ExportEntry& queued : exportQueue) {
        if (!queued.sameAttachment(e.messageId, e.groupId, e.tag) || !queued.hashText.isEmpty())
            continue;
        queued.hashText = hash;
        if (queued.size == 0)
            queued.size = QFileInfo(local).size();
        e = queued;
        if (cacheManager && cacheManager->cacheFiles) {
            cacheManager->cacheFiles->setFileState(CacheFiles::Files, local, hash,
                                                   QFileInfo(local).lastModified().toSecsSinceEpoch());
            cacheManager->cacheFiles->setFileLink(CacheFiles::Files, hash, local);
        }
        break;
    }
    if (isLocal || (zHost && ~zHost->mainConf() && zHost->mainConf()->forcedUpload.xGet() != 0)) {
        TransferRequest upload;
        upload.projectId = e.projectId;
        upload.value = -2;
        upload.hashText = hash;
        upload.path = e.folder;
        upload.persistent = upload.toTop = e.tag == 0 || e.tag == 4;
        startTransfer(1, upload, local);
    }
    exportTimer.start(500, ZoQTimer::Restart);
}

void IFaceDurno::requestExportThumbnails(const QList<ThumbnailJobRef>& jobs)
{
    try {
        // Each run writes into a fresh folder of its own (mode 0700): only files there are
        // taken from its report.
        const QString base = zHost ? zHost->tempDir() : QDir::tempPath();
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("/thumbs-XXXXXX"));
        if (!::mkdtemp(pattern.data()))
            throw Vimu::Error::lastSysErr(qStringToVimuString(QStringLiteral("Thumbnail folder in %1").arg(base)));
        const QString folder = QFile::decodeName(pattern);
        QList<ReviewFile> files;
        for (const ThumbnailJobRef& job : jobs) {
            const AttachmentDescription& d = job->description;
            ReviewFile f;
            f.messageId = cacheManager && cacheManager->idMap ? cacheManager->idMap->serverId(d.messageLocalId) : 0;
            f.groupId = d.groupId;
            f.tag = d.mainRow >= 0 ? 0 : 5;
            f.projectId = job->projectId;
            f.folder = job->folder;
            f.file = d.mainRow >= 0 ? d.mainPath : d.linkedPath;
            f.name = d.name;
            f.description = d.text;
            files << f;
        }
        const QString list = writeReviewList(folder, files);
        const int port = zHost ? zHost->channelPort() : 51051;
        thumbCreator->enqueue(QStringList{list, QStringLiteral("--mode thumb"), QStringLiteral("--fport %1").arg(port)},
                              folder);
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("requestExportThumbnails"));
    }
}
