// Folder copy and removal, the temporary folder, file lists and zip extraction.
#include "support/zotest.h"

#include "zofiles.h"

#include <vimu/error.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList tree(const QString& root)
{
    QStringList found;
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                QDir::NoDotAndDotDot, QDir::Name)) {
            const QString relative = info.filePath().mid(root.size() + 1);
            found.append(info.isDir() && !info.isSymLink() ? relative + "/" : relative);
            if (info.isDir() && !info.isSymLink())
                walk(info.filePath());
        }
    };
    walk(root);
    return found;
}

class ZipFixtures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoTest::app();
        fixtures = new QTemporaryDir;
        ZoTest::run(TEST_PYTHON, {TEST_SOURCE_DIR "/support/zip_fixtures.py", fixtures->path()});
    }
    static void TearDownTestSuite() { delete fixtures; }
    QString fixture(const QString& name) const { return fixtures->path() + "/" + name; }

    static QTemporaryDir* fixtures;
    QTemporaryDir out;
};
QTemporaryDir* ZipFixtures::fixtures = nullptr;

} // namespace

TEST_F(ZipFixtures, Extracts)
{
    struct Case {
        const char* archive;
        bool result;
        QStringList files;
    };
    const QString longName = QString(150, 'd') + "/" + QString(145, 'f') + ".txt";
    const Case cases[] = {
        {"folders.zip", true, {"a/", "a/b.txt"}},
        {"nofolder.zip", true, {"c/", "c/d.txt"}},
        {"empty.zip", true, {}},
        {"notzip.zip", false, {}},
        {"missing.zip", false, {}},
        {"escape.zip", false, {"ok.txt"}},
        {"link.zip", false, {"ok.txt"}},
        {"longname.zip", true, {QString(150, 'd') + "/", longName}},
        {"names.zip", true, {"café.txt", "привет.txt"}},
        {"truncated.zip", false, {}},
        {"damaged.zip", false, {"first.bin", "second.bin"}},
    };
    for (const Case& c : cases) {
        // Given without the trailing slash, the destination gets one and is created.
        const QString destination = out.path() + "/" + c.archive + "/dest";
        EXPECT_EQ(extractZip(fixture(c.archive), destination), c.result) << c.archive;
        EXPECT_EQ(tree(destination), c.files) << c.archive;
    }
    // Nothing lands outside the destinations.
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/escape.zip/x"));
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/escape.zip/y"));
    EXPECT_FALSE(QFileInfo::exists("/abs.txt"));
    EXPECT_EQ(ZoTest::readFile(out.path() + "/folders.zip/dest/a/b.txt"), "bee");
    EXPECT_EQ(ZoTest::readFile(out.path() + "/damaged.zip/dest/second.bin").size(), 256 * 400);
}

TEST_F(ZipFixtures, NeverWritesThroughALink)
{
    const QString destination = out.path() + "/dest";
    QTemporaryDir elsewhere;
    QDir().mkpath(destination);
    ASSERT_TRUE(QFile::link(elsewhere.path(), destination + "/a"));
    EXPECT_FALSE(extractZip(fixture("folders.zip"), destination));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST(TempDir, PrivateFolderAndPrune)
{
    ZoTest::app();
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString folder = prepareTempDir("App", 5);
    EXPECT_EQ(folder, tmp.path() + "/tempApp-" + QString::number(geteuid()));
    struct stat st;
    ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const QDateTime now = QDateTime::currentDateTime();
    for (int days : {0, 2, 5, 6, 10}) {
        const QString path = folder + QString("/d%1").arg(days);
        ZoTest::writeFile(path, "x");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addDays(-days), QFileDevice::FileModificationTime));
    }
    prepareTempDir("App", -1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
    prepareTempDir("App", 5);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"d0", "d2", "d5"}));

    // A name taken by a link (another user's trap) is not used.
    ASSERT_TRUE(QFile::link(tmp.path(), tmp.path() + "/tempTrap-" + QString::number(geteuid())));
    EXPECT_EQ(prepareTempDir("Trap", 5), QDir::tempPath());
    qunsetenv("TMPDIR");
}

