// The usage-statistics document: its fresh state, the day, user and claim rules, the upload
// clock, the counting operations, and a stored document that reloads equal and is valid XML.
#include "support/coretest.h"

#include "zoclock.h"
#include "zostatistics.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

using Statistics::XmlStatistics;

const QDate kToday(2024, 3, 13);

int dayNumber(const QDate& date)
{
    return static_cast<int>(date.toJulianDay());
}

QString personalFile()
{
    return ZoCoreTest::configDir() + QStringLiteral("/statistics.personal.conf");
}

class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoCoreTest::app();
        QFile::remove(personalFile());
        ZoClock::freeze(QDateTime(kToday, QTime(10, 0)));
    }
    void TearDown() override
    {
        ZoClock::release();
        QFile::remove(personalFile());
    }
};

TEST_F(StatisticsTest, FreshDocument)
{
    XmlStatistics doc;
    doc.xLoad();
    EXPECT_EQ(doc.dayData.xSize(), 0);
    EXPECT_TRUE(statisticsEnabled(doc));
    EXPECT_EQ(doc.staticData.sendDay(), -1);
    EXPECT_EQ(doc.infoVersions.dateUpdate.xGet(), -1);
    EXPECT_EQ(statisticsUser(doc), 0);
    EXPECT_EQ(toQString(doc.xBaseName()), QStringLiteral("statistics.conf"));
    EXPECT_EQ(toQString(doc.xPersonalName()), QStringLiteral("statistics.personal.conf"));
}

TEST_F(StatisticsTest, DayUserAndClaimRules)
{
    XmlStatistics doc;
    // The first write of the day starts a record that belongs to nobody yet.
    Statistics::DayData& first = statisticsToday(doc);
    EXPECT_EQ(doc.dayData.xSize(), 1);
    EXPECT_EQ(first.statisticsDay.xGet(), dayNumber(kToday));
    EXPECT_EQ(first.userData.userId.xGet(), 0);
    EXPECT_EQ(&statisticsToday(doc), &first);

    // The first login of the day claims it.
    first.userData.languagePellora.xSet(Vimu::String("ru"));
    setStatisticsUser(doc, 7);
    Statistics::add(statisticsToday(doc).userData.login, 1);
    EXPECT_EQ(doc.dayData.xSize(), 1);
    EXPECT_EQ(first.userData.userId.xGet(), 7);
    EXPECT_EQ(first.userData.login.xGet(), 1);

    // Another user the same day: a new record with the first one's user data, login at 0.
    setStatisticsUser(doc, 9);
    EXPECT_EQ(first.userData.userId.xGet(), 7);
    Statistics::DayData& second = statisticsToday(doc);
    EXPECT_EQ(doc.dayData.xSize(), 2);
    EXPECT_EQ(second.userData.userId.xGet(), 9);
    EXPECT_EQ(second.userData.login.xGet(), 0);
    EXPECT_EQ(toQString(second.userData.languagePellora.xGet()), QStringLiteral("ru"));
    // Setting the same user, or none, changes nothing.
    setStatisticsUser(doc, 9);
    setStatisticsUser(doc, 0);
    EXPECT_EQ(statisticsUser(doc), 9);

    // Midnight: the next write starts the new day; the old record keeps its counters.
    Statistics::add(second.search.tasks, 3);
    ZoClock::advance(14 * 3600);
    Statistics::DayData& next = statisticsToday(doc);
    EXPECT_EQ(doc.dayData.xSize(), 3);
    EXPECT_EQ(next.statisticsDay.xGet(), dayNumber(kToday) + 1);
    EXPECT_EQ(next.search.tasks.xGet(), 0);
    EXPECT_EQ(doc.dayData[1].search.tasks.xGet(), 3);

    // Collection off: always the first record, never a new one.
    setStatisticsEnabled(doc, false);
    ZoClock::advance(24 * 3600);
    EXPECT_EQ(&statisticsToday(doc), &doc.dayData[0]);
    EXPECT_EQ(doc.dayData.xSize(), 3);
}

TEST_F(StatisticsTest, SendDue)
{
    XmlStatistics doc;
    const int today = dayNumber(kToday);
    EXPECT_FALSE(isStatisticsSendDue(doc));
    const struct {
        int sendDay;
        bool due;
    } cases[] = {{today - 6, false}, {today - 7, true}, {today + 7, true}, {today + 6, false}, {today, false}};
    for (const auto& c : cases) {
        doc.staticData.sendDayNumber.xSet(c.sendDay);
        EXPECT_EQ(isStatisticsSendDue(doc), c.due) << c.sendDay - today;
    }
    doc.staticData.sendDayNumber.xSet(today - 30);
    setStatisticsEnabled(doc, false);
    EXPECT_FALSE(isStatisticsSendDue(doc));
}

TEST_F(StatisticsTest, RestartAfterAnUpload)
{
    XmlStatistics doc;
    setStatisticsUser(doc, 5);
    Statistics::DayData& day = statisticsToday(doc);
    day.userData.languagePellora.xSet(Vimu::String("en"));
    Statistics::add(day.userData.login, 2);
    ZoClock::advance(24 * 3600);
    statisticsToday(doc);
    restartStatistics(doc);
    ASSERT_EQ(doc.dayData.xSize(), 1);
    EXPECT_EQ(doc.staticData.sendDay(), dayNumber(kToday) + 1);
    EXPECT_EQ(doc.dayData[0].userData.userId.xGet(), 5);
    EXPECT_TRUE(doc.dayData[0].userData.languagePellora.xGet().isEmpty());
    EXPECT_EQ(doc.dayData[0].userData.login.xGet(), 0);
}

