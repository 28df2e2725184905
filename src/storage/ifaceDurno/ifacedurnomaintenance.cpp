// Crash reports and usage statistics on their way to the maker's statistics site: packed into
// an archive export of the local storage, then uploaded by hash, then removed here.
//
// Crash reports are sent only when the user agrees, and the configuration copies among them
// lose the values of their passwords, keys and tokens first. A new statistics period starts
// only once the document has been copied for sending: a failed copy keeps the counts for the
// next try.
#include "ifaceDurno/ifacedurno.h"

#include "ifaceDurno/durnodelegates.h"
#include "ifaceDurno/hashtext.h"

#include "engine/vimuqt.h"

#include <mainconf.h>

#include <vimu/log.h>

#include <zoclock.h>
#include <zostatistics.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

using Vimu::String;

namespace {

const int buttonYes = 0x00004000;
const int buttonNo = 0x00010000;

[[noreturn]] void stop(const QString& text)
{
    throw Vimu::Error(Vimu::Error::codeDefault, qStringToVimuString(text));
}

// The regular files below the folder, relative to it, links neither listed nor entered.
QStringList filesBelow(const QString& folder)
{
    QStringList names;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << base.relativeFilePath(it.next());
    return names;
}

// The non-empty ones of the names, each logged; the empty ones are left out with a warning.
std::vector<String> nonEmpty(const QString& folder, const QStringList& names, const char* emptyLine,
                             const char* addedLine)
{
    std::vector<String> kept;
    for (const QString& name : names) {
        if (QFileInfo(QDir(folder).filePath(name)).size() < 1) {
            Vimu::printWarning(qStringToVimuString(QString::fromLatin1(emptyLine).arg(name)));
            continue;
        }
        kept.push_back(qStringToVimuString(name));
        Vimu::printDebug(1, qStringToVimuString(QString::fromLatin1(addedLine).arg(name)));
    }
    return kept;
}

// Rewrites a configuration copy without its secrets; false when it could not be rewritten.
bool scrubFile(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(in.readAll());
    in.close();
    const QString clean = IFaceDurno::scrubSecrets(text);
    if (clean == text)
        return true;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(clean.toUtf8());
    return out.commit();
}

} // namespace

