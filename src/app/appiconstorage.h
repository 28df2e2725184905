// AppIconStorage: the icon caches' way to the session's storage client. Downloads of picture
// files go to the client's avatar site with this object as their listener, and each finished
// one is handed to every cache that asked for its hash; lookups by hash run with this object
// as the asker, which fills the cache's lookup from the client's answer before it tells the
// cache.
//
//     AppIconStorage storage(durno);                    // after the client, deleted before it
//     avatars->setServices(models, files, &storage);
//
// GUI thread only. It must not outlive the storage client.
#pragma once

#ifndef Q_MOC_RUN
#include <iconstorage.h>
#include <ifaceDurno/durnoobject.h>

#include <idurno/query.h>
#endif

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <memory>

class IFaceDurno;

class AppIconStorage : public QObject, public IconStorage, public DurnoObject {
    Q_OBJECT
public:
    explicit AppIconStorage(IFaceDurno* durno, QObject* parent = nullptr);
    ~AppIconStorage() override;

    void downloadAvatar(quint32 objectId, const QString& hashText, const Vimu::String& folder,
                        Receiver* receiver) override;
    QString uploadAvatar(const QString& path, const Vimu::String& folder) override;
    std::shared_ptr<StorageLookup> resolveHash(const Vimu::String& hashText, const Vimu::String& second,
                                               const QWeakPointer<QObject>& receiver) override;
    void forget(Receiver* receiver) override;

    // The storage client's reports of finished transfers.
    void downloadFinished(int value, const QString& hashText, const QString& path) override;
    // Avatar uploads are waited for by their caller; nobody listens for their end.
    void uploadFinished(int, const QString&, const QString&) override {}

    // Downloads asked for and not finished yet, lookups not answered yet (for the tests).
    int pendingDownloads() const { return static_cast<int>(downloads.size()); }
    int pendingLookups() const { return static_cast<int>(lookups.size()); }

private slots:
    // The client's lookup of this number has ended.
    void resolveFile(int number);

private:
    struct Download {
        Receiver* receiver = nullptr;
        int objectId = 0;
        // As the receiver wrote it: its tables are keyed so.
        QString hashText;
    };
    struct Lookup {
        Vimu::Ref<IDurno::QueryResolve> query;
        std::shared_ptr<StorageLookup> lookup;
        QWeakPointer<QObject> receiver;
    };

    IFaceDurno* durno;
    // Keyed by the upper-case hash text: one download serves every receiver of the hash.
    QHash<QString, QList<Download>> downloads;
    QHash<int, Lookup> lookups;
    bool telling = false;
    QSharedPointer<QObject> selfHandle;
};
