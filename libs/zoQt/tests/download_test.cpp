// Downloads into a folder: names, refusals, time-out.
#include "support/zotest.h"

#include "zodownload.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

TEST(DownloadToFolder, SavesUnderASafeNewName)
{
    ZoTest::HttpPeer peer;
    QTemporaryDir dir;
    const QString folder = dir.path() + "/made/here";
    peer.serve("pics/logo.png", "png data");
    peer.serve("index.html", "<html></html>");
    peer.serve("pics/" + QString(60, 'n'), "long");

    const QString first = downloadToFolder(peer.url("pics/logo.png"), folder);
    EXPECT_EQ(first, folder + "/logo.png");
    EXPECT_EQ(ZoTest::readFile(first), "png data");
    // A file it did not create is never replaced.
    ZoTest::writeFile(folder + "/mine.png", "mine");
    peer.serve("pics/mine.png", "theirs");
    EXPECT_EQ(downloadToFolder(peer.url("pics/mine.png"), folder), folder + "/mine_1.png");
    EXPECT_EQ(ZoTest::readFile(folder + "/mine.png"), "mine");
    EXPECT_EQ(downloadToFolder(peer.url("pics/logo.png"), folder), folder + "/logo_1.png");

    // Names that are not one plain component become "download<n>", with the type's extension.
    for (const char* path : {"", "any/%2E%2E", "any/a%5Cb", "any/a%0Ab", "any/"}) {
        const QString saved = downloadToFolder(peer.url(QString::fromLatin1(path)), folder);
        EXPECT_EQ(QFileInfo(saved).path(), folder) << path;
        EXPECT_TRUE(QFileInfo(saved).fileName().startsWith("download")) << saved.toStdString();
    }
    EXPECT_TRUE(downloadToFolder(peer.url(""), folder).endsWith(".html"));
    // A traversal in the URL path leaves just its last component.
    EXPECT_EQ(downloadToFolder(peer.url("any/..%2F..%2Fother.png"), folder), folder + "/other.png");

    const QString longName = QFileInfo(downloadToFolder(peer.url("pics/" + QString(60, 'n')), folder)).fileName();
    EXPECT_TRUE(QRegularExpression("^n{50}_\\d{7}$").match(longName).hasMatch()) << longName.toStdString();

    EXPECT_EQ(downloadToFolder(peer.url("pics/none.png"), folder), QString());
    EXPECT_EQ(downloadToFolder("file:///etc/hostname", folder), QString());
    EXPECT_EQ(downloadToFolder("ftp://127.0.0.1/x", folder), QString());
}

TEST(DownloadToFolder, GivesUpOnAStalledTransfer)
{
    ZoTest::HttpPeer peer;
    QTemporaryDir dir;
    setDownloadTimeout(1000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(downloadToFolder(peer.url("stall/logo.png"), dir.path()), QString());
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    setDownloadTimeout(30000);
}
