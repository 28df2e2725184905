// What plug-ins add to the user interface: menus, actions and panels, the functions bound
// to actions, timers and panel callbacks, and the windows plug-ins open during a call.
#include "support/pluginhome.h"
#include "support/pytest.h"

#include "pyguard.h"
#include "pyloader.h"
#include "pysession.h"
#include "pysupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop until the condition holds (true) or a generous time is over.
template <class Condition> bool waitFor(Condition condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::string text(const Vimu::Error& error)
{
    return error.msg().isEmpty() ? std::string() : std::string(error.msg().utf8());
}

class MenusTest : public PythonTest {
protected:
    void SetUp() override
    {
        host.session = true;
        setPyHost(&host);
        home.registerDeveloperPlugins({{"menus", 5}, {"nextmenu", 5}});
        home.load();
        home.control("{}");
        session = pySession();
        ASSERT_NE(session, nullptr);
        menus = home.id("menus");
        run = menus + "|tools.run";
    }
    void TearDown() override
    {
        destroyPySession();
        setPyHost(nullptr);
    }

    // A callable registered for a callback point while the plug-in runs, as the panel API
    // registers it.
    int addCallback(const char* expression)
    {
        PyGuard guard;
        PyObject* callable = eval(expression);
        setCurrentPlugin(const_cast<PyModules*>(session->package(menus)));
        const int id = session->addCallback("app.callbacks.currenttask", callable);
        setCurrentPlugin(nullptr);
        Py_XDECREF(callable);
        return id;
    }

    PluginHome home;
    RecordingHost host;
    PySession* session = nullptr;
    QString menus;
    // The key of tools.run in the plug-in folder, once an action is bound to it.
    QString run;
};

// Each package's menu, then its actions, before the next package; panels the same way.
TEST_F(MenusTest, InitialisationHooksRunPackageByPackage)
{
    EXPECT_TRUE(PySession::hasMenuHook());
    EXPECT_TRUE(PySession::hasGuiHook());
    mark();
    session->initMenuGuarded();
    EXPECT_EQ(PluginHome::calls(), "[('menus', 'init_menu'), ('menus', 'init_actions'), ('nextmenu', 'init_menu')]");
    EXPECT_EQ(logCount("'init_actions' function is calling... 'action' module"), 1);
    EXPECT_EQ(logCount("'init_actions' function has been called successfully. 'action' module"), 1);

    home.clearCalls();
    const int old = addCallback("__import__('journal').record");
    session->initPanels();
    EXPECT_EQ(PluginHome::calls(), "[('menus', 'init_panels'), ('nextmenu', 'init_panels')]");
    EXPECT_FALSE(session->callbackIds().contains(old)) << "callbacks of an earlier set-up are dropped";

    // A failure stops the whole initialisation and reaches the caller.
    home.control("{'menus.init_menu': 'no'}");
    try {
        session->initMenuGuarded();
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(text(error), "no");
    }
    EXPECT_EQ(PluginHome::calls(), "[('menus', 'init_menu')]");
    EXPECT_EQ(currentPlugin(), nullptr);
}

TEST_F(MenusTest, HookThatIsNotCallableFailsQuietly)
{
    destroyPySession();
    home.registerDeveloperPlugins({{"broken", 5}, {"nextmenu", 5}});
    home.load();
    try {
        pySession()->initMenuGuarded();
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& error) {
        EXPECT_EQ(error.code(), 0);
    }
    EXPECT_EQ(PluginHome::calls(), "[]");
}

// An action's data is its callable key: the plug-in id, "|" and the function's path.
TEST_F(MenusTest, ActionsRunTheFunctionTheirKeyNames)
{
    session->addActionKey(run);
    QAction action;
    action.setData(run);
    session->connectAction(&action);
    action.trigger();
    EXPECT_EQ(PluginHome::calls(), "[('tools.run',)]");
    EXPECT_EQ(host.usage.value("action"), QVariant(true));

    // A key without a plug-in, or of a plug-in that is not loaded, reaches nothing.
    home.clearCalls();
    for (const QString& nowhere : {QStringLiteral("tools.run"), QStringLiteral("7_3|tools.run")})
        session->runPluginAction(nowhere);
    EXPECT_EQ(PluginHome::calls(), "[]");
    EXPECT_TRUE(host.boxes.empty());

    session->runPluginAction(menus + "|tools.missing");
    home.control("{'tools.run': 'no'}");
    action.trigger();
    home.control("{'tools.run': 'exit0'}");
    action.trigger();
    ASSERT_EQ(host.boxes.size(), 2u) << "nothing is shown for a quiet stop";
    EXPECT_EQ(host.boxes[0].title, "Python script error");
    EXPECT_EQ(host.boxes[0].text, "'missing' function or '" + menus.toStdString() + "|tools' module do not exist.");
    EXPECT_EQ(host.boxes[1].text, "no");

    try {
        session->callPluginFunction(menus + "|tools.missing");
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(text(error), "'missing' function or '" + menus.toStdString() + "|tools' module do not exist.");
    }
    EXPECT_EQ(currentPlugin(), nullptr);
}

TEST_F(MenusTest, CallbacksGetTheirValuesWhileLoggedOn)
{
    const int id = addCallback("__import__('journal').record");
    session->invokeCallback(id, {true, 5, qlonglong(1) << 40, 2.5});
    EXPECT_EQ(PluginHome::calls(), "[(1, 5, 1099511627776, '2.5')]");

    home.clearCalls();
    host.session = false;
    session->invokeCallback(id, {1});
    host.session = true;
    session->invokeCallback(id + 100, {1});
    EXPECT_EQ(PluginHome::calls(), "[]");

    const int failing = addCallback("lambda *values: 1 / 0");
    session->invokeCallback(failing, {});
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].kind, PyHost::WarningBox);
    EXPECT_EQ(host.boxes[0].title, "Python script error");
    EXPECT_EQ(host.boxes[0].text, "division by zero");
    EXPECT_TRUE(session->callbackIds().contains(failing)) << "a failing callback stays registered";

    session->removeCallbacks({id, failing, 999});
    EXPECT_TRUE(session->callbackIds().isEmpty());
    EXPECT_GT(failing, id) << "ids come from one counter";
}

