// The log writer: line formats, console and file output, rotation, sweeping, history,
// system-output redirection and the system-log copy.
#include <vimu/outlog.h>

#include "support/fdcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Vimu::Error;
using Vimu::OutLog;
using Vimu::String;

namespace fs = std::filesystem;

using VimuTest::TempDir;

namespace {

std::string str(const String& s)
{
    return s.isEmpty() ? std::string() : std::string(s.utf8());
}

// An OutLog whose console is a pair of capture files: it takes its duplicates of
// descriptors 1 and 2 while they point at the captures. Operations that look at the
// standard descriptors again (setDupOptions) need the captures kept for the whole test.
struct ConsoleLog {
    FdCapture out{1};
    FdCapture err{2};
    OutLog log;

    explicit ConsoleLog(bool keepCaptured = false)
    {
        if (!keepCaptured)
            release();
    }
    void release()
    {
        out.release();
        err.release();
    }
};

std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> historyFiles(const std::string& dir)
{
    std::vector<std::string> names;
    for (const std::string& name : listDir(dir))
        if (name.size() > 14 && name.compare(name.size() - 14, 14, ".batch.log.txt") == 0)
            names.push_back(name);
    return names;
}

void setMtime(const std::string& path, time_t when)
{
    const timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

void touch(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("x", f);
    fclose(f);
}

const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)";

class RecordingSink : public Vimu::EventLogSink {
public:
    struct Report {
        int type;
        std::string text;
    };
    std::vector<Report>* reports;
    std::string* source;

    RecordingSink(std::vector<Report>* r, std::string* s) : reports(r), source(s) {}
    void open(const String& name) override { *source = str(name); }
    void report(int type, const String& text) override { reports->push_back({type, str(text)}); }
    void close() override { source->clear(); }
};

} // namespace

// ---- Line formats ----

TEST(OutLogFormat, ConsoleLinesByteForByte)
{
    const Error timeout = Vimu::errTimeout("Queue::postMsg");
    struct Case {
        const char* name;
        std::function<void(OutLog&)> print;
        bool errorSide;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"info", [](OutLog& l) { l.printInfo("text"); }, false, ".app.info : text"},
        {"info head", [](OutLog& l) { l.printInfo("head", "text"); }, false, ".app.info : head : text"},
        {"info source line", [](OutLog& l) { l.printInfo("src.cpp", 12, "text"); }, false, ".app.info : src.cpp(12) : text"},
        {"warning", [](OutLog& l) { l.printWarning("text"); }, true, ".app.Warning : text"},
        {"error", [](OutLog& l) { l.printError("text"); }, true, ".app.ERROR : text"},
        {"error head", [](OutLog& l) { l.printError(String("h"), String("t")); }, true, ".app.ERROR : h : t"},
        {"error with error", [&](OutLog& l) { l.printError(timeout, "ctx"); }, true,
         ".app.ERROR : " + str(timeout.formatMsg("ctx"))},
        {"error head with error", [&](OutLog& l) { l.printError("Upload", timeout, "ctx"); }, true,
         ".app.ERROR : Upload : " + str(timeout.formatMsg("ctx"))},
        {"warning source line error", [&](OutLog& l) { l.printWarning("f.cpp", 3, timeout, "ctx"); }, true,
         ".app.Warning : f.cpp(3) : " + str(timeout.formatMsg("ctx"))},
        {"success as warning is info", [](OutLog& l) { l.printWarning(Error(0, "fine"), "ctx"); }, true,
         ".app.info : fine - ctx"},
        {"success as error is info", [](OutLog& l) { l.printError(Error(), String("ctx")); }, true,
         ".app.info : " + str(Error().formatMsg("ctx"))},
        {"wide text", [](OutLog& l) { l.printError(L"wide \u00fc"); }, true, ".app.ERROR : wide \u00fc"},
        {"trace 0", [](OutLog& l) { l.printDebug(0, "text"); }, false, ".app.trace.0 : text"},
        {"trace head", [](OutLog& l) { l.printDebug(0, "a", "b"); }, false, ".app.trace.0 : a : b"},
        {"note", [](OutLog& l) { l.printDebug(-1, "note"); }, false, "//note"},
        {"assertion", [](OutLog& l) { l.printDebug(-2, "x", 7, "m"); }, false, "+ASSERTx(7) : m"},
        {"lower assertion", [](OutLog& l) { l.printDebug(-5, "m"); }, false, "+ASSERTm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleLog console;
        console.log.setPrompt("app", OutLog::ltProgram);
        c.print(console.log);
        const std::string expected = c.line + "\r\n";
        EXPECT_EQ(console.err.text(), c.errorSide ? expected : "");
        EXPECT_EQ(console.out.text(), c.errorSide ? "" : expected);
    }
}

