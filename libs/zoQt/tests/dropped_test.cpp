// Dropped and pasted data: kinds of synthetic data, the files they give, virtual files.
#include "support/zotest.h"

#include "zodropped.h"
#include "zofiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

namespace {

const QString descriptorFormat = "application/x-qt-windows-mime;value=\"FileGroupDescriptorW\"";

QString pngDataUri()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
}

// A file group descriptor of the names, with the contents under their indexes.
std::unique_ptr<QMimeData> virtualFiles(const QStringList& names, const QList<QByteArray>& contents)
{
    QByteArray block(4 + 592 * names.size(), '\0');
    qToLittleEndian<quint32>(names.size(), block.data());
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        for (int unit = 0; unit < name.size(); ++unit)
            qToLittleEndian<char16_t>(name.at(unit).unicode(), block.data() + 4 + 592 * i + 72 + 2 * unit);
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(descriptorFormat, block);
    for (int i = 0; i < contents.size(); ++i)
        data->setData(QString("application/x-qt-windows-mime;value=\"FileContents\";index=%1").arg(i), contents.at(i));
    return data;
}

class DroppedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        setApplicationTempDir(temp.path());
        peer.serve("pics/logo.png", "png");
    }
    void TearDown() override { setApplicationTempDir(QString()); }

    QTemporaryDir temp;
    ZoTest::HttpPeer peer;
};

} // namespace

TEST_F(DroppedTest, KindsOfData)
{
    const QString dataImage = pngDataUri();
    const QString link = peer.url("pics/logo.png");
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        QList<int> kinds;
    };
    const QList<Case> cases = {
        {"nothing", [](QMimeData&) {}, {}},
        // Qt offers dropped URLs as text too.
        {"two local files",
         [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/a/x.txt"), QUrl::fromLocalFile("/a/y.txt")}); },
         {DroppedData::Files, DroppedData::Text, DroppedData::Multiple}},
        {"html with a link and a data image",
         [&](QMimeData& d) { d.setHtml(QString("<img src=\"%1\"><img src=\"%2\">").arg(link, dataImage)); },
         {DroppedData::Files, DroppedData::Text, DroppedData::Image, DroppedData::Multiple}},
        {"single quotes and capitals are not images",
         [&](QMimeData& d) { d.setHtml(QString("<img src='%1'><img src=\"HTTP://x/y.png\">").arg(link)); },
         {DroppedData::Text}},
        {"the same link twice and among the urls",
         [&](QMimeData& d) {
             d.setUrls({QUrl(link)});
             d.setHtml(QString("<img src=\"%1\"><img src=\"%1\">").arg(link));
         },
         {DroppedData::Files, DroppedData::Text}},
        {"two lines", [](QMimeData& d) { d.setText("a\nb"); }, {DroppedData::Text}},
        {"three lines", [](QMimeData& d) { d.setText("a\nb\nc"); }, {DroppedData::Text, DroppedData::Multiple}},
        {"image data",
         [](QMimeData& d) { d.setImageData(QImage(2, 2, QImage::Format_RGB32)); },
         {DroppedData::Image}},
        {"application type", [](QMimeData& d) { d.setData("LUNVEX_PLAYLIST", "1"); }, {DroppedData::AppMimeType}},
    };
    DroppedData::setAppMimeTypes({"OTHER", "LUNVEX_PLAYLIST"});
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(data);
        const DroppedData dropped(&data);
        EXPECT_EQ(dropped.isValid(), !c.kinds.isEmpty()) << c.name;
        for (int kind = 0; kind <= DroppedData::Multiple; ++kind)
            EXPECT_EQ(dropped.has(kind), c.kinds.contains(kind)) << c.name << " kind " << kind;
    }
    QMimeData both;
    both.setData("LUNVEX_PLAYLIST", "1");
    both.setData("OTHER", "2");
    EXPECT_EQ(DroppedData(&both).presentAppMimeTypes(), QStringList({"OTHER", "LUNVEX_PLAYLIST"}));
    EXPECT_EQ(DroppedData(&both).formatData("OTHER"), "2");
    EXPECT_EQ(DroppedData(&both).formatData("NONE"), QByteArray());
    DroppedData::setAppMimeTypes({});
}

