// The program as a new user meets it, run in this process against the server stand-in: the
// login window opens, a wrong password is reported, the demo account logs in with "Remember
// me" and "Login automatically", the empty main window shows, and the program quits. A second
// start (the program itself) then logs in from the saved session tokens without the window, and
// ends in order on a termination request. The same walk for
// both backends, as a table of profile flags.

#include "application.h"
#include "processentry.h"

#include "support/programdriver.h"

#include <accounts.h>
#include <guiconf.h>
#include <mainwindowtabstyle.h>

#include <vimu/path.h>

#include <zovalues.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTabWidget>
#include <QTimer>

#include <csignal>
#include <functional>
#include <sys/stat.h>

namespace {

// What the walk saw.
struct Seen {
    QStringList failures;
    QString mainWindowName;
    bool mainWindowShown = false;
    int tabs = -1;
};

Seen* seen = nullptr;
// The walk's name, for the screenshots it keeps.
QString walkName;

int timesStarted(const ProgramEnv& env)
{
    QFile file(QDir(env.userConf()).filePath(QStringLiteral("gui.personal.conf")));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype at = text.indexOf(QStringLiteral("<appTimesStarted>"));
    if (at < 0)
        return 0;
    return text.mid(at + 17, text.indexOf(QLatin1Char('<'), at + 17) - at - 17).toInt();
}

void walk(ProgramEnv::Backend backend, const char* name)
{
    ProgramEnv env(backend);
    walkName = backend == ProgramEnv::Database ? QStringLiteral("database") : QStringLiteral("login-servers");
    ProgramDriver d;
    Seen saw;
    seen = &saw;
    d.then(loginWindowShown, [] {
                        saveScreenshot(loginWindow()->window()->grabWindow(), QStringLiteral("login-window-%1.png").arg(walkName));
                        QObject::connect(loginWindow(), &DLoginQml::loginFailed,
                                         [](int, const QString& text) { seen->failures.append(text); });
                        loginWindow()->setCurrentUserText(QStringLiteral("demo"));
                        loginWindow()->setCurrentPass(QStringLiteral("not-the-password"));
                        loginWindow()->connectDefault();
                    });
    // The error box of the failed attempt; nobody can answer it offscreen but us.
    d.then([] { return QApplication::activeModalWidget() != nullptr; },
           [] { QApplication::activeModalWidget()->close(); });
    d.then([] { return !seen->failures.isEmpty() && loginWindowShown(); }, [] {
                        loginWindow()->setCurrentPass(QStringLiteral("demo"));
                        loginWindow()->setSavePass(true);
                        loginWindow()->setAutoLoginFlag(true);
                        loginWindow()->connectDefault();
                    });
    d.then(mainWindowShown, [] {
                        MainWindowTabStyle* w = theApplication->mainWindowTabStyle();
                        seen->mainWindowShown = true;
                        seen->mainWindowName = w->objectName();
                        seen->tabs = w->tabs()->count();
                        saveScreenshot(w->grab().toImage(), QStringLiteral("main-window-%1.png").arg(walkName));
                        theApplication->appClose();
                    });
    EXPECT_EQ(runDriven(env, d), 0) << name;
    seen = nullptr;

    ASSERT_EQ(saw.failures.size(), 1);
    EXPECT_FALSE(saw.failures.first().isEmpty());
    EXPECT_TRUE(saw.mainWindowShown);
    EXPECT_EQ(saw.mainWindowName, QStringLiteral("main_window"));
    EXPECT_EQ(saw.tabs, 0);
    EXPECT_TRUE(d.steps.isEmpty());

    // The saved account, for this user alone.
    const QString container = QDir(env.userConf()).filePath(QStringLiteral(".ulac.personal.conf"));
    struct stat st {};
    ASSERT_EQ(::stat(container.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const int started = timesStarted(env);
    EXPECT_GE(started, 1);

    // The second start: the program itself.
    std::unique_ptr<QProcess> program = env.start({});
    QString output;
    ASSERT_TRUE(ProgramEnv::waitForOutput(*program, output, QStringLiteral("navigate /"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Login window opened"))) << output.toStdString();
    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    const ProgramEnv::Result r = ProgramEnv::finish(*program, output);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("main, gui, columns, history configs have been stored.")));
    EXPECT_TRUE(r.output.contains(QStringLiteral("DESTROY APP")));
    EXPECT_EQ(timesStarted(env), started + 1);
}

} // namespace

TEST(Session, LoginServers)
{
    walk(ProgramEnv::LoginServers, "login servers");
}

TEST(Session, Database)
{
    walk(ProgramEnv::Database, "database");
}

TEST(Session, CancelledLoginEndsQuietly)
{
    ProgramEnv env;
    ProgramDriver d;
    d.then(loginWindowShown, [] { loginWindow()->dismiss(); });
    EXPECT_EQ(runDriven(env, d), 0);
    EXPECT_TRUE(d.steps.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(env.userConf()).filePath(QStringLiteral(".ulac.personal.conf"))));
}
