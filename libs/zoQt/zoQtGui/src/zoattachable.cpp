// The check every attachment goes through before it is added.
#include "zoattachable.h"

#include "zofiles.h"
#include "zomessages.h"
#include "zostyleicon.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ZoAttachable", text); }

void warnAboutSkipped(const QStringList& skipped)
{
    const QString first = skipped.size() == 1 ? tr("%1 file is empty.").arg(QFileInfo(skipped.first()).fileName())
                                              : tr("Some files are empty.");
    const QString text = first + QLatin1Char('\n') + tr("You can not attach empty files. This files are are skipped.");
    showListMessage(nullptr, tr("Add files"), text, fileNamesOf(skipped), tr("Empty files"),
                    stylePixmap(QStringLiteral(":/style/wh_answers.png"), QSize(), 0, false));
}

} // namespace

QStringList filterAttachableFiles(const QStringList& paths, bool warn)
{
    QStringList kept;
    QStringList skipped;
    for (const QString& path : paths) {
        // A path that cannot be read counts as empty.
        if ((!path.isEmpty() && QFileInfo(path).isDir()) || fileSizeOf(path) != 0)
            kept.append(path);
        else
            skipped.append(path);
    }
    if (warn && !skipped.isEmpty())
        warnAboutSkipped(skipped);
    return kept;
}
