// IconStorage: what the icon caches need of the session's file-storage client: look a picture
// file up by its hash text, download it from the avatar site, upload a new avatar. The
// storage client object implements it; a cache registers as its Receiver.
//
//     LookupRef lookup = storage->resolveHash(hash, Vimu::String(), handle);   // may be null
//     storage->downloadAvatar(7, hash, "Pellora-avatars", cache);              // -> downloadFinished
//
// GUI thread only. A lookup ends on the storage's own thread; the storage then invokes the
// slot "resolveFile" (int number) of the handle's object, queued, when the object still
// exists.
#pragma once

#include <vimu/error.h>
#include <vimu/string.h>

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <memory>

// One storage lookup of a file by its hash. The storage fills it on its thread before it
// reports the end; readers on the GUI thread read it only after that.
class StorageLookup {
public:
    explicit StorageLookup(int number) : zNumber(number) {}
    virtual ~StorageLookup() = default;

    qint64 requestId() const { return zNumber; }
    // The value the storage passes to "resolveFile".
    int number() const { return zNumber; }
    int errorCode() const { return zError; }
    // The text form of the 32-byte content hash.
    QString hashText() const { return zHash; }
    // Not zero when the file is not on this machine yet.
    int mustDownload() const { return zMustDownload; }
    Vimu::String localPath() const { return zPath; }

    void finish(int error, const QString& hashText, int mustDownload, const Vimu::String& path)
    {
        zError = error;
        zHash = hashText;
        zMustDownload = mustDownload;
        zPath = path;
    }

private:
    int zNumber;
    int zError = -1;
    QString zHash;
    int zMustDownload = 0;
    Vimu::String zPath;
};

class IconStorage {
public:
    // Who is told of finished transfers it asked for, on the GUI thread.
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void downloadFinished(int objectId, const QString& hashText, const QString& path) = 0;
        virtual void uploadFinished(int objectId, const QString& hashText, const QString& path) = 0;
    };

    virtual ~IconStorage() = default;

    // Queues the download of a picture file from the avatar site; raises a Vimu::Error when
    // not connected or no avatar site is set.
    virtual void downloadAvatar(quint32 objectId, const QString& hashText, const Vimu::String& folder,
                                Receiver* receiver) = 0;
    // Uploads the file and waits for its end; its hash text. Raises a Vimu::Error when the
    // file is missing, no destination is set, the upload fails or the hash is null.
    virtual QString uploadAvatar(const QString& path, const Vimu::String& folder) = 0;
    // Starts a lookup of the file with the hash (64 characters, else an error 6005); null for
    // a null hash or a storage that is not connected.
    virtual std::shared_ptr<StorageLookup> resolveHash(const Vimu::String& hashText, const Vimu::String& second,
                                                       const QWeakPointer<QObject>& receiver) = 0;
    // A finished transfer no longer reaches the receiver.
    virtual void forget(Receiver* receiver) = 0;
};