QString IFaceDurno::scrubSecrets(const QString& text)
{
    // Elements named for a secret: their text and their "Value" attribute go, the element
    // stays, so the copy still shows which settings were there.
    static const QString secretName =
        QStringLiteral("\\w*(?:[Pp]ass(?:word|wd)?|PASS(?:WORD)?|[Kk]ey|KEY|[Tt]oken|TOKEN|[Ss]ecret|SECRET)\\w*");
    static const QRegularExpression content(QStringLiteral("(<(%1)\\b[^>]*?(?<!/)>)(.*?)(</\\2\\s*>)").arg(secretName),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression value(QStringLiteral("(<%1\\b[^>]*?\\bValue\\s*=\\s*)(\"[^\"]*\"|'[^']*')").arg(secretName));
    QString out = text;
    out.replace(content, QStringLiteral("\\1\\4"));
    out.replace(value, QStringLiteral("\\1\"\""));
    return out;
}

QString IFaceDurno::statisticsFolder() const
{
    return (zHost ? zHost->tempDir() : QDir::tempPath()) + QStringLiteral("/stat");
}

void IFaceDurno::exportMaintenance(const QString& kind, const QString& folder, const QString& archive,
                                   const char* storage, const std::vector<String>& names)
{
    const Vimu::Ref<IDurno::ExportDelegate> delegate(new ExportDelegate(selfPointer, QVariantList{kind, folder}));
    const Vimu::Ref<IDurno::Export> exp =
        client->createExportMulti(delegate, String(storage), 0, qStringToVimuString(archive), names,
                                  Vimu::Path(qStringToVimuString(folder)), 6);
    if (!exp)
        return;
    exp->setAttemptLimit(3);
    // The completion drops it.
    exp->setDropWhenFinished(false);
    Vimu::printInfo(String("Export of %1 dump file is started. ID %2.").a(qStringToVimuString(archive)).a(exp->id()));
}

void IFaceDurno::uploadCrashDumps()
{
    if (!client)
        return;
    try {
        const QString folder = zHost ? zHost->crashFolder() : QString();
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            Vimu::printInfo(qStringToVimuString(QStringLiteral("Directory for dump files %1 is not exist").arg(folder)));
            return;
        }
        Vimu::printInfo(qStringToVimuString(QStringLiteral("Dump directory %1").arg(folder)));
        const QStringList names = filesBelow(folder);
        if (names.isEmpty()) {
            Vimu::printInfo(String("Dump files are not exists"));
            return;
        }
        QString listed = QStringLiteral("\n");
        for (const QString& n : names)
            listed += n + QLatin1Char('\n');
        Vimu::printInfo(qStringToVimuString(
            QStringLiteral("Dump files %1").arg(listed + QStringLiteral("count: %1").arg(names.size()))));
        if (!client->isConnected())
            stop(QStringLiteral("Pellora is disconnected from Durnavel dump"));
        if (conf()->storageDataUrl.xGet().isEmpty())
            stop(QStringLiteral("Site for send crash dump no set"));
        const int answer = zHost ? zHost->askQuestion(tr("Pellora"),
                                                      tr("Previous Pellora session exited incorrectly.\n Send the "
                                                         "bug-report to the developers?"),
                                                      {{buttonYes, tr("Yes")}, {buttonNo, tr("No")}}, buttonYes)
                                 : buttonNo;
        if (answer == buttonNo) {
            removeDumpFiles(folder);
            return;
        }
        const std::vector<String> archived =
            nonEmpty(folder, names, "Dump file %1 is empty", "dump file %1 is added to export list");
        if (archived.empty())
            return;
        for (const String& n : archived) {
            const QString name = vimuStringToQString(n);
            if (name.contains(QLatin1String(".conf")) && !scrubFile(QDir(folder).filePath(name)))
                stop(QStringLiteral("Dump file %1 could not be cleared of its secrets").arg(name));
        }
        const QString archive = QStringLiteral("pellora_win64_%1_%2_dump.zip")
                                    .arg(zHost ? zHost->buildNumber() : 0)
                                    .arg(ZoClock::now().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss")));
        exportMaintenance(QStringLiteral("IS_DUMP"), folder, archive, "Pellora-crash-dump", archived);
    } catch (const Vimu::Error& e) {
        if (!e.msg().isEmpty())
            Vimu::printWarning(e, String("uploadCrashDumps"));
    }
}

void IFaceDurno::uploadStatistics()
{
    if (!client)
        return;
    try {
        Statistics::XmlStatistics* doc = usageStatistics();
        if (!doc || !isStatisticsSendDue(*doc))
            return;
        doc->xStore();
        if (!client->isConnected())
            stop(QStringLiteral("Pellora is disconnected"));
        if (conf()->storageDataUrl.xGet().isEmpty())
            stop(QStringLiteral("Site for send stat no set"));
        const QString folder = statisticsFolder();
        if (!QDir().mkpath(folder))
            stop(QStringLiteral("Statistic temporary path - %1 - created error").arg(folder));
        const Vimu::Path personal = conf()->xFindPersonalCfg(true);
        const QString configFolder = (*personal).isEmpty() ? QString() : vimuStringToQString(*personal.parentDir());
        if (configFolder.isEmpty())
            stop(QStringLiteral("Directory config - %1 - is empty").arg(folder));
        const QString source = QDir(configFolder).filePath(QStringLiteral("statistics.personal.conf"));
        const QString snapshot =
            folder + QStringLiteral("/statistics%1.xml").arg(ZoClock::now().toString(QStringLiteral("_yyyyMMdd_hhmmss")));
        if (QFileInfo(source).isFile() && QFile::copy(source, snapshot)
            && QFileInfo(snapshot).size() == QFileInfo(source).size()) {
            // Only now are the counts safe in the snapshot.
            restartStatistics(*doc);
        } else {
            Vimu::printWarning(qStringToVimuString(
                QStringLiteral("Statistics %1 could not be copied: the period goes on").arg(source)));
        }
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        if (names.isEmpty())
            stop(QStringLiteral("Stats file does not exist"));
        const std::vector<String> archived =
            nonEmpty(folder, names, "Stat file %1 is empty", "stat file %1 is added to export list");
        if (archived.empty())
            return;
        const QString archive = QStringLiteral("pellora__%1_stat.zip")
                                    .arg(ZoClock::now().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss")));
        exportMaintenance(QStringLiteral("IS_STAT"), folder, archive, "Pellora-stats", archived);
    } catch (const Vimu::Error& e) {
        if (!e.msg().isEmpty())
            Vimu::printWarning(e, String("uploadStatistics"));
    }
}

void IFaceDurno::removeDumpFiles(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    // Links go as links; nothing they lead to is touched.
    if (!QDir(folder).removeRecursively())
        Vimu::printWarning(qStringToVimuString(QStringLiteral("Dump file %1 removing is failed").arg(folder)));
}

void IFaceDurno::sendArchive(bool dump, const QString& hashValue, const QString& fileName, const QString& folder)
{
    try {
        const tcrypt::Hash hash = hashFromText(qStringToVimuString(hashValue));
        const String site = conf()->storageDataUrl.xGet();
        if (site.isEmpty())
            stop(dump ? QStringLiteral("Site for send crash dump no set") : QStringLiteral("Site for send statistics no set"));
        Vimu::printInfo(qStringToVimuString(
            (dump ? QStringLiteral("Uploading dump file %1 is started") : QStringLiteral("Uploading stats file %1 is started"))
                .arg(fileName)));
        if (!client)
            throw Vimu::errNetConnOffline("Connection to Durnavel is off-line");
        client->requestTransfer(IDurno::dirUpload, hash, String(dump ? "Pellora-crash-dump" : "Pellora-stats"), {site},
                                true, false);
        if (folder.isEmpty())
            return;
        if (dump)
            removeDumpFiles(folder);
        else if (QFileInfo(folder).isDir() && !QDir(folder).removeRecursively())
            Vimu::printWarning(qStringToVimuString(QStringLiteral("Statistics folder %1 removing is failed").arg(folder)));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String(dump ? "sendDumpArchive" : "sendStatisticsArchive"));
    }
}

void IFaceDurno::sendDumpArchive(const QString& hashValue, const QString& fileName, const QString& folder)
{
    sendArchive(true, hashValue, fileName, folder);
}

void IFaceDurno::sendStatisticsArchive(const QString& hashValue, const QString& fileName, const QString& folder)
{
    sendArchive(false, hashValue, fileName, folder);
}
