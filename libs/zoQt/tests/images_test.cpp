// The image and icon helpers: recolouring, icon files and their renderings, images from data
// URIs and raw text, data URIs of files, and images written into the temporary folder.
#include "support/zotest.h"

#include "zoapplication.h"
#include "zofiles.h"
#include "zoimages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTime>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace {

const QByteArray kSquareSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"
    "<rect width=\"8\" height=\"8\" fill=\"#000\"/></svg>";
// Quotes and "#" in the text: what broke unencoded data URIs.
const QByteArray kQuotedSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">\n"
    "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>\n</svg>\n";
const char kXpm[] = "/* XPM */\n"
                    "static const char *x[] = {\n"
                    "\"3 2 2 1\",\n"
                    "\". c #000000\",\n"
                    "\"# c #ffffff\",\n"
                    "\".#.\",\n"
                    "\"#.#\"};\n";

class ImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        setDevicePixelRatio(1.0);
        setApplicationTempDir(temp.path());
    }
    void TearDown() override
    {
        setDevicePixelRatio(1.0);
        setApplicationTempDir(QString());
    }

    QString file(const QString& name, const QByteArray& data)
    {
        const QString path = folder.path() + QLatin1Char('/') + name;
        ZoTest::writeFile(path, data);
        return path;
    }
    QString png(const QString& name, const QSize& size, const QColor& color)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        const QString path = folder.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QTemporaryDir folder;
    QTemporaryDir temp;
};

TEST_F(ImagesTest, ColorizeKeepsAlphaAndTakesTheColour)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 128));
    image.setPixel(1, 0, qRgba(10, 20, 30, 0));
    ASSERT_TRUE(colorizeImage(image, Qt::red));
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 128));
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);

    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(QColor(0, 0, 0, 255));
    ASSERT_TRUE(colorizeImage(premultiplied, QColor(0, 0, 255)));
    EXPECT_EQ(premultiplied.format(), QImage::Format_ARGB32);
    EXPECT_EQ(premultiplied.pixel(0, 0), qRgba(0, 0, 255, 255));

    QImage null;
    EXPECT_FALSE(colorizeImage(null, Qt::red));
}

TEST_F(ImagesTest, ExistingImageFileTriesSvgFirst)
{
    const QString svg = file("icons/save.svg", kSquareSvg);
    png("icons/save.png", QSize(4, 4), Qt::black);
    png("icons/open.jpg", QSize(4, 4), Qt::black);
    const QString base = folder.path() + "/icons/";
    EXPECT_EQ(existingImageFile(base + "save.png"), svg);
    EXPECT_EQ(existingImageFile(base + "open.png"), base + "open.jpg");
    EXPECT_EQ(existingImageFile(base + "missing.png"), QString());
    // Without an extension of its own, a dot in a folder name is no extension.
    QDir().mkpath(folder.path() + "/a.b");
    ZoTest::writeFile(folder.path() + "/a.b/icon.svg", kSquareSvg);
    EXPECT_EQ(existingImageFile(folder.path() + "/a.b/icon"), folder.path() + "/a.b/icon.svg");
}

TEST_F(ImagesTest, RenderIconImageAtThePixelRatio)
{
    const QString svg = file("square.svg", kSquareSvg);
    setDevicePixelRatio(2.0);
    QImage image = renderIconImage(svg, QColor(0, 128, 0), QSize(16, 16), QSize());
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.devicePixelRatio(), 1.0);
    EXPECT_EQ(image.pixel(16, 16), qRgba(0, 128, 0, 255));

    // A margin of 2 x 2 at ratio 1 draws into the 12 x 12 square at (2, 2).
    setDevicePixelRatio(1.0);
    image = renderIconImage(svg, QColor(), QSize(16, 16), QSize(2, 2));
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 255);
    EXPECT_EQ(qAlpha(image.pixel(13, 13)), 255);
    EXPECT_EQ(qAlpha(image.pixel(14, 14)), 0);

    // A raster icon is scaled to the size as given, keeping its aspect.
    const QString wide = png("wide.png", QSize(40, 20), Qt::white);
    EXPECT_EQ(renderIconImage(wide, QColor(), QSize(20, 20), QSize()).size(), QSize(20, 10));
    EXPECT_TRUE(renderIconImage(folder.path() + "/nothing.png", Qt::red, QSize(8, 8), QSize()).isNull());
}

