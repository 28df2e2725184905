// The file cache: links, states, requests, pictures, link checks and format icons.
#include "cachefiles.h"

#include "filetypes.h"
#include "iconstorage.h"

#include <zoimages.h>
#include <zoproxystyle.h>
#include <zostyleicon.h>

#include <vimu/error.h>
#include <vimu/fileseq.h>
#include <vimu/log.h>
#include <vimu/path.h>

#include "engine/vimuqt.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <pthread.h>

#include <chrono>

namespace {

// A key that can hold no valid pixmap size name or path; a table made per kind is addressed
// only for kinds 0 and 1.
bool validKind(int kind)
{
    return kind == CacheFiles::Thumbnails || kind == CacheFiles::Files;
}

QString sizeName(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const QHash<QString, QString> noLinks;

} // namespace

CacheFiles::CacheFiles(QObject* parent) : QObject(parent), clock(steadyMs)
{
    linkTimer.setInterval(180000);
    for (int kind = 0; kind < 2; ++kind) {
        links << new BoundedCache<QString, QString>(5000);
        states << new BoundedCache<QString, FileState>(5000);
        images << new BoundedCache<QString, QPixmap>(sizeLimits[kind] + 1);
        formatIcons << new BoundedCache<QString, QPixmap>(100);
    }
    pool = new QThreadPool(this);
    pool->setObjectName(QStringLiteral("cacheFileLinks"));
    pool->setMaxThreadCount(2);
}

CacheFiles::~CacheFiles()
{
    // No result of a check still running may reach this object: its watchers go first.
    qDeleteAll(findChildren<QFutureWatcher<StateFileLink>*>(Qt::FindDirectChildrenOnly));
    qDeleteAll(links);
    qDeleteAll(states);
    qDeleteAll(images);
    qDeleteAll(formatIcons);
    qDeleteAll(thumbnailTables.hash());
    // A check hanging on a dead mount must not hold up shut-down: after the wait its threads
    // are left to end with the process.
    if (!pool->waitForDone(shutdownWaitMs)) {
        Vimu::printError(Vimu::Error(1, Vimu::String("File link checks still running at shut-down; left behind")),
                         Vimu::String());
        pool->setParent(nullptr);
    }
}

void CacheFiles::setFileStorage(IFaceDurno* storage)
{
    fileStorage = storage;
    linkTimer.start();
}

void CacheFiles::clear()
{
    requests.clear();
    requested.clear();
    for (auto* table : links)
        table->clear();
    for (auto* table : states)
        table->clear();
    imageKeyMaps.clear();
    linkStateMap.clear();
}

// ---- Links and states ----

void CacheFiles::setFileLink(int kind, const QString& hashText, const QString& path)
{
    if (validKind(kind))
        links[kind]->insert(hashText, path);
}

void CacheFiles::removeFileLink(int kind, const QString& hashText)
{
    if (validKind(kind) && !links[kind]->isEmpty())
        links[kind]->remove(hashText);
}

const QHash<QString, QString>& CacheFiles::linkStates(int kind) const
{
    return validKind(kind) ? links[kind]->hash() : noLinks;
}

QString CacheFiles::fileLink(int kind, const QString& hashText) const
{
    return validKind(kind) ? links[kind]->value(hashText) : QString();
}

bool CacheFiles::hasFileLink(int kind, const QString& hashText) const
{
    return validKind(kind) && links[kind]->contains(hashText);
}

void CacheFiles::setFileState(int kind, const QString& path, const QString& hashText, qint64 modified)
{
    if (validKind(kind))
        states[kind]->insert(path, qMakePair(hashText, modified));
}

CacheFiles::FileState CacheFiles::fileState(int kind, const QString& path) const
{
    if (!validKind(kind))
        return qMakePair(QString(), qint64(0));
    return states[kind]->value(path, qMakePair(QString(), qint64(0)));
}

void CacheFiles::removeFileState(int kind, const QString& path)
{
    if (validKind(kind))
        states[kind]->remove(path);
}

// ---- Requests ----

void CacheFiles::requestFile(const QString& hashText)
{
    requested.insert(hashText, clock());
}

void CacheFiles::removeRequest(const QString& hashText)
{
    requested.remove(hashText);
}

double CacheFiles::requestAge(const QString& hashText) const
{
    const qint64* asked = requested.find(hashText);
    return asked ? (clock() - *asked) / 1000.0 : -1.0;
}

void CacheFiles::keepRequest(const LookupRef& lookup)
{
    if (lookup)
        requests.insert(lookup->requestId(), lookup);
}

void CacheFiles::releaseRequest(qint64 id)
{
    requests.remove(id);
}

// ---- Pictures ----

void CacheFiles::setThumbnail(const QSize& size, qint64 id, const QImage& image)
{
    const QString name = sizeName(size);
    PixmapTable* table = thumbnailTables.value(name);
    if (!table) {
        table = new PixmapTable(sizeLimits[0] + 1);
        thumbnailTables.insert(name, table);
    }
    if (!table->contains(id))
        table->insert(id, QPixmap::fromImage(image));
}

const CacheFiles::PixmapTable* CacheFiles::thumbnails(const QSize& size) const
{
    return thumbnailTables.value(sizeName(size));
}

QPixmap CacheFiles::imagePixmap(int index, const QString& key, const QImage& image)
{
    if (const QPixmap* stored = images[index]->find(key))
        return *stored;
    const QPixmap pixmap = index == Previews ? QPixmap::fromImage(image.scaled(128, 128, Qt::KeepAspectRatio,
                                                                               Qt::SmoothTransformation))
                                             : QPixmap::fromImage(image);
    images[index]->insert(key, pixmap);
    return pixmap;
}

void CacheFiles::trimImages()
{
    for (int index = 0; index < 2; ++index) {
        if (images[index]->size() > sizeLimits[index])
            images[index]->clear();
    }
}

bool CacheFiles::isServerImageSource(const QString& source)
{
    return source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || source.startsWith(QLatin1String(":/"));
}

QPixmap CacheFiles::sourcePixmap(const QString& source, SourceOrigin origin)
{
    if (source.isEmpty())
        return QPixmap();
    if (origin == ServerSource && !isServerImageSource(source)) {
        Vimu::printDebug(1, Vimu::String("Image source refused: neither a data URI nor a resource"));
        return QPixmap();
    }
    if (const QPixmap* stored = sourcePixmaps.find(source))
        return *stored;
    // Data URIs are decoded; resources and files are read.
    const bool inline_ = source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
    const QSize size(32, 32);
    const QPixmap pixmap = QPixmap::fromImage(inline_ ? loadImage(source, QColor(), size)
                                                      : renderIconImage(source, QColor(), size, QSize()));
    sourcePixmaps.insert(source, pixmap);
    return pixmap;
}

// ---- Image keys ----

void CacheFiles::setImageKey(int messageId, const QString& url, const QString& key)
{
    QSharedPointer<QMap<QString, QString>>& map = imageKeyMaps[messageId];
    if (!map)
        map.reset(new QMap<QString, QString>);
    map->insert(url, key);
}

QString CacheFiles::imageKey(int messageId, const QString& url) const
{
    const auto it = imageKeyMaps.constFind(messageId);
    return it == imageKeyMaps.constEnd() ? QString() : (*it)->value(url);
}

QMap<QString, QString> CacheFiles::imageKeys(int messageId) const
{
    const auto it = imageKeyMaps.constFind(messageId);
    return it == imageKeyMaps.constEnd() ? QMap<QString, QString>() : **it;
}

// ---- Link checks ----

bool CacheFiles::isWindowsPath(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\")))
        return true;
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128 && path[1] == QLatin1Char(':') &&
           (path[2] == QLatin1Char('\\') || path[2] == QLatin1Char('/'));
}

QString CacheFiles::nameSuffix(const QString& path)
{
    const qsizetype slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

CacheFiles::StateFileLink CacheFiles::inspectLink(const QString& path, const QStringList& sequenceExtensions)
{
    StateFileLink state;
    // A share name or drive letter that the directory map did not turn into a local path
    // would here be a relative name in the current folder: it reads as absent.
    const Vimu::Path file(qStringToVimuString(path));
    if (!path.isEmpty() && !isWindowsPath(path) && file.exists()) {
        state.exists = true;
        try {
            state.isDir = file.toUNC(true, true).isDir();
            if (!state.isDir) {
                const QString extension = vimuStringToQString(file.fileExt());
                if (!extension.isEmpty() && sequenceExtensions.contains(extension, Qt::CaseInsensitive)) {
                    Vimu::FileSeq::seqByPick(file);
                    state.isSequence = true;
                }
            }
            state.isFile = !state.isDir;
        } catch (const Vimu::Error& e) {
            Vimu::printDebug(1, e.formatMsg());
        }
    } else {
        state.isFile = !nameSuffix(path).isEmpty();
    }
    return state;
}

void CacheFiles::checkFileLink(const QString& path)
{
    if (linkStateMap.contains(path))
        return;
    const QString onDisk = isWindowsPath(path) && mapDirectoryPath ? mapDirectoryPath(path) : path;
    auto* watcher = new QFutureWatcher<StateFileLink>(this);
    connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [this, watcher, path] {
            const QFuture<StateFileLink> future = watcher->future();
            if (future.resultCount() > 0)
                finishCheck(path, future.result());
            watcher->deleteLater();
        },
        Qt::DirectConnection);
    const QStringList extensions = sequenceExtensions;
    watcher->setFuture(QtConcurrent::run(pool, [onDisk, extensions] {
        pthread_setname_np(pthread_self(), "cacheFileLinks");
        return inspectLink(onDisk, extensions);
    }));
}

void CacheFiles::finishCheck(const QString& path, const StateFileLink& state)
{
    linkStateMap.insert(path, state);
}

// ---- Format icons ----

QPixmap CacheFiles::formatIcon(const QString& name, bool big)
{
    if (name == QLatin1String("icon_link"))
        return stylePixmap(QStringLiteral(":/style/wh_link_formats.png"), QSize(20, 20), 0, false);
    const QSize tall = big ? QSize(48, 48) : QSize(55, 40);
    const QSize wide = big ? QSize(48, 48) : QSize(55, 24);
    const QString prefix = QStringLiteral(":/svg/formats/%1-").arg(big ? "big" : "small");
    const QString extension = vimuStringToQString(Vimu::Path(qStringToVimuString(name)).fileExt()).toLower();
    const int code = fileTypeOf(extension);
    auto icon = [&](const char* file, const QSize& size) {
        return stylePixmap(prefix + QLatin1String(file), size, 6, true);
    };
    if (code == 0) {
        const auto it = linkStateMap.constFind(name);
        const bool folder = it != linkStateMap.constEnd() && (it->isDir || (!it->exists && !it->isFile));
        return icon(folder ? "folder.svg" : "file.svg", tall);
    }
    if (code >= 2 && code <= 9)
        return icon("video.svg", tall);
    if ((code >= 10 && code <= 18) || (code >= 20 && code <= 25))
        return icon("image.svg", tall);
    if (code >= 26 && code <= 30)
        return icon("audio.svg", tall);
    if (code >= 39 && code <= 43)
        return icon("archive.svg", tall);
    switch (code) {
    case 19:
        return icon("psd.svg", wide);
    case 33:
        return icon("doc.svg", wide);
    case 34:
        return icon("ppt.svg", wide);
    case 36:
        return icon("ae.svg", wide);
    case 37:
        return icon("ai.svg", wide);
    case 44:
        return icon("exe.svg", tall);
    default:
        break;
    }
    BoundedCache<QString, QPixmap>* table = formatIcons[big ? 1 : 0];
    if (const QPixmap* stored = table->find(extension))
        return *stored;
    QPixmap pixmap = icon("placeholder.svg", wide);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setPen(iconColor(7));
        painter.setBrush(Qt::NoBrush);
        QFont font = QGuiApplication::font();
        font.setPixelSize(16 * 3 / qMax(3, static_cast<int>(extension.size())));
        painter.setFont(font);
        const double ratio = pixmap.devicePixelRatio();
        painter.drawText(QRect(0, 0, qRound(pixmap.width() / ratio), qRound(pixmap.height() / ratio)),
                         Qt::AlignCenter, extension.toUpper());
    }
    table->insert(extension, pixmap);
    return pixmap;
}