TEST(OutLogFormat, PromptOptionsAndEmptyPrompts)
{
    {
        ConsoleLog console; // no program prompt: no lone dot
        console.log.printError("text");
        EXPECT_EQ(console.err.text(), ".ERROR : text\r\n");
    }
    {
        ConsoleLog console;
        console.log.setPrompt("app", OutLog::ltProgram);
        console.log.setPromptOptions(false, true, true);
        console.log.printInfo("text");
        EXPECT_TRUE(std::regex_match(console.out.text(), std::regex(kStamp + R"(\.info : text\r\n)")))
            << console.out.text();
    }
    {
        ConsoleLog console; // nothing before the text: no separator either
        console.log.setPrompt("", OutLog::ltTrace);
        console.log.printDebug(0, "bare");
        EXPECT_EQ(console.out.text(), "bare\r\n");
    }
    {
        ConsoleLog console;
        console.log.setPrompt(".T", OutLog::ltTrace);
        console.log.setPrompt("!", OutLog::ltError);
        console.log.printDebug(3, "hidden");
        console.log.setDebugLevel(3);
        console.log.printDebug(3, "shown");
        console.log.printError("e");
        EXPECT_EQ(console.out.text(), ".T.3 : shown\r\n");
        EXPECT_EQ(console.err.text(), "! : e\r\n");
    }
}

TEST(OutLogFormat, DebugLevelFilters)
{
    ConsoleLog console;
    console.log.printDebug(1, "dropped at 0");
    console.log.printDebug(0, "kept at 0");
    console.log.setDebugLevel(-1);
    console.log.printInfo("info");
    console.log.printWarning("warning");
    console.log.printError("error");
    console.log.printDebug(0, "trace");
    console.log.printDebug(-1, "note");
    console.log.printDebug(-2, "assert");
    EXPECT_EQ(console.out.text(), ".trace.0 : kept at 0\r\n//note\r\n+ASSERTassert\r\n");
    EXPECT_EQ(console.err.text(), "");
}

TEST(OutLogFormat, PrintToStdErrMovesEveryLine)
{
    ConsoleLog console;
    console.log.printToStdErr(true);
    EXPECT_TRUE(console.log.isPrintToStdErr());
    console.log.printInfo("i");
    console.log.printDebug(0, "t");
    EXPECT_EQ(console.out.text(), "");
    EXPECT_EQ(console.err.text(), ".info : i\r\n.trace.0 : t\r\n");
}

TEST(OutLogFormat, PromptKinds)
{
    OutLog log;
    EXPECT_EQ(str(log.prompt(OutLog::ltError)), ".ERROR");
    EXPECT_EQ(str(log.prompt(OutLog::ltWarning)), ".Warning");
    EXPECT_EQ(str(log.prompt(OutLog::ltInfo)), ".info");
    EXPECT_EQ(str(log.prompt(OutLog::ltTrace)), ".trace");
    EXPECT_TRUE(log.prompt(OutLog::ltProgram).isNull());
    try {
        log.prompt(OutLog::LogType(3));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6005);
        EXPECT_EQ(str(e.msg()), "OutLog::prompt");
    }
    try {
        log.setPrompt("x", OutLog::LogType(32));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6005);
        EXPECT_EQ(str(e.msg()), "OutLog::setPrompt");
    }
}

