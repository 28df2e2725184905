// The icon caches against the server stand-in ("usersAvatars", "statusIconHashs") and the test
// storage client: one array query a second after the ids were asked, files found locally or
// looked up and downloaded, downloads asked again only after a minute, ids beyond 32 bits,
// initials and placeholders drawn, status sources (server rows name data URIs and
// resources only), the registered objects, reload and the small helpers.
#include "support/datatest.h"
#include "support/iconstoragetest.h"
#include "support/pg_standin.h"
#include "support/requesttest.h"

#include "cachedbmodels.h"
#include "cachefiles.h"
#include "cacheicons.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <unistd.h>

namespace {

QByteArray png(QColor colour, int side = 40)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void recordHash(const char* kind, qint64 id, const QString& hash)
{
    PgTest::superuser().exec("select ctl_icon_hash($1, $2, $3)",
                             {kind, std::to_string(id), hash.toStdString()});
}

QColor middle(const QPixmap& p)
{
    const QImage image = p.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Counts what an object is told.
class Watcher final : public CacheIcons::ObjectIcon {
public:
    using ObjectIcon::ObjectIcon;
    void iconChanged(qint64 id, int, const int& kind) override { told << qMakePair(id, kind); }
    QList<QPair<qint64, int>> told;
};

} // namespace

class IconCache : public DataTest {
protected:
    void SetUp() override
    {
        avatars.setQueryId(150);
        avatars.setStorageFolder("Pellora-avatars");
        avatars.setServices(&models, &files, &storage);
        statuses.setQueryId(10734);
        statuses.setStorageFolder("Pellora-statuses");
        statuses.setServices(&models, &files, &storage);
    }

