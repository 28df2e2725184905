// The session's icon caches over the program's own storage client: the in-process agent, agent
// B as the avatar site and the server stand-in naming each user's picture by its hash. A
// picture uploaded as an avatar reaches a fresh cache by download from the site and by a lookup
// of the local copy; a cache that goes while its download runs is not told of its end.
#include "appiconstorage.h"

#include "support/datatest.h"
#include "support/durnotest.h"
#include "support/pg_standin.h"

#include "cachefiles.h"
#include "cacheicons.h"
#include "cachemanager.h"
#include "engine/vimuqt.h"

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <memory>

using StorageTest::vs;

namespace {

std::string png(QColor colour)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The asker of a lookup, told by the queued slot call.
class Asker : public QObject {
    Q_OBJECT
public:
    QList<int> numbers;
public slots:
    void resolveFile(int number) { numbers << number; }
};

class SessionIcons : public DurnoTest::Fixture {
protected:
    static void SetUpTestSuite() { startDataTests(); }

    void SetUp() override
    {
        DurnoTest::Fixture::SetUp();
        hookUp();
        startSite();
        host.conf->storageIconsUrl.xSet(vs(siteTransfer()));
        ASSERT_NO_FATAL_FAILURE(connectLocal());
        storage = std::make_unique<AppIconStorage>(durno);
    }
    void TearDown() override
    {
        storage.reset();
        DurnoTest::Fixture::TearDown();
    }

    // A fresh avatar cache with the session's registry, file cache and storage.
    std::unique_ptr<CacheIcons> avatars()
    {
        auto icons = std::make_unique<CacheIcons>(0, QStringLiteral("cacheAvatars"), &session->connection);
        icons->setQueryId(150);
        icons->setStorageFolder(vs("Pellora-avatars"));
        icons->setServices(cache->cacheDbModels, cache->cacheFiles, storage.get());
        return icons;
    }

    // Uploads the picture as an avatar and waits until B serves it; its hash, which the
    // stand-in then names as the user's picture.
    QString uploaded(const std::string& name, const std::string& bytes, qint64 user)
    {
        write(name, bytes);
        const QString hash = storage->uploadAvatar(QString::fromStdString(file(name)), vs("Pellora-avatars"));
        EXPECT_EQ(hash.size(), 64);
        EXPECT_TRUE(waitFor([&] { return onSite(bytes); }, 90000)) << log() << site->log();
        PgTest::superuser().exec("select ctl_icon_hash('user', $1, $2)",
                                 {std::to_string(user), hash.toLower().toStdString()});
        return hash;
    }

    bool onSite(const std::string& bytes) const
    {
        std::error_code failed;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(file("b"), failed)) {
            if (entry.is_regular_file() && entry.file_size() == bytes.size()
                && StorageTest::contents(entry.path().string()) == bytes)
                return true;
        }
        return false;
    }

    std::unique_ptr<AppIconStorage> storage;
};

TEST_F(SessionIcons, AnUploadedAvatarReachesFreshCachesByDownloadAndByLookup)
{
    const qint64 user = session->user.id;
    const std::string bytes = png(Qt::red);
    const QString hash = uploaded("me.png", bytes, user);
    CacheFiles* files = cache->cacheFiles;

    // Asked for before and not local yet: the picture comes down from the avatar site.
    files->setFileLink(CacheFiles::Thumbnails, hash, QString());
    std::unique_ptr<CacheIcons> first = avatars();
    first->queryIcons({user});
    ASSERT_TRUE(waitFor([&] { return !first->sizeMaps[1].value(user).isNull(); }, 90000)) << log() << site->log();
    EXPECT_TRUE(logHas("Downloading of Avatar " + std::to_string(user) + " from " + siteTransfer())) << log();
    EXPECT_EQ(first->iconHashes.value(user), hash);
    EXPECT_EQ(StorageTest::contents(first->iconPath(user).toStdString()), bytes);
    EXPECT_EQ(first->pixmap(user, 0, 1).toImage().pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(storage->pendingDownloads(), 0);
    first.reset();

    // Never asked for: the lookup finds the local copy and the cache loads it from there.
    files->removeFileLink(CacheFiles::Thumbnails, hash);
    std::unique_ptr<CacheIcons> second = avatars();
    second->queryIcons({user});
    ASSERT_TRUE(waitFor([&] { return !second->sizeMaps[1].value(user).isNull(); }, 30000)) << log();
    const QString local = files->fileLink(CacheFiles::Thumbnails, hash);
    EXPECT_EQ(StorageTest::contents(local.toStdString()), bytes);
    EXPECT_EQ(storage->pendingLookups(), 0);
    EXPECT_TRUE(second->lookups.isEmpty());

    // What a lookup reports: the local path of a stored hash; a download for one never stored.
    Asker asker;
    QSharedPointer<QObject> handle(&asker, [](QObject*) {});
    const QString unknown = QString(63, QLatin1Char('7')) + QLatin1Char('A');
    const auto known = storage->resolveHash(vs(hash.toStdString()), Vimu::String(), handle);
    const auto missing = storage->resolveHash(vs(unknown.toStdString()), Vimu::String(), handle);
    ASSERT_TRUE(known && missing);
    ASSERT_TRUE(waitFor([&] { return asker.numbers.size() == 2; }, 30000)) << log();
    EXPECT_EQ(QSet<int>(asker.numbers.begin(), asker.numbers.end()), (QSet<int>{known->number(), missing->number()}));
    EXPECT_EQ(known->errorCode(), 0);
    EXPECT_EQ(known->mustDownload(), 0);
    EXPECT_EQ(known->hashText(), hash);
    EXPECT_EQ(StorageTest::contents(AgentTest::text(known->localPath())), bytes);
    EXPECT_TRUE(missing->errorCode() != 0 || missing->mustDownload() != 0);
    EXPECT_TRUE(missing->localPath().isEmpty());
    // Not connected: no lookup, and a download is refused to the caller.
    durno->resetSession();
    EXPECT_FALSE(storage->resolveHash(vs(hash.toStdString()), Vimu::String(), handle));
    EXPECT_THROW(storage->downloadAvatar(1, hash, vs("Pellora-avatars"), second.get()), Vimu::Error);
    EXPECT_EQ(storage->pendingDownloads(), 0);
}

TEST_F(SessionIcons, ACacheGoneBeforeItsDownloadEndsIsNotTold)
{
    const qint64 user = session->user.id;
    const QString hash = uploaded("gone.png", png(Qt::blue), user);
    cache->cacheFiles->setFileLink(CacheFiles::Thumbnails, hash, QString());
    std::unique_ptr<CacheIcons> leaving = avatars();
    std::unique_ptr<CacheIcons> staying = avatars();
    // One download of the hash serves both.
    storage->downloadAvatar(static_cast<quint32>(user), hash, vs("Pellora-avatars"), leaving.get());
    storage->downloadAvatar(static_cast<quint32>(user + 1), hash, vs("Pellora-avatars"), staying.get());
    ASSERT_EQ(storage->pendingDownloads(), 1);
    leaving.reset();
    ASSERT_TRUE(waitFor([&] { return storage->pendingDownloads() == 0; }, 90000)) << log() << site->log();
    EXPECT_EQ(staying->pixmap(user + 1, 0, 1).toImage().pixelColor(20, 20), QColor(Qt::blue));
    EXPECT_TRUE(staying->sizeMaps[1].value(user).isNull());
}

} // namespace

#include "sessionicons_test.moc"
