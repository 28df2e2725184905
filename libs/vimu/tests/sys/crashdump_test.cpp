// Crash reports: the per-user report folder, reports written on request, the suggested
// dump name, and the report a process leaves when it dies of a fatal signal (death tests:
// the crash happens in a child of the test program).
#include <vimu/crashdump.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include "support/expecterror.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Vimu::Path;
using Vimu::String;

namespace {

std::string str(const String& s)
{
    return VimuTest::text(s);
}

std::string userDir(const VimuTest::TempDir& tmp, const std::string& name)
{
    return tmp.str() + "/" + name + "-" + std::to_string(geteuid());
}

unsigned modeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// The report folders made in `dir`.
std::vector<std::filesystem::path> reports(const std::string& dir)
{
    std::vector<std::filesystem::path> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
        if (entry.is_directory())
            found.push_back(entry.path());
    }
    return found;
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sanitizer builds keep their own fault handler behind ours: it reports and exits.
bool diedOf(int signal, int status)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
#endif
#else
    constexpr bool sanitized = false;
#endif
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal)
        return true;
    // Under the sanitizer its own handler runs after ours and ends the process: by exit
    // code, or by abort when the test command asks it to abort on errors.
    return sanitized && signal != SIGABRT
        && ((WIFEXITED(status) && WEXITSTATUS(status) != 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT));
}

void crashNow(int signal)
{
    if (signal == SIGSEGV) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (signal == SIGABRT)
        std::abort();
    raise(signal);
}

// Death tests fork at the statement ("fast" style), so the child writes into this fixture's
// folder.
class CrashReport : public ::testing::Test {
protected:
    VimuTest::TempDir tmp;
    VimuTest::ScopedEnv tmpDir{"TMPDIR", tmp.str()};
};

} // namespace

TEST_F(CrashReport, FolderIsPrivateToTheUser)
{
    const Path dir = Vimu::crashReportDir("reports");
    EXPECT_EQ(str(*dir), userDir(tmp, "reports"));
    EXPECT_EQ(modeOf(userDir(tmp, "reports")), 0700u);

    // A folder of ours left open to others is closed again.
    chmod(userDir(tmp, "reports").c_str(), 0755);
    Vimu::crashReportDir("reports");
    EXPECT_EQ(modeOf(userDir(tmp, "reports")), 0700u);

    // Another object in its place is not used.
    ASSERT_EQ(symlink(tmp.str().c_str(), userDir(tmp, "planted").c_str()), 0);
    EXPECT_VIMU_ERROR(Vimu::crashReportDir("planted"), 3, nullptr);

    // Without a program prompt the library's own name serves.
    EXPECT_EQ(str(*Vimu::crashReportDir()), userDir(tmp, "vimu-crash"));
}

TEST_F(CrashReport, DumpMakeWritesAReportOfThisMoment)
{
    Vimu::crashReportSetInfo("Build 42 of the test");
    const Path file = Path(tmp.str().c_str()) / "sub/dir/now.dmp";
    Vimu::dumpMake(file, false);
    std::string text = readAll(tmp.file("sub/dir/now.dmp"));
    EXPECT_EQ(text.rfind("Build 42 of the test\n", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("\nBacktrace:\n"), std::string::npos);
    EXPECT_NE(text.find("\nMemory map:\n"), std::string::npos);
    EXPECT_NE(text.find("[stack]"), std::string::npos);
    EXPECT_EQ(text.find("Signal:"), std::string::npos);
    EXPECT_EQ(text.find("\nStatus:\n"), std::string::npos);
    EXPECT_EQ(modeOf(tmp.file("sub/dir/now.dmp")), 0600u);

    // Full, with the signal of a fault, over the old file.
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    info.si_signo = SIGSEGV;
    info.si_code = SEGV_MAPERR;
    Vimu::dumpMake(file, true, &info);
    text = readAll(tmp.file("sub/dir/now.dmp"));
    EXPECT_NE(text.find("Signal: 11 (SIGSEGV) code 1 address 0x0\n"), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("\nStatus:\n"), std::string::npos);
    EXPECT_NE(text.find("\nLimits:\n"), std::string::npos);

    // Never through a link that someone put in the file's place.
    ASSERT_EQ(symlink(tmp.file("elsewhere").c_str(), tmp.file("link.dmp").c_str()), 0);
    try {
        Vimu::dumpMake(Path(tmp.file("link.dmp").c_str()), false);
        ADD_FAILURE() << "written through the link";
    } catch (const Vimu::Error& e) {
        EXPECT_NE(e.code(), 0);
        EXPECT_NE(str(e.msg()).find("MiniDumpWriteDump() failed"), std::string::npos) << str(e.msg());
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.file("elsewhere")));
    Vimu::crashReportSetInfo("");
}