TEST_F(StatisticsTest, CountingOperations)
{
    XmlStatistics doc;
    Statistics::DayData& day = statisticsToday(doc);
    countSqlError(day.errors, -1);
    countSqlError(day.errors, 42);
    countSqlError(day.errors, -1);
    ASSERT_EQ(day.errors.sqlErrors.xSize(), 2);
    EXPECT_EQ(day.errors.sqlErrors[0].errorCode.xGet(), -1);
    EXPECT_EQ(day.errors.sqlErrors[0].errorCount.xGet(), 2);
    EXPECT_EQ(day.errors.sqlErrors[1].errorCode.xGet(), 42);
    EXPECT_EQ(day.errors.sqlErrors[1].errorCount.xGet(), 1);
    countUploadError(day.errors, 5);
    countDownloadError(day.errors, 5);
    countExportError(day.errors, 5);
    countDurnoError(day.errors, 5);
    countDbConnectError(day.errors, 6102);
    EXPECT_EQ(day.errors.uploadErrors.xSize() + day.errors.downloadErrors.xSize() + day.errors.exportErrors.xSize()
                  + day.errors.durnoErrors.xSize() + day.errors.errorDbConnect.xSize(),
              5);

    statisticsButton(day, Vimu::String("Save"));
    statisticsButton(day, Vimu::String("save"));
    statisticsButton(day, Vimu::String("Save"));
    EXPECT_EQ(day.buttonStatistics.xSize(), 2);
    statisticsThumbnail(day, Vimu::String("Save"));
    EXPECT_EQ(day.thumbhaleStatistics.xSize(), 1);

    Statistics::Widget& nested = statisticsSubpanel(day, Vimu::String("tasks"), Vimu::String("filter"));
    EXPECT_EQ(&nested.subpanel(Vimu::String("deep")), &nested.subpanel(Vimu::String("deep")));
    EXPECT_EQ(&statisticsWidget(day, Vimu::String("tasks")).subpanel(Vimu::String("filter")), &nested);
    EXPECT_EQ(day.widgetStatistics.xSize(), 1);

    day.userData.userUniverses.xAppend().xSet(5);
    day.userData.userUniverses.xAppend().xSet(7);
    addStatisticsUniverses(day.userData, {3, 5});
    QSet<int> universes;
    for (int i = 0; i < day.userData.userUniverses.xSize(); ++i)
        universes.insert(day.userData.userUniverses[i].xGet());
    EXPECT_EQ(day.userData.userUniverses.xSize(), 3);
    EXPECT_EQ(universes, (QSet<int>{3, 5, 7}));
    addStatisticsRoles(day.userData, {qint64(1) << 40, 3});
    addStatisticsRoles(day.userData, {3});
    EXPECT_EQ(day.userData.roles.xSize(), 2);
}

TEST_F(StatisticsTest, StoredDocumentReloadsEqualAndIsValidXml)
{
    XmlStatistics doc;
    doc.staticData.setSendDayToday();
    doc.staticData.os.xSet(Vimu::String("Debian -#- x86_64 <&> \"quoted\""));
    doc.infoVersions.appVersion.xSet(Vimu::String("5.2.1"));
    Statistics::DayData& day = statisticsToday(doc);
    Statistics::add(day.sqlQueries.waitTimes, 0.1);
    Statistics::add(day.sqlQueries.dataSize, 1.0 / 3.0);
    Statistics::add(day.rpcQueries.requestsWrite, 4);
    Statistics::add(day.activityTimes, 1e-7);
    Statistics::Widget& widget = statisticsWidget(day, Vimu::String("Задачи"));
    Statistics::add(widget.showTimes, 12.25);
    widget.writeDayInfo.xSet(true);
    statisticsSubpanel(day, Vimu::String("Задачи"), Vimu::String("filter")).focusTimes.xSet(2.5);
    statisticsButton(day, Vimu::String("save")).isCheck.xSet(true);
    countSqlError(day.errors, 42);
    day.userData.roles.xAppend().xSet(qint64(1) << 50);
    day.useApi.logon.xSet(true);
    doc.xStore();

    XmlStatistics reloaded;
    reloaded.xLoad();
    EXPECT_TRUE(doc == reloaded);
    EXPECT_DOUBLE_EQ(reloaded.dayData[0].sqlQueries.dataSize.xGet(), 1.0 / 3.0);
    EXPECT_EQ(reloaded.dayData[0].widgetStatistics[0].subpanels[0].focusTimes.xGet(), 2.5);

    const QByteArray text = [] {
        QFile file(personalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // A new record carries its user, 0, although the declared default is -1.
    EXPECT_TRUE(text.contains("<user_ID>0</user_ID>")) << text.toStdString();

    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), personalFile()});
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST_F(StatisticsTest, ProcessDocumentIsMadeOnceAndStoredAtTheEnd)
{
    XmlStatistics* doc = usageStatistics();
    EXPECT_EQ(usageStatistics(), doc);
    Statistics::add(statisticsToday(*doc).addressBar.keyFind, 1);
    saveUsageStatistics();
    ASSERT_TRUE(QFile::exists(personalFile()));
    XmlStatistics* again = usageStatistics();
    ASSERT_EQ(again->dayData.xSize(), 1);
    EXPECT_EQ(again->dayData[0].addressBar.keyFind.xGet(), 1);
    saveUsageStatistics();
}

} // namespace
