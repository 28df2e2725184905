// The process environment as a map: filling from the running process, exact-case names
// with caseless lookup, values kept byte for byte, entries that are no variables, and the
// round trip back into an environment block.
#include <vimu/environ.h>
#include <vimu/error.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

extern char** environ;

using Vimu::Char;
using Vimu::Environ;
using Vimu::String;
using VimuTest::text;

namespace {

// Puts a made-up environment in place of the process's for the life of the object.
class FakeEnvironment {
public:
    explicit FakeEnvironment(std::vector<std::string> entries) : zEntries(std::move(entries)), zSaved(environ)
    {
        for (std::string& e : zEntries)
            zPointers.push_back(e.data());
        zPointers.push_back(nullptr);
        environ = zPointers.data();
    }
    ~FakeEnvironment() { environ = zSaved; }
    FakeEnvironment(const FakeEnvironment&) = delete;
    FakeEnvironment& operator=(const FakeEnvironment&) = delete;

private:
    std::vector<std::string> zEntries;
    std::vector<char*> zPointers;
    char** zSaved;
};

} // namespace

TEST(Environ, EmptyOrCurrent)
{
    Environ empty(false);
    EXPECT_FALSE(empty.hasVar("PATH"));
    EXPECT_TRUE(empty.value("PATH").isNull());

    ASSERT_EQ(::setenv("VIMU_ENVIRON_TEST", "value 1", 1), 0);
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    Environ current(true);
    for (const char* name : {"PATH", "path", "Path"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(current.hasVar(name));
        EXPECT_EQ(text(current.value(name)), path);
    }
    EXPECT_EQ(text(current.value("vimu_environ_test")), "value 1");

    // A copy of the process's state, not a view: later changes do not reach it.
    ASSERT_EQ(::setenv("VIMU_ENVIRON_TEST", "value 2", 1), 0);
    EXPECT_EQ(text(current.value("VIMU_ENVIRON_TEST")), "value 1");
    current.appendCurrent();
    EXPECT_EQ(text(current.value("VIMU_ENVIRON_TEST")), "value 2");
}

TEST(Environ, NamesKeepTheirCaseAndValuesTheirBytes)
{
    FakeEnvironment fake({"proxy=lower", "PROXY=upper", "SPACES=  padded  ", "EQ=a=b=c", "EMPTY=", "UTF=\xC3\xA9t\xC3\xA9"});
    Environ env(true);
    EXPECT_EQ(text(env.value("proxy")), "lower");
    EXPECT_EQ(text(env.value("PROXY")), "upper");
    // Neither spelling exists: one of the two, by the caseless rule.
    const std::string other = text(env.value("Proxy"));
    EXPECT_TRUE(other == "lower" || other == "upper") << other;
    EXPECT_EQ(text(env.value("SPACES")), "  padded  ");
    EXPECT_EQ(text(env.value("EQ")), "a=b=c");
    EXPECT_TRUE(env.hasVar("EMPTY"));
    EXPECT_EQ(text(env.value("EMPTY")), "");
    EXPECT_EQ(text(env.value("utf")), "\xC3\xA9t\xC3\xA9");
}

TEST(Environ, EntriesThatAreNoVariablesAreLeftOut)
{
    // A parent may pass any bytes; none of these may cost the rest of the environment.
    FakeEnvironment fake({"GOOD=1", "NO_EQUALS_SIGN", "=C:=C:\\", "BAD=\xFF\xFE", "", "LAST=2"});
    Environ env(true);
    EXPECT_EQ(text(env.value("GOOD")), "1");
    EXPECT_EQ(text(env.value("LAST")), "2");
    EXPECT_FALSE(env.hasVar("NO_EQUALS_SIGN"));
    EXPECT_FALSE(env.hasVar("BAD"));
    String all;
    env.toUtf8(all, nullptr, Char(';'));
    EXPECT_EQ(text(all), "GOOD=1;LAST=2;");
}

TEST(Environ, RoundTripThroughAnEnvironmentBlock)
{
    const std::vector<std::string> entries = {"HOME=/home/ann", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                              "SPACES= x ", "lower=1", "EQ=k=v", "NAME=\xE2\x82\xAC"};
    FakeEnvironment fake(entries);
    Environ env(true);
    EXPECT_EQ(text(env.value("Home")), "/home/ann");

    // The zero-separated block a child process is started with.
    Vimu::Buffer<char, 256> block;
    std::vector<const char*> runs(entries.size() + 2);
    env.toLocalMultiByte(block, runs.data(), Char(0));
    std::set<std::string> written;
    for (const char* const* run = runs.data(); *run && **run; ++run)
        written.insert(*run);
    EXPECT_EQ(written, std::set<std::string>(entries.begin(), entries.end()));

    // And back: a copy filled from the block holds the same variables.
    FakeEnvironment again(std::vector<std::string>(written.begin(), written.end()));
    Environ copy(true);
    String first;
    String second;
    env.toUtf8(first, nullptr, Char('\n'));
    copy.toUtf8(second, nullptr, Char('\n'));
    EXPECT_EQ(text(first), text(second));

    Environ assigned;
    assigned = copy;
    EXPECT_EQ(text(assigned.value("spaces")), " x ");
}
