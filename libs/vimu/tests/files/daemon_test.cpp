// The daemon runner: console runs, the runner's arguments and their errors, the systemd
// user unit it installs and removes, the notifications of the service way, and detaching
// from a console.
#include <vimu/daemon.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include "support/expecterror.h"
#include "support/fdcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Vimu::CmdArgs;
using Vimu::Error;
using Vimu::String;
using VimuTest::text;

using VimuTest::TempDir;

namespace {

constexpr const char* kOutVariable = "VIMU_TEST_DAEMON_OUT";

std::list<String> words(std::initializer_list<const char*> list)
{
    std::list<String> result;
    for (const char* word : list)
        result.push_back(String(word));
    return result;
}

std::string exePath()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

using VimuTest::ScopedEnv;

std::vector<std::string> logLines()
{
    Vimu::OutLog::History history;
    Vimu::out().fetchHistory(history, 0, 0);
    std::vector<std::string> lines;
    for (const auto& entry : history)
        lines.push_back(text(entry.text));
    return lines;
}

bool logHas(const std::string& part)
{
    for (const std::string& line : logLines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

class TestDaemon : public Vimu::Daemon {
public:
    TestDaemon() : Daemon(String("vimu-test"), String("Vimu test service")) {}
    ~TestDaemon() override = default;

    std::function<void(TestDaemon&)> body;
    int mainCalls = 0;
    int stopCalls = 0;

    void stopRequsted() override
    {
        ++stopCalls;
        Daemon::stopRequsted();
    }

private:
    void daemonMain() override
    {
        ++mainCalls;
        if (body)
            body(*this);
    }
};

struct AppTable : CmdArgs {
    AppTable() : CmdArgs(String("Test daemon."), 18, 36) {}
    ArgVal<int> port{*this, "-p", "--port", "port", 8080};
    ArgVal<String> name{*this, nullptr, "--name", "name", String()};
    ArgVal<String> tag{*this, nullptr, "--tag", "tag", String()};
};

// The service manager's end of NOTIFY_SOCKET: a datagram socket bound by the test, under an
// abstract name or a path.
class NotifySocket {
public:
    NotifySocket(bool abstract, const std::string& dir)
    {
        zFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socklen_t length;
        if (abstract) {
            zName = "@vimu-daemon-test-" + std::to_string(getpid());
            std::memcpy(address.sun_path, zName.data(), zName.size());
            address.sun_path[0] = 0;
            length = socklen_t(offsetof(sockaddr_un, sun_path) + zName.size());
        } else {
            zName = dir + "/notify";
            std::memcpy(address.sun_path, zName.c_str(), zName.size() + 1);
            length = socklen_t(offsetof(sockaddr_un, sun_path) + zName.size() + 1);
        }
        zBound = bind(zFd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        zEnv.emplace("NOTIFY_SOCKET", zName);
    }
    ~NotifySocket() { close(zFd); }

    bool bound() const { return zBound; }
    // The next message, or empty after the time-out.
    std::string receive(int timeoutMs)
    {
        pollfd wait{zFd, POLLIN, 0};
        if (poll(&wait, 1, timeoutMs) != 1)
            return std::string();
        char buffer[512];
        const ssize_t n = recv(zFd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }

private:
    int zFd;
    bool zBound;
    std::string zName;
    std::optional<ScopedEnv> zEnv;
};

// The system-log copies of the module log, seen by the test.
struct SinkRecord {
    std::mutex lock;
    std::string source;
    std::vector<std::string> lines;
};

class RecordingSink : public Vimu::EventLogSink {
public:
    explicit RecordingSink(std::shared_ptr<SinkRecord> record) : zRecord(std::move(record)) {}
    void open(const String& source) override
    {
        std::lock_guard<std::mutex> hold(zRecord->lock);
        zRecord->source = text(source);
    }
    void report(int, const String& line) override
    {
        std::lock_guard<std::mutex> hold(zRecord->lock);
        zRecord->lines.push_back(text(line));
    }
    void close() override {}

private:
    std::shared_ptr<SinkRecord> zRecord;
};

// The library started, the user's folders and the service manager's variables in a
// temporary folder, so nothing reaches the real user's session.
class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mkdir(runtime().c_str(), 0700);
        Vimu::init(true);
    }
    void TearDown() override { Vimu::done(); }

    std::string unitDir() const { return temp.str() + "/config/systemd/user"; }
    std::string runtime() const { return temp.str() + "/run"; }

    TempDir temp;
    ScopedEnv config{"XDG_CONFIG_HOME", temp.str() + "/config"};
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", temp.str() + "/run"};
    ScopedEnv notify{"NOTIFY_SOCKET", nullptr};
    ScopedEnv invocation{"INVOCATION_ID", nullptr};
    ScopedEnv mark{Vimu::Daemon::detachedMark, nullptr};
};

// Runs the service way under a fake service manager and checks what it was told.
void runServiceWay(const std::string& dir, bool abstract)
{
    NotifySocket manager(abstract, dir);
    ASSERT_TRUE(manager.bound());
    auto sink = std::make_shared<SinkRecord>();
    Vimu::out().setEventLogSink(std::make_unique<RecordingSink>(sink));

    AppTable table;
    TestDaemon daemon;
    daemon.body = [](TestDaemon& d) {
        EXPECT_TRUE(d.isDaemonMode());
        Vimu::printInfo("service body started");
        d.reportInitComplete();
        // What systemd sends to stop a unit.
        kill(getpid(), SIGTERM);
        EXPECT_TRUE(Vimu::termEvent().wait(Vimu::Timer(60.0)));
    };
    daemon.run(table, words({"prog", "--DAEMON", "--port", "81"}), 5.0);

    EXPECT_EQ(daemon.mainCalls, 1);
    EXPECT_EQ(daemon.stopCalls, 1);
    EXPECT_EQ(table.port.value(), 81);
    std::vector<std::string> messages;
    for (std::string m; !(m = manager.receive(messages.size() < 4 ? 30000 : 200)).empty();)
        messages.push_back(m);
    EXPECT_EQ(messages, (std::vector<std::string>{"EXTEND_TIMEOUT_USEC=5000000", "READY=1", "STOPPING=1", "STOPPING=1"}));

    // The log went over to the system log under the service's name.
    std::lock_guard<std::mutex> hold(sink->lock);
    EXPECT_EQ(sink->source, "vimu-test");
    bool found = false;
    for (const std::string& line : sink->lines)
        found = found || line.find("service body started") != std::string::npos;
    EXPECT_TRUE(found);
}

} // namespace

TEST_F(DaemonTest, WithoutRunnerArgumentsTheBodyRunsOnTheCallingThread)
{
    NotifySocket manager(true, temp.str());
    ASSERT_TRUE(manager.bound());
    AppTable table;
    TestDaemon daemon;
    const std::thread::id caller = std::this_thread::get_id();
    daemon.body = [&](TestDaemon& d) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_FALSE(d.isDaemonMode());
        EXPECT_EQ(d.args(), &table);
        d.reportInitComplete();
    };
    daemon.run(table, words({"prog", "--port", "81"}), 5.0);
    EXPECT_EQ(daemon.mainCalls, 1);
    EXPECT_EQ(daemon.stopCalls, 0);
    // Nothing is reported in the console, and the runner's arguments are gone again.
    EXPECT_EQ(manager.receive(200), "");
    EXPECT_EQ(text(table.collapseToStr()), "--port 81");
}

TEST_F(DaemonTest, HelpAndArgumentErrorsAreLoggedAndNothingRuns)
{
    struct Case {
        std::initializer_list<const char*> line;
        const char* logged;
    };
    const Case cases[] = {
        {{"prog", "-h"}, " -D, --daemon                        - start as daemon/service\n"},
        {{"prog", "-h"}, " --service_as_passwd \"\"              - with --service_install. Set user account password\n"},
        // The short name matches exactly.
        {{"prog", "-d"}, "Unknown argument(s). (May be incorrect case?) '-d'"},
        {{"prog", "--daemon", "--service_remove"},
         "daemon, --service_install and --service_remove are mutely excluded each other"},
        {{"prog", "--service_install", "--service_remove", "--daemon"}, "mutely excluded"},
        {{"prog", "--port"}, "Data field is omit. Key --port"},
    };
    for (const Case& c : cases) {
        AppTable table;
        TestDaemon daemon;
        daemon.run(table, std::list<String>(c.line.begin(), c.line.end()), 0.0);
        EXPECT_EQ(daemon.mainCalls, 0) << c.logged;
        EXPECT_TRUE(logHas(c.logged)) << c.logged;
    }
    EXPECT_FALSE(std::filesystem::exists(unitDir()));
}

TEST_F(DaemonTest, ServiceAccountAndPasswordAreRefused)
{
    AppTable table;
    TestDaemon daemon;
    daemon.run(table, words({"prog", "--service_install", "--service_as_user", "bob", "--service_as_passwd", "s3cr3t"}),
               0.0);
    EXPECT_EQ(daemon.mainCalls, 0);
    EXPECT_TRUE(logHas("--service_as_user and --service_as_passwd are not supported"));
    EXPECT_FALSE(std::filesystem::exists(unitDir() + "/vimu-test.service"));
    for (const std::string& line : logLines())
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
}

TEST_F(DaemonTest, InstallWritesAnEnabledUserUnitAndRemoveTakesItAway)
{
    const std::string unit = unitDir() + "/vimu-test.service";
    const std::string link = unitDir() + "/default.target.wants/vimu-test.service";
    {
        AppTable table;
        TestDaemon daemon;
        daemon.run(table,
                   words({"prog", "--port", "80", "--service_install", "--name", "x y", "--tag", "a\"b$c%d\\e\n"}),
                   0.0);
        EXPECT_EQ(daemon.mainCalls, 0);
    }
    EXPECT_TRUE(logHas("Service has been installed"));
    // Every word quoted; systemd's own escapes for quotes, backslashes, control bytes,
    // specifiers and variables.
    EXPECT_EQ(readFile(unit), "[Unit]\n"
                              "Description=Vimu test service\n"
                              "\n"
                              "[Service]\n"
                              "Type=notify\n"
                              "ExecStart=\"" + exePath() + "\" \"--daemon\" \"--port\" \"80\" \"--name\" \"x y\" "
                              "\"--tag\" \"a\\\"b$$c%%d\\\\e\\x0a\"\n"
                              "\n"
                              "[Install]\n"
                              "WantedBy=default.target\n");
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink(link, ec).string(), unit);

