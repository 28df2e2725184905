// Folder copy and removal, the temporary folder, file lists and zip extraction.
#include "zofiles.h"

#include "platform/fstree.h"
#include "platform/nofollow.h"
#include "zovalues.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/path.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>

#include <sys/stat.h>

#include <cerrno>

#include <memory>

namespace {

// Zip names without the UTF-8 flag are in the DOS code page 437; its lower half is ASCII.
constexpr char16_t kCp437High[] =
    u"\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5"
    u"\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192"
    u"\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb"
    u"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510"
    u"\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567"
    u"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580"
    u"\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229"
    u"\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0";

QString fromCp437(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        text += code < 0x80 ? QChar(code) : QChar(kCp437High[code - 0x80]);
    }
    return text;
}

constexpr unsigned long kUtf8NameFlag = 1u << 11;
constexpr int kHostUnix = 3;

void warn(const char* text) { Vimu::printWarning(Vimu::String(text)); }

enum class Placement { Inside, Outside, Nothing };

// Where an entry goes below the destination: `relative` is its cleaned path. Outside for a
// name that would leave the destination (a component "..", an absolute name, a drive
// letter); Nothing for a name that names no entry. Both slashes separate.
Placement placeEntry(const QString& name, QString& relative, bool& isFolder)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    isFolder = path.endsWith(QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path.at(1) == QLatin1Char(':')))
        return Placement::Outside;
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return Placement::Outside;
        if (part != QLatin1String("."))
            kept.append(part);
    }
    relative = kept.join(QLatin1Char('/'));
    return relative.isEmpty() ? Placement::Nothing : Placement::Inside;
}

// A link already in the destination on the entry's way would carry the write elsewhere.
bool linkOnTheWay(const QString& root, const QString& relative)
{
    QString path = root;
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        path += part;
        if (QFileInfo(path).isSymLink())
            return true;
        path += QLatin1Char('/');
    }
    return false;
}

// An archive without entries is its end record alone, which the zip reader cannot open.
bool isEmptyZip(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22 || file.size() > 22 + 0xFFFF)
        return false;
    const QByteArray head = file.read(12);
    return head.startsWith(QByteArrayLiteral("PK\x05\x06")) && head.mid(8, 4) == QByteArray(4, '\0');
}

class ZipArchive {
public:
    explicit ZipArchive(const QString& path) : zFile(unzOpen(QFile::encodeName(path).constData())) {}
    ~ZipArchive()
    {
        if (zFile)
            unzClose(zFile);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    unzFile get() const { return zFile; }

private:
    unzFile zFile;
};

// Writes the current entry into `path`; false on a read or write failure (the partial
// file stays, as a failed write leaves it).
bool extractEntry(unzFile zip, const QString& path, bool& fatal)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        warn("Could not open file");
        fatal = true;
        return false;
    }
    const QFileInfo info(path);
    if (!info.dir().exists())
        QDir().mkpath(info.path());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        warn("Could not open dest file");
        unzCloseCurrentFile(zip);
        fatal = true;
        return false;
    }
    bool ok = true;
    char buffer[8190];
    for (;;) {
        const int read = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        if (out.write(buffer, read) != read) {
            ok = false;
            break;
        }
    }
    out.close();
    // The check sum is compared on closing: damaged data counts as a failed entry.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = false;
    return ok;
}

// Whether the sizes the archive declares for its entries add up to at most `limit` bytes;
// the zip reader never writes more than an entry declares.
bool withinUnpackedSize(unzFile zip, qint64 limit)
{
    qint64 total = 0;
    for (int step = unzGoToFirstFile(zip); step != UNZ_END_OF_LIST_OF_FILE; step = unzGoToNextFile(zip)) {
        unz_file_info info;
        if (step != UNZ_OK || unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        if (static_cast<qint64>(info.uncompressed_size) > limit - total)
            return false;
        total += static_cast<qint64>(info.uncompressed_size);
    }
    return true;
}

} // namespace

void copyDirTree(const QDir& source, const QDir& target)
{
    if (!source.exists())
        throw Vimu::Error(1, toVimuString(QStringLiteral("Source directory %1 not found").arg(source.path())));
    if (!target.exists() && !QDir().mkpath(target.path()))
        throw Vimu::Error(1, toVimuString(QStringLiteral("Can not created path %1").arg(target.path())));
    for (const QString& name : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        copyDirTree(QDir(source.path() + QLatin1Char('/') + name), QDir(target.path() + QLatin1Char('/') + name));
    for (const QString& name : source.entryList(QDir::Files, QDir::Unsorted)) {
        const QString from = source.path() + QLatin1Char('/') + name;
        const QString to = target.path() + QLatin1Char('/') + name;
        if (!QFile::copy(from, to))
            throw Vimu::Error(1, toVimuString(QStringLiteral("Can not copy %1 to %2").arg(from, to)));
    }
}

QString prepareTempDir(const QString& name, int days)
{
    QString folder;
    try {
        // Others may create names in the system's temporary folder: the folder is made
        // per user and private, and one found there is used only when it is really ours.
        folder = toQString(*Vimu::Path::userPrivateTempDir(toVimuString(QStringLiteral("temp") + name)));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("temporary folder"));
        return QDir::tempPath();
    }
    if (days >= 0) {
        const QDate limit = QDate::currentDate().addDays(-days);
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time);
        for (auto it = files.crbegin(); it != files.crend(); ++it) {
            if (it->lastModified().date() >= limit)
                break;
            QFile::remove(it->filePath());
        }
    }
    return folder;
}

namespace {

QString& applicationTempValue()
{
    static QString folder;
    return folder;
}

} // namespace