TEST(OutLogFormat, FormatFileSize)
{
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1024 B"},
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"},
        {int64_t(1) << 30, "1024.00 MB"},
        {(int64_t(1) << 30) * 3, "3.00 GB"},
        {(int64_t(1) << 40) + 1, "1.00 TB"},
        {(int64_t(1) << 50), "1024.00 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(str(OutLog::formatFileSize(bytes)), text) << bytes;
}

// ---- Log files ----

TEST(OutLogFile, RedirectWritesStampedUtf8LinesAndCopiesToConsole)
{
    TempDir dir;
    ConsoleLog console;
    console.log.setPrompt("Demo", OutLog::ltProgram);
    console.log.redirect(false, String::fromUtf8(dir.str().c_str()));
    EXPECT_TRUE(console.log.isRedirected());
    const std::string file = dir.file("demo.log.txt");
    EXPECT_EQ(str(console.log.logFilePath()), file);
    console.log.printError("fehler \u00e4");
    console.log.printInfo("info");

    EXPECT_TRUE(std::regex_match(readFile(file),
                                 std::regex(kStamp + R"(\.ERROR : fehler \xC3\xA4\r\n)" + kStamp + R"(\.info : info\r\n)")))
        << readFile(file);
    EXPECT_EQ(console.err.text(), ".Demo.ERROR : fehler \u00e4\r\n");
    EXPECT_EQ(console.out.text(), ".Demo.info : info\r\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    console.log.setDupOptions(false, false);
    console.log.printInfo("file only");
    EXPECT_EQ(console.out.text(), ".Demo.info : info\r\n");

    console.log.restore();
    EXPECT_FALSE(console.log.isRedirected());
    console.log.printInfo("console again");
    EXPECT_EQ(console.out.text(), ".Demo.info : info\r\n.Demo.info : console again\r\n");
    try {
        console.log.restore();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6007);
        EXPECT_EQ(str(e.msg()), "OutLog is not redirected");
    }
}

TEST(OutLogFile, TimeStampIsLocalTime)
{
    TempDir dir;
    const char* oldTz = getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "ZZZ-14", 1); // far from UTC, so a UTC stamp cannot pass for it
    tzset();
    auto localText = [](time_t t) {
        tm parts;
        localtime_r(&t, &parts);
        char buf[32];
        strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &parts);
        return std::string(buf);
    };
    std::string line;
    time_t before;
    time_t after;
    {
        ConsoleLog console;
        console.log.redirect(false, String::fromUtf8(dir.str().c_str()));
        before = time(nullptr);
        console.log.printInfo("when");
        after = time(nullptr);
        line = readFile(dir.file(".log.txt"));
    }
    std::set<std::string> allowed;
    for (time_t t = before; t <= after; ++t)
        allowed.insert(localText(t));
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_GE(line.size(), 19u);
    const std::string stamp = line.substr(0, 19);
    EXPECT_EQ(allowed.count(stamp), 1u) << stamp;
}

TEST(OutLogFile, RedirectTwiceAppendsAndTruncateEmpties)
{
    TempDir dir;
    ConsoleLog console(true);
    console.log.setPromptOptions(true, false, false);
    console.log.setPrompt("p", OutLog::ltProgram);
    const String folder = String::fromUtf8(dir.str().c_str());
    console.log.redirect(false, folder);
    console.log.printInfo("one");
    console.log.redirect(false, folder);
    console.log.printInfo("two");
    console.log.redirect(false, String()); // an empty folder keeps the current one
    console.log.printInfo("three");
    EXPECT_EQ(readFile(dir.file("p.log.txt")), ".info : one\r\n.info : two\r\n.info : three\r\n");
    console.log.redirect(true, folder);
    console.log.printInfo("four");
    EXPECT_EQ(readFile(dir.file("p.log.txt")), ".info : four\r\n");
    // Every restore gives back the console of the first redirect.
    console.log.restore();
    console.log.setDupOptions(false, false);
    console.log.printInfo("out");
    console.release();
    EXPECT_EQ(console.out.text(), ".p.info : one\r\n.p.info : two\r\n.p.info : three\r\n.p.info : four\r\n.p.info : out\r\n");
}

TEST(OutLogFile, RefusesSymlinkAsLogFile)
{
    TempDir dir;
    const std::string victim = dir.file("victim.txt");
    touch(victim);
    ASSERT_EQ(symlink(victim.c_str(), dir.file("p.log.txt").c_str()), 0);
    ConsoleLog console;
    console.log.setPrompt("p", OutLog::ltProgram);
    EXPECT_THROW(console.log.redirect(false, String::fromUtf8(dir.str().c_str())), Error);
    EXPECT_FALSE(console.log.isRedirected());
    EXPECT_EQ(readFile(victim), "x");
}

