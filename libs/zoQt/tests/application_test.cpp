// The application base, started offscreen as a test program of its own: the start log, the
// QML preparation, errors of the first turn, short and long absences, the statistics it
// collects, an unclean end counted by the next start, and the restart script.
#include "zoapplication.h"
#include "zoclock.h"
#include "zofiles.h"
#include "zostatistics.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <gtest/gtest.h>

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/path.h>
#include <vimu/vimu.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace {

class TestApp : public ZoPrivate::ZoQApplication_p {
public:
    TestApp(int& argc, char** argv)
        : ZoQApplication_p(argc, argv, Vimu::String("Pellora"), Vimu::String("Studio"), Vimu::String("5.2.1"))
    {
    }

    std::function<void()> onStart;
    int activated = 0;
    int deactivated = 0;

    using ZoQApplication_p::collectUsageStatistics;

protected:
    void start() override
    {
        if (onStart)
            onStart();
    }
    void onActivated() override
    {
        ++activated;
        ZoQApplication_p::onActivated();
    }
    void onDeactivated() override
    {
        ++deactivated;
        ZoQApplication_p::onDeactivated();
    }
};

QTemporaryDir& configFolder()
{
    static QTemporaryDir folder;
    return folder;
}

TestApp*& testApp()
{
    static TestApp* app = nullptr;
    return app;
}

// One application for the whole program, destroyed at its end as the program's is.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        Vimu::init();
        Vimu::Path::setUserLocalConfigDir(toVimuString(configFolder().path()));
        Vimu::out().setHistoryLimit(1000);
        static int argc = 1;
        static char name[] = "pellora";
        static char* argv[] = {name, nullptr};
        testApp() = new TestApp(argc, argv);
    }
    void TearDown() override
    {
        delete testApp();
        testApp() = nullptr;
    }
};

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// The texts of the log lines written since `from` (seconds since 1970), without prefixes.
QStringList logLines()
{
    Vimu::OutLog::History history;
    Vimu::out().fetchHistory(history, 0, 0);
    QStringList lines;
    for (const auto& entry : history) {
        const QString line = toQString(entry.text);
        const qsizetype at = line.indexOf(QLatin1String(" : "));
        lines.append(at < 0 ? line : line.mid(at + 3));
    }
    return lines;
}

