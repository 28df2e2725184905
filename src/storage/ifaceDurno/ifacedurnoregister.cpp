// Registration of exported attachments on the server: the export timer's batch of new
// attachments with the rewrite of the messages' image links, the thumbnails that the media
// review program reports, their media descriptions, and the receiver of the answers.
#include "ifaceDurno/ifacedurno.h"

#include "ifaceDurno/creatorthumbs.h"
#include "ifaceDurno/thumblist.h"

#include "cachemanager.h"
#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <vimu/log.h>

#include <zovariants.h>

#include <QRegularExpression>
#include <QUrl>

using Vimu::String;

namespace {

CSql::QueryRef newBatch()
{
    return CSql::QueryRef(new CSql::Query(CSql::WaitAnimation(), QStringLiteral("durnoRegister")));
}

} // namespace

QString IFaceDurno::rewriteImageLinks(const QString& text, const QMap<QString, QString>& links)
{
    QString out = text;
    for (auto it = links.constBegin(); it != links.constEnd(); ++it) {
        const QRegularExpression image(QStringLiteral("!\\[%1\\]\\([^\\)]+\\)").arg(QRegularExpression::escape(it.key())));
        const QString replacement =
            QStringLiteral("![%1](%2)").arg(QUrl::fromLocalFile(it.key()).fileName(QUrl::FullyDecoded), it.value());
        // Built piece by piece: the replacement is text, never a pattern with back-references.
        QString rewritten;
        qsizetype from = 0;
        QRegularExpressionMatchIterator matches = image.globalMatch(out);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            rewritten += out.mid(from, m.capturedStart() - from);
            rewritten += replacement;
            from = m.capturedEnd();
        }
        rewritten += out.mid(from);
        out = rewritten;
    }
    return out;
}

void IFaceDurno::registerExports()
{
    if (exportQueue.isEmpty() || !cacheManager)
        return;
    CSql::QueryRef batch = newBatch();
    QMap<int, QMap<QString, QString>> links;
    QList<ExportEntry> sent;
    for (int i = 0; i < exportQueue.size();) {
        const ExportEntry e = exportQueue[i];
        if (e.hashText.isEmpty()) {
            ++i;
            continue;
        }
        const QString base = serverConnection ? serverConnection->thumbnailUrl(static_cast<quint64>(e.projectId)) : QString();
        QString key = QUrl::fromLocalFile(e.path).toLocalFile();
        key.replace(QLatin1String("["), QLatin1String("\\[")).replace(QLatin1String("]"), QLatin1String("\\]"));
        const QString link = QStringLiteral("%1?hash=%2&pid=%3").arg(base, e.hashText).arg(e.projectId);
        const int message = cacheManager->idMap ? cacheManager->idMap->localId(e.messageId) : 0;
        if (!key.isEmpty())
            links[message][key] = link;
        batch->addProcedure(704, ParamList() << Param(Vimu::Variant(static_cast<long long>(e.messageId)))
                                             << Param(Vimu::Variant(e.groupId))
                                             << Param(Vimu::Variant(qStringToVimuString(e.hashText)))
                                             << Param(Vimu::Variant(e.tag))
                                             << Param(Vimu::Variant(static_cast<long long>(e.size)))
                                             << Param(Vimu::Variant(qStringToVimuString(e.fileName)))
                                             << Param(Vimu::Variant(qStringToVimuString(e.description)))
                                             << Param(Vimu::Variant(e.option)));
        sent << e;
        exportQueue.removeAt(i);
    }
    for (auto m = links.constBegin(); m != links.constEnd(); ++m) {
        const RowRef row = cacheManager->messageRows ? cacheManager->messageRows->row(m.key()) : RowRef();
        if (!row)
            continue;
        const QString old = row->value(7).toString();
        const QString rewritten = rewriteImageLinks(old, m.value());
        if (rewritten == old)
            continue;
        const QByteArray utf8 = rewritten.toUtf8();
        Vimu::Variant extra;
        try {
            extra = variantFromQVariant(row->value(16));
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("eventSetText"));
        }
        batch->addProcedure(606, ParamList() << Param(Vimu::Variant(static_cast<long long>(
                                                   cacheManager->idMap ? cacheManager->idMap->serverId(m.key()) : 0)))
                                             << Param(Vimu::Variant(String::fromUtf8(utf8.constData(), static_cast<int>(utf8.size()))))
                                             << Param(extra));
    }
    if (!batch->procedures.isEmpty())
        sendBatch(batch, sent);
}