TEST(OutLogFile, DefaultFolderIsPrivatePerUser)
{
    TempDir tmp;
    VimuTest::ScopedEnv tmpDir("TMPDIR", tmp.str());
    const std::string expected = tmp.str() + "/tavrimal.logs-" + std::to_string(geteuid());
    {
        // A folder of ours that others can enter is closed first.
        ASSERT_EQ(mkdir(expected.c_str(), 0777), 0);
        chmod(expected.c_str(), 0777);
        ConsoleLog console;
        console.log.redirect(false, String());
        EXPECT_EQ(str(console.log.logDir()), expected);
        struct stat st;
        ASSERT_EQ(lstat(expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        console.log.printInfo("x");
        EXPECT_TRUE(fs::exists(expected + "/.log.txt"));
    }
    {
        // A link planted under the fixed name is not followed.
        fs::remove_all(expected);
        TempDir elsewhere;
        ASSERT_EQ(symlink(elsewhere.str().c_str(), expected.c_str()), 0);
        ConsoleLog console;
        EXPECT_THROW(console.log.redirect(false, String()), Error);
        EXPECT_TRUE(listDir(elsewhere.str()).empty());
    }
}

TEST(OutLogFile, RotatesBySizeAndKeepsEveryHistoryFile)
{
    TempDir dir;
    ConsoleLog console;
    console.log.setPrompt("Rot", OutLog::ltProgram);
    console.log.setDupOptions(false, false);
    console.log.setPromptOptions(true, false, false);
    console.log.setBatchOptions(40, 86400);
    console.log.redirect(false, String::fromUtf8(dir.str().c_str()));
    const std::string current = dir.file("rot.log.txt");
    // Each line is 20 bytes: the third line finds 40 bytes, not more; the fourth finds 60
    // and rotates first. Several rotations follow within the same second: none of them may
    // replace an earlier history file.
    const int lines = 12;
    for (int i = 0; i < lines; ++i)
        console.log.printInfo(String("line %1 ...").a(i % 10, "d"));
    const std::vector<std::string> history = historyFiles(dir.str());
    EXPECT_EQ(history.size(), 3u);
    std::string all;
    for (const std::string& name : history) {
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(Rot\.\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d(-\d+)?\.batch\.log\.txt)")))
            << name;
        all += readFile(dir.file(name));
    }
    all += readFile(current);
    EXPECT_EQ(all.size(), size_t(lines * 20));
    for (int i = 0; i < lines; ++i)
        EXPECT_NE(all.find("line " + std::to_string(i % 10)), std::string::npos);
    EXPECT_EQ(readFile(current).size(), 60u);
}

TEST(OutLogFile, SweepDeletesOldHistoryFilesOnly)
{
    TempDir dir;
    const time_t now = time(nullptr);
    touch(dir.file("a.2020-01-01_00.00.00.batch.log.txt"));
    setMtime(dir.file("a.2020-01-01_00.00.00.batch.log.txt"), now - 7200);
    touch(dir.file("other.batch.log.txt"));
    setMtime(dir.file("other.batch.log.txt"), now - 7200);
    touch(dir.file("fresh.batch.log.txt"));
    touch(dir.file("old-but-not-history.txt"));
    setMtime(dir.file("old-but-not-history.txt"), now - 7200);
    TempDir outside;
    touch(outside.file("target"));
    ASSERT_EQ(symlink(outside.file("target").c_str(), dir.file("link.batch.log.txt").c_str()), 0);

    ConsoleLog console;
    console.log.setBatchOptions(1048576, 3600);
    console.log.redirect(false, String::fromUtf8(dir.str().c_str()));
    console.log.printInfo("sweeps");
    EXPECT_EQ(historyFiles(dir.str()), (std::vector<std::string>{"fresh.batch.log.txt", "link.batch.log.txt"}));
    EXPECT_TRUE(fs::exists(dir.file("old-but-not-history.txt")));
    EXPECT_EQ(readFile(outside.file("target")), "x");
}

TEST(OutLogFile, ZeroMaxAgeSweepsEveryHistoryFile)
{
    TempDir dir;
    touch(dir.file("x.batch.log.txt"));
    touch(dir.file("y.batch.log.txt"));
    ConsoleLog console;
    console.log.setBatchOptions(1048576, 0);
    console.log.redirect(false, String::fromUtf8(dir.str().c_str()));
    console.log.printInfo("sweeps");
    EXPECT_TRUE(historyFiles(dir.str()).empty());
}

TEST(OutLogFile, LinesOfManyThreadsNeverInterleave)
{
    TempDir dir;
    ConsoleLog console;
    console.log.setDupOptions(false, false);
    console.log.setPromptOptions(true, false, false);
    console.log.redirect(false, String::fromUtf8(dir.str().c_str()));
    const int threads = 4;
    const int perThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                console.log.printInfo(String("thread %1 line %2 ").a(t, "d").a(i, "04d") + String(std::string(100, 'a' + t).c_str()));
        });
    for (auto& w : workers)
        w.join();
    const std::string all = readFile(dir.file(".log.txt"));
    const std::regex line(R"(\.info : thread (\d) line \d{4} ([a-d])\2{99}\r)");
    int count = 0;
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = all.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string one = all.substr(at, end - at);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(one, m, line)) << one;
        EXPECT_EQ(m[1].str()[0] - '0', m[2].str()[0] - 'a');
        ++count;
        at = end + 1;
    }
    EXPECT_EQ(count, threads * perThread);
}

