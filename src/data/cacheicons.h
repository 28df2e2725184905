// CacheIcons: the session's cache of the small pictures that stand for an object in lists,
// delegates and pages, looked up by the object's 64-bit id. The session has two: the avatar
// cache (kind 0, users) and the status cache (kind 1, task statuses). Ids it does not know yet
// are gathered for a second and asked of the server in one query, which names each picture
// file by its hash text; the file is then found locally, or looked up and downloaded through
// the file storage, and loaded in two sizes. A user without a picture gets a disc with the
// initials; one without names a built-in placeholder.
//
//     CacheIcons avatars(0, "cacheAvatars", connection);
//     avatars.setQueryId(150);
//     avatars.setStorageFolder("Pellora-avatars");
//     avatars.setServices(registry, files, storage);
//     QPixmap p = avatars.pixmap(userId, -1, 0);      // may be null until the picture arrives
//
// Objects that show such pictures derive from CacheIcons::ObjectIcon and are told of every
// new picture. GUI thread only.
#pragma once

#ifndef Q_MOC_RUN
#include "iconstorage.h"
#endif
#include "ifacesqltable.h"

#include <zotimer.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSharedPointer>
#include <QString>

class CacheDbModels;
class CacheFiles;
class ServerConnection;

class CacheIcons : public QObject, public IconStorage::Receiver {
    Q_OBJECT
public:
    // What shows pictures of one or more caches and repaints when one arrives.
    class ObjectIcon {
    public:
        explicit ObjectIcon(CacheIcons* cache);
        explicit ObjectIcon(const QList<CacheIcons*>& caches);
        // Leaves every cache it joined. Not virtual: a holder is never deleted through it.
        ~ObjectIcon();
        ObjectIcon(const ObjectIcon&) = delete;
        ObjectIcon& operator=(const ObjectIcon&) = delete;

        // iconChanged with the kind of the first cache.
        virtual void notifyIcon(qint64 id, int flags);
        // A picture of the id changed; flags go back to pixmap when the holder reads it again.
        virtual void iconChanged(qint64 id, int flags, const int& kind) = 0;

        QList<CacheIcons*> caches;
    };

    CacheIcons(int kind, const QString& name, ServerConnection* connection, QObject* parent = nullptr);
    ~CacheIcons() override;

    void setQueryId(int id) { queryId = id; }
    void setStorageFolder(const Vimu::String& folder) { storageFolder = folder; }
    // The shared model registry (user and status rows), the file cache and the file storage.
    void setServices(CacheDbModels* models, CacheFiles* files, IconStorage* storage);
    // The side of the small pictures before the device pixel ratio (the GUI configuration's
    // avatar size).
    void setAvatarSize(int side) { avatarSize = side; }

    // The picture to show for the id (size index 0 small, 1 large); may be null.
    QPixmap pixmap(qint64 id, int flags, int sizeIndex);
    // Stores a picture (null: the id has none) and tells the registered objects.
    void setIcon(qint64 id, const QPixmap& pixmap, const QString& hashText);
    // The recorded hash text; an unrecorded id is queued.
    QString iconHash(qint64 id);
    // The local path of the id's picture file, or empty.
    QString iconPath(qint64 id);
    bool hasIconFile(qint64 id) const { return !iconHashes.value(id).isEmpty(); }
    // Sends the query for the ids, or for every recorded id when the set is empty.
    void queryIcons(const QSet<qint64>& ids);
    void refreshAll();
    // Empties the cache (every login).
    void reload();
    // Rebuilds the small pictures from the large ones.
    void rescale();
    // Makes the picture file of a hash available and loads it.
    void fetchFile(qint64 id, const QString& hashText);
    // Reads a picture file and stores it.
    void loadIcon(qint64 id, const QString& path, const QString& hashText);
    // Uploads a picture file as a new avatar; its hash text. Storage errors reach the caller.
    QString storeFile(const QString& path);

    void addObject(ObjectIcon* object) { objects.insert(object); }
    void removeObject(ObjectIcon* object) { objects.remove(object); }

    void downloadFinished(int objectId, const QString& hashText, const QString& path) override;
    void uploadFinished(int, const QString&, const QString&) override {}

    int kind;
    int queryId = 0;
    Vimu::String storageFolder;
    SqlTableModel* sqlTable = nullptr;
    QMap<qint64, QString> iconHashes;
    QList<QMap<qint64, QPixmap>> sizeMaps;
    QMap<qint64, int> userFlags;
    ZoQTimer pendingTimer{this, ZoQTimer::SingleShot};
    ZoQTimer refreshTimer{this, ZoQTimer::Repeating};
    QSet<qint64> pendingIds;
    QHash<int, int> lookups;
    QSet<ObjectIcon*> objects;

public slots:
    // Drops the generated avatars after a style preset is applied.
    void applyStyle();

private slots:
    void resolveFile(int idResolve);
    void receiveQuery();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void insertPlaceholders();
    QPixmap scaled(const QPixmap& large) const;
    QPixmap initialsPicture(const QString& first, const QString& last) const;
    // The 32-bit value an id travels as through lookups and downloads: the id itself when it
    // fits, else a token of this cache (negative) that maps back to it.
    int tokenOf(qint64 id);
    qint64 idOfToken(int token) const;

    QSharedPointer<QObject> selfHandle;
    CacheDbModels* models = nullptr;
    CacheFiles* files = nullptr;
    IconStorage* storage = nullptr;
    int avatarSize = 32;
    QHash<qint64, int> tokens;
    QHash<int, qint64> tokenIds;
};

// The decimal texts of the ids, in list order.
QStringList idsToStrings(const QList<qint64>& ids);
// "Object " + the sender's name + ". " + text: the prefix of every query sender's warning.
Vimu::String objectErrorText(const CSql::QuerySender& sender, const Vimu::String& text);