    // A second installation leaves the first unit as it is.
    const std::string written = readFile(unit);
    {
        AppTable table;
        TestDaemon daemon;
        daemon.run(table, words({"prog", "--service_install"}), 0.0);
    }
    EXPECT_TRUE(logHas("CreateService() failed"));
    EXPECT_EQ(readFile(unit), written);

    {
        AppTable table;
        TestDaemon daemon;
        daemon.run(table, words({"prog", "--service_remove"}), 0.0);
        EXPECT_EQ(daemon.mainCalls, 0);
    }
    EXPECT_TRUE(logHas("Service has been removed"));
    EXPECT_FALSE(std::filesystem::exists(unit));
    EXPECT_FALSE(std::filesystem::is_symlink(link));

    {
        AppTable table;
        TestDaemon daemon;
        daemon.run(table, words({"prog", "--service_remove"}), 0.0);
    }
    EXPECT_TRUE(logHas("No such file or directory : OpenService() failed"));
}

TEST_F(DaemonTest, InstalledUnitPassesSystemdVerification)
{
    if (access("/usr/bin/systemd-analyze", X_OK) != 0)
        GTEST_SKIP() << "systemd-analyze is not installed: the unit cannot be verified";
    {
        AppTable table;
        TestDaemon daemon;
        daemon.run(table, words({"prog", "--service_install", "--name", "a \"b\" \\ %n $HOME ; \t"}), 0.0);
    }
    const std::string unit = unitDir() + "/vimu-test.service";
    ASSERT_TRUE(std::filesystem::exists(unit));
    const std::string command = "/usr/bin/systemd-analyze verify '" + unit + "' 2>&1";
    FILE* tool = popen(command.c_str(), "r");
    ASSERT_NE(tool, nullptr);
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, tool))
        output.append(buffer, n);
    EXPECT_EQ(pclose(tool), 0) << output;
}