TEST(FolderTree, RemoveStaysInsideTheTree)
{
    ZoTest::app();
    QTemporaryDir dir, outside;
    const QString root = dir.path() + "/root";
    ZoTest::writeFile(root + "/readonly.txt", "x");
    QFile::setPermissions(root + "/readonly.txt", QFileDevice::ReadOwner);
    ZoTest::writeFile(root + "/sub/deep/file.txt", "x");
    ZoTest::writeFile(root + "/locked/file.txt", "x");
    QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ZoTest::writeFile(outside.path() + "/precious.txt", "x");
    ASSERT_TRUE(QFile::link(outside.path(), root + "/link"));
    ASSERT_TRUE(QFile::link(outside.path() + "/precious.txt", root + "/filelink"));

    removeDirTree(QDir(root), false);
    EXPECT_EQ(tree(root), QStringList());
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/precious.txt"));

    // Hidden entries are not listed, so their folder stays.
    ZoTest::writeFile(root + "/h/.hidden", "x");
    removeDirTree(QDir(root), true);
    EXPECT_EQ(tree(dir.path()), (QStringList{"root/", "root/h/", "root/h/.hidden"}));

    // A link given as the folder: emptied never, removed itself only when asked.
    ASSERT_TRUE(QFile::link(outside.path(), dir.path() + "/top"));
    removeDirTree(QDir(dir.path() + "/top"), false);
    removeDirTree(QDir(dir.path() + "/top"), true);
    EXPECT_FALSE(QFileInfo(dir.path() + "/top").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/precious.txt"));
    removeDirTree(QDir(dir.path() + "/none"), true);
}

TEST(FolderTree, CollectCopyAndSmallHelpers)
{
    ZoTest::app();
    QTemporaryDir dir, outside;
    const QString root = dir.path() + "/root";
    ZoTest::writeFile(root + "/a.txt", "a");
    ZoTest::writeFile(root + "/.hidden", "h");
    ZoTest::writeFile(root + "/sub/b.txt", "bb");
    ZoTest::writeFile(outside.path() + "/c.txt", "c");
    ASSERT_TRUE(QFile::link(outside.path(), root + "/link"));
    ASSERT_TRUE(QFile::link(outside.path() + "/c.txt", root + "/c.txt"));
    QStringList files = collectFilesRecursive(QDir(root));
    EXPECT_EQ(files.mid(2), QStringList{root + "/sub/b.txt"});
    files = files.mid(0, 2);
    files.sort();
    EXPECT_EQ(files, (QStringList{root + "/.hidden", root + "/a.txt"}));
    EXPECT_TRUE(collectFilesRecursive(QDir(dir.path() + "/none")).isEmpty());

    const QString copy = dir.path() + "/copy";
    copyDirTree(QDir(root + "/sub"), QDir(copy));
    EXPECT_EQ(ZoTest::readFile(copy + "/b.txt"), "bb");
    try {
        copyDirTree(QDir(root + "/sub"), QDir(copy));
        ADD_FAILURE() << "copied over an existing file";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(QString::fromUtf8(e.msg().utf8()), "Can not copy " + root + "/sub/b.txt to " + copy + "/b.txt");
    }
    try {
        copyDirTree(QDir(dir.path() + "/none"), QDir(dir.path() + "/made"));
        ADD_FAILURE() << "copied a missing folder";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(QString::fromUtf8(e.msg().utf8()), "Source directory " + dir.path() + "/none not found");
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/made"));

    EXPECT_EQ(fileSizeOf(root + "/sub/b.txt"), 2.0);
    EXPECT_EQ(fileSizeOf(root + "/sub"), 0.0);
    EXPECT_EQ(fileSizeOf(QString()), 0.0);
    EXPECT_EQ(fileNamesOf({"/x/y.txt", "z"}), (QStringList{"y.txt", "z"}));
    EXPECT_EQ(forwardSlashes("a\\b\\c"), "a/b/c");
}
