// The inotify watch of the platform layer: what each change of a folder reports, a watch
// that follows its folder through a rename, the end of a watch, and an overflow.
#include "platform/dirwatch.h"

#include "support/agenttest.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using Durnavel::Disk::DirWatch;

using AgentTest::text;

namespace {

class DirWatchTest : public AgentTest::Fixture {
protected:
    // Waits for the descriptor, then reads what is there.
    std::vector<DirWatch::Event> events(DirWatch& watch)
    {
        std::vector<DirWatch::Event> out;
        pollfd p{watch.fd(), POLLIN, 0};
        if (poll(&p, 1, 10000) == 1)
            watch.read(out);
        return out;
    }
    // "<watch> <name> <kind><d when a folder arrived>" per event.
    static std::vector<std::string> describe(const std::vector<DirWatch::Event>& list)
    {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(std::to_string(e.watch) + " " + (e.name.isEmpty() ? "" : text(e.name)) + " " +
                          std::to_string(e.kind) +
                          (e.folderArrived ? "d" : ""));
        return out;
    }
    static bool has(const std::vector<std::string>& list, const std::string& line)
    {
        return std::find(list.begin(), list.end(), line) != list.end();
    }
};

TEST_F(DirWatchTest, ChangesOfAFolder)
{
    write("w/keep.txt", "x");
    DirWatch watch;
    int error = 0;
    const int id = watch.addFolder(path("w"), error);
    ASSERT_GE(id, 0);
    EXPECT_EQ(watch.addFolder(path("w"), error), id);
    EXPECT_LT(watch.addFolder(path("w/keep.txt"), error), 0);
    EXPECT_EQ(error, ENOTDIR);
    std::vector<DirWatch::Event> none;
    EXPECT_FALSE(watch.read(none));

    AgentTest::shell("cd " + AgentTest::quoted(file("w")) +
                     " && echo 1 > new.txt && mkdir sub && mv keep.txt moved.txt && touch $(printf 'bad\\377')");
    const auto seen = describe(events(watch));
    const std::string w = std::to_string(id);
    EXPECT_TRUE(has(seen, w + " new.txt 0"));
    EXPECT_TRUE(has(seen, w + " sub 0d"));
    EXPECT_TRUE(has(seen, w + " keep.txt 0"));
    EXPECT_TRUE(has(seen, w + " moved.txt 0"));
    // A name that is not text: the folder's own change.
    EXPECT_TRUE(has(seen, w + "  0"));
}

TEST_F(DirWatchTest, WatchFollowsItsFolderAndEnds)
{
    write("w/sub/a.txt", "x");
    DirWatch watch;
    int error = 0;
    const int sub = watch.addFolder(path("w/sub"), error);
    ASSERT_GE(sub, 0);
    AgentTest::shell("mv " + AgentTest::quoted(file("w/sub")) + " " + AgentTest::quoted(file("w/renamed")) +
                     " && echo 2 > " + AgentTest::quoted(file("w/renamed/b.txt")));
    auto seen = describe(events(watch));
    EXPECT_TRUE(has(seen, std::to_string(sub) + "  1"));
    EXPECT_TRUE(has(seen, std::to_string(sub) + " b.txt 0"));

    AgentTest::shell("rm -r " + AgentTest::quoted(file("w/renamed")));
    std::vector<DirWatch::Event> gone;
    for (int i = 0; i < 10 && !has(describe(gone), std::to_string(sub) + "  2"); ++i) {
        const auto more = events(watch);
        gone.insert(gone.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(has(describe(gone), std::to_string(sub) + "  2"));
}

TEST_F(DirWatchTest, Overflow)
{
    write("w/.keep", "");
    DirWatch watch;
    int error = 0;
    ASSERT_GE(watch.addFolder(path("w"), error), 0);
    // More changes than the system keeps for a reader that does not read.
    for (int i = 0; i < 9000; ++i) {
        const int fd = ::open(file("w/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    std::vector<DirWatch::Event> all;
    while (watch.read(all)) {
    }
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().kind, DirWatch::overflow);
    EXPECT_EQ(all.back().watch, -1);
}

} // namespace