QString applicationTempDir()
{
    QString& folder = applicationTempValue();
    if (folder.isEmpty())
        folder = prepareTempDir(QCoreApplication::applicationName(), 5);
    return folder;
}

void setApplicationTempDir(const QString& folder)
{
    applicationTempValue() = folder;
}

void removeDirTree(const QDir& folder, bool removeItself)
{
    ZoPlatform::removeTree(QFile::encodeName(folder.absolutePath()).toStdString(), removeItself);
}

QStringList collectFilesRecursive(const QDir& folder)
{
    QStringList files;
    if (!folder.exists())
        return files;
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        files.append(file.filePath());
    for (const QFileInfo& sub : folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        files += collectFilesRecursive(QDir(sub.filePath()));
    return files;
}

QString forwardSlashes(const QString& path)
{
    QString result = path;
    return result.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool extractZip(const QString& archivePath, const QString& destination)
{
    return extractZip(archivePath, destination, ZipLimits());
}

bool extractZip(const QString& archivePath, const QString& destination, const ZipLimits& limits)
{
    QString root = destination;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    QDir().mkpath(root);

    ZipArchive archive(archivePath);
    unzFile zip = archive.get();
    if (!zip) {
        if (isEmptyZip(archivePath))
            return true;
        warn("file not found");
        return false;
    }
    unz_global_info global;
    if (unzGetGlobalInfo(zip, &global) != UNZ_OK) {
        warn("Could not read file global info");
        return false;
    }
    if (global.number_entry == 0)
        return true;
    if (limits.maxEntries > 0 && static_cast<qint64>(global.number_entry) > limits.maxEntries) {
        warn("Too many entries in the archive");
        return false;
    }
    if (limits.maxUnpackedBytes > 0 && !withinUnpackedSize(zip, limits.maxUnpackedBytes)) {
        warn("The archive unpacks to too many bytes");
        return false;
    }
    if (unzGoToFirstFile(zip) != UNZ_OK) {
        warn("Could not read file info");
        return false;
    }

    bool result = true;
    for (;;) {
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            warn("Could not read file info");
            return false;
        }
        // The name at its real length, however long.
        QByteArray rawName(static_cast<qsizetype>(info.size_filename), Qt::Uninitialized);
        if (unzGetCurrentFileInfo(zip, &info, rawName.data(), static_cast<uLong>(rawName.size()), nullptr, 0, nullptr, 0)
            != UNZ_OK) {
            warn("Could not read file info");
            return false;
        }
        const QString name = (info.flag & kUtf8NameFlag) ? QString::fromUtf8(rawName) : fromCp437(rawName);
        const bool isLink = static_cast<int>(info.version >> 8) == kHostUnix && S_ISLNK(info.external_fa >> 16);
        bool isFolder = false;
        QString relative;
        const Placement placement = placeEntry(name, relative, isFolder);
        if (isLink) {
            Vimu::printWarning("extractZip", toVimuString(QStringLiteral("link entry skipped: %1").arg(name)));
            result = false;
        } else if (placement == Placement::Outside || (placement == Placement::Inside && linkOnTheWay(root, relative))) {
            Vimu::printWarning("extractZip", toVimuString(QStringLiteral("entry outside the destination refused: %1").arg(name)));
            result = false;
        } else if (placement == Placement::Nothing) {
            // A folder entry "./" adds nothing; a file entry without a name cannot be written.
            if (!isFolder)
                result = false;
        } else if (isFolder) {
            QDir().mkpath(root + relative);
        } else {
            bool fatal = false;
            if (!extractEntry(zip, root + relative, fatal)) {
                if (fatal)
                    return false;
                result = false;
            }
        }
        const int next = unzGoToNextFile(zip);
        if (next == UNZ_END_OF_LIST_OF_FILE)
            break;
        if (next != UNZ_OK) {
            warn("Could not read next file");
            return false;
        }
    }
    return result;
}

double fileSizeOf(const QString& path)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    return info.isFile() ? static_cast<double>(info.size()) : 0;
}

QStringList fileNamesOf(const QStringList& paths)
{
    QStringList names;
    names.reserve(paths.size());
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

QString fileNameComponent(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return QStringLiteral("_");
    QString name = text;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    return name;
}

bool openNoFollow(QFile& file, const QString& path, NoFollow how, bool* taken)
{
    if (taken)
        *taken = false;
    ZoPlatform::OpenHow platformHow = ZoPlatform::OpenHow::Read;
    QIODevice::OpenMode mode = QIODevice::ReadOnly;
    if (how == NoFollow::Replace) {
        platformHow = ZoPlatform::OpenHow::Replace;
        mode = QIODevice::WriteOnly;
    } else if (how == NoFollow::CreateNew) {
        platformHow = ZoPlatform::OpenHow::CreateNew;
        mode = QIODevice::WriteOnly;
    }
    const int fd = ZoPlatform::openNoFollow(QFile::encodeName(path).toStdString(), platformHow);
    if (fd < 0) {
        if (taken && errno == EEXIST)
            *taken = true;
        return false;
    }
    file.setFileName(path);
    return file.open(fd, mode, QFileDevice::AutoCloseHandle);
}

QString createNewFileIn(QFile& file, const QString& folder, const QString& name)
{
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    for (int n = 0; n < 1000; ++n) {
        QString candidate = name;
        if (n > 0)
            candidate = suffix.isEmpty() ? QStringLiteral("%1_%2").arg(base).arg(n)
                                         : QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(suffix);
        bool taken = false;
        const QString path = folder + QLatin1Char('/') + candidate;
        if (openNoFollow(file, path, NoFollow::CreateNew, &taken))
            return path;
        if (!taken)
            return QString();
    }
    return QString();
}
