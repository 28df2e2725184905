// The plug-in hooks: events before and after operations, their universes and numbers, how
// a hook stops an operation, log-on and log-off, and what may happen while a hook runs.
#include "support/pluginhome.h"
#include "support/pytest.h"

#include "pyevent.h"
#include "pyguard.h"
#include "pysession.h"
#include "pysupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace {

// Lets queued work (postponed restarts) run.
void settle(int ms = 50)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class HooksTest : public PythonTest {
protected:
    void SetUp() override
    {
        host.session = true;
        host.taskUniverses = {{100, 5}, {200, 7}};
        setPyHost(&host);
        home.registerDeveloperPlugins({{"alpha", 5}, {"beta", 5}, {"gamma", 7}});
        home.load();
        home.control("{}");
    }
    void TearDown() override
    {
        destroyPySession();
        setPyHost(nullptr);
    }

    // What an operation does until the request engine does it: the before hook, then the
    // after hooks when its request succeeded or the error hooks when it failed. The error
    // of a vetoed operation, which then deletes its payload itself.
    static Vimu::Error fire(PyEvent* event, int* number = nullptr, const Vimu::Error* requestError = nullptr)
    {
        int issued = -2;
        try {
            issued = pySession()->beforeEvent(event);
        } catch (const Vimu::Error& error) {
            delete event;
            return error;
        }
        if (number)
            *number = issued;
        if (requestError)
            pySession()->errorEvents({issued}, *requestError);
        else
            pySession()->afterEvents({issued});
        return Vimu::Error(0);
    }

    // Python's standard error for the rest of the test, to read tracebacks from.
    static void captureStderr() { ASSERT_EQ(run("import io, sys\nsys.stderr = io.StringIO()\n"), ""); }
    static std::string printed()
    {
        PyGuard guard;
        PyObject* text = eval("sys.stderr.getvalue()");
        const std::string result = text ? PyUnicode_AsUTF8(text) : "";
        Py_XDECREF(text);
        return result;
    }

    PluginHome home;
    RecordingHost host;
};

