#include "ifaceDurno/thumblist.h"

#include "engine/vimuqt.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using Vimu::String;

namespace {

// A file of the run: inside its folder, and no link.
bool insideRun(const QString& path, const QString& runFolder)
{
    const QFileInfo info(path);
    if (path.isEmpty() || info.isSymLink() || !info.isFile())
        return false;
    const QString canonical = info.canonicalFilePath();
    const QString folder = QFileInfo(runFolder).canonicalFilePath();
    return !folder.isEmpty() && canonical.startsWith(folder + QLatin1Char('/'));
}

ExportEntry entryOf(const QJsonObject& row, const QString& path, int tag)
{
    ExportEntry e;
    e.path = path;
    e.messageId = row.value(QLatin1String("message")).toVariant().toLongLong();
    e.groupId = row.value(QLatin1String("group")).toInt(-2);
    e.tag = tag;
    e.projectId = row.value(QLatin1String("project")).toVariant().toLongLong();
    e.folder = row.value(QLatin1String("folder")).toString();
    return e;
}

} // namespace

QString writeReviewList(const QString& runFolder, const QList<ReviewFile>& files)
{
    QJsonArray list;
    for (const ReviewFile& f : files)
        list.append(QJsonObject{{"message", QString::number(f.messageId)},
                                {"group", f.groupId},
                                {"tag", f.tag},
                                {"project", QString::number(f.projectId)},
                                {"folder", f.folder},
                                {"file", f.file},
                                {"name", f.name},
                                {"description", f.description}});
    const QString path = runFolder + QStringLiteral("/review.json");
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(QJsonDocument(QJsonObject{{"output", runFolder}, {"files", list}}).toJson()) < 0 || !out.commit())
        throw Vimu::Error(Vimu::Error::codeGeneralSystemFailure,
                          qStringToVimuString(QStringLiteral("Review list %1 not written: %2").arg(path, out.errorString())));
    return path;
}

void readThumbnailList(const QString& path, const QString& runFolder, QList<ExportEntry>& waiting,
                       QList<ExportEntry>& exports, QList<MediaInfo>& media)
{
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Get thumbs and pdf from lista %1").arg(path)));
    try {
        if (!insideRun(path, runFolder))
            throw Vimu::Error(Vimu::Error::codeAccessDenied,
                              qStringToVimuString(QStringLiteral("Thumbnail list %1 is not of its run").arg(path)));
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw Vimu::Error(Vimu::Error::codeFileNotFound, qStringToVimuString(path));
        QJsonParseError parsed{};
        const QJsonDocument doc = QJsonDocument::fromJson(in.read(4 * 1024 * 1024), &parsed);
        if (parsed.error != QJsonParseError::NoError || !doc.isObject())
            throw Vimu::Error(Vimu::Error::codeFormatError, qStringToVimuString(parsed.errorString()));
        for (const QJsonValue value : doc.object().value(QLatin1String("rows")).toArray()) {
            const QJsonObject row = value.toObject();
            const QJsonArray thumbs = row.value(QLatin1String("thumbs")).toArray();
            const QString pdf = row.value(QLatin1String("pdf")).toString();
            if (thumbs.isEmpty() && pdf.isEmpty())
                throw Vimu::Error(Vimu::Error::codeFileNotFound, "Thumbs do not have file");
            int position = 0;
            for (const QJsonValue thumb : thumbs) {
                ++position;
                const QString file = thumb.toString();
                if (!insideRun(file, runFolder)) {
                    Vimu::printWarning(qStringToVimuString(
                        QStringLiteral("Thumbnail %1 is outside its run's folder: ignored").arg(file)));
                    continue;
                }
                exports << entryOf(row, file, position);
            }
            if (!pdf.isEmpty()) {
                if (insideRun(pdf, runFolder))
                    exports << entryOf(row, pdf, 6);
                else
                    Vimu::printWarning(qStringToVimuString(
                        QStringLiteral("Document preview %1 is outside its run's folder: ignored").arg(pdf)));
            }
            MediaInfo info;
            info.messageId = row.value(QLatin1String("message")).toVariant().toLongLong();
            info.groupId = row.value(QLatin1String("group")).toInt(-2);
            info.tag = row.value(QLatin1String("tag")).toInt();
            info.fps = row.value(QLatin1String("fps")).toInt();
            info.frames = row.value(QLatin1String("frames")).toVariant().toLongLong();
            info.text = row.value(QLatin1String("description")).toString();
            for (int i = 0; i < waiting.size(); ++i) {
                if (waiting[i].sameAttachment(info.messageId, info.groupId, info.tag)) {
                    if (info.text.isEmpty())
                        info.text = waiting[i].description;
                    waiting.removeAt(i);
                    break;
                }
            }
            if ((info.frames > 0 && info.fps > 1) || !info.text.isEmpty())
                media << info;
        }
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("readThumbnailList"));
    }
}
