// The process entry's small rules: exit codes of errors that end the run, the log form of
// lists, the festive dates, unreadable configuration files kept aside, and the crash-report
// copy of the main configuration without its passwords.

#include "appconfig.h"
#include "application.h"
#include "processentry.h"

#include <mainconf.h>

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <zovalues.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

TEST(ProcessEntry, ExitCodes)
{
    Vimu::init();
    const std::pair<int, int> cases[] = {{1, 1}, {5, 5}, {255, 255}, {256, 1}, {512, 1}, {6005, 1}, {-3, 1}};
    for (const auto& [code, exit] : cases)
        EXPECT_EQ(exitCodeOf(Vimu::Error(code, Vimu::String("x"))), exit) << code;
    Vimu::done();
}

TEST(ProcessEntry, ListsAndDates)
{
    EXPECT_EQ(listToText({}), QStringLiteral("Empty"));
    EXPECT_EQ(listToText({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("\na\nb\ncount: 2"));
    const std::pair<QDate, bool> dates[] = {{QDate(2026, 12, 18), false}, {QDate(2026, 12, 19), true},
                                            {QDate(2026, 12, 31), true},  {QDate(2027, 1, 1), true},
                                            {QDate(2027, 1, 10), true},   {QDate(2027, 1, 11), false},
                                            {QDate(2027, 6, 15), false}};
    for (const auto& [date, festive] : dates)
        EXPECT_EQ(isNewYearDate(date), festive) << date.toString().toStdString();
}

TEST(ProcessEntry, UnreadablePersonalFileIsKeptAside)
{
    Vimu::init();
    QTemporaryDir dir;
    Vimu::Path::setUserLocalConfigDir(toVimuString(dir.path()));
    ::setenv("PELLORA_MAIN_CONF", dir.filePath(QStringLiteral("none")).toLocal8Bit().constData(), 1);
    const QString personal = dir.filePath(QStringLiteral("main.personal.conf"));
    {
        QFile file(personal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<config><pelloraPort>12");
    }
    MainConf::Root root;
    root.xSetAppName(Vimu::String("pellora"));
    QString movedTo;
    const Vimu::Error failed = loadKeepingBadFile(root, Vimu::String(), movedTo);
    EXPECT_NE(failed.code(), 0);
    EXPECT_FALSE(movedTo.isEmpty());
    EXPECT_TRUE(movedTo.startsWith(personal + QStringLiteral(".bad-")));
    EXPECT_FALSE(QFile::exists(personal));
    EXPECT_TRUE(QFile::exists(movedTo));
    EXPECT_EQ(root.pelloraPort.xGet(), 51051);

    // A readable file loads and stays where it is.
    {
        QFile file(personal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<config><pelloraPort>52000</pelloraPort></config>");
    }
    EXPECT_EQ(loadKeepingBadFile(root, Vimu::String(), movedTo).code(), 0);
    EXPECT_TRUE(movedTo.isEmpty());
    EXPECT_EQ(root.pelloraPort.xGet(), 52000);
    ::unsetenv("PELLORA_MAIN_CONF");
    Vimu::done();
}

TEST(ProcessEntry, CrashCopyOfTheMainConfigurationHasNoPasswords)
{
    QTemporaryDir dir;
    const QString personal = dir.filePath(QStringLiteral("main.personal.conf"));
    {
        QFile file(personal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<config><default><proxy><user>ann</user><password>s3cret</password></proxy>"
                   "<db><webPassword type=\"string\">dmo</webPassword></db></default></config>");
    }
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    const QString copy = writeCrashCopyOfMainConf(personal, dir.filePath(QStringLiteral("out")));
    ASSERT_FALSE(copy.isEmpty());
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_FALSE(text.contains("dmo"));
    EXPECT_TRUE(text.contains("<user>ann</user>"));
    EXPECT_TRUE(text.contains("<password></password>"));
    struct stat st {};
    ASSERT_EQ(::stat(copy.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(writeCrashCopyOfMainConf(dir.filePath(QStringLiteral("missing.conf")), dir.path()).isEmpty());
}
