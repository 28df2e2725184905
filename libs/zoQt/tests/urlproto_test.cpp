// The URL scheme registration in a home folder of its own: the desktop's tools name our entry
// and accept it, the script registers the same handler, and the record of failed tries keeps
// the user from being told too often.
#include "support/zotest.h"

#include "zoclock.h"
#include "zourlproto.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <vimu/error.h>
#include <vimu/url.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

const QString kEntry = QStringLiteral("pellora-url-handler.desktop");

class UrlProtoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        ASSERT_TRUE(zHome.isValid());
        // The desktop's tools and the registration work in this home only.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"})
            zSaved.append(qMakePair(QByteArray(name), qgetenv(name)));
        qputenv("HOME", zHome.path().toUtf8());
        qputenv("XDG_DATA_HOME", (zHome.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (zHome.path() + "/config").toUtf8());
        qputenv("XDG_DATA_DIRS", (zHome.path() + "/system").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        QFile::remove(recordFile());
        ZoClock::freeze(QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
    }
    void TearDown() override
    {
        ZoClock::release();
        QFile::remove(recordFile());
        for (const auto& saved : zSaved) {
            if (saved.second.isNull())
                qunsetenv(saved.first.constData());
            else
                qputenv(saved.first.constData(), saved.second);
        }
    }

    static QString recordFile() { return ZoTest::configDir() + QStringLiteral("/url.personal.conf"); }
    QString entryPath() const { return zHome.path() + QStringLiteral("/data/applications/") + kEntry; }

    static QString tool(const QString& program, const QStringList& arguments, int* code = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        if (code)
            *code = process.exitCode();
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    }

    QTemporaryDir zHome;
    QList<QPair<QByteArray, QByteArray>> zSaved;
};

TEST_F(UrlProtoTest, RegisteredEntryIsTheDefaultAndValid)
{
    EXPECT_TRUE(tryRegisterUrlProtocol(true, Vimu::String("pellora")));
    ASSERT_TRUE(QFile::exists(entryPath()));
    EXPECT_EQ(tool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("x-scheme-handler/pellora")}),
              kEntry);
    int code = -1;
    const QString report = tool(QStringLiteral("desktop-file-validate"), {entryPath()}, &code);
    EXPECT_EQ(code, 0) << report.toStdString();
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    // Nothing failed: nothing recorded.
    EXPECT_FALSE(QFile::exists(recordFile()));
}

TEST_F(UrlProtoTest, RegprotoStartAlwaysEndsTheRunQuietly)
{
    try {
        registerUrlProtocol(true, Vimu::String("pellora"));
        FAIL() << "--regproto ends the run";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 0);
        EXPECT_EQ(toQString(e.msg()), QStringLiteral("Register url protocol \"pellora\""));
    }
    EXPECT_TRUE(QFile::exists(entryPath()));
}

TEST_F(UrlProtoTest, ScriptRegistersTheSameHandler)
{
    Vimu::urlRegisterProtoCmd(Vimu::String("pellora"));
    const QByteArray written = ZoTest::readFile(entryPath());
    ASSERT_FALSE(written.isEmpty());
    QFile::remove(entryPath());
    QFile::remove(zHome.path() + QStringLiteral("/config/mimeapps.list"));

    runRegprotoScript(Vimu::String("pellora"));
    // The script runs detached.
    QDeadlineTimer deadline(60000);
    while (ZoTest::readFile(entryPath()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(ZoTest::readFile(entryPath()), written);
    while (!QFile::exists(zHome.path() + QStringLiteral("/config/mimeapps.list")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(tool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("x-scheme-handler/pellora")}),
              kEntry);
}

TEST_F(UrlProtoTest, TriesAreLimited)
{
    URLProto::Root root;
    const auto due = [&] { return registrationDue(root, Vimu::String("pellora")); };
    const auto count = [&] { return root.protocols[0].registryTryCount.xGet(); };

    EXPECT_TRUE(due());
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(due());
    EXPECT_EQ(count(), 2);
    // Twice a day at most.
    EXPECT_FALSE(due());
    EXPECT_EQ(count(), 2);
    ZoClock::advance(24 * 3600);
    EXPECT_TRUE(due());
    ZoClock::advance(24 * 3600);
    EXPECT_TRUE(due());
    EXPECT_EQ(count(), 4);
    // Four in a row, then 8 days of rest.
    ZoClock::advance(24 * 3600);
    EXPECT_FALSE(due());
    ZoClock::advance(6 * 24 * 3600);
    EXPECT_FALSE(due());
    ZoClock::advance(24 * 3600);
    EXPECT_TRUE(due());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(toQString(root.protocols[0].protocolName.xGet()), QStringLiteral("pellora"));

    // Each try is stored; the other product has its own entry.
    URLProto::Root stored;
    stored.xLoad();
    ASSERT_EQ(stored.protocols.xSize(), 1);
    EXPECT_EQ(stored.protocols[0].registryTryCount.xGet(), 1);
    EXPECT_TRUE(registrationDue(stored, Vimu::String("lunvex")));
    EXPECT_EQ(stored.protocols.xSize(), 2);
    EXPECT_EQ(stored.protocols[1].registryTryCount.xGet(), 1);
}

TEST_F(UrlProtoTest, UnknownSchemeRecordsNothing)
{
    URLProto::Root root;
    EXPECT_FALSE(registrationDue(root, Vimu::String("foo")));
    EXPECT_EQ(root.protocols.xSize(), 0);
    EXPECT_FALSE(QFile::exists(recordFile()));
    EXPECT_FALSE(tryRegisterUrlProtocol(true, Vimu::String("foo bar")));
    EXPECT_FALSE(QFile::exists(recordFile()));
}

TEST_F(UrlProtoTest, FailedRegistrationsAreCountedWhenLimited)
{
    // A data folder that is a file: the entry cannot be written.
    ZoTest::writeFile(zHome.path() + QStringLiteral("/blocked"), "x");
    qputenv("XDG_DATA_HOME", (zHome.path() + "/blocked").toUtf8());
    EXPECT_FALSE(tryRegisterUrlProtocol(true, Vimu::String("pellora")));
    EXPECT_FALSE(tryRegisterUrlProtocol(true, Vimu::String("pellora")));
    EXPECT_FALSE(tryRegisterUrlProtocol(true, Vimu::String("pellora")));
    URLProto::Root root;
    root.xLoad();
    ASSERT_EQ(root.protocols.xSize(), 1);
    EXPECT_EQ(root.protocols[0].registryTryCount.xGet(), 2);
    // Unlimited tries leave the record alone.
    EXPECT_FALSE(tryRegisterUrlProtocol(false, Vimu::String("pellora")));
    root.xLoad();
    EXPECT_EQ(root.protocols[0].registryTryCount.xGet(), 2);
}

} // namespace