void spin(int msec)
{
    QDeadlineTimer deadline(msec);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool waitFor(const std::function<bool()>& condition, int msec)
{
    QDeadlineTimer deadline(msec);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return condition();
}

class ApplicationTest : public ::testing::Test {
protected:
    TestApp& app() { return *testApp(); }
};

TEST_F(ApplicationTest, FirstTurnWritesTheStartLogAndPreparesQml)
{
    app().setArgumentsText(
        Vimu::String("pellora pellora://open?task=5&token=s3cr3t --keep https://h/x?a=1#f pellora:/task/2?pwd=hunter2"));
    const qsizetype before = logLines().size();
    app().onStart = [] { QCoreApplication::quit(); };
    EXPECT_EQ(app().run(true), 0);

    const QStringList lines = logLines().mid(before);
    const qsizetype first = lines.indexOf(QStringLiteral("START LOG Pellora Studio 5.2.1"));
    ASSERT_GE(first, 0) << lines.join('\n').toStdString();
    const QStringList expected = {
        QStringLiteral("START LOG Pellora Studio 5.2.1"),
        QStringLiteral("Pellora Studio 5.2.1 release 5.2.1"),
        QStringLiteral("Vimu version ") + QString::fromUtf8(Vimu::build()),
        QStringLiteral("Qt   version ") + QString::fromLatin1(qVersion()),
        QStringLiteral("zo version 3.1.0"),
        QStringLiteral("System ") + QSysInfo::prettyProductName(),
        QStringLiteral("System version ") + QSysInfo::productVersion(),
        QStringLiteral("Arguments    pellora pellora://open?task=***&token=*** --keep https://h/x?a=***#f "
                       "pellora:/task/2?pwd=***"),
        QStringLiteral("Path         ") + QCoreApplication::applicationFilePath(),
    };
    ASSERT_GE(lines.size(), first + expected.size());
    EXPECT_EQ(lines.mid(first, expected.size()), expected);
    for (const char* label : {"Vimu version ", "Qt   version ", "Arguments    ", "Path         "})
        EXPECT_EQ(qstrlen(label), 13u);

    ASSERT_NE(app().qmlEngine(), nullptr);
    const QStringList imports = app().qmlEngine()->importPathList();
    EXPECT_TRUE(imports.contains(QStringLiteral(":/qml")) || imports.contains(QStringLiteral("qrc:/qml")))
        << imports.join(',').toStdString();
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    QQmlComponent style(app().qmlEngine());
    style.setData("import QtQml 2.0\nimport StyleSingleton 1.0\nQtObject { property var c: Style.colorBase }", QUrl());
    EXPECT_EQ(style.status(), QQmlComponent::Ready) << style.errorString().toStdString();
    std::unique_ptr<QObject> object(style.create());
    EXPECT_TRUE(object && object->property("c").value<QColor>().isValid());
    QQmlComponent elements(app().qmlEngine());
    elements.setData("import QtQml 2.0\nimport PelloraElements 1.0\nQtObject {}", QUrl());
    EXPECT_EQ(elements.status(), QQmlComponent::Ready) << elements.errorString().toStdString();
}

TEST_F(ApplicationTest, ErrorsOfTheFirstTurnComeOutOfRun)
{
    app().onStart = [] { throw Vimu::Error(Vimu::Error::codeNoError, "another instance runs"); };
    EXPECT_EQ(app().run(true), 0);

    app().onStart = [] { throw Vimu::Error(Vimu::Error::codeDefault, "cannot start"); };
    try {
        app().run(true);
        FAIL() << "the error should reach the caller";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(toQString(e.msg()), QStringLiteral("cannot start"));
    }

    // The next run is a normal one again.
    app().onStart = [] { QCoreApplication::quit(); };
    EXPECT_EQ(app().run(true), 0);
}

TEST_F(ApplicationTest, OnlyALongAbsenceIsReported)
{
    // A long delay first, so that even a slow machine returns within it.
    app().setDeactivationDelay(5000);
    const int deactivated = app().deactivated;
    const int activated = app().activated;
    QEvent away(QEvent::ApplicationDeactivate);
    QEvent back(QEvent::ApplicationActivate);

    // Back within the delay: neither is reported.
    QCoreApplication::sendEvent(&app(), &away);
    spin(50);
    QCoreApplication::sendEvent(&app(), &back);
    spin(100);
    EXPECT_EQ(app().deactivated, deactivated);
    EXPECT_EQ(app().activated, activated);
    EXPECT_TRUE(app().isApplicationActive());

    // Away longer: the absence is reported when the delay ends, the return when it comes.
    app().setDeactivationDelay(200);
    const qsizetype before = logLines().size();
    QCoreApplication::sendEvent(&app(), &away);
    ASSERT_TRUE(waitFor([&] { return app().deactivated > deactivated; }, 10000));
    EXPECT_FALSE(app().isApplicationActive());
    QCoreApplication::sendEvent(&app(), &back);
    EXPECT_EQ(app().activated, activated + 1);
    EXPECT_TRUE(app().isApplicationActive());
    const QStringList lines = logLines().mid(before);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^App Deactivate \\d{4}-\\d\\d-\\d\\dT"))).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^App Activate \\d{4}-"))).size(), 1);
}

