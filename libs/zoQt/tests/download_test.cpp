// Downloads into files: names, suffixes, refusals, limits.
#include "support/zotest.h"

#include "zodownload.h"
#include "zofiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace {

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::app(); }

    QString get(const QString& path) { return downloadToFile(QUrl(peer.url(path)), folder); }
    QString nameOf(const QString& path) { return get(path).section('/', -1); }

    ZoTest::HttpPeer peer;
    QTemporaryDir dir;
    QString folder = dir.path() + "/made/here";
};

} // namespace

TEST_F(DownloadTest, SavesUnderASafeNewName)
{
    peer.serve("pics/logo.png", "png data");
    peer.serve("pics/" + QString(60, 'n'), "long");

    const qsizetype mark = ZoTest::logMark();
    const QString first = get("pics/logo.png");
    EXPECT_EQ(ZoTest::logLinesSince(mark), QStringList());
    EXPECT_EQ(first, folder + "/logo.png");
    EXPECT_EQ(ZoTest::readFile(first), "png data");
    // A file it did not create is never replaced.
    ZoTest::writeFile(folder + "/mine.png", "mine");
    peer.serve("pics/mine.png", "theirs");
    EXPECT_EQ(get("pics/mine.png"), folder + "/mine_1.png");
    EXPECT_EQ(ZoTest::readFile(folder + "/mine.png"), "mine");
    EXPECT_EQ(get("pics/logo.png"), folder + "/logo_1.png");

    // Names that are empty or not one plain visible component become "download<n>", with the
    // content type's subtype as extension.
    const QRegularExpression numbered("^download\\d+\\.png$");
    for (const char* path : {"any/", "any/.hidden", "any/a%5Cb", "any/a%0Ab"})
    {
        const QString name = nameOf(QString::fromLatin1(path));
        EXPECT_TRUE(numbered.match(name).hasMatch()) << path << " " << name.toStdString();
    }
    EXPECT_TRUE(QRegularExpression("^download\\d+\\.svg$").match(nameOf("svg/")).hasMatch());
    EXPECT_TRUE(QRegularExpression("^download\\d+\\.html$").match(nameOf("")).hasMatch());
    EXPECT_EQ(nameOf("svg/picture"), "picture.svg");
    EXPECT_EQ(nameOf("svg/picture.gif"), "picture.gif");
    // A traversal in the URL path leaves just its last component.
    EXPECT_EQ(get("any/..%2F..%2Fother.png"), folder + "/other.png");

    const QString longName = nameOf("pics/" + QString(60, 'n'));
    EXPECT_TRUE(QRegularExpression("^n{50}_\\d{7}\\.octet-stream$").match(longName).hasMatch()) << longName.toStdString();
}

TEST_F(DownloadTest, RefusesWhatItMayNotFetch)
{
    EXPECT_EQ(get("pics/none.png"), QString());
    EXPECT_EQ(downloadToFile(QUrl("file:///etc/hostname"), folder), QString());
    EXPECT_EQ(downloadToFile(QUrl("ftp://127.0.0.1/x"), folder), QString());
    setDownloadSizeLimit(2);
    EXPECT_EQ(get("any/big.png"), QString());
    setDownloadSizeLimit(256LL * 1024 * 1024);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

TEST_F(DownloadTest, WithoutAFolderSavesInTheTemporaryFolder)
{
    const QString saved = downloadToFile(QUrl(peer.url("any/textEditorData")));
    EXPECT_EQ(QFileInfo(saved).path(), applicationTempDir());
    EXPECT_NE(downloadToFile(QUrl(peer.url("any/textEditorData"))), saved);
    QFile::remove(saved);
}

TEST_F(DownloadTest, GivesUpOnAStalledTransfer)
{
    setDownloadTimeout(1000);
    EXPECT_EQ(get("stall/logo.png"), QString());
    setDownloadTimeout(30000);
    EXPECT_FALSE(QFileInfo::exists(folder + "/logo.png"));
}

TEST_F(DownloadTest, WritesTheRestOfADevice)
{
    QBuffer buffer;
    buffer.setData("skip-rest");
    buffer.open(QIODevice::ReadOnly);
    buffer.read(5);
    ZoTest::writeFile(dir.path() + "/out", "older and longer");
    EXPECT_TRUE(writeDeviceToFile(dir.path() + "/out", &buffer));
    EXPECT_EQ(ZoTest::readFile(dir.path() + "/out"), "rest");
    const qsizetype mark = ZoTest::logMark();
    buffer.seek(0);
    EXPECT_FALSE(writeDeviceToFile(dir.path() + "/no/such/out", &buffer));
    EXPECT_TRUE(ZoTest::logLinesSince(mark).join('\n').contains("Could not open " + dir.path() + "/no/such/out"));
}
