// Installation of downloaded plug-in packages and of the file-share module's package.
//
// Packages come from the server, so nothing of them is trusted: the arrived file must have
// the content hash the server announced, a package name must be one folder name, the
// archive is unpacked within caps into a staging folder beside its destination, and only a
// complete unpacking replaces the installed folder. A failure leaves the installed plug-in
// as it was and is reported with the other update messages. Folders are removed only inside
// the user's plug-in folders, without following links.
#include "ostrivaneconf.h"
#include "pyupdates_p.h"

#include "pyconfig.h"
#include "pyhost.h"
#include "pytext_p.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/path.h>
#include <vimu/tcrypt.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString configDir()
{
    return toQString(*Vimu::Path::userLocalConfigDir());
}

int systemRename(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

PyPlugins::FolderRename& folderRename()
{
    static PyPlugins::FolderRename rename = systemRename;
    return rename;
}

// The path with its folder resolved and its last component kept as it is: a link there is
// the link itself, never its target.
QString resolvedKeepingLast(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    if (parent.isEmpty())
        return QString();
    return parent + QLatin1Char('/') + info.fileName();
}

// Removes the tree below and including the folder without following any link: a link is
// removed as a link.
bool removeTreeNoFollow(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(name.constData()) == 0;
    QDir folder(path);
    bool ok = true;
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& entry : entries)
        ok = removeTreeNoFollow(path + QLatin1Char('/') + entry) && ok;
    return ::rmdir(name.constData()) == 0 && ok;
}

bool sameHash(const QString& expected, const QString& actual)
{
    if (expected.isEmpty() || actual.isEmpty())
        return false;
    try {
        return tcrypt::Hash(toVimu(expected.trimmed()), Vimu::Base16) == tcrypt::Hash(toVimu(actual), Vimu::Base16);
    } catch (const Vimu::Error& error) {
        Vimu::printWarning(error, Vimu::String("Package hash ") + toVimu(expected));
        return false;
    }
}

// "<folder>.<tag>-<n>" beside the folder, free at the time of asking.
QString siblingName(const QString& folder, const QString& tag, qint64 n)
{
    return folder + QLatin1Char('.') + tag + QLatin1Char('-') + QString::number(n);
}

} // namespace

void PyPlugins::setFolderRenameForTests(FolderRename rename)
{
    folderRename() = rename ? rename : systemRename;
}

QString PyPlugins::installFolder(int universeId, const QString& packageName)
{
    const Vimu::Path path = Vimu::Path::userLocalConfigDir() / "plugins" /
                            Vimu::String(QStringLiteral("u_%1").arg(universeId).toUtf8().constData()) /
                            toVimu(packageName);
    return toQString(*path);
}

QString PyPlugins::ostrivaneFolder()
{
    return toQString(*(Vimu::Path::userLocalConfigDir() / "costrivane"));
}

bool PyPlugins::isSafePackageName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool PyPlugins::isRemovableFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString root = QFileInfo(configDir()).canonicalFilePath();
    const QString path = resolvedKeepingLast(folder);
    if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/')))
        return false;
    const QStringList parts = path.mid(root.size() + 1).split(QLatin1Char('/'));
    // The module's folder, or one of its staged or moved-aside siblings.
    if (parts.size() == 1)
        return parts[0] == QLatin1String("costrivane") || parts[0].startsWith(QLatin1String("costrivane."));
    static const QRegularExpression universe(QStringLiteral("^u_-?\\d+$"));
    return parts.size() >= 3 && parts[0] == QLatin1String("plugins") && universe.match(parts[1]).hasMatch() &&
           !parts.contains(QString()) && !parts.contains(QLatin1String(".")) && !parts.contains(QLatin1String(".."));
}

bool PyPlugins::removePluginFolder(const QString& folder)
{
    if (!folder.isEmpty() && !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink())
        return true;
    if (!isRemovableFolder(folder)) {
        Vimu::printWarning(Vimu::String("Plugin folder is not removed: %1").a(toVimu(folder)));
        return false;
    }
    if (!removeTreeNoFollow(resolvedKeepingLast(folder))) {
        Vimu::printWarning(Vimu::String("Plugin folder could not be removed: %1").a(toVimu(folder)));
        return false;
    }
    return true;
}

QString PyPlugins::fileContentHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Whole 32-byte blocks for all but the last chunk, as the file storage reads files.
    constexpr qint64 chunk = 131072;
    tcrypt::Hash hash;
    QByteArray buffer(chunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), chunk);
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        hash.go(buffer.constData(), static_cast<std::uint64_t>(got));
        if (got < chunk)
            break;
    }
    return toQString(hash.asStr(Vimu::Base16));
}

