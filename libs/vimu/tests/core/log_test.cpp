// The logging front and the debug report channel, before and after start-up.
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include "support/fdcapture.h"

#include <gtest/gtest.h>

#include <memory>

using Vimu::Error;
using Vimu::OutLog;
using Vimu::String;

namespace {

std::string str(const String& s)
{
    return s.isEmpty() ? std::string() : std::string(s.utf8());
}

std::vector<std::string> historyTexts()
{
    OutLog::History history;
    Vimu::out().fetchHistory(history, 0, -1);
    std::vector<std::string> texts;
    for (const auto& entry : history)
        texts.push_back(str(entry.text));
    return texts;
}

// The library started for one test; the module log keeps its lines in its history, and
// its console is a pair of capture files.
class LogStarted : public ::testing::Test {
protected:
    void SetUp() override
    {
        consoleOut = std::make_unique<FdCapture>(1);
        consoleErr = std::make_unique<FdCapture>(2);
        Vimu::init(true);
        consoleOut->release();
        consoleErr->release();
    }
    void TearDown() override { Vimu::done(); }

    std::unique_ptr<FdCapture> consoleOut;
    std::unique_ptr<FdCapture> consoleErr;
};

} // namespace

TEST(LogFront, BeforeStartUpPrintsNothingAndOutThrows)
{
    FdCapture out(1);
    FdCapture err(2);
    Vimu::printError("dropped");
    Vimu::printWarning("head", Error(6004), "dropped");
    Vimu::printInfo("dropped");
    Vimu::printDebug(0, "dropped");
    out.release();
    err.release();
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "");
    try {
        Vimu::out();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6007);
        EXPECT_EQ(str(e.msg()), "!Internals::internals");
    }
}

TEST(LogFront, ReportsBeforeStartUpGoToStandardError)
{
    struct Case {
        const char* name;
        bool (*report)();
        bool result;
        std::string line;
    };
    const Case cases[] = {
        {"note, null extra", [] { return vimuDbgReport(true, "x", 7, "abc", nullptr); }, false, "// abc \n"},
        {"assertion", [] { return vimuDbgReport(false, "x", 7, "m", "e"); }, true, "+ASSERT x(7): m e\n"},
        {"String assertion", [] { return vimuDbgReport(false, "x", 7, String("m"), "e"); }, false,
         "+ASSERT x(7): m e\n"},
        {"String note", [] { return vimuDbgReport(true, "x", 7, String("n \u00e9"), nullptr); }, true,
         "// n \u00e9 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FdCapture err(2);
        const bool result = c.report();
        err.release();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(err.text(), c.line);
    }
}

TEST_F(LogStarted, FrontReachesTheModuleLog)
{
    Vimu::out().setPrompt("front", OutLog::ltProgram);
    Vimu::printDebug(1, "too deep");
    Vimu::printDebug(0, "trace");
    Vimu::printDebug(0, "src.cpp", 9, "at line");
    Vimu::printInfo("head", "info");
    Vimu::printWarning(Error(0, "fine"), "as info");
    Vimu::printWarning("w");
    Vimu::printError("e.cpp", 3, Vimu::errTimeout("t"), "ctx");
    Vimu::printError(L"wide");
    const std::vector<std::string> expected = {
        ".front.trace.0 : trace",
        ".front.trace.0 : src.cpp(9) : at line",
        ".front.info : head : info",
        ".front.info : fine - as info",
        ".front.Warning : w",
        ".front.ERROR : e.cpp(3) : " + str(Vimu::errTimeout("t").formatMsg("ctx")),
        ".front.ERROR : wide",
    };
    EXPECT_EQ(historyTexts(), expected);
    EXPECT_EQ(consoleOut->text(), ".front.trace.0 : trace\r\n.front.trace.0 : src.cpp(9) : at line\r\n"
                                  ".front.info : head : info\r\n");
}

TEST_F(LogStarted, ReportsAfterStartUpGoToTheModuleLog)
{
    FdCapture err(2);
    EXPECT_FALSE(vimuDbgReport(true, "x", 7, "abc", nullptr));
    EXPECT_TRUE(vimuDbgReport(false, "x", 7, "m", "e"));
    EXPECT_FALSE(vimuDbgReport(false, "y", 8, String("s"), "t"));
    EXPECT_TRUE(vimuDbgReport(true, "y", 8, String("note"), nullptr));
    err.release();
    // Only the character-pointer assertion is also written to standard error.
    EXPECT_EQ(err.text(), "+ASSERT x(7): m e\n");
    const std::vector<std::string> expected = {"//abc", "+ASSERTx(7) : me", "+ASSERTy(8) : st", "//note"};
    EXPECT_EQ(historyTexts(), expected);
}

TEST_F(LogStarted, ReportsPassAnyNonNegativeDebugLevelOnly)
{
    Vimu::out().setDebugLevel(-1);
    vimuDbgReport(true, "x", 1, "still here", nullptr);
    Vimu::printError("silenced");
    Vimu::out().setDebugLevel(-3);
    vimuDbgReport(true, "x", 1, "gone", nullptr);
    EXPECT_EQ(historyTexts(), std::vector<std::string>{"//still here"});
}
