// The file cache: its tables (states by exact path, thumbnails kept once, cached pixmaps, the
// trims at their limits, image keys, what clear keeps), image sources from servers, the link
// checks over a temporary tree and the format icons with their placeholders.
#include "support/datatest.h"

#include "cachefiles.h"

#include <zostyleicon.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Runs the event loop until the path's check has delivered.
bool checked(CacheFiles& files, const QString& path)
{
    for (int i = 0; i < 1000 && !files.hasLinkState(path); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!files.hasLinkState(path))
            usleep(2000);
    }
    return files.hasLinkState(path);
}

using Link = CacheFiles::StateFileLink;

std::string flags(const Link& s)
{
    return std::string(s.exists ? "E" : "-") + (s.isSequence ? "S" : "-") + (s.isDir ? "D" : "-") +
           (s.isFile ? "F" : "-");
}

} // namespace

class FileCache : public DataTest {
protected:
    CacheFiles files;
};

TEST_F(FileCache, StatesAreKeyedByTheExactPathAndLinksKeepTheirCase)
{
    files.setFileState(CacheFiles::Files, "/srv/Shots/A.png", "H1", 100);
    EXPECT_EQ(files.fileState(CacheFiles::Files, "/srv/Shots/A.png"), qMakePair(QString("H1"), qint64(100)));
    EXPECT_EQ(files.fileState(CacheFiles::Files, "/srv/shots/a.png"), qMakePair(QString(), qint64(0)));
    EXPECT_EQ(files.fileState(CacheFiles::Thumbnails, "/srv/Shots/A.png").first, QString());
    files.removeFileState(CacheFiles::Files, "/srv/Shots/A.png");
    EXPECT_EQ(files.fileState(CacheFiles::Files, "/srv/Shots/A.png").second, 0);

    files.setFileLink(CacheFiles::Thumbnails, "abc", "/a");
    files.setFileLink(CacheFiles::Thumbnails, "ABC", "/b");
    EXPECT_EQ(files.linkStates(CacheFiles::Thumbnails).size(), 2);
    EXPECT_FALSE(files.hasFileLink(CacheFiles::Files, "abc"));
    files.removeFileLink(CacheFiles::Thumbnails, "abc");
    EXPECT_EQ(files.fileLink(CacheFiles::Thumbnails, "ABC"), "/b");
    EXPECT_TRUE(files.linkStates(7).isEmpty());
}