template <class Done> void PyPlugins::unpackArchive(const QString& archive, const QString& folder, Done done)
{
    const PyHost* host = &pyHost();
    const qint64 entries = pluginsConfig ? pluginsConfig->archiveMaxEntries.xGet() : 0;
    const qint64 bytes = pluginsConfig ? pluginsConfig->archiveMaxBytes.xGet() : 0;
    whenFinished(this,
                 runOnGlobalPool<bool>([host, archive, folder, entries, bytes] {
                     return host->extractArchive(archive, folder, entries, bytes);
                 }),
                 false, std::move(done));
}

void PyPlugins::downloadFinished(int requestId, const QString& hash, const QString& localPath)
{
    try {
        if (!pyHost().hasSession())
            return;
        if (requestId >= 0)
            installPluginPackage(requestId, hash, localPath);
        else
            installOstrivanePackage(hash, localPath);
    } catch (const Vimu::Error& error) {
        Vimu::printError(error, Vimu::String());
    }
}

void PyPlugins::uploadFinished(int, const QString&, const QString&)
{
}

void PyPlugins::installPluginPackage(int requestId, const QString&, const QString& localPath)
{
    const PendingDownload pending = pendingDownloads.value(requestId, PendingDownload{-2, -2, QString()});
    if (pending.pluginId < 0 || pending.universeId < 0)
        throw Vimu::Error("Downloading plugin disabled or not found");
    const int rowIndex = activePluginsModel ? activePluginsModel->findRowMatching(0, 4, QVariant(qlonglong(pending.pluginId)),
                                                                                  QVariant(pending.universeId))
                                            : -2;
    if (rowIndex < 0)
        throw Vimu::Error("Downloading plugin not found");
    const Caches::Data row = rowOf(activePluginsModel, rowIndex);
    const QString package = cellOf(row, 1).toString();
    const QString title = cellOf(row, 2).toString();

    QString refusal;
    if (!isSafePackageName(package))
        refusal = QStringLiteral("the package name \"%1\" is refused").arg(package);
    else if (!sameHash(pending.hash, fileContentHash(localPath)))
        refusal = QStringLiteral("the package does not match its hash");
    if (!refusal.isEmpty()) {
        Vimu::printWarning(Vimu::String("Plugin %1 is not installed: %2").a(toVimu(title)).a(toVimu(refusal)));
        updateMessages.append(tr("Plugin \"%1\" could not be installed: %2").arg(title, refusal));
        pendingDownloads.remove(requestId);
        if (pendingOstrivaneVersion.isNull() && pendingDownloads.isEmpty())
            updatePlugins();
        return;
    }

    const QString folder = installFolder(pending.universeId, package);
    const QString staging = siblingName(folder, QStringLiteral("staging"), requestId);
    removePluginFolder(staging);
    unpackArchive(localPath, staging, [this, staging, folder, row, requestId](bool unpacked) {
        finishPluginInstall(unpacked, staging, folder, row, requestId);
    });
}

