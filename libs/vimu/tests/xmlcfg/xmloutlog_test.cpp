// The log's configuration record: its keys and defaults in files, copies, and a log set up
// from a loaded record.
#include <vimu/outlog.h>
#include <vimu/xmlroot.h>

#include "support/expecterror.h"
#include "support/fdcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/time.h>
#include <unistd.h>

using Vimu::OutLog;
using Vimu::Path;
using Vimu::String;
using Vimu::XmlOutLog;
using VimuTest::text;

namespace fs = std::filesystem;

using VimuTest::TempDir;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)";

String u(const std::string& s) { return String::fromUtf8(s.c_str(), int(s.size())); }

// A configuration with a "log" section declared with the program's defaults.
struct LogConf : Vimu::xmlRoot {
    LogConf() : log(this, 0, "", "", 524288, 7, false, true, false) {}
    XmlOutLog log;
};

// A record whose folder has a default, as a program that logs unless told otherwise.
struct DefaultFolderConf : Vimu::xmlRoot {
    DefaultFolderConf() : log(this, 0, "/nonexistent/default-log-folder") {}
    XmlOutLog log;
};

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

void setMtime(const std::string& path, time_t when)
{
    const timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

std::string logSection(const std::string& body) { return kDecl + "<config>\n\t<log>\n" + body + "\t</log>\n</config>\n"; }

// A log with captured console outputs, released at once so that test output stays visible.
struct ConsoleLog {
    FdCapture out{1};
    FdCapture err{2};
    OutLog log;

    ConsoleLog()
    {
        out.release();
        err.release();
    }
};

} // namespace

// ---- The record in files ----

TEST(XmlOutLogRecord, SchemaShowsKeysTypesAndDefaultsInOrder)
{
    LogConf conf;
    EXPECT_EQ(text(conf.xSchema("")), kDecl +
                                          "<config>\n"
                                          "\t<log>\n"
                                          "\t\t<path type=\"string\"><!----></path>\n"
                                          "\t\t<logTrunc type=\"bool\"><!--false--></logTrunc>\n"
                                          "\t\t<sysPath type=\"string\"><!----></sysPath>\n"
                                          "\t\t<sysLogTrunc type=\"bool\"><!--true--></sysLogTrunc>\n"
                                          "\t\t<granulaSize type=\"int32\"><!--524288--></granulaSize>\n"
                                          "\t\t<granulaMaxAge type=\"int32\"><!--7--></granulaMaxAge>\n"
                                          "\t\t<debugLevel type=\"int32\"><!--0--></debugLevel>\n"
                                          "\t\t<printToStdErr type=\"bool\"><!--false--></printToStdErr>\n"
                                          "\t</log>\n"
                                          "</config>\n");

    // Without arguments the defaults are the log's own.
    XmlOutLog plain(nullptr);
    EXPECT_EQ(text(plain.xNodeName()), "log");
    EXPECT_TRUE(plain.path.xGet().isEmpty());
    EXPECT_FALSE(plain.logTrunc.xGet());
    EXPECT_TRUE(plain.sysPath.xGet().isEmpty());
    EXPECT_FALSE(plain.sysLogTrunc.xGet());
    EXPECT_EQ(plain.granulaSize.xGet(), 1048576);
    EXPECT_EQ(plain.granulaMaxAge.xGet(), 3);
    EXPECT_EQ(plain.debugLevel.xGet(), 0);
    EXPECT_FALSE(plain.printToStdErr.xGet());
}

TEST(XmlOutLogRecord, StoresEveryChangedKeyAndReadsItBack)
{
    TempDir dir;
    const std::string file = dir.file("log.conf");
    {
        LogConf conf;
        // Nothing differs from the defaults: the file holds no log section.
        conf.xStore(Path(file.c_str()));
        EXPECT_EQ(readFile(file), kDecl + "<config>\n</config>\n");

        conf.log.path = u("/var/log/app dir");
        conf.log.logTrunc = true;
        conf.log.sysPath = u("/var/log/app.sys");
        conf.log.sysLogTrunc = false;
        conf.log.granulaSize = 2048;
        conf.log.granulaMaxAge = 30;
        conf.log.debugLevel = -1;
        conf.log.printToStdErr = true;
        conf.xStore(Path(file.c_str()));
    }
    EXPECT_EQ(readFile(file), logSection("\t\t<path>/var/log/app dir</path>\n"
                                         "\t\t<logTrunc>true</logTrunc>\n"
                                         "\t\t<sysPath>/var/log/app.sys</sysPath>\n"
                                         "\t\t<sysLogTrunc>false</sysLogTrunc>\n"
                                         "\t\t<granulaSize>2048</granulaSize>\n"
                                         "\t\t<granulaMaxAge>30</granulaMaxAge>\n"
                                         "\t\t<debugLevel>-1</debugLevel>\n"
                                         "\t\t<printToStdErr>true</printToStdErr>\n"));

    LogConf back;
    back.xLoad(Path(file.c_str()));
    EXPECT_EQ(text(back.log.path.xGet()), "/var/log/app dir");
    EXPECT_TRUE(back.log.logTrunc.xGet());
    EXPECT_EQ(text(back.log.sysPath.xGet()), "/var/log/app.sys");
    EXPECT_FALSE(back.log.sysLogTrunc.xGet());
    EXPECT_EQ(back.log.granulaSize.xGet(), 2048);
    EXPECT_EQ(back.log.granulaMaxAge.xGet(), 30);
    EXPECT_EQ(back.log.debugLevel.xGet(), -1);
    EXPECT_TRUE(back.log.printToStdErr.xGet());
    EXPECT_TRUE(back.log.path.xIsDefined());
}

