// The update check: the server is asked for a build newer than this one, the user is offered
// its package, which comes through the storage, and the package that arrived is checked.
//
// An update package is never started from here. Once the user accepts, the package is
// copied into a folder of this user's own (0700), the copy's content is checked against the
// offered hash, and only the copy's path is shown: nothing can swap the checked file for
// another between the check and its use.
#include "ifaceDurno/ifacedurno.h"

#include "ifaceDurno/hashtext.h"

#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <vimu/datetime.h>
#include <vimu/log.h>

#include <zoclock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Vimu::String;

namespace {

constexpr int releaseQuery = 5;
// The build time of a forced check: every version offered is newer.
const char* const fixedBuildTime = "2013-08-11 15:30:29";

QVariant cell(const SqlTable::RowRef& row, int column)
{
    return ~row && row->size() > column ? row->at(column) : QVariant();
}

// Copies the file into the folder (created for this user alone when missing) under a name
// of its own, never following a link at either end; the copy's path.
QString privateCopy(const QString& source, const QString& folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        throw Vimu::Error::lastSysErr(String("update folder"), errno) << qStringToVimuString(folder);
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw Vimu::Error(Vimu::Error::codeAccessDenied, "The update folder is not this user's own")
            << qStringToVimuString(folder);
    ::chmod(dir.constData(), 0700);
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(QStringLiteral("package-XXXXXX")));
    const int out = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (out < 0)
        throw Vimu::Error::lastSysErr(String("update copy"), errno) << qStringToVimuString(folder);
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        const int failure = errno;
        ::close(out);
        ::unlink(pattern.constData());
        throw Vimu::Error::lastSysErr(String("update package"), failure) << qStringToVimuString(source);
    }
    char buffer[65536];
    bool good = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            good = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                good = false;
                break;
            }
            done += w;
        }
        if (!good)
            break;
    }
    const int failure = errno;
    ::close(in);
    if (::close(out) != 0)
        good = false;
    if (!good) {
        ::unlink(pattern.constData());
        throw Vimu::Error::lastSysErr(String("update copy"), failure) << qStringToVimuString(source);
    }
    return QFile::decodeName(pattern);
}

} // namespace

void IFaceDurno::checkUpdates(bool manual, int channel, bool fixedDate)
{
    if (!client || manualUpdateCheck)
        return;
    try {
        const QString release = zHost ? zHost->releaseText() : QString();
        const int at = static_cast<int>(release.indexOf(QLatin1String("compiled ")));
        if (at < 0)
            return;
        QString built = release.mid(at + 9);
        const int paren = static_cast<int>(built.indexOf(QLatin1Char('(')));
        if (paren >= 0)
            built.truncate(paren);
        Vimu::printInfo(qStringToVimuString(QStringLiteral("complied time is %1").arg(built)));
        const Vimu::TimeStamp stamp = Vimu::TimeStamp::fromISOStr(
            fixedDate ? String(fixedBuildTime) : qStringToVimuString(built.trimmed()));
        if (!queryReceiver)
            throw Vimu::Error(Vimu::Error::codeObjectIsClosed, "The storage client has no server receiver");
        QList<int> clusters;
        if (serverConnection) {
            const QVariantMap map = serverConnection->clusterMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                clusters << it.key().toInt();
            std::sort(clusters.begin(), clusters.end());
        }
        CSql::QueryRef query(
            new CSql::Query(CSql::WaitAnimation(), QStringLiteral("durnoCheckUpdates"), -2, clusters));
        query->addProcedure(releaseQuery, ParamList() << Param(Vimu::Variant(channel)) << Param(Vimu::Variant(stamp)));
        manualUpdateCheck = manual ? 1 : 0;
        queryReceiver->send(query, 2, false);
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("checkUpdates"));
    }
}

