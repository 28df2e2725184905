// The attachment check: what passes, what is skipped and how the user is told.
#include "support/zotest.h"

#include "zoattachable.h"
#include "zodbox.h"
#include "zotexts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

class AttachableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        QDir(dir.path()).mkdir("folder");
        ZoTest::writeFile(full, "x");
        ZoTest::writeFile(empty, "");
        ZoTest::writeFile(empty2, "");
    }

    // Notes the text and list of the box that comes up and presses its one button.
    void expectBox()
    {
        ZoTest::onModal([this](QWidget* modal) {
            auto* box = qobject_cast<ZoDBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->textLabel()->text();
            if (auto* list = box->findChild<QListWidget*>("list")) {
                caption = box->findChild<QLabel*>("name")->text();
                for (int i = 0; i < list->count(); ++i)
                    listed.append(list->item(i)->text());
            }
            ++boxes;
            box->button(0)->click();
        });
    }

    QTemporaryDir dir;
    QString folder = dir.path() + "/folder";
    QString full = dir.path() + "/full.txt";
    QString empty = dir.path() + "/empty.txt";
    QString empty2 = dir.path() + "/empty2.txt";
    QString missing = dir.path() + "/missing.txt";
    QString text;
    QString caption;
    QStringList listed;
    int boxes = 0;
};

} // namespace

TEST_F(AttachableTest, KeepsFoldersAndFilesWithContentInOrder)
{
    EXPECT_EQ(filterAttachableFiles({}, true), QStringList());
    EXPECT_EQ(filterAttachableFiles({folder, full}, true), QStringList({folder, full}));
    EXPECT_EQ(boxes, 0);
    // Without the warning the same paths come back and nothing is shown.
    EXPECT_EQ(filterAttachableFiles({empty, full, missing, folder}, false), QStringList({full, folder}));
    EXPECT_EQ(boxes, 0);
}

TEST_F(AttachableTest, OneSkippedFileIsNamedInTheText)
{
    expectBox();
    EXPECT_EQ(filterAttachableFiles({full, missing}, true), QStringList({full}));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(text, "missing.txt file is empty.\nYou can not attach empty files. This files are are skipped.");
    EXPECT_TRUE(listed.isEmpty());
}

TEST_F(AttachableTest, SeveralSkippedFilesAreListed)
{
    const qsizetype mark = ZoTest::logMark();
    expectBox();
    EXPECT_EQ(filterAttachableFiles({empty, QString(), empty2, full}, true), QStringList({full}));
    EXPECT_TRUE(text.startsWith("Some files are empty.\n"));
    EXPECT_EQ(caption, "Empty files");
    EXPECT_EQ(listed, QStringList({"empty.txt", "", "empty2.txt"}));
    EXPECT_TRUE(ZoTest::logLinesSince(mark).join('\n').contains("Add files\nSome files are empty."));
}

TEST(FileSizeText, CarriesTheExactCount)
{
    ZoTest::app();
    EXPECT_EQ(formatFileSizeWithBytes(1536), "1.50 Kb (1536 bytes)");
    EXPECT_EQ(formatFileSizeWithBytes(0), "0.00 Kb (0 bytes)");
}