TEST_F(FileCache, PicturesAreKeptAndTrimmedAtTheirLimits)
{
    files.setThumbnail(QSize(64, 48), 5, filled(64, 48, Qt::red));
    files.setThumbnail(QSize(64, 48), 5, filled(64, 48, Qt::blue));
    ASSERT_NE(files.thumbnails(QSize(64, 48)), nullptr);
    EXPECT_EQ(files.thumbnails(QSize(64, 48))->value(5).toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(files.thumbnails(QSize(48, 64)), nullptr);

    const QPixmap first = files.imagePixmap(CacheFiles::Previews, "k", filled(512, 256, Qt::green));
    EXPECT_EQ(first.size(), QSize(128, 64));
    EXPECT_EQ(files.imagePixmap(CacheFiles::Previews, "k", filled(10, 10, Qt::red)).cacheKey(), first.cacheKey());
    EXPECT_EQ(files.imagePixmap(CacheFiles::FullImages, "k", filled(300, 20, Qt::red)).size(), QSize(300, 20));

    const QImage dot = filled(1, 1, Qt::black);
    for (int i = 1; i < 1562; ++i)
        files.imagePixmap(CacheFiles::Previews, QString::number(i), dot);
    for (int i = 1; i < 201; ++i)
        files.imagePixmap(CacheFiles::FullImages, QString::number(i), dot);
    files.trimImages();
    EXPECT_EQ(files.imageCount(CacheFiles::Previews), 1562);
    EXPECT_EQ(files.imageCount(CacheFiles::FullImages), 0);
    files.imagePixmap(CacheFiles::Previews, "one more", dot);
    files.trimImages();
    EXPECT_EQ(files.imageCount(CacheFiles::Previews), 0);
}

TEST_F(FileCache, ClearForgetsLinksAndRequestsButKeepsPictures)
{
    files.setFileLink(CacheFiles::Thumbnails, "a", "/a");
    files.setFileLink(CacheFiles::Files, "b", "");
    files.requestFile("a");
    files.setImageKey(3, "http://x/1.png", "key1");
    const QMap<QString, QString> held = files.imageKeys(3);
    files.imagePixmap(CacheFiles::Previews, "p", filled(4, 4, Qt::red));
    files.clear();
    EXPECT_TRUE(files.linkStates(CacheFiles::Thumbnails).isEmpty());
    EXPECT_TRUE(files.linkStates(CacheFiles::Files).isEmpty());
    EXPECT_LT(files.requestAge("a"), 0);
    EXPECT_EQ(files.imageKey(3, "http://x/1.png"), QString());
    EXPECT_EQ(held.value("http://x/1.png"), "key1");
    EXPECT_EQ(files.imageCount(CacheFiles::Previews), 1);

    EXPECT_EQ(files.imageKey(9, "u"), QString());
    EXPECT_FALSE(files.hasImageKeys(9));
}

TEST_F(FileCache, RequestAgeFollowsTheClock)
{
    qint64 now = 1000000;
    files.clock = [&now] { return now; };
    files.requestFile("h");
    now += 30000;
    EXPECT_DOUBLE_EQ(files.requestAge("h"), 30.0);
    files.removeRequest("h");
    EXPECT_LT(files.requestAge("h"), 0);
}

TEST_F(FileCache, ServerImageSourcesAreDataUrisAndResourcesOnly)
{
    QTemporaryDir dir;
    const QString onDisk = dir.filePath("p.png");
    ASSERT_TRUE(filled(8, 8, Qt::red).save(onDisk));
    const QString svg = "data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                        "<rect width='8' height='8' fill='#00ff00'/></svg>";

    EXPECT_TRUE(files.sourcePixmap(QString()).isNull());
    EXPECT_EQ(files.sourcePixmapCount(), 0);
    EXPECT_TRUE(files.sourcePixmap(onDisk).isNull());
    EXPECT_TRUE(files.sourcePixmap("file://" + onDisk).isNull());
    EXPECT_EQ(files.sourcePixmapCount(), 0);

    const QPixmap fromData = files.sourcePixmap(svg);
    ASSERT_FALSE(fromData.isNull());
    EXPECT_EQ(fromData.toImage().pixelColor(16, 16), QColor(0, 255, 0));
    EXPECT_EQ(files.sourcePixmap(svg).cacheKey(), fromData.cacheKey());
    EXPECT_FALSE(files.sourcePixmap(":/app/avatarItem.png").isNull());
    // Local configuration may still name a file.
    EXPECT_FALSE(files.sourcePixmap(onDisk, CacheFiles::LocalSource).isNull());
}

TEST_F(FileCache, LinkChecksOverATree)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("plates");
    for (const char* name : {"shot.0001.exr", "shot.0002.exr", "shot.0003.exr", "notes.txt"})
        touch(root + "/" + name);
    ASSERT_EQ(mkfifo(QFile::encodeName(root + "/pipe.dat").constData(), 0600), 0);
    ASSERT_EQ(symlink("/nonexistent/target.mov", QFile::encodeName(root + "/dangling.mov").constData()), 0);
    files.setSequenceExtensions({"EXR", "dpx"});
    files.mapDirectoryPath = [root](const QString& path) {
        return path.startsWith("\\\\fs\\proj\\") ? root + "/" + path.mid(10) : path;
    };

    struct Case {
        QString path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {root + "/shot.0002.exr", "ES-F"},
        {root + "/notes.txt", "E--F"},
        {root + "/plates", "E-D-"},
        {root + "/pipe.dat", "E--F"},
        {root + "/dangling.mov", "---F"},
        {root + "/missing", "----"},
        {root + "/missing.psd", "---F"},
        {"\\\\fs\\proj\\notes.txt", "E--F"},
        {"\\\\other\\share\\notes.txt", "---F"},
        {"X:\\plates", "----"},
    };
    for (const Case& c : cases)
        files.checkFileLink(c.path);
    for (const Case& c : cases) {
        ASSERT_TRUE(checked(files, c.path)) << c.path.toStdString();
        EXPECT_EQ(flags(files.linkState(c.path)), c.expected) << c.path.toStdString();
    }
}

