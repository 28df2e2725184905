// Crash reports and usage statistics sent through the storage, with the in-process agent and
// agent B as the statistics site: the archive read back by Python's zipfile, its
// configuration copies without secrets, the upload on request and the removal; the weekly
// statistics with the clock stopped, and a failed copy that keeps the period.
#include "support/durnotest.h"

#include <ifaceDurno/hashtext.h>

#include "engine/vimuqt.h"

#include <zoclock.h>
#include <zostatistics.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <filesystem>

using StorageTest::vs;

namespace {

constexpr int yes = 0x00004000;
constexpr int no = 0x00010000;

class Maintenance : public DurnoTest::Fixture {
protected:
    void SetUp() override
    {
        DurnoTest::Fixture::SetUp();
        startSite();
        host.conf->storageDataUrl.xSet(vs(siteTransfer()));
        host.crashes = QString::fromStdString(file("crash"));
        ASSERT_NO_FATAL_FAILURE(connectLocal());
    }
    void TearDown() override
    {
        ZoClock::release();
        DurnoTest::Fixture::TearDown();
    }
    // The archive of that name ending in the local storage; empty while there is none.
    QString stored(const QString& ending)
    {
        QDirIterator it(QString::fromStdString(file("root")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(ending) && !f.contains(QLatin1String("/.system/")))
                return f;
        }
        return QString();
    }
    // The archive's names, sorted, and each entry's text joined, as Python reads them.
    std::string zipped(const QString& archive)
    {
        return AgentTest::python("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                 "for n in sorted(z.namelist()): print(n + '=' + z.read(n).decode())\n",
                                 AgentTest::quoted(archive.toStdString()));
    }
    // What B serves for the file's content ("" while nothing).
    std::string onSite(const QString& local)
    {
        std::string hash = AgentTest::text(hashText(contentHashOfFile(vs(local.toStdString()))));
        for (char& c : hash)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string out = file("fetched");
        std::filesystem::remove(out);
        AgentTest::shell("curl -sf -o " + AgentTest::quoted(out) + " 'http://" + AgentTest::loopbackAddress(0) +
                         ":4080/?hash=" + hash + "'");
        return StorageTest::contents(out);
    }
};

TEST_F(Maintenance, CrashReportsGoUpWithoutSecretsWhenTheUserAgrees)
{
    write("crash/pellora_1_77/crash.txt", "signal 11");
    write("crash/pellora_1_77/empty.log.txt", "");
    write("crash/pellora_1_77/pellora.personal.conf",
          "<config><password><![CDATA[hunter2]]></password><skey Value=\"31337\"/>"
          "<authToken>tok-123</authToken><name>kept</name></config>");
    host.answers = {yes};
    durno->uploadCrashDumps();
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].startsWith("Pellora: Previous Pellora session exited incorrectly."));
    EXPECT_TRUE(logHas("Dump file pellora_1_77/empty.log.txt is empty")) << log();

    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(host.crashes); }, 60000)) << log();
    const QString archive = stored("_dump.zip");
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_TRUE(QFileInfo(archive).fileName().startsWith("pellora_win64_0_"));
    EXPECT_EQ(zipped(archive), "pellora_1_77/crash.txt=signal 11\n"
                               "pellora_1_77/pellora.personal.conf=<config><password></password><skey Value=\"\"/>"
                               "<authToken></authToken><name>kept</name></config>\n");
    EXPECT_TRUE(logHas("Uploading dump file ")) << log();
    EXPECT_TRUE(waitFor([&] { return !onSite(archive).empty(); }, 90000)) << site->log();
}

TEST_F(Maintenance, DeclinedOrEmptyCrashReportsAreNotSent)
{
    // No folder at all: said in the log, nothing asked.
    durno->uploadCrashDumps();
    EXPECT_TRUE(logHas("Directory for dump files " + file("crash") + " is not exist"));
    EXPECT_TRUE(host.questions.isEmpty());

    // Only empty files: nothing is packed, the files stay.
    write("crash/r/empty.txt", "");
    host.answers = {yes};
    durno->uploadCrashDumps();
    EXPECT_TRUE(QFileInfo::exists(host.crashes + "/r/empty.txt"));
    EXPECT_FALSE(logHas("dump file is started"));

    // Declined: everything goes.
    write("crash/r/crash.txt", "signal 6");
    host.answers = {no};
    durno->uploadCrashDumps();
    EXPECT_FALSE(QFileInfo::exists(host.crashes));
    EXPECT_EQ(host.questions.size(), 2);
}

TEST_F(Maintenance, StatisticsGoUpOnceAWeekAndAFailedCopyKeepsThePeriod)
{
    Statistics::XmlStatistics& doc = *usageStatistics();
    setStatisticsEnabled(doc, true);
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 30, 15));
    ZoClock::freeze(now);
    const int today = static_cast<int>(now.date().toJulianDay());
    const QString folder = host.temp + "/stat";

    // Six days after the last sending: nothing happens.
    doc.staticData.sendDayNumber.xSet(today - 6);
    durno->uploadStatistics();
    EXPECT_FALSE(QFileInfo::exists(folder));

    // A week: a snapshot is taken, but its name is taken already, so the copy fails. The
    // earlier snapshot still goes out; the period goes on.
    doc.staticData.sendDayNumber.xSet(today - 7);
    write("temp/stat/statistics_20260310_093015.xml", "earlier snapshot");
    durno->uploadStatistics();
    EXPECT_EQ(doc.staticData.sendDay(), today - 7);
    EXPECT_TRUE(logHas("could not be copied: the period goes on")) << log();
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(folder); }, 60000)) << log();
    const QString first = stored("pellora__2026-03-10_09.30.15_stat.zip");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(zipped(first), "statistics_20260310_093015.xml=earlier snapshot\n");

    // A good copy starts the new period.
    ZoClock::advance(60.0);
    durno->uploadStatistics();
    EXPECT_EQ(doc.staticData.sendDay(), today);
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(folder); }, 60000)) << log();
    const QString second = stored("pellora__2026-03-10_09.31.15_stat.zip");
    ASSERT_FALSE(second.isEmpty()) << log();
    EXPECT_NE(zipped(second).find("statistics_20260310_093115.xml=<?xml"), std::string::npos) << zipped(second);
    EXPECT_TRUE(waitFor([&] { return !onSite(second).empty(); }, 90000)) << site->log();
}

} // namespace
