// A small file-storage client for the icon caches' tests: it serves the picture files it
// was given from a temporary folder, a little later, as the real one does from its agent.
//
//     IconStorageTest storage;
//     const QString hash = storage.addFile(pngBytes, false);   // remote: a lookup asks to download
//     cache.setServices(&models, &files, &storage);
//
// GUI thread only; lookups and downloads end from the event loop after `delayMs`.
#pragma once

#include "iconstorage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

class IconStorageTest : public IconStorage {
public:
    IconStorageTest();
    ~IconStorageTest() override;

    // Stores the bytes as a file of the storage; its hash text (upper case). A local file is
    // found by a lookup at once, a remote one must be downloaded first.
    QString addFile(const QByteArray& bytes, bool local);

    void downloadAvatar(quint32 objectId, const QString& hashText, const Vimu::String& folder,
                        Receiver* receiver) override;
    QString uploadAvatar(const QString& path, const Vimu::String& folder) override;
    std::shared_ptr<StorageLookup> resolveHash(const Vimu::String& hashText, const Vimu::String& second,
                                               const QWeakPointer<QObject>& receiver) override;
    void forget(Receiver* receiver) override;

    struct Download {
        quint32 objectId;
        QString hashText;
        QString folder;
    };
    QList<Download> downloads;
    QStringList resolved;
    QStringList uploads;
    int delayMs = 20;
    // Downloads are asked for but never end.
    bool holdDownloads = false;

private:
    QString pathOf(const QString& hashText, bool downloaded) const;

    // Pending completions die with the client.
    QObject zContext;
    QTemporaryDir zFolder;
    QHash<QString, bool> zFiles;
    QSet<Receiver*> zForgotten;
    int zNextNumber = 1;
};