// ---- History ----

TEST(OutLogHistory, KeepsLinesUpToTheLimit)
{
    ConsoleLog console;
    console.log.setPrompt("h", OutLog::ltProgram);
    console.log.setHistoryLimit(3);
    EXPECT_EQ(console.log.historyLimit(), 3);
    const int64_t before = time(nullptr);
    for (int i = 0; i < 5; ++i)
        console.log.printInfo(String("n%1").a(i, "d"));
    console.log.printError("last");
    OutLog::History all;
    console.log.fetchHistory(all, 0, -1);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(str(all[0].text), ".h.info : n3");
    EXPECT_EQ(str(all[1].text), ".h.info : n4");
    EXPECT_EQ(str(all[2].text), ".h.ERROR : last");
    EXPECT_EQ(all[2].type, OutLog::ltError);
    EXPECT_GE(all[2].time, before);
    EXPECT_LE(all[2].time, int64_t(time(nullptr)));

    OutLog::History none;
    console.log.fetchHistory(none, int64_t(time(nullptr)) + 10, -1);
    EXPECT_TRUE(none.empty());
    OutLog::History fromStart;
    console.log.fetchHistory(fromStart, before, -1);
    EXPECT_EQ(fromStart.size(), 3u);
    OutLog::History bounded;
    console.log.fetchHistory(bounded, 0, before - 1);
    EXPECT_TRUE(bounded.empty());

    console.log.setHistoryLimit(0);
    console.log.printInfo("forgotten");
    OutLog::History empty;
    console.log.fetchHistory(empty, 0, -1);
    EXPECT_TRUE(empty.empty());
}

// ---- System outputs ----

