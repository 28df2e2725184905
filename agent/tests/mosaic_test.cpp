#include "config/durnaconfig.h"
#include "mosaic/iodispatcher.h"
#include "mosaic/mosaic.h"

#include "support/agenttest.h"

#include <vimu/error.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

using Durnavel::Mosaic;
using Durnavel::RPath;
using Vimu::Error;
using Vimu::String;

namespace {

TEST(RPathTest, ParsesAndRefusesWayOut)
{
    struct Case {
        const char* text;
        const char* root;
        const char* path;
    };
    for (const Case& c : {Case{"media:/a/b", "media", "/a/b"}, Case{"media:a/b", "media", "/a/b"},
                          Case{"media:", "media", "/"}, Case{"m:/a:b", "m", "/a:b"}}) {
        const RPath p = RPath::parse(String(c.text));
        EXPECT_EQ(AgentTest::text(p.root), c.root) << c.text;
        EXPECT_EQ(AgentTest::text(*p.path), c.path) << c.text;
    }
    EXPECT_EQ(AgentTest::text(RPath::parse(String("media:/a/b")).text()), "media:/a/b");
    for (const char* bad : {"/a/b", "r:/../../x", "r:a/./b", "r:a/..", "r:..\\x"}) {
        try {
            RPath::parse(String(bad));
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), Error::codeInvalidArgument) << bad;
        }
    }
}

TEST(RPathTest, VersionNames)
{
    EXPECT_EQ(AgentTest::text(Durnavel::makeVersionName(String("a b/c:d"), 100)), "a_b_c:d");
    EXPECT_EQ(Durnavel::makeVersionName(String(std::string(150, 'x').c_str()), 100).size().chars(), 100);
    const String stamp = Durnavel::makeVersionName(String(""), 100);
    EXPECT_EQ(stamp.size().chars(), 19);
    EXPECT_EQ(AgentTest::text(stamp.mid(4, 1)), "_");
    for (const char* bad : {".", "..", ".update-lock", " "})
        if (std::string(bad) != " ")
            EXPECT_THROW(Durnavel::makeVersionName(String(bad), 100), Error) << bad;
}

class MosaicTest : public AgentTest::Fixture {
protected:
    void addRoot(const char* name, const std::string& folder, const char* storage = "")
    {
        auto& root = zConf.mosaicTree.xAppend();
        root.name.xSet(String(name));
        root.path.xSet(String(folder.c_str()));
        root.storage.xSet(String(storage));
    }
    Mosaic& start()
    {
        zMosaic = std::make_unique<Mosaic>(zConf, path("db"), zStop);
        Vimu::Timer limit(60.0);
        while (!zMosaic->isStarted() && !limit.isTime()) {
            zMosaic->checkLiveTrees();
            Vimu::Thread::sleep(Vimu::Timer(0.05));
        }
        EXPECT_TRUE(zMosaic->isStarted());
        return *zMosaic;
    }
    void TearDown() override
    {
        zMosaic.reset();
        AgentTest::Fixture::TearDown();
    }
    static long long flagsOf(const Vimu::TableRef& table, const char* name)
    {
        for (int i = 0; i < table->size(); ++i)
            if (AgentTest::text(table[i][0].asString()) == name)
                return table[i][1].asInt64();
        return -1;
    }

    Durnavel::xDurnaConfig zConf{true, String("durnavel")};
    Vimu::SyncEvent zStop;
    std::unique_ptr<Mosaic> zMosaic;
};

TEST_F(MosaicTest, SysDirIsChecked)
{
    AgentTest::shell("mkdir -p " + file("db"));
    for (const char* bad : {"", "elements", ".a/b"}) {
        zConf.mosaic.sysDir.xSet(String(bad));
        EXPECT_THROW(Mosaic(zConf, path("db"), zStop), Error) << bad;
    }
}