// A callback fired from the event loop of a plug-in's modal dialog runs inside that call.
TEST_F(MenusTest, CallbackDuringAPluginDialog)
{
    const int id = addCallback("__import__('journal').record");
    session->addActionKey(run);
    home.control("{'tools.run': 'dialog'}");
    QTimer::singleShot(30, [&] { session->invokeCallback(id, {7}); });
    session->runPluginAction(run);
    EXPECT_EQ(PluginHome::calls(), "[('tools.run',), (7,)]");
    EXPECT_TRUE(host.boxes.empty());
}

// Windows a plug-in opened go when its call returns; those of a nested call wait for the
// outermost one, which runs on as the running plug-in.
TEST_F(MenusTest, WindowsGoWhenTheirCallReturns)
{
    QPointer<QObject> outside = new QObject;
    const int first = session->addPluginWindow(outside);
    EXPECT_EQ(first, 1);

    QPointer<QObject> duringCall;
    bool survivedNestedCall = false;
    const PyModules* runningAfterNestedCall = nullptr;
    session->addActionKey(run);
    home.control("{'tools.run': 'spin'}");
    QTimer::singleShot(20, [&] {
        duringCall = new QObject;
        session->addPluginWindow(duringCall);
        // A nested plug-in call, as an action triggered from the plug-in's dialog.
        session->runPluginAction("7_3|tools.run");
        survivedNestedCall = !duringCall.isNull();
        runningAfterNestedCall = currentPlugin();
    });
    session->runPluginAction(run);
    EXPECT_TRUE(survivedNestedCall) << "the nested call left the window alone";
    EXPECT_NE(runningAfterNestedCall, nullptr);
    EXPECT_EQ(runningAfterNestedCall, session->package(menus)) << "the outer plug-in runs on after the nested call";
    EXPECT_TRUE(duringCall.isNull());
    EXPECT_TRUE(outside.isNull());
    EXPECT_EQ(session->pluginWindow(first), nullptr);
}

TEST_F(MenusTest, TimersTickOutsidePluginCallsOnly)
{
    const QString tick = menus + "|tools.tick";
    const int timer = session->startPluginTimer(tick, 10);
    ASSERT_GT(timer, 0);
    EXPECT_EQ(session->timerKeys(), QStringList{tick});
    EXPECT_TRUE(waitFor([] { return PluginHome::calls().find("('tools.tick',)") != std::string::npos; }));

    // While a plug-in call runs (here an action waiting in an event loop) ticks are dropped.
    session->addActionKey(run);
    home.control("{'tools.run': 'spin'}");
    session->runPluginAction(run);
    EXPECT_EQ(PythonTest::run("import journal\n"
                  "journal.calls.append('end')\n"
                  "calls = journal.calls\n"
                  "assert calls.index(('tools.run',)) + 1 == calls.index('end'), calls\n"),
              "");

    // A failing function shows its box on each tick, and the timer goes on.
    home.control("{'tools.tick': 'no'}");
    EXPECT_TRUE(waitFor([&] { return host.boxes.size() >= 2; }));
    EXPECT_GE(host.boxes.size(), 2u);
    for (const auto& box : host.boxes) {
        EXPECT_EQ(box.title, "Activate Python timer");
        EXPECT_EQ(box.text, "no");
    }

    session->stopAllTimers();
    EXPECT_TRUE(session->timerKeys().isEmpty());
    home.control("{}");
    settle(60);
    EXPECT_EQ(PluginHome::calls(), "[]");
    EXPECT_FALSE(session->stopPluginTimer(tick));
}

TEST_F(MenusTest, StoppingATimerStopsOneOfItsKey)
{
    const QString tick = menus + "|tools.tick";
    session->startPluginTimer(tick, 3600000);
    session->startPluginTimer(tick, 3600000);
    EXPECT_TRUE(session->stopPluginTimer(tick));
    EXPECT_EQ(session->timerKeys(), QStringList{tick});
}

TEST_F(MenusTest, PanelNamesAreScopedToTheRunningPlugin)
{
    auto failure = [](const QString& name) {
        try {
            pluginScopedName(name);
        } catch (const Vimu::Error& error) {
            return text(error);
        }
        return std::string("no error");
    };
    EXPECT_EQ(failure(""), "Panel name is empty");
    EXPECT_EQ(failure("main"), "Current module is not defined");
    PyModules running("42_7");
    setCurrentPlugin(&running);
    EXPECT_EQ(pluginScopedName("main"), "42_7_main");
    EXPECT_EQ(failure(""), "Panel name is empty");
    setCurrentPlugin(nullptr);
}

} // namespace