TEST_F(DroppedTest, FilePathsOfUrlsAndHtmlImages)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/a/x.txt"), QUrl::fromLocalFile("/a/folder/"), QUrl("file://host/share/y.txt"),
                   QUrl("ftp://host/z.txt")});
    EXPECT_EQ(DroppedData(&files).filePaths(false), QStringList({"/a/x.txt", "/a/folder"}));

    QMimeData html;
    const QString link = peer.url("pics/logo.png");
    html.setHtml(QString("<p>x</p><img src=\"%1\"><img src=\"%2\"><img src=\"%1\">").arg(link, pngDataUri()));
    const QStringList paths = DroppedData(&html).filePaths(false);
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(ZoTest::readFile(paths.at(0)), "png");
    EXPECT_EQ(QFileInfo(paths.at(0)).path(), temp.path());
    EXPECT_FALSE(QImage(paths.at(1)).isNull());
    EXPECT_EQ(QFileInfo(paths.at(1)).path(), temp.path());

    // An image link that cannot be fetched is skipped without a word.
    QMimeData broken;
    broken.setHtml(QString("<img src=\"%1\">").arg(peer.url("pics/none.png")));
    EXPECT_EQ(DroppedData(&broken).filePaths(false), QStringList());
    EXPECT_EQ(DroppedData(&broken).imagePath(), QString());

    QMimeData text;
    text.setText("one\n\ntwo\n");
    EXPECT_EQ(DroppedData(&text).filePaths(true), QStringList({"one", "two"}));
}

TEST_F(DroppedTest, PastedImagesGetNamesOfTheirOwn)
{
    QMimeData data;
    data.setImageData(QImage(3, 3, QImage::Format_RGB32));
    const DroppedData dropped(&data);
    const QString first = dropped.imagePath();
    const QString second = dropped.imagePath();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
}

TEST_F(DroppedTest, VirtualFilesAreSavedWithoutOverwriting)
{
    ZoTest::writeFile(temp.path() + "/image.png", "earlier");
    const auto data = virtualFiles({"C:\\pics\\image.png", "image.png", "../.profile"}, {"one", "two", "three"});
    const DroppedData dropped(data.get());
    EXPECT_TRUE(dropped.has(DroppedData::Files));
    EXPECT_TRUE(dropped.has(DroppedData::Multiple));
    EXPECT_EQ(dropped.filePaths(false), QStringList({temp.path() + "/image_1.png", temp.path() + "/image_2.png",
                                                     temp.path() + "/_.profile"}));
    EXPECT_EQ(ZoTest::readFile(temp.path() + "/image.png"), "earlier");
    EXPECT_EQ(ZoTest::readFile(temp.path() + "/image_2.png"), "two");

    // One virtual file is still Multiple, as the descriptor alone tells.
    EXPECT_TRUE(DroppedData(virtualFiles({"a.txt"}, {"a"}).get()).has(DroppedData::Multiple));
}

TEST(DescriptorNames, ReadsOnlyWholeRecords)
{
    QByteArray block(4 + 592 + 100, '\0');
    qToLittleEndian<quint32>(5, block.data());
    const QString name = QString(300, 'n');
    for (int unit = 0; unit < 260; ++unit)
        qToLittleEndian<char16_t>(name.at(unit).unicode(), block.data() + 4 + 72 + 2 * unit);
    EXPECT_EQ(DroppedData::descriptorFileNames(block), QStringList({QString(260, 'n')}));
    EXPECT_EQ(DroppedData::descriptorFileNames("ab"), QStringList());
}
