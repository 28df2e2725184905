// The logged message boxes: what each writes to the log, the title and parent they fall back
// to, errors of code 0, and the program's box with its detail list.
#include "support/zotest.h"

#include "zomessages.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <qpa/qwindowsysteminterface.h>

namespace {

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::useTheme("Dark");
        QCoreApplication::setApplicationName("pellora");
    }

    // Presses a standard button of the Qt box that comes up, noting its title.
    void answer(QMessageBox::StandardButton button)
    {
        ZoTest::onModal([this, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            box->button(button)->click();
        });
    }

    QString title;
    QString text;
};

TEST_F(MessagesTest, QuestionLogsItsAnswer)
{
    const qsizetype mark = ZoTest::logMark();
    answer(QMessageBox::Yes);
    EXPECT_EQ(messageQuestion(nullptr, "title", "text"), QMessageBox::Yes);
    EXPECT_TRUE(ZoTest::logLinesSince(mark).contains("title\ntext\n16384"));
}

TEST_F(MessagesTest, EachBoxLogsItsTextFirst)
{
    const qsizetype mark = ZoTest::logMark();
    answer(QMessageBox::Ok);
    EXPECT_EQ(messageCritical(nullptr, QString(), "Disk full"), QMessageBox::Ok);
    EXPECT_EQ(title, "pellora") << "an empty title is the application's name";
    answer(QMessageBox::Ok);
    messageWarning(nullptr, "Careful", "Slow network");
    EXPECT_EQ(title, "Careful");
    answer(QMessageBox::Ok);
    messageInformation(nullptr, "Note", "Saved");
    const QStringList lines = ZoTest::logLinesSince(mark);
    EXPECT_TRUE(lines.contains("Disk full"));
    EXPECT_TRUE(lines.contains("Slow network"));
    EXPECT_TRUE(lines.contains("Saved"));
}

TEST_F(MessagesTest, ErrorsOfCodeZeroShowNothing)
{
    const qsizetype mark = ZoTest::logMark();
    EXPECT_EQ(showErrorMessage("Error", Vimu::Error(), QString(), nullptr), QMessageBox::Ok);
    EXPECT_TRUE(ZoTest::logLinesSince(mark).isEmpty()) << "nothing shown, nothing logged";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A warning is logged even then.
    EXPECT_EQ(showWarningMessage("Warning", Vimu::Error(0, "quiet"), QString(), nullptr), QMessageBox::Ok);
    EXPECT_FALSE(ZoTest::logLinesSince(mark).isEmpty());

    answer(QMessageBox::Ok);
    EXPECT_EQ(showErrorMessage(QString(), Vimu::Error(6004, "Operation timed out"), "while saving", nullptr),
              QMessageBox::Ok);
    EXPECT_EQ(title, "pellora");
    EXPECT_EQ(text, "Operation timed out\nwhile saving");
}

TEST_F(MessagesTest, ProgramBoxWithDetails)
{
    const QList<ZoDBoxButton> buttons = {{QMessageBox::AcceptRole, "Quit now", QKeySequence(), QString()},
                                         {QMessageBox::RejectRole, "Cancel", QKeySequence(), QString()}};
    const qsizetype mark = ZoTest::logMark();
    QStringList shown;
    ZoTest::onModal([&shown](QWidget* modal) {
        auto* box = qobject_cast<ZoDBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Quit");
        auto* list = box->findChild<QListWidget*>("list");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            shown.append(list->item(i)->text());
        EXPECT_EQ(box->findChild<QLabel*>("name")->text(), "Transfers");
        box->button(QMessageBox::AcceptRole)->click();
    });
    EXPECT_EQ(showListMessageBox(nullptr, "Quit", "Transfers are running.", {"a.mov", "b.mov"}, "Transfers",
                                 buttons, QMessageBox::RejectRole),
              QMessageBox::AcceptRole);
    EXPECT_EQ(shown, QStringList({"a.mov", "b.mov"}));
    EXPECT_TRUE(ZoTest::logLinesSince(mark).contains("Quit\nTransfers are running.\nRole = 0"));

    // One detail is no list; closing from the title bar gives the last button's role.
    ZoTest::onModal([](QWidget* modal) {
        EXPECT_EQ(modal->findChild<QListWidget*>(), nullptr);
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(modal->windowHandle());
    });
    EXPECT_EQ(showListMessageBox(nullptr, QString(), "Text", {"only"}, "Caption", buttons, QMessageBox::AcceptRole),
              QMessageBox::RejectRole);
}

TEST_F(MessagesTest, ListMessageHasOneOkButton)
{
    const qsizetype mark = ZoTest::logMark();
    ZoTest::onModal([](QWidget* modal) {
        const QList<QPushButton*> buttons = modal->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.first()->text(), "Ok");
        buttons.first()->click();
    });
    showListMessage(nullptr, QString(), "Done", {"one", "two"}, "Files");
    const QStringList lines = ZoTest::logLinesSince(mark);
    EXPECT_TRUE(lines.contains("\nDone\nRole = 0"));
    EXPECT_TRUE(lines.contains("pellora\nDone"));
}

} // namespace