TEST_F(FileCache, RepeatedChecksLeaveOneEntryAndChecksSurviveTheCache)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.mov");
    touch(path);
    files.checkFileLink(path);
    files.checkFileLink(path);
    ASSERT_TRUE(checked(files, path));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(flags(files.linkState(path)), "E--F");

    // Checks still queued when their cache goes deliver nowhere.
    for (int round = 0; round < 5; ++round) {
        auto* doomed = new CacheFiles;
        for (int i = 0; i < 50; ++i)
            doomed->checkFileLink(dir.filePath(QString("f%1.exr").arg(i)));
        delete doomed;
        QCoreApplication::processEvents();
    }
}

TEST_F(FileCache, FormatIcons)
{
    auto sameImage = [](const QPixmap& a, const QPixmap& b) {
        return !a.isNull() && a.toImage().convertToFormat(QImage::Format_ARGB32) ==
                                  b.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    auto style = [](const QString& file, bool big, QSize size) {
        return stylePixmap(QString(":/svg/formats/%1-%2").arg(big ? "big" : "small", file), size, 6, true);
    };

    EXPECT_TRUE(sameImage(files.formatIcon("cut.MOV", false), style("video.svg", false, QSize(55, 40))));
    const QPixmap psd = files.formatIcon("layers.Psd", false);
    EXPECT_TRUE(sameImage(psd, style("psd.svg", false, QSize(55, 24))));
    EXPECT_TRUE(sameImage(files.formatIcon("a.jpg", true), style("image.svg", true, QSize(48, 48))));
    EXPECT_TRUE(sameImage(files.formatIcon("a.7z", true), style("archive.svg", true, QSize(48, 48))));
    EXPECT_TRUE(sameImage(files.formatIcon("icon_link", true),
                          stylePixmap(":/style/wh_link_formats.png", QSize(20, 20), 0, false)));

    // Placeholders carry their extension and are drawn once per size and extension.
    const QPixmap pdf = files.formatIcon("a.pdf", false);
    EXPECT_EQ(files.formatIcon("B.PDF", false).cacheKey(), pdf.cacheKey());
    EXPECT_NE(files.formatIcon("a.pdf", true).cacheKey(), pdf.cacheKey());
    EXPECT_FALSE(sameImage(pdf, style("placeholder.svg", false, QSize(55, 24))));
    EXPECT_FALSE(sameImage(pdf, files.formatIcon("a.txt", false)));
    EXPECT_FALSE(files.formatIcon("a.longextn", false).isNull());

    // Names without an extension: a file until a check finds a folder or nothing at all.
    QTemporaryDir dir;
    const QString folder = dir.filePath("plates");
    QDir().mkpath(folder);
    const QString missing = dir.filePath("gone");
    const QPixmap file = style("file.svg", false, QSize(55, 40));
    const QPixmap folderIcon = style("folder.svg", false, QSize(55, 40));
    EXPECT_TRUE(sameImage(files.formatIcon(missing, false), file));
    EXPECT_TRUE(sameImage(files.formatIcon("Icon_Link", false), file));
    files.checkFileLink(missing);
    files.checkFileLink(folder);
    ASSERT_TRUE(checked(files, missing) && checked(files, folder));
    EXPECT_TRUE(sameImage(files.formatIcon(missing, false), folderIcon));
    EXPECT_TRUE(sameImage(files.formatIcon(folder, false), folderIcon));
}
