// Links, the online state, task navigation and the support chat of a logged-in program against
// the server stand-in: the program run as a child for what its log shows, and in this process
// for what its objects hold.

#include "application.h"
#include "modelsupportqml.h"

#include "support/programenv.h"

#include <cachemanager.h>
#include <connection/serverconnection.h>
#include <guiconf.h>
#include <idmap.h>
#include <mainwindowtabstyle.h>

#include <vimu/datetime.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <functional>

namespace {

// ---- In this process ----

// What runs on the program's GUI thread once its main window is up; set before the run.
std::function<void()> onSession;
// The step runs once a run, whatever application objects the run makes.
bool sessionSeen = false;
// The GUI configuration's support stamp, set as soon as the configuration exists.
long long supportStampAge = -1;

void startProbe()
{
    if (!onSession)
        return;
    auto* poll = new QTimer(qApp);
    auto stamped = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, [poll, stamped] {
        if (!theApplication)
            return;
        if (!*stamped && theApplication->guiConfig()) {
            *stamped = true;
            if (supportStampAge >= 0)
                theApplication->guiConfig()->dialogSupportLastActivated.xSet(
                    Vimu::TimeStamp::fromTime_t(Vimu::TimeStamp::now().asTime_t() - supportStampAge));
        }
        MainWindowTabStyle* w = theApplication->mainWindowTabStyle();
        if (!w || !w->isVisible() || !theApplication->connection() || !theApplication->connection()->isConnected())
            return;
        poll->stop();
        if (sessionSeen)
            return;
        sessionSeen = true;
        // Acting from a fresh turn keeps nested loops of the step from blocking this poll.
        QTimer::singleShot(0, qApp, [] { onSession(); });
    });
    poll->start(50);
    // Whatever happens, the run ends.
    QTimer::singleShot(90000, qApp, [] {
        ADD_FAILURE() << "the run did not end in time";
        QCoreApplication::exit(3);
    });
}
Q_COREAPP_STARTUP_FUNCTION(startProbe)

int runLoggedIn(const ProgramEnv& env)
{
    ProgramEnv::saveDemoAccount(env);
    sessionSeen = false;
    return env.runInProcess({QStringLiteral("--keep")});
}

// Takes the desktop's file openings (the program's links to files end there).
class FileOpenings : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Calls `check` every 100 ms on the GUI thread until it is true or `msec` passed, then `done`.
void waitThen(std::function<bool()> check, int msec, std::function<void(bool)> done)
{
    auto* timer = new QTimer(qApp);
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        *elapsed += 100;
        const bool ok = check();
        if (!ok && *elapsed < msec)
            return;
        timer->stop();
        timer->deleteLater();
        done(ok);
    });
    timer->start(100);
}

// A refresh coordinator that counts its refreshes.
class CountingRefresh : public ZoQObjectRefresh {
public:
    using ZoQObjectRefresh::ZoQObjectRefresh;
    int refreshes = 0;

protected:
    void refresh() override { ++refreshes; }
    void slowRefresh() override { ++refreshes; }
};

// ---- As a child ----

std::unique_ptr<QProcess> startLoggedIn(const ProgramEnv& env, QString& output, const QStringList& extra)
{
    std::unique_ptr<QProcess> program = env.start(extra);
    EXPECT_TRUE(ProgramEnv::waitForOutput(*program, output, QStringLiteral("Comport listening on port")))
        << output.toStdString();
    return program;
}

} // namespace