TEST_F(ImagesTest, LoadImageFromDataUrisAndRawText)
{
    setDevicePixelRatio(2.0);
    QImage svg = loadImage(QString::fromLatin1(kSquareSvg), QColor(), QSize(16, 16));
    EXPECT_EQ(svg.size(), QSize(32, 32));
    EXPECT_EQ(svg.devicePixelRatio(), 2.0);
    setDevicePixelRatio(1.0);

    QImage source(64, 32, QImage::Format_ARGB32);
    source.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");
    const QString uri = "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
    QImage decoded = loadImage(uri, QColor(), QSize());
    EXPECT_EQ(decoded.size(), QSize(64, 32));
    EXPECT_EQ(loadImage(uri, QColor(), QSize(16, 16)).size(), QSize(16, 8));
    // Bare Base64 text is an image too.
    EXPECT_EQ(loadImage(QString::fromLatin1(bytes.toBase64()), QColor(), QSize()).size(), QSize(64, 32));

    const QImage xpm = loadImage(QString::fromLatin1(kXpm), Qt::red, QSize(30, 30));
    EXPECT_EQ(xpm.size(), QSize(3, 2)) << "XPM is never scaled";
    EXPECT_EQ(xpm.pixel(0, 0), qRgba(255, 0, 0, 255));

    EXPECT_TRUE(loadImage("data:image/png;base64,not an image", QColor(), QSize()).isNull());
    EXPECT_TRUE(loadImage(QString(), QColor(), QSize()).isNull());
}

TEST_F(ImagesTest, SvgDataUriSurvivesQuotesAndHashes)
{
    const QString svg = file("quoted.svg", kQuotedSvg);
    const QString uri = imageToDataUri(svg);
    ASSERT_TRUE(uri.startsWith("data:image/svg+xml;utf8,"));
    const QString text = uri.mid(QStringLiteral("data:image/svg+xml;utf8,").size());
    EXPECT_FALSE(text.contains('#'));
    EXPECT_FALSE(text.contains('"'));
    EXPECT_FALSE(text.contains('\n'));
    const QImage image = loadImage(uri, QColor(), QSize());
    ASSERT_EQ(image.size(), QSize(10, 10));
    EXPECT_EQ(image.pixel(5, 5), qRgba(255, 0, 0, 255));
}

TEST_F(ImagesTest, RasterDataUriIsBoundedTo128)
{
    const QString path = png("big.png", QSize(512, 256), Qt::green);
    const QString uri = imageToDataUri(path);
    ASSERT_TRUE(uri.startsWith("data:image/png;base64,"));
    QImage back;
    back.loadFromData(QByteArray::fromBase64(uri.mid(22).toLatin1()), "PNG");
    EXPECT_EQ(back.size(), QSize(128, 64));

    // A given image is used in place of the file's, but only for a file that exists.
    QImage tall(10, 300, QImage::Format_ARGB32);
    tall.fill(Qt::red);
    back.loadFromData(QByteArray::fromBase64(imageToDataUri(path, tall).mid(22).toLatin1()), "PNG");
    EXPECT_EQ(back.height(), 128);
    EXPECT_EQ(imageToDataUri(folder.path() + "/missing.png", tall), QString());
    EXPECT_EQ(imageToDataUri(QString(), tall), QString());
}

TEST_F(ImagesTest, SaveImageToTempNamesAndCounters)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QTime before = QTime::currentTime();
    const QString first = saveImageToTemp(image, QString());
    const QString second = saveImageToTemp(image, QString());
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second) << "two images of one millisecond share no file";
    const QString name = QFileInfo(first).fileName();
    EXPECT_TRUE(name.startsWith("image")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".jpg"));
    EXPECT_GE(name.mid(5, 7).toInt(), before.toString("mmsszzz").toInt() - 1);
    EXPECT_EQ(QFileInfo(first).path(), temp.path());
    EXPECT_FALSE(QImage(first).isNull());

    // A name from outside is one component inside the folder.
    const QString named = saveImageToTemp(image, "../../escape.jpg");
    EXPECT_EQ(QFileInfo(named).path(), temp.path());
    EXPECT_EQ(QFileInfo(named).fileName(), ".._.._escape.jpg");
}