void IFaceDurno::offerUpdate(const SqlTable::RowRef& row)
{
    if (!client)
        return;
    try {
        if (!row || row->isEmpty() || row->at(0).isNull()) {
            Vimu::printInfo(qStringToVimuString(tr("Updates are not available.")));
            if (manualUpdateCheck && zHost)
                zHost->showInformation(tr("Checking for updates..."), tr("Updates are not available."));
        } else {
            if (!client->isConnected())
                throw Vimu::Error(Vimu::Error::codeNetConnOffline,
                                  qStringToVimuString(
                                      tr("Pellora currently is not connected to Durnavel, try to restart Pellora.")));
            const int version = cell(row, 0).toInt();
            const DurnoHost::UpdateOffer last = zHost ? zHost->lastUpdateOffer() : DurnoHost::UpdateOffer();
            const QDate lastDate = QDate::fromString(last.date.left(10), Qt::ISODate);
            const QDate today = ZoClock::today();
            if (!manualUpdateCheck && lastDate.isValid() && lastDate.daysTo(today) <= 2 && last.version == version)
                throw Vimu::Error(0, qStringToVimuString(tr("New updates are available.")));
            const QString offered = cell(row, 2).toString();
            // The key as the transfer completion names the hash.
            const QString key = vimuStringToQString(::hashText(hashFromText(qStringToVimuString(offered))));
            const QVariant released = cell(row, 3);
            const QString releaseDate = released.typeId() == QMetaType::QDate
                                            ? released.toDate().toString(Qt::ISODate)
                                            : released.toString().left(10);
            const QString news = cell(row, 4).toString();
            updatePackages.insert(key, qMakePair(releaseDate, news));
            QVariantMap window{{QStringLiteral("head"), tr("New version of Pellora is available")},
                               {QStringLiteral("news"), news}};
            if (!zHost || zHost->installType() == 1) {
                const QString local = fileNameFromHash(qStringToVimuString(key));
                if (!local.isEmpty()) {
                    offerInstall(key, local);
                } else {
                    window.insert(QStringLiteral("file"), QString());
                    window.insert(QStringLiteral("textOk"), tr("Download now"));
                    window.insert(QStringLiteral("textCancel"), tr("Later"));
                    window.insert(QStringLiteral("versionSwitchOption"), cell(row, 1).toInt() == 2 ? 2 : 1);
                    window.insert(QStringLiteral("acceptEnabled"), true);
                    if (zHost && zHost->runUpdatesWindow(window) == 1)
                        downloadUpdate(row);
                }
            } else {
                window.insert(QStringLiteral("file"),
                              tr("The automatic update can't be made.\nContact your system administrator to update "
                                 "your corporate version of Pellora client."));
                window.insert(QStringLiteral("textOk"), tr("Update"));
                window.insert(QStringLiteral("textCancel"), tr("Close"));
                window.insert(QStringLiteral("versionSwitchOption"), 1);
                window.insert(QStringLiteral("acceptEnabled"), false);
                zHost->runUpdatesWindow(window);
            }
            if (zHost)
                zHost->setLastUpdateOffer({version, today.toString(Qt::ISODate)});
        }
    } catch (const Vimu::Error& e) {
        if (e.code() == 0)
            Vimu::printInfo(e.msg());
        else
            Vimu::printError(e, String("offerUpdate"));
    }
    manualUpdateCheck = 0;
}

void IFaceDurno::offerInstall(const QString& hashValue, const QString& localPath)
{
    if (zHost && zHost->installType() != 1)
        return;
    const QPair<QString, QString> offer = updatePackages.value(hashValue.toUpper());
    const QVariantMap window{{QStringLiteral("file"), localPath},
                             {QStringLiteral("head"), tr("New version of Pellora is available")},
                             {QStringLiteral("news"), offer.second},
                             {QStringLiteral("textOk"), tr("Install now")},
                             {QStringLiteral("textCancel"), tr("Later")},
                             {QStringLiteral("versionSwitchOption"), 1},
                             {QStringLiteral("acceptEnabled"), true}};
    if (!zHost || zHost->runUpdatesWindow(window) != 1)
        return;
    try {
        // The copy is what gets checked and what the user is shown: the storage's own file
        // may change after the check, the copy in this user's folder cannot.
        const QString copy = privateCopy(localPath, QDir(zHost->tempDir()).filePath(QStringLiteral("update")));
        if (!packageMatches(hashValue, copy)) {
            QFile::remove(copy);
            return;
        }
        const QString named = QFileInfo(copy).dir().filePath(QFileInfo(localPath).fileName());
        // The checked copy takes the package's own name when that is free.
        const QString shown = !QFileInfo::exists(named) && QFile::rename(copy, named) ? named : copy;
        Vimu::printInfo(qStringToVimuString(QStringLiteral("Update package %1 is checked: %2").arg(hashValue, shown)));
        zHost->showInformation(tr("New version of Pellora is available"),
                               tr("The installation package has been checked and is ready:\n%1").arg(shown));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("offerInstall"));
    }
}
