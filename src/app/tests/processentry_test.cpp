// The process entry's small rules: exit codes of errors that end the run, the log form of
// lists, the festive dates, unreadable configuration files kept aside, and the crash mode's
// copies and information text.

#include "appconfig.h"
#include "application.h"
#include "crashreport.h"
#include "processentry.h"

#include <mainconf.h>

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <zovalues.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <utility>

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

// The crash mode's copies: which files of the three folders, secrets blanked, for this user
// alone, never over a file that is there.
TEST(ProcessEntry, CrashCopiesLeaveSecretsOut)
{
    QTemporaryDir dir;
    QDir root(dir.path());
    for (const char* folder : {"global", "personal", "logs", "report"})
        root.mkdir(QLatin1String(folder));
    const auto write = [&](const char* relative, const QByteArray& bytes) {
        QFile file(root.filePath(QLatin1String(relative)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("global/main.conf", "<config><default><db><webPassword type=\"string\">dmo</webPassword></db></default>"
                              "</config>");
    write("global/lgs.conf", "<config/>");
    write("global/readme.txt", "not a configuration");
    write("personal/main.personal.conf",
          "<config><default><proxy><user>ann</user><password>s3cret</password></proxy>"
          "<proxyH><password><![CDATA[cd<ata]]></password></proxyH></default></config>");
    write("personal/.ulac.personal.conf", "sealed accounts");
    write("personal/lgs.personal.conf", "old accounts");
    write("logs/pellora.log.txt", "a log line");
    write("logs/pellora.log.txt.1", "an older log line");
    write("logs/core", "not a log");
    write("report/crash.txt", "the report");

    const QString report = root.filePath(QStringLiteral("report"));
    QStringList names;
    for (const QString& copy : copyCrashFiles(root.filePath(QStringLiteral("global")),
                                              root.filePath(QStringLiteral("personal")),
                                              root.filePath(QStringLiteral("logs")), report))
        names.append(QFileInfo(copy).fileName());
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("lgs.conf"), QStringLiteral("main.conf"),
                                  QStringLiteral("main.personal.conf"), QStringLiteral("pellora.log.txt"),
                                  QStringLiteral("pellora.log.txt.1")}));
    for (const QString& name : QDir(report).entryList(QDir::Files | QDir::Hidden)) {
        SCOPED_TRACE(name.toStdString());
        QFile copy(QDir(report).filePath(name));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        const QByteArray text = copy.readAll();
        for (const char* secret : {"s3cret", "dmo", "cd<ata", "sealed", "old accounts"})
            EXPECT_FALSE(text.contains(secret)) << secret;
        if (name == QLatin1String("crash.txt"))
            continue;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(copy.fileName()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    QFile personal(QDir(report).filePath(QStringLiteral("main.personal.conf")));
    ASSERT_TRUE(personal.open(QIODevice::ReadOnly));
    const QByteArray text = personal.readAll();
    EXPECT_TRUE(text.contains("<user>ann</user><password></password>")) << text.toStdString();

    // A file already there stays as it is.
    EXPECT_TRUE(copyCrashFile(root.filePath(QStringLiteral("logs/core")), report).endsWith(QStringLiteral("core")));
    write("logs/core", "changed");
    EXPECT_TRUE(copyCrashFile(root.filePath(QStringLiteral("logs/core")), report).isEmpty());
    EXPECT_TRUE(copyCrashFile(root.filePath(QStringLiteral("logs/missing")), report).isEmpty());
}

TEST(ProcessEntry, CrashInformationText)
{
    Vimu::init();
    const QDateTime time(QDate(2026, 12, 17), QTime(17, 5, 9));
    for (const auto& [level, status] : {std::pair<int, const char*>{4, "Create midi dump"}, {5, "Create full dump"}}) {
        const QString text = crashInfText(QStringLiteral("Pellora build 23334"), level, QStringLiteral("/r"), time);
        const QStringList lines = text.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 8) << text.toStdString();
        EXPECT_EQ(lines.at(0), QStringLiteral("Pellora build 23334"));
        EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Os: ")));
        EXPECT_EQ(lines.at(3), QStringLiteral("Time create info: 2026-12-17T17:05:09. "));
        EXPECT_EQ(lines.at(4), QStringLiteral("Debug level %1. ").arg(level));
        EXPECT_EQ(lines.at(5), QLatin1String(status) + QLatin1Char(' '));
        EXPECT_EQ(lines.at(6), QStringLiteral("Dump path: /r "));
        EXPECT_EQ(lines.at(7), QStringLiteral("created "));
    }
    Vimu::done();
}
