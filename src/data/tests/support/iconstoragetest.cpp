// The icon caches' test storage client.
#include "iconstoragetest.h"

#include "engine/vimuqt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTimer>

IconStorageTest::IconStorageTest()
{
    QDir(zFolder.path()).mkpath(QStringLiteral("remote"));
    QDir(zFolder.path()).mkpath(QStringLiteral("local"));
}

IconStorageTest::~IconStorageTest() = default;

QString IconStorageTest::pathOf(const QString& hashText, bool local) const
{
    return zFolder.path() + (local ? "/local/" : "/remote/") + hashText + ".png";
}

QString IconStorageTest::addFile(const QByteArray& bytes, bool local)
{
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()).toUpper();
    QFile file(pathOf(hash, local));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    zFiles.insert(hash, local);
    return hash;
}

void IconStorageTest::downloadAvatar(quint32 objectId, const QString& hashText, const Vimu::String& folder,
                                     Receiver* receiver)
{
    downloads.append({objectId, hashText, vimuStringToQString(folder)});
    if (holdDownloads || !zFiles.contains(hashText))
        return;
    QTimer::singleShot(delayMs, &zContext, [this, objectId, hashText, receiver] {
        const QString local = pathOf(hashText, true);
        QFile::copy(pathOf(hashText, false), local);
        zFiles.insert(hashText, true);
        if (receiver && !zForgotten.contains(receiver))
            receiver->downloadFinished(static_cast<int>(objectId), hashText, local);
    });
}

QString IconStorageTest::uploadAvatar(const QString& path, const Vimu::String&)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Vimu::Error(2, Vimu::String("File not exist"));
    uploads << path;
    return addFile(file.readAll(), true);
}

std::shared_ptr<StorageLookup> IconStorageTest::resolveHash(const Vimu::String& hashText, const Vimu::String&,
                                                            const QWeakPointer<QObject>& receiver)
{
    const QString hash = vimuStringToQString(hashText);
    if (hash.isEmpty())
        return nullptr;
    if (hash.size() != 64)
        throw Vimu::Error(6005, Vimu::String("Hash has wrong length"));
    resolved << hash;
    auto lookup = std::make_shared<StorageLookup>(zNextNumber++);
    QTimer::singleShot(delayMs, &zContext, [this, lookup, hash, receiver] {
        const auto known = zFiles.constFind(hash);
        if (known == zFiles.constEnd())
            lookup->finish(1, hash, 0, Vimu::String());
        else
            lookup->finish(0, hash.toLower(), *known ? 0 : 1, qStringToVimuString(*known ? pathOf(hash, true) : QString()));
        if (const QSharedPointer<QObject> target = receiver.toStrongRef())
            QMetaObject::invokeMethod(target.data(), "resolveFile", Qt::QueuedConnection, Q_ARG(int, lookup->number()));
    });
    return lookup;
}

void IconStorageTest::forget(Receiver* receiver)
{
    zForgotten.insert(receiver);
}
