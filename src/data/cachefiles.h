// CacheFiles: the session's file cache. It remembers where files of the file storage lie on
// this machine (links by hash text, in two kinds: 0 pictures shown in lists, 1 attachment
// files), the hash and time last seen of local files, which files were asked for and when,
// the storage lookups still running, and decoded pictures (thumbnails per size, previews,
// full-size images, small pixmaps of image sources). It also checks file links on the file
// system (on a pool of its own, at most two threads) and draws the format icons of file lists.
//
//     CacheFiles files;                                  // the cache manager's, for the session
//     files.setFileLink(CacheFiles::Thumbnails, hash, "/storage/ab/cd.png");
//     if (!files.hasLinkState(path))
//         files.checkFileLink(path);                     // the state arrives later; ask again
//     QPixmap icon = files.formatIcon("cut.MOV", false); // the video icon, small
//
// Nothing is announced when a table changes: readers ask again when they next paint. GUI
// thread only; the link checks touch no member.
#pragma once

#include "boundedcache.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class IFaceDurno;
class QThreadPool;
class StorageLookup;

class CacheFiles : public QObject {
    Q_OBJECT
public:
    // Kinds of the per-kind tables.
    enum FileKind : int { Thumbnails = 0, Files = 1 };
    // Indexes of the image tables.
    enum ImageIndex : int { Previews = 0, FullImages = 1 };
    // Where an image source comes from: a server row may name data URIs and resources only.
    enum SourceOrigin : int { ServerSource = 0, LocalSource = 1 };

    // What a check found of a link path; all false: nothing known yet.
    struct StateFileLink {
        bool exists = false;
        bool isSequence = false;
        bool isDir = false;
        bool isFile = false;
        bool operator==(const StateFileLink&) const = default;
    };
    // A local file's hash text and modification time (seconds since 1970).
    using FileState = QPair<QString, qint64>;
    using LookupRef = std::shared_ptr<StorageLookup>;
    using PixmapTable = BoundedCache<qint64, QPixmap>;
    // Milliseconds on a steady clock; tests give their own.
    using Clock = std::function<qint64()>;

    explicit CacheFiles(QObject* parent = nullptr);
    ~CacheFiles() override;

    // Keeps the client and starts the link check timer.
    void setFileStorage(IFaceDurno* fileStorage);
    // Forgets links, states, requests, image keys and link states; pictures stay.
    void clear();

    // ---- Links and states ----
    void setFileLink(int kind, const QString& hashText, const QString& path);
    void removeFileLink(int kind, const QString& hashText);
    // The live link table of the kind: present with a path, the file is local; present
    // empty, it was asked for.
    const QHash<QString, QString>& linkStates(int kind) const;
    QString fileLink(int kind, const QString& hashText) const;
    bool hasFileLink(int kind, const QString& hashText) const;
    // Keyed by the path as given: paths are case-sensitive here.
    void setFileState(int kind, const QString& path, const QString& hashText, qint64 modified);
    // The stored hash text and time of a path; empty and 0 when none.
    FileState fileState(int kind, const QString& path) const;
    void removeFileState(int kind, const QString& path);

    // ---- Requests ----
    // The file of the key was asked for now.
    void requestFile(const QString& hashText);
    void removeRequest(const QString& hashText);
    // The storage client's name for it: a finished transfer is no longer awaited.
    void dropRequest(const QString& hashText) { removeRequest(hashText); }
    // Seconds since the file was asked for; negative when it was not.
    double requestAge(const QString& hashText) const;
    // Keeps a storage lookup alive until releaseRequest of its number.
    void keepRequest(const LookupRef& lookup);
    void releaseRequest(qint64 id);
    LookupRef request(qint64 id) const { return requests.value(id); }
    int keptRequests() const { return requests.size(); }

    // ---- Pictures ----
    // Stores a thumbnail of a size once; a later one for the same id is ignored.
    void setThumbnail(const QSize& size, qint64 id, const QImage& image);
    // The live table of the size, or null.
    const PixmapTable* thumbnails(const QSize& size) const;
    // The stored pixmap of the key, else one made from the image (a preview fits 128 x 128).
    QPixmap imagePixmap(int index, const QString& key, const QImage& image);
    int imageCount(int index) const { return images[index]->size(); }
    // Empties an image table that has grown past its limit.
    void trimImages();
    // A 32 x 32 pixmap of an image source, kept by source. A server's source may only be a
    // data URI or a ":/" resource; file paths come from local configuration alone.
    QPixmap sourcePixmap(const QString& source, SourceOrigin origin = ServerSource);
    static bool isServerImageSource(const QString& source);
    int sourcePixmapCount() const { return sourcePixmaps.size(); }

    // ---- Image keys of message texts ----
    void setImageKey(int messageId, const QString& url, const QString& key);
    QString imageKey(int messageId, const QString& url) const;
    QMap<QString, QString> imageKeys(int messageId) const;
    bool hasImageKeys(int messageId) const { return imageKeyMaps.contains(messageId); }

    // ---- Link checks ----
    // Starts a check of the path unless its state is recorded.
    void checkFileLink(const QString& path);
    bool hasLinkState(const QString& path) const { return linkStateMap.contains(path); }
    StateFileLink linkState(const QString& path) const { return linkStateMap.value(path); }
    // The extensions of numbered file sequences, from the viewers' configuration, set at
    // start-up before any check.
    void setSequenceExtensions(const QStringList& extensions) { sequenceExtensions = extensions; }
    // What the check finds of a path (on the caller's thread). A Windows-form path that the
    // directory map left as it was is never touched on disk.
    static StateFileLink inspectLink(const QString& path, const QStringList& sequenceExtensions);
    // The text after the last dot of the path's file name; empty when none.
    static QString nameSuffix(const QString& path);
    static bool isWindowsPath(const QString& path);

    // ---- Format icons ----
    // The format icon of a file name, small or big; "icon_link" gives the link badge.
    QPixmap formatIcon(const QString& name, bool big);

    IFaceDurno* fileStorage = nullptr;
    // How a link path reads on this machine; the viewers install their directory map.
    std::function<QString(const QString&)> mapDirectoryPath;
    // The clock of the request times.
    Clock clock;
    // How long the destructor waits for running link checks before it leaves them.
    int shutdownWaitMs = 5000;
    QTimer linkTimer;

private:
    void finishCheck(const QString& path, const StateFileLink& state);

    // Entry limits of the image tables; a table past its limit is emptied by trimImages.
    QList<int> sizeLimits{1562, 200};
    QMap<QString, StateFileLink> linkStateMap;
    QMap<int, QSharedPointer<QMap<QString, QString>>> imageKeyMaps;
    BoundedCache<qint64, LookupRef> requests{500};
    BoundedCache<QString, qint64> requested{100};
    QList<BoundedCache<QString, QString>*> links;
    QList<BoundedCache<QString, FileState>*> states;
    QList<BoundedCache<QString, QPixmap>*> images;
    BoundedCache<QString, PixmapTable*> thumbnailTables{5000};
    BoundedCache<QString, QPixmap> sourcePixmaps{5000};
    QList<BoundedCache<QString, QPixmap>*> formatIcons;
    QStringList sequenceExtensions;
    QThreadPool* pool = nullptr;
};
