// What the agent's tests share: a fixture that starts the base library for each test and
// gives it a private folder, the module log as text, and the sqlite3 and Python tools.
//
//     class CatalogTest : public AgentTest::Fixture {};
//     TEST_F(CatalogTest, Exile) {
//         ...
//         EXPECT_NE(log().find("exiled files removed"), std::string::npos);
//         EXPECT_EQ(sqlite(db, "select version from state;"), "2\n");
//     }
#pragma once

#include "tests/support/expecterror.h"
#include "tests/support/tempdir.h"

#include <vimu/path.h>
#include <vimu/string.h>

#include <gtest/gtest.h>

#include <string>

namespace AgentTest {

using VimuTest::text;

// Runs a command through the shell; its standard output and error, and its exit status.
struct Run {
    std::string output;
    int status = -1;
};
Run shell(const std::string& command);
// The sqlite3 command-line tool on a database file; what it printed (errors included).
std::string sqlite(const std::string& db, const std::string& sql);
// Debian's Python with a script text; what it printed.
std::string python(const std::string& script, const std::string& args = std::string());
// A peer script on the agent's Python test library (agentpeer.py, already imported with
// everything it names); what it printed.
std::string peer(const std::string& body, const std::string& args = std::string());
// Quotes a word for the shell.
std::string quoted(const std::string& word);
// Makes the folder (with its parents) and `count` files in it, "f0000", "f0001", ..., of
// `bytes` bytes each.
void fillFolder(const std::string& folder, int count, std::size_t bytes = 0);

// Starts the base library for each test (its log, its events) and stops it after; the
// process's user folders point into the test's own folder.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every line of the module log since the test began, one per line.
    std::string log() const;
    bool logHas(const std::string& part) const { return log().find(part) != std::string::npos; }
    // How often the text is in the log.
    int logCount(const std::string& part) const;

    const VimuTest::TempDir& dir() const { return zDir; }
    Vimu::Path path(const std::string& name) const { return Vimu::Path(zDir.file(name).c_str()); }
    std::string file(const std::string& name) const { return zDir.file(name); }
    void write(const std::string& name, const std::string& bytes) const;

private:
    VimuTest::TempDir zDir;
    VimuTest::ScopedEnv zHome{"HOME", zDir.str()};
    VimuTest::ScopedEnv zConfigHome{"XDG_CONFIG_HOME", zDir.str() + "/xdg"};
    VimuTest::ScopedEnv zMainConf{"PELLORA_MAIN_CONF", static_cast<const char*>(nullptr)};
    VimuTest::ScopedEnv zAgentConf{"DURNAVEL_CFG", zDir.str() + "/xdg"};
};

} // namespace AgentTest