    RequestTest::Session session;
    CacheDbModels models;
    CacheFiles files;
    IconStorageTest storage;
    CacheIcons avatars{0, "cacheAvatars", &session.connection};
    CacheIcons statuses{1, "cacheStatuses", &session.connection};
};

TEST_F(IconCache, AskedIdsGoOutInOneQueryAfterASecond)
{
    PgTest::TempUser second("icons");
    PgTest::TempUser third("icons");
    const QList<qint64> ids = {session.user.id, second.id, third.id};
    int results = 0;
    QObject::connect(avatars.sqlTable, &IFaceSqlTable::changedSqlTable, [&] { ++results; });

    // A picture asked for starts the wait once; later ones do not move it.
    QElapsedTimer clock;
    clock.start();
    for (qint64 id : ids) {
        avatars.pixmap(id, 0, 0);
        RequestTest::spin(300);
    }
    ASSERT_TRUE(RequestTest::waitFor([&] { return results > 0; }));
    EXPECT_GE(clock.elapsed(), 950);
    RequestTest::spin(300);
    EXPECT_EQ(results, 1);
    for (qint64 id : ids)
        EXPECT_TRUE(avatars.iconHashes.contains(id)) << id;
    EXPECT_TRUE(avatars.pendingIds.isEmpty());

    // A hash asked for restarts it: the query goes a second after the last.
    avatars.reload();
    results = 0;
    for (qint64 id : ids) {
        avatars.iconHash(id);
        clock.restart();
        RequestTest::spin(300);
    }
    ASSERT_TRUE(RequestTest::waitFor([&] { return results > 0; }));
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(avatars.iconHashes.size(), 3);

    // Nothing recorded, nothing sent; pending ids are dropped either way.
    avatars.reload();
    avatars.pendingIds.insert(77);
    avatars.queryIcons({});
    EXPECT_TRUE(avatars.pendingIds.isEmpty());
    EXPECT_EQ(avatars.sqlTable->pendingCount(), 0);
    avatars.pixmap(0, 0, 0);
    EXPECT_TRUE(avatars.pendingIds.isEmpty());
}

TEST_F(IconCache, PicturesComeFromLocalAndDownloadedFiles)
{
    PgTest::TempUser remote("icons");
    const QString localHash = storage.addFile(png(Qt::red), true);
    const QString remoteHash = storage.addFile(png(Qt::blue), false);
    recordHash("user", session.user.id, localHash.toLower());
    recordHash("user", remote.id, remoteHash);

    avatars.queryIcons({session.user.id, remote.id});
    ASSERT_TRUE(RequestTest::waitFor([&] {
        return !avatars.sizeMaps[1].value(session.user.id).isNull() && !avatars.sizeMaps[1].value(remote.id).isNull();
    }));
    EXPECT_EQ(avatars.iconHashes.value(session.user.id), localHash);
    EXPECT_EQ(middle(avatars.pixmap(session.user.id, 0, 1)), QColor(Qt::red));
    EXPECT_EQ(middle(avatars.pixmap(remote.id, 0, 1)), QColor(Qt::blue));
    EXPECT_EQ(avatars.pixmap(remote.id, 0, 1).size(), QSize(40, 40));
    EXPECT_EQ(avatars.pixmap(remote.id, 0, 0).size(), QSize(32, 32));
    ASSERT_EQ(storage.downloads.size(), 1);
    EXPECT_EQ(storage.downloads[0].objectId, static_cast<quint32>(remote.id));
    EXPECT_EQ(storage.downloads[0].folder, "Pellora-avatars");
    EXPECT_FALSE(files.fileLink(CacheFiles::Thumbnails, remoteHash).isEmpty());
    EXPECT_LT(files.requestAge(remoteHash), 0);
    EXPECT_EQ(files.keptRequests(), 0);
    EXPECT_TRUE(avatars.lookups.isEmpty());
    EXPECT_TRUE(avatars.hasIconFile(remote.id));
    EXPECT_EQ(avatars.iconPath(remote.id), files.fileLink(CacheFiles::Thumbnails, remoteHash));

    // A known local file loads again without asking the storage.
    const int lookupsBefore = storage.resolved.size();
    avatars.fetchFile(session.user.id, localHash);
    EXPECT_EQ(storage.resolved.size(), lookupsBefore);
}

TEST_F(IconCache, DownloadsAreAskedAtMostOnceAMinute)
{
    qint64 now = 5000000;
    files.clock = [&now] { return now; };
    storage.holdDownloads = true;
    const QString hash = storage.addFile(png(Qt::green), false);
    files.setFileLink(CacheFiles::Thumbnails, hash, QString());

    avatars.fetchFile(7, hash);
    ASSERT_EQ(storage.downloads.size(), 1);
    now += 30000;
    avatars.fetchFile(7, hash);
    EXPECT_EQ(storage.downloads.size(), 1);
    now += 31000;
    avatars.fetchFile(7, hash);
    EXPECT_EQ(storage.downloads.size(), 2);
    EXPECT_DOUBLE_EQ(files.requestAge(hash), 0.0);

    // A download that nobody asked about loads nothing but is no longer awaited.
    avatars.downloadFinished(7, "F00", "/nowhere.png");
    EXPECT_TRUE(avatars.sizeMaps[1].value(7).isNull());
    files.requestFile("F00");
    avatars.downloadFinished(7, "F00", "/nowhere.png");
    EXPECT_LT(files.requestAge("F00"), 0);

    // A lookup the cache did not start is dropped and loads nothing; a bad hash records nothing.
    auto stray = std::make_shared<StorageLookup>(999);
    stray->finish(0, hash, 0, "/tmp/x.png");
    files.keepRequest(stray);
    QMetaObject::invokeMethod(&avatars, "resolveFile", Q_ARG(int, 999));
    EXPECT_EQ(files.keptRequests(), 0);
    avatars.fetchFile(8, "SHORT");
    EXPECT_FALSE(files.hasFileLink(CacheFiles::Thumbnails, "SHORT"));
    EXPECT_EQ(avatars.storeFile(QString()), QString());
    EXPECT_TRUE(storage.uploads.isEmpty());
}

TEST_F(IconCache, IdsBeyondThirtyTwoBitsKeepTheirPictures)
{
    // Two status ids that share their low 32 bits.
    const qint64 first = (qint64(1) << 32) + 1000000 + getpid();
    const qint64 second = first + (qint64(1) << 32);
    const QString red = storage.addFile(png(Qt::red), false);
    const QString blue = storage.addFile(png(Qt::blue), false);
    recordHash("status", first, red);
    recordHash("status", second, blue);

    statuses.queryIcons({first, second});
    ASSERT_TRUE(RequestTest::waitFor([&] {
        return !statuses.sizeMaps[1].value(first).isNull() && !statuses.sizeMaps[1].value(second).isNull();
    }));
    EXPECT_EQ(statuses.pixmap(first, 0, 1).size(), QSize(16, 16));
    EXPECT_EQ(middle(statuses.pixmap(first, 0, 1)), QColor(Qt::red));
    EXPECT_EQ(middle(statuses.pixmap(second, 0, 1)), QColor(Qt::blue));
    EXPECT_EQ(storage.downloads.size(), 2);
    EXPECT_EQ(storage.downloads[0].folder, "Pellora-statuses");
}

TEST_F(IconCache, InitialsAndPlaceholders)
{
    const qint64 anna = 900001, nameless = 900002, flagged = 900003;
    models.userRows.insert(anna, rowOf({anna, QString(), 0, QString(), "anna", "berg"}));
    models.userRows.insert(nameless, rowOf({nameless, QString(), 0, QString(), "solo", ""}));
    models.userRows.insert(flagged, rowOf({flagged, QString(), 2, QString(), QString(), QString()}));

    const QPixmap ab = avatars.pixmap(anna, -1, 1);
    ASSERT_EQ(ab.size(), QSize(128, 128));
    const QImage image = ab.toImage();
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    EXPECT_NEAR(image.pixelColor(64, 8).alpha(), 51, 3);
    EXPECT_EQ(avatars.iconHashes.value(anna, "absent"), QString());
    EXPECT_EQ(avatars.sizeMaps[0].value(anna).size(), QSize(32, 32));
    // The letters are drawn: another pair of initials gives another picture.
    models.userRows.insert(anna + 10, rowOf({anna + 10, QString(), 0, QString(), "carl", "dunn"}));
    EXPECT_NE(avatars.pixmap(anna + 10, -1, 1).toImage(), image);

    auto placeholder = [&](qint64 id) { return avatars.sizeMaps[1].value(id).cacheKey(); };
    const std::vector<std::pair<int, qint64>> cases = {{0, -2}, {2, -1}, {0x10000, -3}, {0x10002, -1}};
    for (const auto& [flags, expected] : cases)
        EXPECT_EQ(avatars.pixmap(nameless, flags, 1).cacheKey(), placeholder(expected)) << flags;
    for (qint64 id : {-1, -2, -3, -4})
        EXPECT_FALSE(avatars.sizeMaps[1].value(id).isNull()) << id;

    // Flags read from the row are remembered until the next refresh.
    EXPECT_EQ(avatars.pixmap(flagged, -1, 1).cacheKey(), placeholder(-1));
    models.userRows.insert(flagged, rowOf({flagged, QString(), 0, QString(), QString(), QString()}));
    EXPECT_EQ(avatars.pixmap(flagged, -1, 1).cacheKey(), placeholder(-1));
    avatars.refreshAll();
    EXPECT_EQ(avatars.pixmap(flagged, -1, 1).cacheKey(), placeholder(-2));

    // A style change drops generated pictures and keeps placeholders and files.
    avatars.setIcon(42, QPixmap(":/app/avatarItem.png"), "HASH");
    avatars.applyStyle();
    EXPECT_TRUE(avatars.sizeMaps[1].value(anna).isNull());
    EXPECT_FALSE(avatars.sizeMaps[1].value(42).isNull());
    EXPECT_FALSE(avatars.sizeMaps[1].value(-2).isNull());

    avatars.reload();
    EXPECT_TRUE(avatars.iconHashes.isEmpty());
    EXPECT_EQ(avatars.sizeMaps[0].size(), 4);
    for (qint64 id : {-1, -2, -3, -4}) {
        const QSize small = avatars.sizeMaps[0].value(id).size();
        EXPECT_EQ(qMax(small.width(), small.height()), 32) << id;
    }
    statuses.reload();
    EXPECT_TRUE(statuses.sizeMaps[0].isEmpty() && statuses.sizeMaps[1].isEmpty());
}

TEST_F(IconCache, StatusRowSources)
{
    const QString green = "data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                          "<rect width='8' height='8' fill='#00ff00'/></svg>";
    QList<QVariant> twelve(12);
    twelve[5] = ":/app/avatarEmail.png";
    QList<QVariant> thirteen(13);
    thirteen[12] = green;
    QList<QVariant> fromDisk(13);
    fromDisk[12] = "/etc/hostname";
    fromDisk[5] = "/etc/hostname";
    models.statusRows.insert(901, rowOf(thirteen));
    models.statusRows.insert(902, rowOf(twelve));
    models.statusRows.insert(903, rowOf(fromDisk));

    EXPECT_EQ(middle(statuses.pixmap(901, 0, 1)), QColor(0, 255, 0));
    EXPECT_EQ(statuses.iconHashes.value(901, "absent"), QString());
    EXPECT_FALSE(statuses.sizeMaps[1].value(901).isNull());

    EXPECT_FALSE(statuses.pixmap(902, 0, 1).isNull());
    EXPECT_FALSE(statuses.sizeMaps[1].contains(902));

    EXPECT_TRUE(statuses.pixmap(903, 0, 1).isNull());

    statuses.setIcon(902, QPixmap(), QString());
    EXPECT_TRUE(models.statusRows.value(902)->at(5).isNull());
}

TEST_F(IconCache, RegisteredObjectsAreToldUntilTheyGo)
{
    auto* both = new Watcher(QList<CacheIcons*>{&statuses, &avatars});
    Watcher one(&avatars);
    avatars.setIcon(11, QPixmap(":/app/avatarItem.png"), "H");
    EXPECT_EQ(both->told, (QList<QPair<qint64, int>>{{11, 0}}));
    EXPECT_EQ(one.told.size(), 1);
    one.notifyIcon(12, 0);
    EXPECT_EQ(one.told.last(), qMakePair(qint64(12), 0));
    both->notifyIcon(13, 0);
    EXPECT_EQ(both->told.last(), qMakePair(qint64(13), 1));
    delete both;
    EXPECT_FALSE(avatars.objects.isEmpty());
    statuses.setIcon(11, QPixmap(), QString());
    avatars.setIcon(12, QPixmap(), QString());
    EXPECT_EQ(one.told.size(), 3);
}

class IconHelpers : public DataTest {};

TEST_F(IconHelpers, IdsToStringsAndObjectErrorText)
{
    EXPECT_EQ(idsToStrings({-2, 0, 150, qint64(1) << 40}), QStringList({"-2", "0", "150", "1099511627776"}));
    ServerConnection connection(ServerConnection::Database);
    RequestTest::Receiver sender(&connection, "cacheAvatars");
    EXPECT_EQ(std::string(objectErrorText(sender, Vimu::String("Not treated with the query error.")).utf8()),
              "Object cacheAvatars. Not treated with the query error.");
}