TEST(XmlOutLogRecord, MissingKeysKeepDefaultsAndBadValuesFail)
{
    LogConf conf;
    conf.xLoadFromString(u(logSection("\t\t<path>/srv/logs</path>\n")));
    EXPECT_TRUE(conf.log.path.xIsDefined());
    EXPECT_FALSE(conf.log.granulaSize.xIsDefined());
    EXPECT_EQ(conf.log.granulaSize.xGet(), 524288);
    EXPECT_EQ(conf.log.granulaMaxAge.xGet(), 7);
    EXPECT_TRUE(conf.log.sysLogTrunc.xGet());

    EXPECT_VIMU_ERROR(conf.xLoadFromString(u(logSection("\t\t<granulaSize>big</granulaSize>\n"))), 6203, nullptr);
    // A failed load leaves the record at its defaults.
    EXPECT_FALSE(conf.log.path.xIsDefined());
}

TEST(XmlOutLogRecord, CopiesKeepDefaultsAndWhatWasSetAssignmentSetsAll)
{
    LogConf conf;
    conf.log.path = u("/srv/logs");
    conf.log.debugLevel = 4;

    XmlOutLog copy(conf.log);
    EXPECT_EQ(text(copy.path.xGet()), "/srv/logs");
    EXPECT_TRUE(copy.path.xIsDefined());
    EXPECT_EQ(copy.debugLevel.xGet(), 4);
    // Values that only had their default keep it as a default, which setup() tells apart.
    EXPECT_FALSE(copy.granulaSize.xIsDefined());
    EXPECT_EQ(copy.granulaSize.xDefault(), 524288);
    EXPECT_EQ(copy.granulaMaxAge.xGet(), 7);
    EXPECT_TRUE(copy.sysLogTrunc.xGet());
    EXPECT_TRUE(copy == conf.log);

    // The copy is a record of its own: changing it leaves the configuration alone.
    const String stored = conf.xStoreToString();
    copy.debugLevel = 9;
    EXPECT_EQ(conf.log.debugLevel.xGet(), 4);
    EXPECT_EQ(text(conf.xStoreToString()), text(stored));

    XmlOutLog moved(std::move(copy));
    EXPECT_EQ(moved.debugLevel.xGet(), 9);
    EXPECT_FALSE(moved.granulaSize.xIsDefined());

    // Assignment takes every value as set, defaults included.
    LogConf other;
    other.log = conf.log;
    EXPECT_TRUE(other.log.granulaSize.xIsDefined());
    EXPECT_EQ(other.log.granulaSize.xGet(), 524288);
    EXPECT_EQ(text(other.log.path.xGet()), "/srv/logs");
    EXPECT_EQ(other.log.debugLevel.xGet(), 4);
}

// ---- A log set up from its record ----