TEST_F(HooksTest, EventsReachThePluginsOfTheirUniverseInIdOrder)
{
    mark();
    int number = 0;
    EXPECT_EQ(fire(new PyTaskProp(112, {100}, 3), &number).code(), 0);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(PluginHome::calls(), "[('alpha', 'before', 'BeforeEventChangingOfTasks', 112, 1), "
                                   "('beta', 'before', 'BeforeEventChangingOfTasks', 112, 1), "
                                   "('alpha', 'after', 'AfterEventChangingOfTasks', 112, 1)]");
    // Another universe's plug-in is neither called nor named in the log; a plug-in without
    // the after hook is named for each after call.
    EXPECT_EQ(logCount(home.id("gamma").toStdString()), 0);
    EXPECT_EQ(logCount("'before_event' function is calling... Event type is '112'. 'event' module"), 2);
    EXPECT_EQ(logCount("'before_event' function has been called successfully. Event type is '112'. 'event' module"), 2);
    EXPECT_EQ(logCount("Plugin package name: beta(path " + home.folder() + "): 'after_event' function does not exist in 'event' module"), 1);

    // A second after call of one number only says so.
    home.clearCalls();
    mark();
    pySession()->afterEvent(1);
    EXPECT_EQ(PluginHome::calls(), "[]");
    EXPECT_EQ(logCount("'event' does not exist for 'after_event' function in 'event' module"), 1);

    home.clearCalls();
    EXPECT_EQ(fire(new PyTaskProp(110, {200}, "name"), &number).code(), 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(PluginHome::calls(), "[('gamma', 'before', 2), ('gamma', 'after', 2)]");

    // The error hook gets the error first, then the event; the after class of 118 is the
    // general one, its before class its own.
    home.clearCalls();
    const Vimu::Error refused(7, "server said no");
    EXPECT_EQ(fire(new PyTaskPropExtended(118, {100}, QVariantList{3}, 1), &number, &refused).code(), 0);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(PluginHome::calls(), "[('alpha', 'before', 'BeforeEventChangingOfTasksAllocated', 118, 3), "
                                   "('beta', 'before', 'BeforeEventChangingOfTasksAllocated', 118, 3), "
                                   "('alpha', 'error', 'EventError', 7, 'server said no', "
                                   "'BeforeEventChangingOfTasksAllocated', 3)]");
    home.clearCalls();
    EXPECT_EQ(fire(new PyTaskPropExtended(118, {100}, QVariantList{3}, 0), &number).code(), 0);
    EXPECT_EQ(PluginHome::calls(), "[('alpha', 'before', 'BeforeEventChangingOfTasksAllocated', 118, 4), "
                                   "('beta', 'before', 'BeforeEventChangingOfTasksAllocated', 118, 4), "
                                   "('alpha', 'after', 'AfterEventChangingOfTasks', 118, 4)]");

    // An event of no plug-in's universe still takes its number.
    home.clearCalls();
    EXPECT_EQ(fire(new PyTest(), &number).code(), 0);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(PluginHome::calls(), "[]");
    EXPECT_EQ(host.usage.value("event"), QVariant(true));
    EXPECT_EQ(host.usage.value("errors"), QVariant(1));
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(HooksTest, PayloadsArePendingUntilTheirAfterHook)
{
    PySession* session = pySession();
    auto* event = new PyTaskProp(113, {100}, 50.0);
    const int first = session->beforeEvent(event);
    const int second = session->beforeEvent(new PyTaskProp(113, {100}, 60.0));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(session->eventData(first), event);
    EXPECT_EQ(event->stage, PyEvent::Before);
    session->releaseEvent(first);
    EXPECT_EQ(session->eventData(first), nullptr);
    session->releaseEvent(first);
    session->afterEvents({second});
    EXPECT_EQ(session->eventData(second), nullptr);
}

// A before hook that raises stops the operation: later plug-ins are not called, the
// payload goes back, and a quiet stop (an empty text or "0") shows and prints nothing.
TEST_F(HooksTest, BeforeHookStopsTheOperation)
{
    captureStderr();
    struct Case {
        const char* how;
        int code;
        const char* text;
        bool traceback;
    };
    const Case cases[] = {
        {"no", 1, "no", true},
        {"exit0", 0, "", false},
        {"zero", 0, "", false},
        {"empty", 0, "", false},
    };
    ASSERT_EQ(run("path = list(sys.path)\n"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        home.control(std::string("{'alpha.before': '") + c.how + "'}");
        ASSERT_EQ(run("sys.stderr.seek(0)\nsys.stderr.truncate()\n"), "");
        PySession* session = pySession();
        PyTaskProp event(112, {100}, 1);
        try {
            const int number = session->beforeEvent(&event);
            ADD_FAILURE() << "the operation went on as event " << number;
            session->releaseEvent(number);
            continue;
        } catch (const Vimu::Error& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.msg().isEmpty() ? std::string() : std::string(error.msg().utf8()), c.text);
        }
        EXPECT_EQ(PluginHome::calls(), "[('alpha', 'before', 'BeforeEventChangingOfTasks', 112, " +
                                           std::to_string(&c - cases + 1) + ")]");
        EXPECT_EQ(printed().find("ValueError: no") != std::string::npos, c.traceback) << printed();
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_EQ(run("assert sys.path == path, sys.path\n"), "") << "the search path is back";
        EXPECT_EQ(currentPlugin(), nullptr);
    }
    // Nothing of the stopped events stays pending: the next one runs as usual.
    home.control("{}");
    int number = 0;
    EXPECT_EQ(fire(new PyTaskProp(112, {100}, 1), &number).code(), 0);
    EXPECT_EQ(number, 5);
}

TEST_F(HooksTest, FailingAfterHookIsShownAndTheEventFinished)
{
    PySession* session = pySession();
    const int number = session->beforeEvent(new PyTaskProp(112, {100}, 1));
    home.control("{}");
    ASSERT_EQ(run("import sys\n"
                  "alpha = sys.modules['alpha.event']\n"
                  "def failing(event):\n"
                  "    raise RuntimeError('after failed')\n"
                  "alpha.after_event = failing\n"),
              "");
    session->afterEvents({number});
    EXPECT_EQ(session->eventData(number), nullptr);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].title, "Python error");
    EXPECT_EQ(host.boxes[0].text, "after failed");
}