TEST_F(DaemonTest, UnitNamesEscapeWhatAUnitNameCannotHold)
{
    EXPECT_EQ(text(Vimu::Daemon::unitName(String("agent-2:x_y.z"))), "agent-2:x_y.z.service");
    EXPECT_EQ(text(Vimu::Daemon::unitName(String("my svc/../x"))), "my\\x20svc\\x2f..\\x2fx.service");
    EXPECT_EQ(text(Vimu::Daemon::unitName(String(".hidden"))), "\\x2ehidden.service");
}

TEST_F(DaemonTest, ServiceWayUnderAnAbstractNotifySocket)
{
    runServiceWay(temp.str(), true);
}

TEST_F(DaemonTest, ServiceWayUnderANotifySocketPath)
{
    runServiceWay(temp.str(), false);
}

TEST_F(DaemonTest, DaemonFromAConsoleDetachesACopyOfTheProgram)
{
    const std::string out = temp.str() + "/detached.txt";
    ScopedEnv outVariable(kOutVariable, out);
    AppTable table;
    TestDaemon daemon;
    CmdArgs::ArgVal<String> filter(table, nullptr, nullptr, "the test filter of the copy", String());
    daemon.run(table, words({"prog", "--gtest_filter=DaemonDetachedCopy.Body", "--daemon"}), 0.0);
    EXPECT_EQ(daemon.mainCalls, 0);
    EXPECT_FALSE(daemon.isDaemonMode());

    int pid = -1;
    for (const std::string& line : logLines()) {
        const auto at = line.find("Daemon has been started, pid ");
        if (at != std::string::npos)
            pid = std::atoi(line.c_str() + at + 29);
    }
    ASSERT_GT(pid, 0);

    std::string report;
    for (int i = 0; i < 600 && report.empty(); ++i) {
        report = readFile(out);
        if (report.empty())
            usleep(100000);
    }
    ASSERT_FALSE(report.empty()) << "the detached copy did not report";
    int reportedPid = 0, sid = 0;
    char marked[16] = {}, mode[16] = {}, input[16] = {};
    ASSERT_EQ(std::sscanf(report.c_str(), "%d %d %15s %15s %15s", &reportedPid, &sid, marked, mode, input), 5) << report;
    EXPECT_EQ(reportedPid, pid);
    // A session of its own, without being its leader: no terminal can become its own.
    EXPECT_NE(sid, getsid(0));
    EXPECT_NE(sid, reportedPid);
    EXPECT_STREQ(marked, "clean");
    EXPECT_STREQ(mode, "daemon");
    EXPECT_STREQ(input, "null");

    // The copy ends by itself; give it time before its folders go.
    for (int i = 0; i < 300; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find(") Z ") != std::string::npos)
            break;
        usleep(100000);
    }
}