void PyPlugins::finishPluginInstall(bool unpacked, const QString& staging, const QString& folder,
                                    const Caches::Data& row, int requestId)
{
    const QString title = cellOf(row, 2).toString();
    if (!pendingDownloads.contains(requestId)) {
        // Switched off, or all plug-ins turned off, while it was unpacked.
        removePluginFolder(staging);
        return;
    }
    QString failure;
    if (!unpacked) {
        failure = QStringLiteral("the archive could not be unpacked");
    } else {
        // The old installation: the entry's folder, which may differ from the new one.
        QString oldPath;
        if (pluginsConfig) {
            const int index = indexOf(QVariant(qlonglong(cellOf(row, 0).toLongLong())), cellOf(row, 4).toInt());
            if (index >= 0)
                oldPath = toQString(pluginsConfig->pyplugins[index].path.xGet());
        }
        const QString aside = siblingName(folder, QStringLiteral("old"), requestId);
        const bool hadFolder = QFileInfo::exists(folder) || QFileInfo(folder).isSymLink();
        if (hadFolder && (!isRemovableFolder(folder) || folderRename()(folder, aside) != 0)) {
            failure = QStringLiteral("the installed folder could not be replaced");
        } else if (int error = folderRename()(staging, folder); error != 0) {
            failure = QStringLiteral("the new folder could not be put in place: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
            if (hadFolder)
                folderRename()(aside, folder);
        } else {
            if (hadFolder)
                removePluginFolder(aside);
            if (!oldPath.isEmpty() && QDir::cleanPath(oldPath) != QDir::cleanPath(folder) && QDir(oldPath).exists())
                removePluginFolder(oldPath);
            markUpdated(folder, row);
        }
    }
    if (!failure.isEmpty()) {
        removePluginFolder(staging);
        Vimu::printWarning(Vimu::String("Plugin %1 is not installed: %2").a(toVimu(title)).a(toVimu(failure)));
        updateMessages.append(tr("Plugin \"%1\" could not be installed: %2").arg(title, failure));
    }
    pendingDownloads.remove(requestId);
    if (pendingOstrivaneVersion.isNull() && pendingDownloads.isEmpty())
        updatePlugins();
}

void PyPlugins::installOstrivanePackage(const QString&, const QString& localPath)
{
    if (pendingOstrivaneVersion.isNull())
        return;
    const QString folder = ostrivaneFolder();
    const QString version = pendingOstrivaneVersion.toString();
    if (!sameHash(pendingOstrivaneHash, fileContentHash(localPath))) {
        Vimu::printWarning(Vimu::String("Ostrivane update failed!"));
        updateMessages.append(tr("Ostrivane could not be updated: the package does not match its hash"));
        pendingOstrivaneVersion.clear();
        pendingOstrivaneHash.clear();
        if (pendingDownloads.isEmpty())
            updatePlugins();
        return;
    }
    const QString staging = siblingName(folder, QStringLiteral("staging"), QDateTime::currentSecsSinceEpoch());
    removePluginFolder(staging);
    unpackArchive(localPath, staging, [this, staging, folder, version](bool unpacked) {
        finishOstrivaneInstall(unpacked, staging, folder, version);
    });
}

void PyPlugins::finishOstrivaneInstall(bool unpacked, const QString& staging, const QString& folder,
                                       const QString& version)
{
    PyHost& host = pyHost();
    bool installed = false;
    try {
        if (!unpacked || !host.hasSession())
            throw Vimu::Error("Ostrivane update failed!");
        // The old folder goes aside first; Linux renames open folders, so only a refusal
        // asks the user to close what holds it.
        const QString aside = folder + QLatin1Char('/') + QStringLiteral("..%1%2.%3")
                                           .arg(QString(QDir::separator()), QStringLiteral("costrivane"))
                                           .arg(QDateTime::currentSecsSinceEpoch());
        const QString asideName = QDir::cleanPath(aside);
        const bool hadFolder = QFileInfo::exists(folder);
        while (hadFolder) {
            const int error = folderRename()(QDir::cleanPath(QDir(folder).absolutePath()), asideName);
            if (error == 0)
                break;
            if (error != EACCES && error != EPERM && error != EBUSY)
                throw Vimu::Error(Vimu::String("Ostrivane folder could not be moved: %1").a(Vimu::String(std::strerror(error))));
            const int answer =
                host.askQuestion(QStringLiteral("Ostrivane folder is locked"),
                                 QStringLiteral("Please close all related applications before proceeding.\nRetry?"),
                                 0x00004000 | 0x00400000, 0x00004000); // Yes | Cancel, Yes
            if (answer != 0x00004000)
                throw Vimu::Error("Ostrivane update installation was cancelled (old folder is not writable).");
        }
        if (const int error = folderRename()(staging, folder); error != 0) {
            if (hadFolder)
                folderRename()(asideName, folder);
            throw Vimu::Error(Vimu::String("Ostrivane folder could not be put in place: %1").a(Vimu::String(std::strerror(error))));
        }
        if (hadFolder)
            removePluginFolder(asideName);
        installed = true;

        if (pluginsConfig) {
            const QList<int> universes = OstrivaneConf().builtinUniverses();
            auto& stored = pluginsConfig->ostrivane_plugin.unids;
            QSet<int> storedSet;
            for (int i = 0; i < stored.xSize(); ++i)
                storedSet.insert(stored[i].xGet());
            if (storedSet != QSet<int>(universes.begin(), universes.end())) {
                stored.xReset();
                for (const int universe : universes)
                    stored.xAppend().xSet(universe);
            }
            pluginsConfig->ostrivane_plugin.version.xSet(toVimu(version));
            pluginsConfig->ostrivane_plugin.path.xSet(toVimu(folder));
            storeConfig();
        }
        const QString date =
            QDateTime::fromString(version, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toString(QStringLiteral("yyyy-MM-dd"));
        updateMessages.append(tr("Ostrivane has been updated to %1 version").arg(date));
    } catch (const Vimu::Error& error) {
        if (!installed)
            removePluginFolder(staging);
        Vimu::printWarning(error, Vimu::String());
        if (error.msg() != Vimu::String("Ostrivane update installation was cancelled (old folder is not writable)."))
            updateMessages.append(tr("Ostrivane could not be updated: %1").arg(toQString(error.msg())));
    }
    pendingOstrivaneVersion.clear();
    pendingOstrivaneHash.clear();
    if (pendingDownloads.isEmpty())
        updatePlugins();
}