TEST(OutLogSystem, RedirectsAndRestoresStandardDescriptors)
{
    TempDir dir;
    ConsoleLog console;
    try {
        console.log.sysRestore();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6007);
        EXPECT_EQ(str(e.msg()), "System output is not redirected");
    }
    try {
        console.log.sysRedirect(String(), false);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6005);
        EXPECT_EQ(str(e.msg()), "Output is not redirected and file name is empty");
    }

    const std::string sysFile = dir.file("sys.txt");
    {
        FdCapture realOut(1);
        console.log.sysRedirect(String::fromUtf8(sysFile.c_str()), true);
        EXPECT_TRUE(console.log.isSysRedirected());
        printf("from printf\n");
        fflush(stdout);
        ASSERT_EQ(write(2, "from fd 2\n", 10), 10);
        console.log.sysRestore();
        EXPECT_FALSE(console.log.isSysRedirected());
        printf("back\n");
        fflush(stdout);
        EXPECT_EQ(realOut.text(), "back\n");
    }
    EXPECT_EQ(readFile(sysFile), "from printf\nfrom fd 2\n");
    struct stat st;
    ASSERT_EQ(stat(sysFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(OutLogSystem, SystemOutputsFollowTheLogFileThroughRotation)
{
    TempDir dir;
    ConsoleLog console;
    console.log.setPrompt("s", OutLog::ltProgram);
    console.log.setDupOptions(false, false);
    console.log.setPromptOptions(true, false, false);
    console.log.setBatchOptions(10, 86400);
    console.log.redirect(false, String::fromUtf8(dir.str().c_str()));
    {
        FdCapture keep(1); // whatever goes wrong, gtest's output comes back
        FdCapture keepErr(2);
        console.log.sysRedirect(String(), false);
        ASSERT_EQ(write(1, "raw1\n", 5), 5);
        console.log.printInfo("rotates now"); // the file holds 5 bytes: no rotation yet
        console.log.printInfo("rotates now"); // 26 bytes: rotates before it writes
        ASSERT_EQ(write(1, "raw2\n", 5), 5);
        console.log.sysRestore();
    }
    const std::vector<std::string> history = historyFiles(dir.str());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(readFile(dir.file(history[0])), "raw1\n.info : rotates now\r\n");
    EXPECT_EQ(readFile(dir.file("s.log.txt")), ".info : rotates now\r\nraw2\n");
}

// ---- System log ----

TEST(OutLogEventLog, CopiesUnprefixedLinesExceptTraces)
{
    std::vector<RecordingSink::Report> reports;
    std::string source;
    ConsoleLog console(true);
    console.log.setEventLogSink(std::make_unique<RecordingSink>(&reports, &source));
    try {
        console.log.setDupOptions(true, true);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6005);
        EXPECT_EQ(str(e.msg()), "zEventLogSource is empty");
    }
    console.log.setEventLogSource("bad\\name");
    try {
        console.log.setDupOptions(true, true);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6005);
        EXPECT_EQ(str(e.msg()), "Slashes in event log key is not permitted");
    }
    console.log.setEventLogSource("pellora");
    console.log.setDupOptions(true, true);
    EXPECT_EQ(source, "pellora");
    try {
        console.log.setEventLogSource("other");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6006);
        EXPECT_EQ(str(e.msg()), "Event source already registered");
    }
    console.log.setDupOptions(false, true); // already on: only the console flag changes
    EXPECT_EQ(source, "pellora");

    console.log.printError("e");
    console.log.printWarning("w");
    console.log.printInfo("h", "i");
    console.log.printDebug(0, "trace");
    console.log.printError(Error(0, "ok"), "done");
    console.release();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].type, OutLog::ltError);
    EXPECT_EQ(reports[0].text, "e");
    EXPECT_EQ(reports[1].type, OutLog::ltWarning);
    EXPECT_EQ(reports[2].type, OutLog::ltInfo);
    EXPECT_EQ(reports[2].text, "h : i");
    EXPECT_EQ(reports[3].type, OutLog::ltInfo);
    EXPECT_EQ(reports[3].text, "ok - done");
    EXPECT_EQ(console.err.text(), ".ERROR : e\r\n.Warning : w\r\n.info : ok - done\r\n");

    console.log.setDupOptions(true, false);
    EXPECT_EQ(source, "");
    console.log.setEventLogSource("again");
}

TEST(OutLogEventLog, DaemonModeLeavesOnlySystemLogAndHistory)
{
    TempDir dir;
    std::vector<RecordingSink::Report> reports;
    std::string source;
    ConsoleLog console(true);
    console.log.setEventLogSink(std::make_unique<RecordingSink>(&reports, &source));
    console.log.setEventLogSource("svc");
    console.log.redirect(false, String::fromUtf8(dir.str().c_str()));
    console.log.xEnterDaemonMode();
    EXPECT_FALSE(console.log.isRedirected());
    EXPECT_EQ(source, "svc");
    console.log.printError("as a service");
    console.release();
    EXPECT_EQ(console.err.text(), "");
    EXPECT_EQ(console.out.text(), "");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "as a service");
    OutLog::History history;
    console.log.fetchHistory(history, 0, -1);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(str(history[0].text), ".ERROR : as a service");
}

TEST(OutLogEventLog, DaemonModeWithoutSourceStillRuns)
{
    ConsoleLog console(true);
    console.log.xEnterDaemonMode();
    console.log.printError("nowhere but the history");
    console.release();
    EXPECT_EQ(console.err.text(), "");
    OutLog::History history;
    console.log.fetchHistory(history, 0, -1);
    EXPECT_EQ(history.size(), 1u);
}