// The detached copy started by the test above: the same program with a filter for this
// test and the mark in its environment.
TEST(DaemonDetachedCopy, Body)
{
    const char* out = std::getenv(kOutVariable);
    if (!out || !std::getenv(Vimu::Daemon::detachedMark))
        GTEST_SKIP() << "runs only as the copy that DaemonTest.DaemonFromAConsoleDetachesACopyOfTheProgram detaches";
    const std::string path = out;
    Vimu::init(true);
    {
        AppTable table;
        CmdArgs::ArgVal<String> filter(table, nullptr, nullptr, "the test filter", String());
        TestDaemon daemon;
        daemon.body = [&](TestDaemon& d) {
            struct stat input, null;
            const bool inputIsNull = fstat(0, &input) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(input.st_mode)
                                     && input.st_rdev == null.st_rdev;
            const std::string line = std::to_string(getpid()) + " " + std::to_string(getsid(0)) + " "
                                     + (std::getenv(Vimu::Daemon::detachedMark) ? "marked" : "clean") + " "
                                     + (d.isDaemonMode() ? "daemon" : "console") + " " + (inputIsNull ? "null" : "other")
                                     + "\n";
            std::ofstream(path + ".tmp") << line;
            std::rename((path + ".tmp").c_str(), path.c_str());
        };
        daemon.run(table, words({"prog", "--gtest_filter=DaemonDetachedCopy.Body", "--daemon"}), 0.0);
    }
    Vimu::done();
}