void IFaceDurno::sendBatch(const CSql::QueryRef& batch, const QList<ExportEntry>& registering)
{
    if (!queryReceiver)
        throw Vimu::Error(Vimu::Error::codeObjectIsClosed, "The storage client has no server receiver");
    registrations.append(Registration{batch, -2, registering});
    const int tag = queryReceiver->send(batch, 2, false);
    for (Registration& r : registrations)
        if (r.query.obj() == batch.obj())
            r.tag = tag;
    if (zHost)
        zHost->requestRefresh();
}

void IFaceDurno::registrationAnswered(int tag, const CSql::QueryRef& query, const Vimu::Error* failure)
{
    for (int i = 0; i < registrations.size(); ++i) {
        const Registration& r = registrations[i];
        if (!(query ? r.query.obj() == query.obj() : r.tag == tag))
            continue;
        const QList<ExportEntry> entries = r.entries;
        registrations.removeAt(i);
        if (!failure)
            return;
        // The server did not take them: they wait in the queue for the timer's next pass,
        // and the user learns of it (one box every 2 seconds at most).
        for (int k = entries.size() - 1; k >= 0; --k)
            exportQueue.prepend(entries[k]);
        if (!entries.isEmpty())
            exportTimer.start(500, ZoQTimer::Restart);
        if (!errorNoticeTimer.isActive()) {
            errorNoticeTimer.start(2000, ZoQTimer::Restart);
            showError(tr("Durnavel"), *failure);
        } else {
            Vimu::printError(*failure, String("Registration of attachments"));
        }
        return;
    }
}

Vimu::Variant IFaceDurno::QueryObj::result(int tag, const SqlTableRef& table, int queryId, const PSql::Params&)
{
    auto* sender = static_cast<QueryReceiver*>(this);
    switch (queryId) {
    case 5:
        durno->offerUpdate(!!table && !table->rows.isEmpty() ? table->rows.first() : SqlTable::RowRef());
        break;
    case 704:
        durno->registrationAnswered(tag, CSql::QueryRef(), nullptr);
        break;
    case 606:
    case 705:
        break;
    default:
        Vimu::printDebug(1, sender->objectErrorText(String("WARNING. Procedure type is not receive: %1").a(queryId)));
        break;
    }
    return Vimu::Variant();
}

void IFaceDurno::QueryObj::error(const CSql::QueryRef& query, const Vimu::Error& failure)
{
    auto* sender = static_cast<QueryReceiver*>(this);
    Vimu::printWarning(sender->objectErrorText(String("Not treated with the query error.")));
    durno->registrationAnswered(-2, query, &failure);
}

void IFaceDurno::commenceExportThumbnales(const QString& lista)
{
    thumbCreator->processQueue();
    const QString runFolder = thumbCreator->claimReport(lista);
    if (runFolder.isEmpty()) {
        Vimu::printWarning(
            qStringToVimuString(QStringLiteral("Thumbnail report %1 is of no pending run: ignored").arg(lista)));
        return;
    }
    QList<ExportEntry> entries;
    QList<MediaInfo> media;
    readThumbnailList(lista, runFolder, thumbnailExports, entries, media);
    for (const ExportEntry& e : entries)
        exportFiles(false, e, false, QStringList());
    applyMediaInfo(media);
}

void IFaceDurno::applyMediaInfo(const QList<MediaInfo>& rows)
{
    if (rows.isEmpty())
        return;
    CSql::QueryRef batch = newBatch();
    for (const MediaInfo& r : rows) {
        QString text = r.text;
        if (r.frames > 0 && r.fps > 1) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += QStringLiteral("%1 frames %2 fps").arg(r.frames).arg(r.fps);
        }
        if (text.isEmpty())
            continue;
        bool queued = false;
        for (ExportEntry& e : exportQueue)
            if (e.sameAttachment(r.messageId, r.groupId, r.tag)) {
                e.description = text;
                queued = true;
                break;
            }
        if (queued)
            continue;
        batch->addProcedure(705, ParamList() << Param(Vimu::Variant(static_cast<long long>(r.messageId)))
                                             << Param(Vimu::Variant(r.groupId)) << Param(Vimu::Variant(r.tag))
                                             << Param::null() << Param::null() << Param::null() << Param::null()
                                             << Param(Vimu::Variant(qStringToVimuString(text))));
    }
    if (!batch->procedures.isEmpty())
        sendBatch(batch, QList<ExportEntry>());
}