TEST_F(CrashReport, SuggestedDumpName)
{
    const std::regex form("(.*)/vimu_\\d{4}-\\d{2}-\\d{2}_\\d{2}\\.\\d{2}\\.\\d{2}_build_23037\\.dmp");
    std::smatch parts;
    const std::string name = str(*Vimu::dumpSuggestFileName());
    ASSERT_TRUE(std::regex_match(name, parts, form)) << name;
    EXPECT_EQ(parts[1].str(), userDir(tmp, "vimu-crash"));

    Vimu::init();
    Vimu::out().setPrompt("app", Vimu::OutLog::ltProgram);
    const std::string named = str(*Vimu::dumpSuggestFileName());
    Vimu::done();
    EXPECT_TRUE(std::regex_match(named, std::regex(userDir(tmp, "app-crash")
                                                   + "/app_\\d{4}-\\d{2}-\\d{2}_\\d{2}\\.\\d{2}\\.\\d{2}_build_23037\\.dmp")))
        << named;
}

TEST_F(CrashReport, InstallAndRemoveKeepTheHandlersThatWereThere)
{
    struct sigaction mine;
    std::memset(&mine, 0, sizeof mine);
    mine.sa_handler = [](int) {};
    struct sigaction saved;
    ASSERT_EQ(sigaction(SIGBUS, &mine, &saved), 0);

    EXPECT_FALSE(Vimu::crashHandlerIsInstalled());
    EXPECT_EQ(str(*Vimu::crashHandlerInstall("base", "handlers")), userDir(tmp, "handlers"));
    EXPECT_TRUE(Vimu::crashHandlerIsInstalled());
    struct sigaction current;
    sigaction(SIGBUS, nullptr, &current);
    EXPECT_NE(current.sa_handler, mine.sa_handler);
    // Installing again changes the names only; the replaced handlers stay known.
    Vimu::crashHandlerInstall("base2", "handlers");
    Vimu::crashHandlerRemove();
    EXPECT_FALSE(Vimu::crashHandlerIsInstalled());
    sigaction(SIGBUS, nullptr, &current);
    EXPECT_EQ(current.sa_handler, mine.sa_handler);

    sigaction(SIGBUS, &saved, nullptr);
}

TEST_F(CrashReport, FileListIsBounded)
{
    for (int i = 0; i < 32; ++i)
        Vimu::crashReportAddFile(Path(tmp.file("f" + std::to_string(i)).c_str()));
    // The same file twice takes one place.
    Vimu::crashReportAddFile(Path(tmp.file("f0").c_str()));
    EXPECT_VIMU_ERROR(Vimu::crashReportAddFile(Path(tmp.file("one-more").c_str())), 6013, nullptr);
    Vimu::crashReportClearFiles();
    Vimu::crashReportAddFile(Path(tmp.file("one-more").c_str()));
    Vimu::crashReportClearFiles();
}

// ThreadSanitizer's own fault handling runs inside ours and ends the process in a way of its
// own (exit 66, "nested bug"); the report itself is written all the same, but the ending
// cannot be checked there, so that build leaves this test out.
#if defined(__SANITIZE_THREAD__)
#define VIMU_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VIMU_TEST_THREAD_SANITIZER 1
#endif
#endif

TEST_F(CrashReport, FatalSignalLeavesAReportAndStillEndsTheProcess)
{
#ifdef VIMU_TEST_THREAD_SANITIZER
    GTEST_SKIP() << "ThreadSanitizer ends a crashing process its own way";
#endif
    const std::string conf = tmp.write("app.conf", "<conf debugLevel=\"5\"/>\n");
    const std::string log = tmp.write("app.log.txt", "last words\n");
    for (const int signal : {SIGABRT, SIGSEGV, SIGFPE}) {
        SCOPED_TRACE(signal);
        const std::string folder = "crash" + std::to_string(signal);
        EXPECT_EXIT(
            {
                Vimu::crashHandlerInstall("testapp_build_1", String(folder.c_str()));
                Vimu::crashReportSetInfo("Build 42\nDebug level 5");
                Vimu::crashReportAddFile(Path(conf.c_str()));
                Vimu::crashReportAddFile(Path(log.c_str()));
                crashNow(signal);
            },
            [signal](int status) { return diedOf(signal, status); }, "Crash report written to");

        const auto made = reports(userDir(tmp, folder));
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].filename().string().rfind("testapp_build_1_", 0), 0u) << made[0];
        EXPECT_EQ(modeOf(made[0].string()), 0700u);
        const std::string text = readAll(made[0] / "crash.txt");
        EXPECT_EQ(text.rfind("Build 42\nDebug level 5\n", 0), 0u) << text.substr(0, 300);
        const char* names[] = {"", "", "", "", "", "", "SIGABRT", "", "SIGFPE", "", "", "SIGSEGV"};
        EXPECT_NE(text.find("Signal: " + std::to_string(signal) + " (" + names[signal] + ")"), std::string::npos)
            << text.substr(0, 300);
        EXPECT_NE(text.find("\nBacktrace:\n"), std::string::npos);
        EXPECT_NE(text.find("\nMemory map:\n"), std::string::npos);
        EXPECT_EQ(readAll(made[0] / "app.conf"), "<conf debugLevel=\"5\"/>\n");
        EXPECT_EQ(readAll(made[0] / "app.log.txt"), "last words\n");
    }
}
