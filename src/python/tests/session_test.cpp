// The Python session: one per process, its event kinds and query receiver, switching Python
// off, on and restarting it, and what may run while plug-in code is on the stack.
#include "support/pytest.h"

#include "pyguard.h"
#include "pyinterpreter.h"
#include "pysession.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

class SessionTest : public PythonTest {};

// Lets queued work (postponed restarts, timers) run.
void settle(int ms = 50)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(SessionTest, StartsOnceAndLogsItsStart)
{
    mark();
    PySession* session = pySession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(pySession(), session);
    EXPECT_EQ(PySession::instance(), session);
    EXPECT_EQ(session->objectName(), "PySession");

    const std::string appDir = QCoreApplication::applicationDirPath().toStdString();
    const int home = logIndex("Python home is '");
    const int oldPath = logIndex("Old python path is '");
    const int paths = logIndex("Python paths are '");
    const int version = logIndex("Python version is 3.11");
    const int loading = logIndex("Python modules is loading...");
    const int loaded = logIndex("Python modules  has been loaded...");
    EXPECT_TRUE(home >= 0 && home < oldPath && oldPath < paths && paths < version && version < loading &&
                loading < loaded)
        << home << " " << oldPath << " " << paths << " " << version << " " << loading << " " << loaded;
    EXPECT_EQ(logCount("Python home is '" + pythonSystemHome().toStdString() + "'"), 2);
    EXPECT_EQ(logCount("Python version is"), 1);
    EXPECT_EQ(logCount("Python modules is loading..."), 1);
    EXPECT_EQ(logCount("PyQt6"), 0) << "PyQt6 runs on the program's Qt";

    // The search path holds the folders beside the program, once each, after the standard
    // library, with "py-frontend" since the registry lists no plug-in.
    EXPECT_EQ(run("import sys\n"
                  "app = " + std::string("'") + appDir + "'\n"
                  "expected = [app, app + '/py-site-packages', app + '/py-backend', app + '/py-frontend']\n"
                  "positions = [sys.path.index(p) for p in expected]\n"
                  "assert positions == sorted(positions), sys.path\n"
                  "assert len(sys.path) == len(set(sys.path)), sys.path\n"
                  "assert sys.path.index('" + pythonDynloadDir().toStdString() + "') < positions[0]\n"
                  "assert '" + pythonQtDir().toStdString() + "' in sys.path\n"),
              "");
}

TEST_F(SessionTest, EventKindTable)
{
    PySession* session = pySession();
    ASSERT_NE(session, nullptr);
    const auto& kinds = session->eventClassTable();
    EXPECT_EQ(kinds.size(), 29);
    for (int missing : {120, 122, 129}) {
        EXPECT_FALSE(kinds.contains(missing)) << missing;
    }
    EXPECT_EQ(kinds.value(0), PySession::EventClasses("TestEvent", "TestEvent"));
    using Classes = PySession::EventClasses;
    EXPECT_EQ(kinds.value(118), Classes("BeforeEventChangingOfTasksAllocated", "AfterEventChangingOfTasks"));
    EXPECT_EQ(kinds.value(1200), Classes("BeforeEventChangingOfMessage", "AfterEventChangingOfMessage"));
    for (int code = 110; code <= 128; ++code) {
        if (kinds.contains(code) && code != 121) {
            EXPECT_EQ(kinds.value(code).second, "AfterEventChangingOfTasks") << code;
        }
    }
    EXPECT_EQ(kinds.value(121).second, "AfterEventChangingOfTasksTag");

    // The built-in package's event module has every class, each built from a kind and a number.
    std::string names;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        names += "'" + it.value().first.toStdString() + "', '" + it.value().second.toStdString() + "', ";
    EXPECT_EQ(run("import pellora.events as e\n"
                  "for name in [" + names + "]:\n"
                  "    event = getattr(e, name)(110, 3)\n"
                  "    assert (event.kind, event.number) == (110, 3)\n"
                  "assert e.EventError(5, 'x').text == 'x'\n"),
              "");
}

TEST_F(SessionTest, QueryReceiverAndActions)
{
    PySession* session = pySession();
    ASSERT_NE(session, nullptr);
    ASSERT_NE(session->queryReceiver(), nullptr);
    EXPECT_EQ(session->queryReceiver()->objectName(), "senderPySession");
    EXPECT_EQ(session->queryReceiver()->parent(), session);

    mark();
    QObject plain;
    session->actionTrigger(&plain);
    session->actionTrigger(nullptr);
    EXPECT_TRUE(logLines().empty());
    QAction action;
    action.setData("PYTHON_FRONT_UID|tools.report.run");
    session->actionTrigger(&action);
    // The built-in front-end package (an empty "py-frontend" here) has no such function.
    EXPECT_EQ(logCount("'run' function or 'PYTHON_FRONT_UID|tools.report' module do not exist."), 1);
}