TEST_F(ApplicationTest, CollectsStyleAndActivityIntoToday)
{
    app().onStart = [] { QCoreApplication::quit(); };
    app().run(true);
    Statistics::XmlStatistics& doc = *usageStatistics();
    ASSERT_TRUE(statisticsEnabled(doc));
    const double before = statisticsToday(doc).pelloraActivity.xGet();
    QThread::msleep(20);
    app().collectUsageStatistics();
    Statistics::DayData& day = statisticsToday(doc);
    EXPECT_GT(day.pelloraActivity.xGet(), before);
    EXPECT_GT(day.activityTimes.xGet(), 0.0);
    EXPECT_TRUE(day.errors.checkCrash.xGet());
    // The static facts of the first turn.
    EXPECT_NE(doc.staticData.sendDay(), -1);
    EXPECT_TRUE(toQString(doc.staticData.os.xGet()).contains(QStringLiteral(" -#- ")));
    EXPECT_EQ(toQString(doc.infoVersions.appVersion.xGet()), QStringLiteral("5.2.1"));
    EXPECT_EQ(doc.infoVersions.dateUpdate.xGet(), static_cast<int>(QDate::currentDate().toJulianDay()));
}

TEST_F(ApplicationTest, ProcessWideValues)
{
    setLastDialogFolder(QString());
    EXPECT_EQ(lastDialogFolder(), QDir::currentPath());
    setLastDialogFolder(QStringLiteral("/tmp"));
    EXPECT_EQ(lastDialogFolder(), QStringLiteral("/tmp"));
    EXPECT_EQ(appVersion(), QStringLiteral("5.2.1"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Pellora Studio"));

    const QString temp = applicationTempDir();
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_TRUE(temp.contains(QStringLiteral("tempPellora")));
    setApplicationTempDir(QString());
    EXPECT_TRUE(QFileInfo(applicationTempDir()).isDir());

    // Whatever the input method says, a language is two or three letters, or nothing.
    const QString language = keyboardLanguage();
    EXPECT_TRUE(language.isEmpty() || (language.size() >= 2 && language.size() <= 3)) << language.toStdString();
}

TEST_F(ApplicationTest, UncleanEndCountsAsACrashAtTheNextStart)
{
    QTemporaryDir config;
    const QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/zoqt_app_probe");
    const auto runProbe = [&](const char* mode) {
        QProcess process;
        process.start(probe, {QString::fromLatin1(mode), config.path()});
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    const auto stored = [&](int& crashes, bool& running) {
        Statistics::XmlStatistics doc;
        doc.xSetLocalDir(toVimuString(config.path()));
        doc.xLoad();
        ASSERT_EQ(doc.dayData.xSize(), 1);
        crashes = doc.dayData[0].errors.crashes.xGet();
        running = doc.dayData[0].errors.checkCrash.xGet();
    };
    int crashes = -1;
    bool running = false;

    runProbe("unclean");
    stored(crashes, running);
    EXPECT_EQ(crashes, 0);
    EXPECT_TRUE(running);

    runProbe("unclean");
    stored(crashes, running);
    EXPECT_EQ(crashes, 1);

    runProbe("clean");
    stored(crashes, running);
    EXPECT_EQ(crashes, 2);
    EXPECT_FALSE(running);

    runProbe("clean");
    stored(crashes, running);
    EXPECT_EQ(crashes, 2);
    EXPECT_FALSE(running);
}

TEST_F(ApplicationTest, RestartScriptWaitsForTheOldProcess)
{
    const QString script = appEtcFolder() + QStringLiteral("restart.sh");
    ASSERT_TRUE(QFileInfo(script).isFile()) << script.toStdString();
    QTemporaryDir folder;
    const QString marker = folder.path() + QStringLiteral("/started");
    const QString program = folder.path() + QStringLiteral("/program");
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcess old;
    old.start(QStringLiteral("sleep"), {QStringLiteral("3")});
    ASSERT_TRUE(old.waitForStarted());
    QProcess restart;
    restart.start(QStringLiteral("/bin/sh"), {script, program, QStringLiteral("program"), QStringLiteral("5.2.1"),
                                              QString::number(old.processId())});
    ASSERT_TRUE(restart.waitForStarted());
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(marker));
    ASSERT_TRUE(old.waitForFinished(10000));
    ASSERT_TRUE(restart.waitForFinished(30000));
    EXPECT_EQ(restart.exitCode(), 0) << restart.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(marker));
}

} // namespace
