// The status and user-resource proxies over the real icon caches: the rows of no status, the
// user filters by mode, repaints when a picture arrives, and the tool tip whose picture lands
// in the private temporary folder, never through a planted link, beside escaped server text.
#include "support/datatest.h"
#include "support/proxytest.h"

#include "proxyicons.h"

#include <zofiles.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QPixmap filled(QColor colour, int side = 40)
{
    QPixmap picture(side, side);
    picture.fill(colour);
    return picture;
}

} // namespace

class IconProxies : public DataTest {
protected:
    void SetUp() override
    {
        temp = prepareTempDir(QStringLiteral("PelloraProxyTest%1").arg(::getpid()), -1);
        setApplicationTempDir(temp);
    }
    void TearDown() override
    {
        removeDirTree(QDir(temp), true);
        setApplicationTempDir(QString());
        DataTest::TearDown();
    }

    QString temp;
    CacheIcons avatars{0, "cacheAvatars", nullptr};
    CacheIcons statuses{1, "cacheStatuses", nullptr};
};

TEST_F(IconProxies, StatusesShowPicturesAndTheRowOfNoStatus)
{
    statuses.setIcon(5, filled(Qt::blue, 64), "H5");
    statuses.setIcon(6, QPixmap(), QString());
    // Columns: 0 id, 1 name.
    std::unique_ptr<QStandardItemModel> source(tableModel({{QVariant(), "none"}, {5, "Open"}, {6, "Closed"}}, nullptr));
    ProxyStatuses proxy(&statuses);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setSourceModel(source.get());

    const QModelIndex none = proxy.index(0, ProxyStatuses::nameColumn);
    EXPECT_EQ(none.data().toString(), "No Status");
    EXPECT_EQ(none.data(Qt::ToolTipRole).toString(), "No Status");
    EXPECT_TRUE(none.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(none.data(Qt::ForegroundRole).value<QColor>().alpha(), 100);
    EXPECT_FALSE(none.data(Qt::DecorationRole).isValid());
    EXPECT_EQ(proxy.index(0, 0).data().toString(), "") << "only the name column is replaced";

    const QPixmap open = proxy.index(1, 1).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(open.size(), QSize(16, 16));
    EXPECT_EQ(open.toImage().pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_FALSE(proxy.index(2, 0).data(Qt::DecorationRole).isValid()) << "a status without a picture";
    EXPECT_EQ(proxy.index(2, 1).data().toString(), "Closed");

    QSignalSpy changed(&proxy, &QAbstractItemModel::dataChanged);
    statuses.setIcon(6, filled(Qt::green), "H6");
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), proxy.index(0, 0));
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), proxy.index(2, 0));
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{Qt::DecorationRole});
}

TEST_F(IconProxies, UserResourceModesFilterByFlags)
{
    // Columns: 0 id, 1 name, 2 flags.
    std::unique_ptr<QStandardItemModel> source(
        tableModel({{1, "person", 0}, {2, "room", 2}, {3, "mailbox", 0x10000}, {4, "mail room", 0x10002}}, nullptr));
    const struct {
        int mode;
        QStringList shown;
    } cases[] = {{1, {"room", "mail room"}},
                 {2, {"person", "mailbox"}},
                 {3, {"person", "room"}},
                 {0, {"person", "room", "mailbox", "mail room"}}};
    for (const auto& c : cases) {
        ProxyUserResource proxy(&avatars, c.mode);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
        proxy.setSourceModel(source.get());
        EXPECT_EQ(shownColumn(proxy, 1), c.shown) << "mode " << c.mode;
    }
}

TEST_F(IconProxies, ToolTipPictureLandsInThePrivateFolderAndServerTextIsEscaped)
{
    avatars.setIcon(41, filled(Qt::red), "H41");
    // Columns: 0 id, 1 name, 2 flags, 3 e-mail.
    std::unique_ptr<QStandardItemModel> source(tableModel({{41, "Ann <b>&", 0, "ann<script>@example.org"}}, nullptr));
    ProxyUserResource proxy(&avatars, 0);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setSourceModel(source.get());

    const QString tip = proxy.index(0, 1).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains("Ann &lt;b&gt;&amp;<br/>ann&lt;script&gt;@example.org")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<b>&"));
    EXPECT_FALSE(tip.contains("<script>"));

    const QString file = applicationTempDir() + "/user_41.png";
    EXPECT_TRUE(tip.contains(file)) << tip.toStdString();
    EXPECT_EQ(QImage(file).pixelColor(20, 20), QColor(Qt::red));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(applicationTempDir()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, ::getuid());

    // The same picture is not written again; a new one is.
    const QDateTime written = QFileInfo(file).lastModified();
    {
        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        ASSERT_TRUE(stored.setFileTime(written.addSecs(-100), QFileDevice::FileModificationTime));
    }
    proxy.index(0, 1).data(Qt::ToolTipRole);
    EXPECT_EQ(QFileInfo(file).lastModified(), written.addSecs(-100));
    avatars.setIcon(41, filled(Qt::yellow), "H41b");
    proxy.index(0, 1).data(Qt::ToolTipRole);
    EXPECT_EQ(QImage(file).pixelColor(20, 20), QColor(Qt::yellow));
}

TEST_F(IconProxies, ToolTipNeverWritesThroughAPlantedLink)
{
    const QString outside = temp + "-outside.png";
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    ASSERT_TRUE(QFile::link(outside, applicationTempDir() + "/user_42.png"));

    avatars.setIcon(42, filled(Qt::red), "H42");
    std::unique_ptr<QStandardItemModel> source(tableModel({{42, "Bob", 0, "bob@example.org"}}, nullptr));
    ProxyUserResource proxy(&avatars, 0);
    proxy.setSourceModel(source.get());
    const QString tip = proxy.index(0, 1).data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(tip.contains("user_42.png")) << "no picture cell for a file it could not write";
    EXPECT_TRUE(tip.contains("Bob<br/>bob@example.org"));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "keep");
    target.close();
    QFile::remove(outside);
}