TEST(SessionUrl, OnlineStateTaskNavigationAndFileLinks)
{
    ProgramEnv env;
    QTemporaryDir files;
    // A name a shell would split and run: it must reach the viewer as one file.
    const QString file = QDir(files.path()).filePath(QStringLiteral("plan a; touch x.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FileOpenings openings;
    struct Seen {
        QString titleOnline, titleSame, titleOffline, titleOfflineAgain, titleBack;
        bool greyIcon = false, sameIconKept = false;
        int localId = -2;
        qint64 serverOfLocal = 0;
        QList<QVariant> universes;
        QString navigated;
        bool sessionKept = false;
        bool profileKept = false;
        bool slowed = false;
        bool refreshedOnReturn = false;
    } seen;
    onSession = [&] {
        Application* app = theApplication;
        MainWindowTabStyle* w = app->mainWindowTabStyle();
        QObject::connect(app, &Application::changedUniverseId, [&](const QVariant& uid) { seen.universes.append(uid); });
        seen.titleOnline = w->windowTitle();
        const qint64 iconKey = app->appIcon().cacheKey();
        app->setOnlineState(1);
        seen.titleSame = w->windowTitle();
        seen.sameIconKept = app->appIcon().cacheKey() == iconKey;
        app->setOnlineState(0);
        seen.titleOffline = w->windowTitle();
        const QSize size = app->appIcon().size();
        seen.greyIcon = app->appIcon().toImage() == app->brandPixmap(QStringLiteral("appIconGrey/Pellora"), size).toImage();
        app->setOnlineState(0);
        seen.titleOfflineAgain = w->windowTitle();
        app->setOnlineState(1);
        seen.titleBack = w->windowTitle();

        app->setCurrentTaskId(QVariant(qlonglong(987654321)));
        seen.localId = w->openedLocalId();
        seen.serverOfLocal = app->cacheManager()->idMap->serverId(seen.localId);
        app->changeUniverseId(QVariant(7));

        QDesktopServices::setUrlHandler(QStringLiteral("file"), &openings, "open");
        const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(file));
        app->setUrl(QStringLiteral("pellora:/open?filepath=%1&fview=Browse").arg(encoded));
        app->setUrl(QStringLiteral("\"pellora:/open?filepath=%1&fview=browse\"").arg(encoded));
        app->setUrl(QStringLiteral("pellora:/open?filepath=%1x&fview=browse").arg(encoded));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        // A server link after login asks first (offscreen nobody answers: "No"); a web link
        // never moves the session; a program link navigates.
        const Vimu::String profile = app->mainConf().activeConf.xGet();
        app->setUrl(QStringLiteral("pellora:/open?db_host=elsewhere.test&db_port=45999&usr=demo&pwd=x"));
        seen.profileKept = app->mainConf().activeConf.xGet() == profile;
        app->openUrlPellora(QUrl(QStringLiteral("https://app.pellora.test/t?tid=1&db_host=elsewhere.test&db_port=45999")));
        app->setUrl(QStringLiteral("\"pellora:/tasks/15\""));
        seen.navigated = w->currentUrl();
        seen.sessionKept = app->connection()->isConnected() && app->mainWindowTabStyle() == w;

        // Leaving the program slows the refresh coordinator down; coming back refreshes at once.
        auto* coordinator = new CountingRefresh(app);
        coordinator->setIntervalSeconds(60);
        app->setRefreshCoordinator(coordinator);
        // The application counts as left only after a while; not three minutes here.
        app->setDeactivationDelay(100);
        QCoreApplication::postEvent(app, new QEvent(QEvent::ApplicationDeactivate));
        waitThen([coordinator] { return coordinator->isSlow(); }, 10000, [&seen, coordinator](bool slowed) {
            seen.slowed = slowed && coordinator->timer().isActive();
            QEvent activate(QEvent::ApplicationActivate);
            QCoreApplication::sendEvent(theApplication, &activate);
            seen.refreshedOnReturn = !coordinator->isSlow() && coordinator->refreshes == 1;
            theApplication->setRefreshCoordinator(nullptr);
            theApplication->appClose();
        });
    };
    EXPECT_EQ(runLoggedIn(env), 0);
    onSession = nullptr;

    EXPECT_FALSE(seen.titleOnline.isEmpty());
    EXPECT_EQ(seen.titleSame, seen.titleOnline);
    EXPECT_TRUE(seen.sameIconKept);
    EXPECT_EQ(seen.titleOffline, seen.titleOnline + QStringLiteral(" - offline"));
    EXPECT_TRUE(seen.greyIcon);
    EXPECT_EQ(seen.titleOfflineAgain, seen.titleOffline);
    EXPECT_EQ(seen.titleBack, seen.titleOnline);

    EXPECT_GT(seen.localId, 0);
    EXPECT_EQ(seen.serverOfLocal, 987654321);
    EXPECT_EQ(seen.universes, QList<QVariant>{QVariant(7)});

    // "Browse" is not "browse": the file itself; "browse": its folder; the missing file: nothing.
    ASSERT_EQ(openings.urls.size(), 2);
    EXPECT_EQ(openings.urls[0].toLocalFile(), file);
    EXPECT_EQ(openings.urls[1].toLocalFile(), files.path());

    EXPECT_EQ(seen.navigated, QStringLiteral("pellora:/tasks/15"));
    EXPECT_TRUE(seen.sessionKept);
    EXPECT_TRUE(seen.profileKept);
    EXPECT_TRUE(seen.slowed);
    EXPECT_TRUE(seen.refreshedOnReturn);
}

// Runs a session whose support chat was last used `age` seconds ago; true when the five-second
// check opened the chat window (which then shows and hides with support()).
bool supportChatOpened(long long age)
{
    ProgramEnv env;
    supportStampAge = age;
    bool opened = false;
    bool shown = false;
    bool hidden = false;
    onSession = [&] {
        // The check runs 5 s after the session start; a little more is waited for.
        waitThen([] { return theApplication->supportWindow() != nullptr; }, 8000, [&](bool ok) {
            opened = ok;
            if (ok) {
                theApplication->support(false);
                shown = theApplication->supportModel()->windowVisible() && theApplication->supportWindow()->isVisible();
                theApplication->support(false);
                hidden = !theApplication->supportModel()->windowVisible();
            }
            theApplication->appClose();
        });
    };
    EXPECT_EQ(runLoggedIn(env), 0);
    onSession = nullptr;
    if (opened) {
        EXPECT_TRUE(shown);
        EXPECT_TRUE(hidden);
    }
    return opened;
}

TEST(SessionUrl, SupportChatUsedAnHourAgoOpens)
{
    EXPECT_TRUE(supportChatOpened(3600));
}

TEST(SessionUrl, SupportChatUsedFourDaysAgoStaysClosed)
{
    EXPECT_FALSE(supportChatOpened(4 * 86400));
}

TEST(SessionUrl, ServerLinksAskFirstAndNeverLogAPassword)
{
    ProgramEnv env;
    ProgramEnv::saveDemoAccount(env);
    QString output;
    // Before login the link waits for the connection; nobody can answer offscreen, so the
    // question is logged and its default, "No", keeps the profile.
    std::unique_ptr<QProcess> program = startLoggedIn(
        env, output, {QStringLiteral("pellora:/open?db_host=elsewhere.test&db_port=45999&usr=demo&pwd=hunter2")});
    EXPECT_TRUE(output.contains(QStringLiteral("elsewhere.test:45999"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The server switch to elsewhere.test:45999 was declined")))
        << output.toStdString();

    // A second start keeps its server link to itself (only navigation links are handed over)
    // and ends quietly; a file link of a second start is its own business, and before its main
    // window a missing file ends that run quietly too.
    const ProgramEnv::Result second =
        env.run({QStringLiteral("\"pellora:/open?db_host=other.test&db_port=45998&pwd=hunter2\"")}, 20000);
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(QStringLiteral("Pellora is already running."))) << second.output.toStdString();
    const ProgramEnv::Result missing =
        env.run({QStringLiteral("pellora:/open?filepath=/nowhere/plan.pdf&fview=browse")}, 20000);
    EXPECT_EQ(missing.exitCode, 0) << missing.output.toStdString();
    EXPECT_TRUE(missing.output.contains(QStringLiteral("'/nowhere/plan.pdf' not found."))) << missing.output.toStdString();
    EXPECT_FALSE(missing.output.contains(QStringLiteral("already running"))) << missing.output.toStdString();

    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    const ProgramEnv::Result end = ProgramEnv::finish(*program, output);
    EXPECT_EQ(end.exitCode, 0) << end.output.toStdString();
    EXPECT_FALSE(end.output.contains(QStringLiteral("Login window opened"))) << end.output.toStdString();
    for (const QString& text : {end.output, second.output, missing.output})
        EXPECT_FALSE(text.contains(QStringLiteral("hunter2"))) << text.toStdString();
}

#include "sessionurl_test.moc"
