// Library start-up and shutdown, the termination events (signals, the per-process FIFO),
// the module handshake, and the demo program run as a child process.
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/timer.h>
#include <vimu/vimu.h>

#include "support/fdcapture.h"
#include "support/expecterror.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using Vimu::Error;
using Vimu::OutLog;
using Vimu::String;

using VimuTest::TempDir;

namespace {

std::string str(const String& s)
{
    return s.isEmpty() ? std::string() : std::string(s.utf8());
}

using VimuTest::expectError;

bool historyHas(const std::string& text)
{
    OutLog::History history;
    Vimu::out().fetchHistory(history, 0, -1);
    for (const auto& entry : history)
        if (str(entry.text).find(text) != std::string::npos)
            return true;
    return false;
}

std::string fifoDir()
{
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg)
        return std::string(xdg) + "/vimu";
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vimu-" + std::to_string(geteuid());
}

std::string ownFifo()
{
    return fifoDir() + "/" + std::to_string(getpid()) + "_te";
}

// The library started for one test, with its console captured so it stays quiet.
class VimuStarted : public ::testing::Test {
protected:
    void SetUp() override
    {
        FdCapture out(1);
        FdCapture err(2);
        Vimu::init(true);
    }
    void TearDown() override { Vimu::done(); }
};

// A child process with its standard output and error read through pipes.
class Child {
public:
    explicit Child(const std::vector<std::string>& args)
    {
        int outPipe[2];
        int errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&zPid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(errPipe[1]);
        zOut = outPipe[0];
        zErr = errPipe[0];
        if (rc != 0)
            throw std::runtime_error("posix_spawn: " + args[0]);
    }
    ~Child()
    {
        if (zPid > 0 && !zExited) {
            kill(zPid, SIGKILL);
            int status;
            waitpid(zPid, &status, 0);
        }
        close(zOut);
        close(zErr);
    }

    pid_t pid() const { return zPid; }
    const std::string& out() const { return zOutText; }
    const std::string& err() const { return zErrText; }

    // Reads until standard output holds `text` or the timer runs out.
    bool waitForOutput(const std::string& text, const Vimu::Timer& timer)
    {
        while (zOutText.find(text) == std::string::npos) {
            if (timer.expired() || !pump(timer))
                return zOutText.find(text) != std::string::npos;
        }
        return true;
    }

    // Reads everything until the child ends; false when it does not end within the timer.
    bool waitExit(const Vimu::Timer& timer, int& status)
    {
        while (pump(timer)) {
        }
        while (!timer.expired()) {
            const pid_t done = waitpid(zPid, &status, WNOHANG);
            if (done == zPid) {
                zExited = true;
                return true;
            }
            usleep(10000);
        }
        return false;
    }

private:
    // One round of reading; false once both pipes are at their end or the timer ran out.
    bool pump(const Vimu::Timer& timer)
    {
        pollfd fds[2] = {{zOutOpen ? zOut : -1, POLLIN, 0}, {zErrOpen ? zErr : -1, POLLIN, 0}};
        if (!zOutOpen && !zErrOpen)
            return false;
        const uint32_t ms = timer.restMiliSecs();
        const int ready = poll(fds, 2, ms > 1000 ? 1000 : int(ms));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready == 0)
            return !timer.expired();
        readInto(fds[0], zOut, zOutText, zOutOpen);
        readInto(fds[1], zErr, zErrText, zErrOpen);
        return true;
    }

    static void readInto(const pollfd& p, int fd, std::string& text, bool& open)
    {
        if (!p.revents)
            return;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            text.append(buf, size_t(n));
        else
            open = false;
    }

    pid_t zPid = -1;
    int zOut = -1;
    int zErr = -1;
    bool zOutOpen = true;
    bool zErrOpen = true;
    bool zExited = false;
    std::string zOutText;
    std::string zErrText;
};

// sslInit's parameters belong to the TLS layer; the calls tested here fail before they
// read them.
const Vimu::NetParams::SSLGlobal& noSslParams()
{
    alignas(64) static const char storage[256] = {};
    return *reinterpret_cast<const Vimu::NetParams::SSLGlobal*>(storage);
}

