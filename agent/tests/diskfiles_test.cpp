// The agent's own file operations: moves and copies that never replace a file (also
// between two file systems), exclusive creation that follows no link, and the owner-only
// folders and files of the system folder.
#include "platform/diskfiles.h"

#include "support/agenttest.h"

#include <vimu/file.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace Durnavel;
using AgentTest::text;

namespace fs = std::filesystem;

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DiskFilesTest : public AgentTest::Fixture {};

TEST_F(DiskFilesTest, MovesAndCopiesNeverReplace)
{
    write("a", "moved");
    write("taken", "keep");
    EXPECT_VIMU_ERROR(Disk::moveNoReplace(path("a"), path("taken")), 183, nullptr);
    EXPECT_EQ(contents(file("taken")), "keep");
    EXPECT_VIMU_ERROR(Disk::copyNoReplace(path("a"), path("taken")), 183, nullptr);
    EXPECT_EQ(contents(file("taken")), "keep");

    path("a").setTime(0, Vimu::File::toFTime(1600000000));
    Disk::copyNoReplace(path("a"), path("copy"));
    EXPECT_EQ(contents(file("copy")), "moved");
    EXPECT_EQ(Vimu::File::fromFTime(path("copy").getTimeWrite()), 1600000000);
    Disk::moveNoReplace(path("a"), path("b"));
    EXPECT_FALSE(fs::exists(file("a")));
    EXPECT_EQ(contents(file("b")), "moved");
    EXPECT_EQ(Vimu::File::fromFTime(path("b").getTimeWrite()), 1600000000);
}

TEST_F(DiskFilesTest, MoveBetweenFileSystems)
{
    struct stat here {}, shm {};
    if (::stat(dir().str().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    const std::string other = "/dev/shm/agent-move-" + std::to_string(::getpid());
    {
        std::ofstream(other, std::ios::binary) << std::string(200000, 'z');
    }
    ::chmod(other.c_str(), 0640);
    write("there", "keep");
    EXPECT_VIMU_ERROR(Disk::moveNoReplace(Vimu::Path(other.c_str()), path("there")), 183, nullptr);
    EXPECT_TRUE(fs::exists(other));
    Disk::moveNoReplace(Vimu::Path(other.c_str()), path("moved"));
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(contents(file("moved")), std::string(200000, 'z'));
    EXPECT_EQ(Disk::modeOf(path("moved")), 0640u);
}

TEST_F(DiskFilesTest, ExclusiveCreationFollowsNoLink)
{
    Disk::createExclusive(path("new"), 0600);
    EXPECT_EQ(Disk::modeOf(path("new")), 0600u);
    EXPECT_VIMU_ERROR(Disk::createExclusive(path("new"), 0600), 183, nullptr);
    ::symlink(file("target").c_str(), file("link").c_str());
    EXPECT_VIMU_ERROR(Disk::createExclusive(path("link"), 0600), 183, nullptr);
    EXPECT_FALSE(fs::exists(file("target")));
}

TEST_F(DiskFilesTest, PrivateFoldersAndFiles)
{
    Disk::makePrivateDir(path("a/b/system"));
    EXPECT_EQ(Disk::modeOf(path("a/b/system")), 0700u);
    ::chmod(file("a/b/system").c_str(), 0755);
    Disk::makePrivateDir(path("a/b/system"));
    EXPECT_EQ(Disk::modeOf(path("a/b/system")), 0700u);

    fs::create_directories(file("real"));
    ::symlink(file("real").c_str(), file("linked").c_str());
    EXPECT_VIMU_ERROR(Disk::makePrivateDir(path("linked")), 5, nullptr);

    write("store", "x");
    ::chmod(file("store").c_str(), 0644);
    Disk::makePrivateFile(path("store"));
    EXPECT_EQ(Disk::modeOf(path("store")), 0600u);
    EXPECT_EQ(contents(file("store")), "x");
    ::symlink(file("store").c_str(), file("storelink").c_str());
    EXPECT_NE(VimuTest::thrown([&] { Disk::makePrivateFile(path("storelink")); }).code(), -1);
}

} // namespace