TEST_F(ImagesTest, TemporaryFilesAreNotWrittenThroughLinks)
{
    const QString outside = folder.path() + "/victim.png";
    ZoTest::writeFile(outside, "precious");
    const QString planted = temp.path() + "/status.png";
    ASSERT_EQ(symlink(QFile::encodeName(outside).constData(), QFile::encodeName(planted).constData()), 0);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::gray);
    EXPECT_EQ(saveImageToTemp(image, "status.png"), QString());
    EXPECT_EQ(xpmToTempPng(QString::fromLatin1(kXpm), "status.png"), planted);
    EXPECT_EQ(ZoTest::readFile(outside), "precious");
}

TEST_F(ImagesTest, XpmToTempPngWritesOnce)
{
    const QString path = xpmToTempPng(QString::fromLatin1(kXpm), "Done_7");
    EXPECT_EQ(path, temp.path() + "/Done_7");
    QImage written(path, "PNG");
    EXPECT_EQ(written.size(), QSize(3, 2));

    // An existing file stays; the path comes back anyway.
    ZoTest::writeFile(temp.path() + "/kept", "old");
    EXPECT_EQ(xpmToTempPng(QString::fromLatin1(kXpm), "kept"), temp.path() + "/kept");
    EXPECT_EQ(ZoTest::readFile(temp.path() + "/kept"), "old");
    // A server's name cannot leave the folder, and no picture writes nothing.
    EXPECT_EQ(QFileInfo(xpmToTempPng(QString::fromLatin1(kXpm), "a/../../b")).path(), temp.path());
    EXPECT_FALSE(QFileInfo::exists(xpmToTempPng("not xpm", "empty")));
}

TEST_F(ImagesTest, PillLabelIsDrawnOnceAndNamedByDigest)
{
    const PillLabelStyle style{QSize(60, 20), QFont()};
    const QString label = "../In progress/";
    const QPixmap first = pillLabelPixmap(label, Qt::white, QColor(0, 128, 0), style, true);
    EXPECT_EQ(first.size(), QSize(60, 20));
    const QStringList files = QDir(temp.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files.first().contains("progress"));
    EXPECT_TRUE(files.first().endsWith("#ffffff#00800060x20_1.png")) << files.first().toStdString();

    // The kept file is what a second call answers.
    QImage marked(60, 20, QImage::Format_ARGB32);
    marked.fill(Qt::magenta);
    marked.save(temp.path() + "/" + files.first(), "PNG");
    EXPECT_EQ(pillLabelPixmap(label, Qt::white, QColor(0, 128, 0), style, true).toImage().pixel(30, 10),
              QColor(Qt::magenta).rgb());
    pillLabelPixmap(label, Qt::white, QColor(0, 128, 0), style, false);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(ImagesTest, SaveAsPngAndBoundedLoad)
{
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QString path = folder.path() + "/new/sub/picture.jpeg";
    ASSERT_TRUE(saveImageAsPng(image, path));
    EXPECT_EQ(path, folder.path() + "/new/sub/picture.png");
    EXPECT_EQ(loadImageBounded(path, 150).size(), QSize(150, 50));
    EXPECT_EQ(loadImageBounded(path, 400).size(), QSize(300, 100));
}

// Two instances of the program share the cached pictures: one rewriting a picture while the
// other reads it must never hand the reader half a file.
TEST_F(ImagesTest, ReplacedPictureIsNeverSeenHalfWritten)
{
    QImage noise(512, 512, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 131 + y * 7) % 256, (x * y) % 256, (x ^ y) % 256));
    QString path = folder.path() + "/shared.png";
    ASSERT_TRUE(saveImageAsPng(noise, path));

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, broken{0};
    std::thread reader([&] {
        while (!done.load()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QImage read;
            if (!read.loadFromData(file.readAll(), "PNG") || read.size() != noise.size())
                ++broken;
            ++reads;
        }
    });
    for (int i = 0; i < 20; ++i) {
        QString again = path;
        EXPECT_TRUE(saveImageAsPng(noise, again));
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(broken.load(), 0) << "of " << reads.load() << " reads";
    // Nothing is left beside the picture.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"shared.png"});
}

TEST_F(ImagesTest, DrawTextCentredOnThePoint)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font;
    font.setPixelSize(20);
    painter.setFont(font);
    drawTextCentered(painter, 20, 20, "I");
    painter.end();
    int left = 40, right = -1;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y)
            if (qAlpha(image.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2.0, 20, 3);
}

} // namespace