std::string demoPath()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vimudemo").string();
}

} // namespace

// ---- Start and stop ----

TEST(VimuStartUp, AccessorsBeforeStartUpThrow)
{
    expectError([] { Vimu::termEvent(); }, 6007, "!Internals::internals");
    expectError([] { Vimu::hupEvent(); }, 6007, "!Internals::internals");
    expectError([] { Vimu::catchTermSignal(); }, 6007, "!Internals::internals");
    expectError([] { Vimu::sslInit(false, noSslParams(), String()); },
                6007, "sslInit: Internals::internals");
    EXPECT_FALSE(Vimu::sslIsEnabled());
    Vimu::done(); // without init: nothing
    EXPECT_STREQ(Vimu::build(), "release. version: 2.4.7 build: ^/libs/vimu/branches/qt6/src:22652");
}

TEST(VimuStartUp, NestedInitNeedsAsManyDone)
{
    FdCapture out(1);
    FdCapture err(2);
    Vimu::init(true);
    Vimu::init(true);
    EXPECT_FALSE(Vimu::termEvent().wait(Vimu::Timer(0.0)));
    EXPECT_FALSE(Vimu::hupEvent().wait(Vimu::Timer(0.0)));
    Vimu::done();
    // Still started: the events work, the TLS slot is empty.
    EXPECT_FALSE(Vimu::termEvent().wait(Vimu::Timer(0.0)));
    EXPECT_FALSE(Vimu::sslIsEnabled());
    Vimu::done();
    expectError([] { Vimu::termEvent(); }, 6007, "!Internals::internals");
}

TEST(VimuStartUp, LocaleFollowsTheFlag)
{
    FdCapture out(1);
    FdCapture err(2);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C");
    Vimu::init(true);
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    Vimu::done();
    Vimu::init(false);
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8");
    Vimu::done();
    std::setlocale(LC_ALL, "C");
    unsetenv("LC_ALL");
}

