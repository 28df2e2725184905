// The program as a new user meets it, run in this process against the server stand-in: the
// login window opens, a wrong password is reported, the demo account logs in with "Remember
// me" and "Login automatically", the empty main window shows, and the program quits. A second
// start (the program itself) then logs in from the saved session tokens without the window, and
// ends in order on a termination request. The same walk for
// both backends, as a table of profile flags.

#include "application.h"
#include "processentry.h"

#include "support/programenv.h"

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

// Steps run on the program's GUI thread while it runs in this process: each waits for its
// condition, then acts once.
struct Driver {
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    QList<Step> steps;
    QStringList failures;
    QString mainWindowName;
    bool mainWindowShown = false;
    int tabs = -1;
};

Driver* driver = nullptr;
// The walk's name, for the screenshots it keeps.
QString walkName;

void startDriver()
{
    if (!driver)
        return;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (!driver || driver->steps.isEmpty()) {
            timer->stop();
            return;
        }
        if (!driver->steps.first().ready())
            return;
        const Driver::Step step = driver->steps.takeFirst();
        // Acting from a fresh turn keeps this poll alive while the step runs a nested loop.
        QTimer::singleShot(0, qApp, step.act);
    });
    timer->start(50);
}
Q_COREAPP_STARTUP_FUNCTION(startDriver)

DLoginQml* loginWindow()
{
    return theApplication ? theApplication->loginWindow() : nullptr;
}

bool loginWindowShown()
{
    DLoginQml* login = loginWindow();
    return login && login->window() && login->window()->isVisible();
}

void saveScreenshot(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS));
    if (!image.isNull())
        image.save(QDir(QStringLiteral(PELLORA_SCREENSHOTS)).filePath(name));
}

int runInProcess(const ProgramEnv& env)
{
    return env.runInProcess({QStringLiteral("--keep")});
}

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
    Driver d;
    driver = &d;
    QStringList failures;
    d.steps.append({loginWindowShown, [] {
                        saveScreenshot(loginWindow()->window()->grabWindow(), QStringLiteral("login-window-%1.png").arg(walkName));
                        QObject::connect(loginWindow(), &DLoginQml::loginFailed,
                                         [](int, const QString& text) { driver->failures.append(text); });
                        loginWindow()->setCurrentUserText(QStringLiteral("demo"));
                        loginWindow()->setCurrentPass(QStringLiteral("not-the-password"));
                        loginWindow()->connectDefault();
                    }});
    // The error box of the failed attempt; nobody can answer it offscreen but us.
    d.steps.append({[] { return QApplication::activeModalWidget() != nullptr; },
                    [] { QApplication::activeModalWidget()->close(); }});
    d.steps.append({[] { return !driver->failures.isEmpty() && loginWindowShown(); }, [] {
                        loginWindow()->setCurrentPass(QStringLiteral("demo"));
                        loginWindow()->setSavePass(true);
                        loginWindow()->setAutoLoginFlag(true);
                        loginWindow()->connectDefault();
                    }});
    d.steps.append({[] { return theApplication->mainWindow() && theApplication->mainWindow()->isVisible(); }, [] {
                        MainWindowTabStyle* w = theApplication->mainWindowTabStyle();
                        driver->mainWindowShown = true;
                        driver->mainWindowName = w->objectName();
                        driver->tabs = w->tabs()->count();
                        saveScreenshot(w->grab().toImage(), QStringLiteral("main-window-%1.png").arg(walkName));
                        theApplication->appClose();
                    }});
    EXPECT_EQ(runInProcess(env), 0) << name;
    driver = nullptr;

    ASSERT_EQ(d.failures.size(), 1);
    EXPECT_FALSE(d.failures.first().isEmpty());
    EXPECT_TRUE(d.mainWindowShown);
    EXPECT_EQ(d.mainWindowName, QStringLiteral("main_window"));
    EXPECT_EQ(d.tabs, 0);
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
    Driver d;
    driver = &d;
    d.steps.append({loginWindowShown, [] { loginWindow()->dismiss(); }});
    EXPECT_EQ(runInProcess(env), 0);
    driver = nullptr;
    EXPECT_TRUE(d.steps.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(env.userConf()).filePath(QStringLiteral(".ulac.personal.conf"))));
}
