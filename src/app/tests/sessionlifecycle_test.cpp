// The session's lifecycle, run in this process against the server stand-in as a user meets it:
// log off, the login window, log in again, the main window; a login to the second database,
// which is another server; the quit and log-off dialogue while transfers are unfinished; the
// administrator working as another user and back.
#include "application.h"

#include "support/pg_standin.h"
#include "support/programdriver.h"

#include <cachedbmodels.h>
#include <cachemanager.h>
#include <connection/profileuser.h>
#include <connection/serverconnection.h>
#include <dloginqml.h>
#include <ifaceevents.h>
#include <mainconf.h>
#include <mainwindowtabstyle.h>
#include <pyconfig.h>

#include <idurno/iotable.h>

#include <vimu/path.h>

#include <zodbox.h>
#include <zostatistics.h>
#include <zovalues.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QQuickWindow>

#include <atomic>

namespace {

// A task of this test's own with `messages` messages: its server id.
qint64 demoTask(int messages)
{
    return std::stoll(*PgTest::superuser().value("select ctl_demo_task($1)", {std::to_string(messages)}));
}

// The task's message list with its rows.
CSql::QueryRef messageList(qint64 task)
{
    CSql::QueryRef tasks(new CSql::Query(507, ParamList() << Param::putoff()));
    CSql::QueryRef rows(new CSql::Query(603, ParamList() << Param::putoff(), tasks));
    return CSql::QueryRef(new CSql::Query(
        600, ParamList() << Param(Vimu::Variant(static_cast<long long>(task))) << Param(Vimu::Variant(false)), rows));
}

CacheManager* cache()
{
    return theApplication->cacheManager();
}

// The shared forum model of the task, asked for its messages.
CSql::QueryReceiver<IFaceEvents>* loadForum(qint64 task)
{
    auto* forum = cache()->createEventsModel(theApplication->connection(), 13, QStringLiteral("lifecycle-forum"));
    forum->loadParent(cache()->localId(task));
    forum->send(messageList(task), 2, false);
    return forum;
}

void logIn(const char* user)
{
    loginWindow()->setCurrentUserText(QString::fromLatin1(user));
    loginWindow()->setCurrentPass(QString::fromLatin1(user));
    loginWindow()->connectDefault();
}

bool loginWindowAlone()
{
    return loginWindowShown() && !mainWindowShown();
}

// The quit or log-off box that is open, or null.
ZoDBox* openBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<ZoDBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QStringList buttonTexts(ZoDBox* box)
{
    QStringList texts;
    for (QPushButton* b : box->findChildren<QPushButton*>())
        texts.append(b->text());
    return texts;
}

void press(ZoDBox* box, const QString& text)
{
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

QString universeName()
{
    return cache()->cacheDbModels->universeName(1);
}

QString profileUser()
{
    return theApplication->connection()->profile()->currentUserText();
}

} // namespace

// Log off, log in again: before the new login the shared models and lists hold nothing of the
// first one and the other windows are hidden, afterwards the session works as before. The same
// server keeps what outlives a log-off.
TEST(SessionLifecycle, LogOffAndLogInAgain)
{
    ProgramEnv env(ProgramEnv::Database);
    ProgramEnv::saveDemoAccount(env);
    const qint64 task = demoTask(3);
    static struct {
        CSql::QueryReceiver<IFaceEvents>* forum = nullptr;
        int firstRows = -1;
        int rowsAtLogin = -1;
        QString nameAtLogin = QStringLiteral("unset");
        bool keptAtLogin = false;
        int rowsAgain = -1;
        QString universe;
        bool loggedOff = false;
        QWidget* other = nullptr;
        bool otherHidden = false;
        int loginsBefore = -1;
        int loginsAfter = -1;
    } seen;
    seen = {};
    static qint64 taskId;
    taskId = task;

    ProgramDriver d;
    d.then(mainWindowShown, [] {
        seen.universe = universeName();
        setStatisticsEnabled(*usageStatistics(), true);
        seen.loginsBefore = statisticsToday(*usageStatistics()).userData.login.xGet();
        cache()->projectUniverses.insert(taskId, 1);
        seen.forum = loadForum(taskId);
    });
    d.then([] { return seen.forum->rowCount() == 3; }, [] {
        seen.firstRows = seen.forum->rowCount();
        seen.other = new QWidget;
        seen.other->show();
        saveScreenshot(theApplication->mainWindowTabStyle()->grab().toImage(), QStringLiteral("lifecycle-main-1.png"));
        seen.loggedOff = theApplication->logoff();
    });
    d.then(loginWindowAlone, [] {
        seen.rowsAtLogin = seen.forum->rowCount();
        seen.nameAtLogin = cache()->taskName(cache()->localId(taskId));
        seen.keptAtLogin = cache()->projectUniverses.contains(taskId);
        seen.otherHidden = !seen.other->isVisible();
        delete seen.other;
        saveScreenshot(loginWindow()->window()->grabWindow(), QStringLiteral("lifecycle-login.png"));
        logIn("demo");
    });
    d.then(mainWindowShown, [] {
        saveScreenshot(theApplication->mainWindowTabStyle()->grab().toImage(), QStringLiteral("lifecycle-main-2.png"));
        seen.forum = loadForum(taskId);
    });
    d.then([] { return seen.forum->rowCount() == 3; }, [] {
        seen.rowsAgain = seen.forum->rowCount();
        seen.loginsAfter = statisticsToday(*usageStatistics()).userData.login.xGet();
        theApplication->appClose();
    });
    EXPECT_EQ(runDriven(env, d), 0);
    EXPECT_TRUE(d.steps.isEmpty());
    EXPECT_EQ(seen.universe, QStringLiteral("Harbour Works"));
    EXPECT_EQ(seen.firstRows, 3);
    EXPECT_TRUE(seen.loggedOff);
    EXPECT_EQ(seen.rowsAtLogin, 0);
    EXPECT_EQ(seen.nameAtLogin, QString());
    EXPECT_TRUE(seen.keptAtLogin);
    EXPECT_TRUE(seen.otherHidden);
    EXPECT_EQ(seen.rowsAgain, 3);
    // The usage statistics count the second login.
    EXPECT_EQ(seen.loginsAfter, seen.loginsBefore + 1);
}

// The second database of the stand-in is another server: its ids name other objects, so what
// the cache keeps across log-offs goes, and the registry answers from the new server only.
TEST(SessionLifecycle, LoginToAnotherServerStartsWithEmptyCaches)
{
    ProgramEnv env(ProgramEnv::Database);
    ProgramEnv::saveDemoAccount(env);
    static struct {
        QString firstUniverse;
        QString atLogin;
        QString secondUniverse;
        bool keptOnOtherServer = true;
    } seen;
    seen = {};

    ProgramDriver d;
    d.then(mainWindowShown, [] {
        seen.firstUniverse = universeName();
        cache()->projectUniverses.insert(424242, 1);
        MainConf::Conf& profile = theApplication->mainConf().currentAccount();
        profile.db.name.xSet(toVimuString(ProgramEnv::standIn("STANDIN_DB2")));
        theApplication->logoff();
    });
    d.then(loginWindowAlone, [] { logIn("demo"); });
    d.then(mainWindowShown, [] {
        // Nothing of the first server, before and after the registry's answer arrives.
        seen.atLogin = universeName();
        seen.keptOnOtherServer = cache()->projectUniverses.contains(424242);
    });
    d.then([] { return !universeName().isEmpty(); }, [] {
        seen.secondUniverse = universeName();
        theApplication->appClose();
    });
    EXPECT_EQ(runDriven(env, d), 0);
    EXPECT_TRUE(d.steps.isEmpty());
    EXPECT_EQ(seen.firstUniverse, QStringLiteral("Harbour Works"));
    EXPECT_NE(seen.atLogin, QStringLiteral("Harbour Works"));
    EXPECT_EQ(seen.secondUniverse, QStringLiteral("Orchard Co-op"));
    EXPECT_FALSE(seen.keptOnOtherServer);
}

// The server ends the session: the next request leads through the login window back to a
// working session, with no error box on the way.
TEST(SessionLifecycle, AnEndedSessionLeadsThroughReloginBackToWork)
{
    ProgramEnv env(ProgramEnv::Database);
    ProgramEnv::saveDemoAccount(env);
    static qint64 taskId;
    taskId = demoTask(2);
    static struct {
        CSql::QueryReceiver<IFaceEvents>* forum = nullptr;
        bool boxAtLogin = true;
        int rowsAgain = -1;
    } seen;
    seen = {};

    ProgramDriver d;
    d.then(mainWindowShown, [] {
        const qint64 sid = theApplication->connection()->sessionId();
        PgTest::superuser().exec("select ctl_expire_session($1)::text", {std::to_string(sid)});
        PgTest::superuser().exec("select ctl_fail_resume($1, -1)::text", {std::to_string(sid)});
        seen.forum = loadForum(taskId);
    });
    d.then(loginWindowAlone, [] {
        seen.boxAtLogin = openBox() != nullptr || QApplication::activeModalWidget() != nullptr;
        logIn("demo");
    });
    d.then(mainWindowShown, [] { seen.forum = loadForum(taskId); });
    d.then([] { return seen.forum->rowCount() == 2; }, [] {
        seen.rowsAgain = seen.forum->rowCount();
        theApplication->appClose();
    });
    EXPECT_EQ(runDriven(env, d), 0);
    EXPECT_TRUE(d.steps.isEmpty());
    EXPECT_FALSE(seen.boxAtLogin);
    EXPECT_EQ(seen.rowsAgain, 2);
}

// Unfinished exports at log-off offer only "Log off now" and "Cancel"; unfinished uploads at
// quit offer to wait. Waiting hides the window; showing it again cancels the pending quit; the
// program quits on the first tick after the last transfer ends. logoff(true) only asks.
TEST(SessionLifecycle, QuitAndLogOffDialogueWaitsForTransfers)
{
    ProgramEnv env(ProgramEnv::Database);
    ProgramEnv::saveDemoAccount(env);
    static std::atomic<int> pending{0};
    static struct {
        QStringList logoffButtons;
        QString logoffText;
        int logoffResult = -1;
        int askOnlyResult = -1;
        bool connectedAfterAsk = false;
        QStringList quitButtons;
        int quitResult = -1;
        bool hiddenWhileWaiting = false;
        bool pendingAfterShow = true;
        bool stillWaiting = false;
        QElapsedTimer sinceDone;
        qint64 quitAfterMs = -1;
    } seen;
    seen = {};
    pending = IDurno::ioExports;
    static QElapsedTimer waiting;

    ProgramDriver d;
    d.then(mainWindowShown, [] {
        theApplication->setTransferProbe([](int kind) { return (pending.load() & kind) != 0; });
        seen.logoffResult = theApplication->logoff();
    });
    d.then([] { return openBox() != nullptr; }, [] {
        ZoDBox* box = openBox();
        seen.logoffButtons = buttonTexts(box);
        seen.logoffText = box->textLabel()->text();
        press(box, QStringLiteral("Cancel"));
    });
    d.then([] { return seen.logoffResult != -1; }, [] {
        pending = 0;
        // Asked as for a quit: the answer alone, the session stays.
        seen.askOnlyResult = theApplication->logoff(true);
        seen.connectedAfterAsk = mainWindowShown() && theApplication->connection()->isConnected();
        pending = IDurno::ioUploads;
        seen.quitResult = theApplication->appClose();
    });
    d.then([] { return openBox() != nullptr; }, [] {
        ZoDBox* box = openBox();
        seen.quitButtons = buttonTexts(box);
        press(box, QStringLiteral("Upload then quit"));
    });
    d.then([] { return seen.quitResult != -1; }, [] {
        seen.hiddenWhileWaiting = !mainWindowShown() && theApplication->quitPending();
        theApplication->showWindow();
        seen.pendingAfterShow = theApplication->quitPending();
        theApplication->appClose();
    });
    d.then([] { return openBox() != nullptr; }, [] {
        press(openBox(), QStringLiteral("Upload then quit"));
        waiting.start();
    });
    // Two ticks go by with the upload still running.
    d.then([] { return waiting.isValid() && waiting.elapsed() > 6500; }, [] {
        seen.stillWaiting = theApplication->quitPending();
        pending = 0;
        seen.sinceDone.start();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                         [] { seen.quitAfterMs = seen.sinceDone.elapsed(); });
    });
    EXPECT_EQ(runDriven(env, d), 0);
    EXPECT_TRUE(d.steps.isEmpty());
    EXPECT_EQ(seen.logoffButtons, (QStringList{QStringLiteral("Log off now"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(seen.logoffText.startsWith(QStringLiteral("File export to storage has not finished yet.")));
    EXPECT_TRUE(seen.logoffText.endsWith(QStringLiteral("Are you sure you want to log off?")));
    EXPECT_EQ(seen.logoffResult, 0);
    EXPECT_EQ(seen.askOnlyResult, 1);
    EXPECT_TRUE(seen.connectedAfterAsk);
    EXPECT_EQ(seen.quitButtons, (QStringList{QStringLiteral("Quit now"), QStringLiteral("Upload then quit"),
                                             QStringLiteral("Cancel")}));
    EXPECT_EQ(seen.quitResult, 0);
    EXPECT_TRUE(seen.hiddenWhileWaiting);
    EXPECT_FALSE(seen.pendingAfterShow);
    EXPECT_TRUE(seen.stillWaiting);
    // The next tick at the latest, with room for a loaded machine.
    EXPECT_GE(seen.quitAfterMs, 0);
    EXPECT_LT(seen.quitAfterMs, 3000 + 5000);
}

// The administrator works as the demo user and comes back: the profile follows, and the
// session's cached data of the other user is gone each time.
TEST(SessionLifecycle, WorkingAsAnotherUserAndBack)
{
    ProgramEnv env(ProgramEnv::Database);
    const qint64 task = demoTask(2);
    static qint64 taskId;
    taskId = task;
    static struct {
        QString own;
        QString other;
        QString back;
        bool shownAsOther = false;
        int rowsAsOther = -1;
        CSql::QueryReceiver<IFaceEvents>* forum = nullptr;
    } seen;
    seen = {};

    ProgramDriver d;
    d.then(loginWindowShown, [] { logIn("admin"); });
    d.then(mainWindowShown, [] {
        seen.own = profileUser();
        seen.forum = loadForum(taskId);
    });
    d.then([] { return seen.forum->rowCount() == 2; }, [] {
        // The demo user, server id 2 in universe 1 of this database.
        theApplication->loginAsUser(2, 1);
        seen.other = profileUser();
        seen.shownAsOther = mainWindowShown();
        seen.rowsAsOther = seen.forum->rowCount();
        theApplication->returnToOwnUser();
        seen.back = profileUser();
        theApplication->appClose();
    });
    EXPECT_EQ(runDriven(env, d), 0);
    EXPECT_TRUE(d.steps.isEmpty());
    EXPECT_EQ(seen.own, QStringLiteral("admin@stand-in.test"));
    EXPECT_EQ(seen.other, QStringLiteral("demo@stand-in.test"));
    EXPECT_TRUE(seen.shownAsOther);
    EXPECT_EQ(seen.rowsAsOther, 0);
    EXPECT_EQ(seen.back, QStringLiteral("admin@stand-in.test"));
}

// A plug-in's "logoff" that answers false keeps the session: the log-off and the quit are
// refused and the main window stays; once it consents the program quits.
TEST(SessionLifecycle, APluginThatRefusesKeepsTheSession)
{
    ProgramEnv env(ProgramEnv::Database);
    ProgramEnv::saveDemoAccount(env);
    static QString consent;
    consent = env.path(QStringLiteral("consent"));
    // A developer plug-in of this test: it consents once the file exists.
    const QString package = env.path(QStringLiteral("plugins/guard"));
    ASSERT_TRUE(QDir().mkpath(package));
    QFile hook(QDir(package).filePath(QStringLiteral("logoff.py")));
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
    hook.write(QStringLiteral("import os\n\n\ndef logoff():\n    return os.path.exists(%1)\n")
                   .arg(QStringLiteral("'") + consent + QStringLiteral("'"))
                   .toUtf8());
    hook.close();
    {
        Vimu::Path::setUserLocalConfigDir(toVimuString(env.userConf()));
        xPlugins plugins;
        plugins.use.xSet(true);
        plugins.enabledDevelop.xSet(true);
        xPlugin& entry = plugins.pyplugins.xAppend();
        entry.typeInstall.xSet(2);
        entry.unid.xSet(1);
        entry.path.xSet(toVimuString(package));
        plugins.xStore();
    }
    static struct {
        int logoffResult = -1;
        int quitResult = -1;
        bool stillShown = false;
        bool stillConnected = false;
    } seen;
    seen = {};

    ProgramDriver d;
    d.then(mainWindowShown, [] {
        seen.logoffResult = theApplication->logoff();
        seen.quitResult = theApplication->appClose();
        seen.stillShown = mainWindowShown();
        seen.stillConnected = theApplication->connection()->isConnected();
        QFile(consent).open(QIODevice::WriteOnly);
        theApplication->appClose();
    });
    EXPECT_EQ(runDriven(env, d), 0);
    EXPECT_TRUE(d.steps.isEmpty());
    EXPECT_EQ(seen.logoffResult, 0);
    EXPECT_EQ(seen.quitResult, 0);
    EXPECT_TRUE(seen.stillShown);
    EXPECT_TRUE(seen.stillConnected);
}