TEST_F(HooksTest, EventUniverseComesFromTheFirstObject)
{
    host.taskUniverses.insert(300, 9);
    auto message = [](int type, qint64 task) {
        auto* event = new PyMessage(type);
        event->taskId = task;
        return std::unique_ptr<PyEvent>(event);
    };
    struct Case {
        std::unique_ptr<PyEvent> event;
        QVariant universe;
    };
    Case cases[] = {
        {message(1, 300), 9},
        {message(1200, 100), 5},
        {std::make_unique<PyTaskManage>(1101, QList<qint64>{300, 100}, QList<qint64>{}, QStringList{}), 9},
        {std::make_unique<PyTaskPropTag>(121, QList<qint64>{100}, 4, QVariant(), 77, 0), 5},
        {std::make_unique<PyTaskProp>(1011, QList<qint64>{200}, 1), 7},
        {std::make_unique<PyTask>(100, QList<qint64>{}), QVariant()},
        {std::make_unique<PyTask>(100, QList<qint64>{400}), QVariant()},
        {std::make_unique<PyTest>(), QVariant()},
        // A message type with a task payload: the wrong kind of payload tells nothing.
        {std::make_unique<PyTask>(10, QList<qint64>{100}), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event->eventType);
        EXPECT_EQ(pyEventToVariant(c.event.get()), c.universe);
    }
    EXPECT_EQ(pyEventToVariant(nullptr), QVariant());
}

TEST_F(HooksTest, LogoffAnswers)
{
    EXPECT_TRUE(PySession::hasLogoffHook());
    struct Case {
        const char* alpha;
        const char* beta;
        bool answer;
    };
    // The last plug-in, in id order, that answered a bool or an int decides.
    const Case cases[] = {
        {"False", "None", false}, {"False", "1", true},  {"False", "'no'", false},
        {"None", "None", true},   {"True", "False", false}, {"0", "None", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alpha) + ", " + c.beta);
        home.control(std::string("{'alpha.logoff': ") + c.alpha + ", 'beta.logoff': " + c.beta + "}");
        EXPECT_EQ(pySession()->logoffGuarded(), c.answer);
        EXPECT_EQ(PluginHome::calls(), "[('alpha', 'logoff'), ('beta', 'logoff')]");
    }
    EXPECT_EQ(host.usage.value("logoff"), QVariant(true));
}

TEST_F(HooksTest, LogonAndPresence)
{
    EXPECT_TRUE(PySession::hasEventHook());
    EXPECT_TRUE(PySession::hasLogonHook());
    EXPECT_FALSE(PySession::hasMenuHook());
    EXPECT_FALSE(PySession::hasGuiHook());
    pySession()->logonGuarded();
    EXPECT_EQ(PluginHome::calls(), "[('gamma', 'logon')]");
    EXPECT_EQ(host.usage.value("logon"), QVariant(true));

    setPythonEnabled(false);
    EXPECT_FALSE(PySession::hasEventHook());
    setPythonEnabled(true);
    EXPECT_TRUE(PySession::hasEventHook());
}

TEST_F(HooksTest, MenuHookCountsAPackageWithAMenuOnly)
{
    destroyPySession();
    home.registerDeveloperPlugins({{"nextmenu", 5}});
    home.load();
    EXPECT_TRUE(PySession::hasMenuHook());
    EXPECT_TRUE(PySession::hasGuiHook());
    EXPECT_FALSE(PySession::hasEventHook());
}

// A restart asked for from a nested event loop inside a hook runs once the hook returned.
TEST_F(HooksTest, RestartFromInsideAHookWaitsForIt)
{
    home.control("{'alpha.before': 'spin'}");
    PySession* session = pySession();
    PySession* seenDuringCall = nullptr;
    QTimer::singleShot(20, [&] {
        restartPython();
        seenDuringCall = pySession();
    });
    mark();
    const int number = session->beforeEvent(new PyTaskProp(112, {100}, 1));
    EXPECT_EQ(seenDuringCall, session);
    EXPECT_EQ(session->eventData(number) != nullptr, true);
    EXPECT_EQ(logCount("Python has been restarted"), 0);
    settle();
    const int called = logIndex("'before_event' function has been called successfully");
    const int restarted = logIndex("Python has been restarted");
    EXPECT_TRUE(called >= 0 && called < restarted) << called << " " << restarted;
    ASSERT_NE(pySession(), nullptr);
    EXPECT_EQ(pySession()->eventData(number), nullptr) << "pending events went with their session";
}

} // namespace