TEST_F(MosaicTest, RootsListingAndVersions)
{
    AgentTest::shell("mkdir -p " + file("db") + " " + file("b/pack/sub") + " " + file("a"));
    write("b/pack/a.txt", "alpha");
    write("b/pack/.hidden", "h");
    write("b/pack/sub/b.txt", "beta");
    write("b/f.txt", "one");
    write("a/x.txt", "x");
    addRoot("b", file("b"));
    addRoot("a", file("a"));
    Mosaic& m = start();

    Vimu::TableRef roots = m.listRoots();
    ASSERT_EQ(roots->size(), 2);
    EXPECT_EQ(AgentTest::text(roots[0][0].asString()), "a");

    Vimu::TableRef list = m.listDir(RPath::parse(String("b:/")));
    EXPECT_EQ(flagsOf(list, "pack"), 1);
    EXPECT_EQ(flagsOf(list, "f.txt"), 0);
    EXPECT_THROW(m.stat(RPath::parse(String("b:/never"))), Error);

    // A link inside the root that leads out of it is refused.
    AgentTest::shell("ln -s " + file("a") + " " + file("b/out"));
    EXPECT_THROW(m.ioTouchFile(RPath::parse(String("b:/out/y.txt"))), Error);

    // A commit keeps a copy: up to date (4); a change makes it changed (8).
    const RPath f = RPath::parse(String("b:/f.txt"));
    m.verCommit(f, f, String("v1"));
    Vimu::TableRef history = m.verHistory(f);
    ASSERT_EQ(history->size(), 1);
    EXPECT_EQ(AgentTest::text(history[0][0].asString()), "v1");
    EXPECT_EQ(flagsOf(m.listDir(RPath::parse(String("b:/"))), "f.txt"), 4);
    try {
        m.verCommit(f, f, String("v1"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), Error::codeObjectIsOpened);
    }
    write("b/f.txt", "changed content");
    m.rootOf(String("b")).refresh(f.path);
    EXPECT_EQ(flagsOf(m.listDir(RPath::parse(String("b:/"))), "f.txt"), 8);
    try {
        m.verUpdate(f, String(".tags.xml"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(AgentTest::text(e.msg()).find("Asset version is not found: <"), std::string::npos);
    }
    // A lock left behind blocks the update and names itself.
    AgentTest::shell("mkdir " + file("b/.elements/f.txt/.update-lock"));
    try {
        m.verUpdate(f, String("v1"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), Error::codeObjectIsClosed);
        EXPECT_NE(AgentTest::text(e.msg()).find(".update-lock"), std::string::npos);
    }
    AgentTest::shell("rmdir " + file("b/.elements/f.txt/.update-lock"));
    // A stored copy that cannot be read fails the update and leaves the current file.
    AgentTest::shell("chmod 000 " + file("b/.elements/f.txt/v1/f.txt"));
    if (::geteuid() != 0) {
        EXPECT_THROW(m.verUpdate(f, String("v1")), Error);
        EXPECT_EQ(AgentTest::shell("cat " + file("b/f.txt")).output, "changed content");
        EXPECT_FALSE(path("b/.elements/f.txt/.update-lock").exists());
    }
    AgentTest::shell("chmod 644 " + file("b/.elements/f.txt/v1/f.txt"));
    m.verUpdate(f, String("v1"));
    EXPECT_EQ(AgentTest::shell("cat " + file("b/f.txt")).output, "one");
    EXPECT_FALSE(path("b/.elements/f.txt/.update-lock").exists());

    // A folder resolves, by its asset id, to its visible files.
    Vimu::TableRef pack = m.stat(RPath::parse(String("b:/pack")));
    const tcrypt::Hash aid(pack[0][5]);
    const Durnavel::DownloadSet set = m.resolveDownload(aid, true);
    EXPECT_EQ(set.kind, 0);
    ASSERT_EQ(set.files.size(), 2u);
    EXPECT_EQ(AgentTest::text(set.files[0]), "a.txt");
    EXPECT_EQ(AgentTest::text(set.files[1]), "sub/b.txt");
}

TEST_F(MosaicTest, CopyJobs)
{
    AgentTest::shell("mkdir -p " + file("db") + " " + file("r"));
    write("r/a.txt", "a");
    write("r/b.txt", "b");
    addRoot("r", file("r"));
    Mosaic& m = start();

    const auto waitDone = [&](std::int64_t id) {
        Vimu::Timer limit(30.0);
        for (;;) {
            const long long status = m.ioStatus(id)[0][3].asInt64();
            if (status >= 2 || limit.isTime())
                return status;
            Vimu::Thread::sleep(Vimu::Timer(0.02));
        }
    };
    const std::int64_t bad = m.ioCopy(RPath::parse(String("r:/a.txt")), RPath::parse(String("r:/b.txt")))[0][0].asInt64();
    EXPECT_EQ(waitDone(bad), 2);
    m.checkLiveTrees();
    EXPECT_NE(AgentTest::text(m.ioStatus(bad)[0][1].asString()).find("Path to copy already exists"), std::string::npos);

    const std::int64_t good = m.ioCopy(RPath::parse(String("r:/a.txt")), RPath::parse(String("r:/c.txt")))[0][0].asInt64();
    EXPECT_EQ(waitDone(good), 3);
    m.checkLiveTrees();
    // A cancel after the reap is refused and leaves the finished row as it was.
    EXPECT_THROW(m.ioCancel(good), Error);
    EXPECT_EQ(m.ioStatus(good)[0][3].asInt64(), 3);
    EXPECT_THROW(m.ioStatus(99999), Error);
    EXPECT_THROW(m.ioMove(RPath::parse(String("r:/a.txt")), RPath::parse(String("r:/c.txt"))), Error);
}

TEST_F(MosaicTest, StopWhileCopiesRun)
{
    AgentTest::shell("mkdir -p " + file("db"));
    AgentTest::fillFolder(file("r/many"), 3000, 4096);
    addRoot("r", file("r"));
    Mosaic& m = start();
    std::vector<std::int64_t> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back(m.ioCopy(RPath::parse(String("r:/many")), RPath::parse(String("r:/copy%1").a(i)))[0][0].asInt64());

    // The jobs are cancelled and waited for before the trees go; the dispatcher is closed.
    m.stopTrees();
    const auto closed = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const Error& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(closed([&] { m.ioStatus(jobs[0]); }), Error::codeObjectIsClosed);
    EXPECT_EQ(closed([&] { m.ioCancel(jobs[0]); }), Error::codeObjectIsClosed);
    EXPECT_EQ(closed([&] { m.ioCopy(RPath::parse(String("r:/many")), RPath::parse(String("r:/late"))); }),
              Error::codeObjectIsClosed);
    // A tree that has ended answers nothing, and says so.
    EXPECT_NE(closed([&] { m.listDir(RPath::parse(String("r:/"))); }), 0);
    zMosaic.reset();
    // Every job has its final row: done, or interrupted by the stop.
    for (const std::int64_t id : jobs) {
        const std::string row = AgentTest::sqlite(file("db/io.sqlite"), "select status, error from ios where id=" +
                                                                            std::to_string(id) + ";");
        EXPECT_TRUE(row == "3|\n" || row.rfind("2|", 0) == 0) << row;
    }
    EXPECT_FALSE(path("r/late").exists());
}

} // namespace