TEST(XmlOutLogSetup, LogWritesWhereAndHowTheLoadedRecordSays)
{
    TempDir dir;
    const std::string logDir = dir.file("logs");
    fs::create_directories(logDir);
    // One history file older than the record's one day, one younger.
    const time_t now = time(nullptr);
    writeFile(logDir + "/old.batch.log.txt", "x");
    setMtime(logDir + "/old.batch.log.txt", now - 2 * 86400);
    writeFile(logDir + "/young.batch.log.txt", "x");
    setMtime(logDir + "/young.batch.log.txt", now - 3600);
    // Whatever the log file held before: the record asks for a fresh one.
    writeFile(logDir + "/cfg.log.txt", "earlier run\r\n");

    LogConf conf;
    const std::string file = dir.file("log.conf");
    writeFile(file, logSection("\t\t<path>" + logDir + "</path>\n"
                               "\t\t<logTrunc>true</logTrunc>\n"
                               "\t\t<granulaSize>100</granulaSize>\n"
                               "\t\t<granulaMaxAge>1</granulaMaxAge>\n"
                               "\t\t<debugLevel>2</debugLevel>\n"));
    conf.xLoad(Path(file.c_str()));

    ConsoleLog console;
    console.log.setPrompt("cfg", OutLog::ltProgram);
    console.log.setDupOptions(false, false);
    console.log.setup(conf.log);
    EXPECT_TRUE(console.log.isRedirected());
    EXPECT_FALSE(console.log.isSysRedirected());
    EXPECT_EQ(console.log.debugLevel(), 2);
    EXPECT_FALSE(console.log.isPrintToStdErr());
    EXPECT_EQ(text(console.log.logFilePath()), logDir + "/cfg.log.txt");

    console.log.printDebug(2, "deep");
    console.log.printDebug(3, "too deep");
    console.log.printInfo("info line");
    EXPECT_TRUE(std::regex_match(readFile(logDir + "/cfg.log.txt"),
                                 std::regex(kStamp + R"(\.trace\.2 : deep\r\n)" + kStamp + R"(\.info : info line\r\n)")))
        << readFile(logDir + "/cfg.log.txt");
    // The first line swept the folder by the record's age.
    EXPECT_FALSE(fs::exists(logDir + "/old.batch.log.txt"));
    EXPECT_TRUE(fs::exists(logDir + "/young.batch.log.txt"));

    // Three stamped lines pass the 100 bytes, so the fourth line rotates the file first.
    console.log.printInfo("third line");
    console.log.printInfo("fourth line");
    int rotated = 0;
    for (const auto& entry : fs::directory_iterator(logDir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("cfg.", 0) == 0 && name.size() > 14 && name.substr(name.size() - 14) == ".batch.log.txt") {
            ++rotated;
            EXPECT_NE(readFile(entry.path().string()).find("third line"), std::string::npos);
        }
    }
    EXPECT_EQ(rotated, 1);
    EXPECT_TRUE(std::regex_match(readFile(logDir + "/cfg.log.txt"), std::regex(kStamp + R"(\.info : fourth line\r\n)")));
}

TEST(XmlOutLogSetup, PrintToStdErrSendsEveryLineToTheErrorSide)
{
    TempDir dir;
    LogConf conf;
    conf.xLoadFromString(u(logSection("\t\t<path>" + dir.str() + "</path>\n"
                                      "\t\t<printToStdErr>true</printToStdErr>\n")));
    FdCapture out(1);
    FdCapture err(2);
    OutLog log;
    log.setPrompt("cfg", OutLog::ltProgram);
    log.setup(conf.log);
    log.printInfo("info");
    out.release();
    err.release();
    EXPECT_TRUE(log.isPrintToStdErr());
    EXPECT_EQ(out.text(), "");
    // The console copy of a redirected line goes to the side the line is on.
    EXPECT_EQ(err.text(), ".cfg.info : info\r\n");
    EXPECT_TRUE(std::regex_match(readFile(dir.file("cfg.log.txt")), std::regex(kStamp + R"(\.info : info\r\n)")));
}

TEST(XmlOutLogSetup, DefaultFolderSwitchesTheFileOnWhereverItIs)
{
    TempDir first;
    TempDir second;
    ConsoleLog console;
    console.log.setPrompt("cfg", OutLog::ltProgram);
    console.log.redirect(false, u(first.str()));

    // The record's folder is only a default: the log stays in the folder it has.
    DefaultFolderConf conf;
    console.log.setup(conf.log);
    EXPECT_TRUE(console.log.isRedirected());
    EXPECT_EQ(text(console.log.logDir()), first.str());

    // Written down, the folder moves the log.
    conf.xLoadFromString(u(logSection("\t\t<path>" + second.str() + "</path>\n")));
    console.log.setup(conf.log);
    EXPECT_EQ(text(console.log.logDir()), second.str());
    console.log.printInfo("moved");
    EXPECT_NE(readFile(second.file("cfg.log.txt")).find(".info : moved\r\n"), std::string::npos);
    EXPECT_EQ(readFile(first.file("cfg.log.txt")), "");

    // Empty folder and system file: nothing is redirected anew, the numbers still apply.
    OutLog fresh;
    LogConf none;
    none.log.debugLevel = -1;
    fresh.setup(none.log);
    EXPECT_FALSE(fresh.isRedirected());
    EXPECT_FALSE(fresh.isSysRedirected());
    EXPECT_EQ(fresh.debugLevel(), -1);
}

TEST(XmlOutLogSetup, SysPathTakesTheStandardOutputs)
{
    TempDir dir;
    const std::string sysFile = dir.file("sys.txt");
    writeFile(sysFile, "old run\n");
    LogConf conf; // sysLogTrunc defaults to true here
    conf.log.sysPath = u(sysFile);

    ConsoleLog console;
    {
        FdCapture keepOut(1); // gtest's output comes back whatever happens
        FdCapture keepErr(2);
        console.log.setup(conf.log);
        EXPECT_TRUE(console.log.isSysRedirected());
        EXPECT_FALSE(console.log.isRedirected());
        ASSERT_EQ(write(1, "to out\n", 7), 7);
        ASSERT_EQ(write(2, "to err\n", 7), 7);
        console.log.sysRestore();
    }
    EXPECT_EQ(readFile(sysFile), "to out\nto err\n");
}