TEST_F(SessionTest, OffOnAndRestart)
{
    ASSERT_NE(pySession(), nullptr);

    mark();
    setPythonEnabled(false);
    EXPECT_EQ(logCount("Using Python disabled"), 1);
    EXPECT_EQ(pySession(), nullptr);
    EXPECT_EQ(pySession(), nullptr);
    EXPECT_EQ(logCount("Using Python is disabled"), 2);
    // The interpreter stays, with what plug-ins left in it.
    EXPECT_TRUE(Py_IsInitialized());

    mark();
    restartPython();
    EXPECT_EQ(logCount("Python has been restarted"), 0);
    EXPECT_EQ(logCount("Python modules is loading..."), 0);

    mark();
    setAutoReloadPython(true);
    EXPECT_EQ(logCount("Auto reload Python"), 0) << "nothing is said while Python is off";

    mark();
    setPythonEnabled(true);
    EXPECT_EQ(logCount("Using Python enabled"), 1);
    EXPECT_EQ(logCount("Python has been restarted"), 1);
    EXPECT_EQ(logCount("Python modules is loading..."), 1);
    EXPECT_EQ(logCount("Python home is"), 0) << "the interpreter starts once per process";
    ASSERT_NE(pySession(), nullptr);

    mark();
    setAutoReloadPython(true);
    setAutoReloadPython(false);
    EXPECT_EQ(logCount("Auto reload Python enabled"), 1);
    EXPECT_EQ(logCount("Auto reload Python disabled"), 1);

    mark();
    restartPython();
    EXPECT_EQ(logCount("Python has been restarted"), 1);
    EXPECT_EQ(logCount("Python modules is loading..."), 1);
    EXPECT_NE(pySession(), nullptr);

    mark();
    destroyPySession();
    EXPECT_EQ(logCount("Python modules is loading..."), 0);
    EXPECT_NE(pySession(), nullptr) << "a new session starts on the next use";
    EXPECT_EQ(logCount("Python modules is loading..."), 1);
}

// Plug-in code that runs while a session loads its modules and calls the plug-in API finds
// that session; no second one is made.
TEST_F(SessionTest, NestedInstanceDuringConstruction)
{
    ASSERT_NE(pySession(), nullptr);
    ASSERT_EQ(run("import sys, importlib.util\n"
                  "seen = []\n"
                  "class Intercept:\n"
                  "    def __init__(self, module): self.module = module\n"
                  "    def find_spec(self, name, path=None, target=None):\n"
                  "        if name != 'PyQt6.sip': return None\n"
                  "        import py_pellora_db\n"
                  "        try: py_pellora_db.url()\n"
                  "        except Exception as e: seen.append(str(e))\n"
                  "        return importlib.util.spec_from_loader(name, self)\n"
                  "    def create_module(self, spec): return self.module\n"
                  "    def exec_module(self, module): pass\n"
                  "sys.meta_path.insert(0, Intercept(sys.modules.pop('PyQt6.sip')))\n"),
              "");
    mark();
    restartPython();
    EXPECT_EQ(logCount("Python modules is loading..."), 1);
    EXPECT_EQ(run("assert seen == [\"'url' function is not implemented\"], seen\n"
                  "sys.meta_path.pop(0)\n"),
              "");
}

// A C++ timer that enters Python while a plug-in waits in PyQt6's QEventLoop.exec(), which
// lets the interpreter's lock go: the timer takes it back.
TEST_F(SessionTest, TimerEntersPythonDuringScriptEventLoop)
{
    ASSERT_NE(pySession(), nullptr);
    ASSERT_EQ(run("hits = []\n"), "");
    int fired = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++fired;
        PyGuard guard;
        EXPECT_EQ(PyGuard::depth(), 2);
        EXPECT_EQ(run("import gc\ngc.collect()\nhits.append(len(hits))\n"), "");
    });
    timer.start();
    EXPECT_EQ(run("from PyQt6.QtCore import QEventLoop, QTimer\n"
                  "loop = QEventLoop()\n"
                  "QTimer.singleShot(150, loop.quit)\n"
                  "loop.exec()\n"
                  "assert len(hits) > 0\n"
                  "assert hits == list(range(len(hits)))\n"),
              "");
    timer.stop();
    EXPECT_GT(fired, 0);
    EXPECT_EQ(PyGuard::depth(), 0);
}

// A restart or a switch of Python use asked for from a nested event loop inside a plug-in
// call runs after that call, never under it.
TEST_F(SessionTest, RestartInsideCallRunsAfterIt)
{
    PySession* session = pySession();
    ASSERT_NE(session, nullptr);
    PySession* seenDuringCall = nullptr;
    QTimer::singleShot(20, [&] {
        restartPython();
        setPythonEnabled(false);
        setPythonEnabled(true);
        seenDuringCall = pySession();
    });
    mark();
    EXPECT_EQ(run("import py_pellora_test\n"
                  "from PyQt6.QtCore import QEventLoop, QTimer\n"
                  "loop = QEventLoop()\n"
                  "QTimer.singleShot(150, loop.quit)\n"
                  "loop.exec()\n"
                  "py_pellora_test.test_args1('end of call')\n"),
              "");
    EXPECT_EQ(seenDuringCall, session);
    EXPECT_EQ(logCount("Python has been restarted"), 0);

    settle();
    const int end = logIndex("test_args1: Arg 's' = end of call");
    const int restarted = logIndex("Python has been restarted");
    EXPECT_TRUE(end >= 0 && end < restarted) << end << " " << restarted;
    EXPECT_EQ(logCount("Python has been restarted"), 2);
    EXPECT_EQ(logCount("Using Python disabled"), 1);
    EXPECT_EQ(logCount("Using Python enabled"), 1);
    EXPECT_EQ(logCount("Python modules is loading..."), 2);
    EXPECT_NE(pySession(), nullptr);
}

} // namespace