TEST(VimuStartUp, HandshakeAcceptsVersionsUpToTheBuildNumber)
{
    {
        FdCapture err(2);
        EXPECT_EQ(vimuModuleInternalsVer(22653, 0), nullptr);
        err.release();
        EXPECT_NE(err.text().find("+ASSERT "), std::string::npos);
        EXPECT_NE(err.text().find("Incorrect VIMU version requested! My version 22652, requested 22653"),
                  std::string::npos)
            << err.text();
    }
    FdCapture out(1);
    FdCapture err(2);
    Vimu::Internals* made = vimuModuleInternalsVer(22652, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(vimuModuleInternalsVer(-22652, 0), made);
    EXPECT_EQ(vimuModuleInternalsVer(0, 0), made);
    EXPECT_EQ(vimuModuleInternalsVer(-22653, 0), nullptr);
    // The handshake made the object; init joins it and done frees it.
    Vimu::init(true);
    Vimu::done();
    expectError([] { Vimu::termEvent(); }, 6007, "!Internals::internals");
    vimuModuleInternalsFree(nullptr);
}

TEST(VimuStartUp, FreeingThroughTheHandshakeLeavesNoDanglingPointer)
{
    FdCapture out(1);
    FdCapture err(2);
    Vimu::Internals* made = vimuModuleInternalsVer(22652, 0);
    vimuModuleInternalsFree(made);
    expectError([] { Vimu::termEvent(); }, 6007, "!Internals::internals");
    Vimu::done();
}

TEST(VimuStartUp, RandfStaysInRange)
{
    std::srand(12345);
    float lowest = 2.0f;
    float highest = -1.0f;
    for (int i = 0; i < 200000; ++i) {
        const float r = Vimu::randf();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_LT(lowest, 0.01f);
    EXPECT_GT(highest, 0.99f);
}

// ---- Termination events ----

TEST_F(VimuStarted, SignalsSetTheTerminationEventAndAreLogged)
{
    // One signal a start: the termination event never resets.
    const std::pair<int, const char*> cases[] = {
        {SIGINT, "<SIG_CtrlC>"}, {SIGQUIT, "<SIG_Break>"}, {SIGHUP, "<SIG_Close>"}, {SIGTERM, "<SIG_Shutdown>"}};
    bool first = true;
    for (const auto& [sig, name] : cases) {
        SCOPED_TRACE(name);
        if (!first) {
            FdCapture out(1);
            FdCapture err(2);
            Vimu::init(true);
        }
        first = false;
        Vimu::catchTermSignal();
        Vimu::catchTermSignal(); // installs nothing more
        EXPECT_FALSE(Vimu::termEvent().wait(Vimu::Timer(0.0)));
        raise(sig);
        EXPECT_TRUE(Vimu::termEvent().wait(Vimu::Timer(30.0)));
        EXPECT_TRUE(historyHas(std::string(".trace.0 : ") + name));
        Vimu::done();
        // The earlier disposition is back once the library stops.
        struct sigaction now;
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
    FdCapture out(1);
    FdCapture err(2);
    Vimu::init(true); // for TearDown
}

TEST_F(VimuStarted, StoppingWithTheHandlerInstalledWakesEveryWaiter)
{
    Vimu::catchTermSignal();
    const Vimu::SyncEvent event = Vimu::termEvent();
    Vimu::done();
    EXPECT_TRUE(event.wait(Vimu::Timer(0.0)));
    FdCapture out(1);
    FdCapture err(2);
    Vimu::init(true);
}

TEST_F(VimuStarted, SigPipeIsIgnored)
{
    struct sigaction now;
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

TEST_F(VimuStarted, OwnFifoSetsTheTerminationEvent)
{
    struct stat st;
    ASSERT_EQ(lstat(ownFifo().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat(fifoDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_FALSE(Vimu::termEvent().wait(Vimu::Timer(0.0)));
    EXPECT_TRUE(Vimu::setTermEventOf(getpid()));
    EXPECT_TRUE(Vimu::termEvent().wait(Vimu::Timer(30.0)));

    Vimu::done();
    EXPECT_NE(lstat(ownFifo().c_str(), &st), 0);
    EXPECT_FALSE(Vimu::setTermEventOf(getpid()));
    FdCapture out(1);
    FdCapture err(2);
    Vimu::init(true);
}

TEST(VimuTermFifo, StaleEntryIsReplaced)
{
    const std::string dir = fifoDir();
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0700);
    // An earlier process with this pid may have left a FIFO there: opening that for
    // writing would wait for a reader, so the plain file takes its place.
    unlink(ownFifo().c_str());
    const int fd = open(ownFifo().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    FdCapture out(1);
    FdCapture err(2);
    Vimu::init(true);
    struct stat st;
    ASSERT_EQ(lstat(ownFifo().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(Vimu::setTermEventOf(getpid()));
    EXPECT_TRUE(Vimu::termEvent().wait(Vimu::Timer(30.0)));
    Vimu::done();
}

TEST(VimuTermFifo, ProcessEndingWithoutStoppingLeavesNoFifo)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FdCapture out(1);
        FdCapture err(2);
        Vimu::init(true);
        struct stat st;
        std::exit(lstat(ownFifo().c_str(), &st) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st;
    EXPECT_NE(lstat((fifoDir() + "/" + std::to_string(child) + "_te").c_str(), &st), 0);
}

TEST_F(VimuStarted, ForkedChildLeavesTheParentsFifoAlone)
{
    // Whether the child exits or stops the library it inherited, the FIFO stays the parent's.
    // The watcher thread must be past its start first: a child forked while a thread is still
    // starting can inherit a lock of the sanitizers' allocator held, and hang in its exit.
    // A request answered shows the watcher waiting in poll.
    ASSERT_TRUE(Vimu::setTermEventOf(getpid()));
    ASSERT_TRUE(Vimu::termEvent().wait(Vimu::Timer(30.0)));
    Vimu::termEvent().reset();
    for (const bool stop : {false, true}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (stop)
                Vimu::done();
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        struct stat st;
        EXPECT_EQ(lstat(ownFifo().c_str(), &st), 0) << stop;
    }
    EXPECT_TRUE(Vimu::setTermEventOf(getpid()));
    EXPECT_TRUE(Vimu::termEvent().wait(Vimu::Timer(30.0)));
}

TEST(VimuTermFifo, NoProcessNoRequest)
{
    // A pid that cannot be a running process of ours.
    EXPECT_FALSE(Vimu::setTermEventOf(0x7FFFFFF0));
}

// ---- The demo as a child process ----

TEST(VimuDemo, SigintBecomesTheTerminationEvent)
{
    TempDir logs;
    Child demo({demoPath(), "--log", logs.str(), "--wait", "120"});
    ASSERT_TRUE(demo.waitForOutput("ready ", Vimu::Timer(60.0))) << demo.out() << demo.err();
    ASSERT_EQ(kill(demo.pid(), SIGINT), 0);
    int status = 0;
    ASSERT_TRUE(demo.waitExit(Vimu::Timer(60.0), status));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << demo.out() << demo.err();
    EXPECT_NE(demo.out().find("handshake calls: 1\n"), std::string::npos) << demo.out();
    EXPECT_NE(demo.out().find("terminated\n"), std::string::npos);

    // Every kind and level, on the console and in the log file.
    const std::string console = demo.out() + demo.err();
    for (const char* line : {".vimudemo.info : vimudemo : started\r\n", ".vimudemo.Warning : a warning\r\n",
                             ".vimudemo.ERROR : an error\r\n", ".vimudemo.trace.0 : trace : level 0\r\n",
                             ".vimudemo.trace.2 : trace : level 2\r\n", "//a developer note\r\n",
                             ".vimudemo.trace.0 : <SIG_CtrlC>\r\n"})
        EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
    EXPECT_EQ(console.find("level 3"), std::string::npos);
    const std::string file = readFile(logs.file("vimudemo.log.txt"));
    EXPECT_NE(file.find(".trace.0 : <SIG_CtrlC>\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("+ASSERT"), std::string::npos) << file;
    // The process removed its FIFO on the way out.
    EXPECT_FALSE(std::filesystem::exists(fifoDir() + "/" + std::to_string(demo.pid()) + "_te"));
}

TEST(VimuDemo, AnotherProcessSetsTheTerminationEvent)
{
    Child demo({demoPath(), "--wait", "120"});
    ASSERT_TRUE(demo.waitForOutput("ready ", Vimu::Timer(60.0))) << demo.out() << demo.err();
    Child stopper({demoPath(), "--stop", std::to_string(demo.pid())});
    int stopStatus = 0;
    ASSERT_TRUE(stopper.waitExit(Vimu::Timer(60.0), stopStatus));
    EXPECT_TRUE(WIFEXITED(stopStatus) && WEXITSTATUS(stopStatus) == 0) << stopStatus << stopper.err();
    int status = 0;
    ASSERT_TRUE(demo.waitExit(Vimu::Timer(60.0), status));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(demo.out().find("termination event set"), std::string::npos) << demo.out();
    EXPECT_EQ(demo.out().find("<SIG_"), std::string::npos);
}

TEST(VimuDemo, TheLibraryFunctionSetsTheTerminationEvent)
{
    Child demo({demoPath(), "--wait", "120"});
    ASSERT_TRUE(demo.waitForOutput("ready ", Vimu::Timer(60.0))) << demo.out() << demo.err();
    EXPECT_TRUE(Vimu::setTermEventOf(demo.pid()));
    int status = 0;
    ASSERT_TRUE(demo.waitExit(Vimu::Timer(60.0), status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(VimuDemo, WrongInterfaceNumberAborts)
{
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore); // the abort is expected; no core file for it
    Child demo({demoPath(), "--iface", "20119"});
    int status = 0;
    ASSERT_TRUE(demo.waitExit(Vimu::Timer(60.0), status));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_EQ(demo.err().rfind("+ASSERT ", 0), 0u) << demo.err();
    EXPECT_NE(demo.err().find("): Inconsistent Interface (or STL-lib) version! Panic! Abort! Use compatible Vimu "
                              "version. Current Version is release. version: 2.4.7 build: "
                              "^/libs/vimu/branches/qt6/src:22652 \n"),
              std::string::npos)
        << demo.err();
    EXPECT_EQ(demo.out(), "");
}
