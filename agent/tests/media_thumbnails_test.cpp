// Thumbnails: one generator run per size and the file reused after it, the size limit, the
// signal file that answers 503 after a failed run until twice the time limit passed, a
// generator that writes nothing, and a hostile file name that reaches the generator as one
// unchanged argument.
#include "support/mediarig.h"

#include <vimu/thread.h>

using Durnavel::MediaMan;
using Vimu::Path;
using Vimu::String;

using AgentTest::text;

namespace {

class ThumbnailsTest : public AgentTest::MediaRig {
protected:
    void SetUp() override
    {
        MediaRig::SetUp();
        conf().media.videoProxyQueue.workerCount.xSet(0);
        conf().media.mediaMetaQueue.workerCount.xSet(0);
    }
};

TEST_F(ThumbnailsTest, MadeOnceThenReused)
{
    const tcrypt::Hash h = catalogFile("a.png", "image");
    MediaMan& m = media();
    const Path thumb = m.resolveImageProxy(h, 0, 96);
    EXPECT_EQ(text(*thumb), text(*m.proxyPath(MediaMan::kindImage, h, 96, 0)));
    EXPECT_EQ(text(thumb.fileName()), "96.jpg");
    ASSERT_EQ(toolRuns("skellimor").size(), 1u);
    EXPECT_EQ(toolRuns("skellimor")[0],
              (std::vector<std::string>{"--in", catalogRoot() + "/a.png", "--out",
                                        text(*m.tempProxyPath(MediaMan::kindImage, h, 96, 0)), "--width", "96",
                                        "--height", "96"}));
    EXPECT_FALSE((thumb + String(".signal")).exists());
    EXPECT_EQ(text(*m.resolveImageProxy(h, 0, 96)), text(*thumb));
    EXPECT_EQ(toolRuns("skellimor").size(), 1u);
    EXPECT_EQ(text(m.resolveImageProxy(h, 128, 96).fileName()), "128x96.jpg");

    for (const auto& size : {std::pair{2049, 10}, std::pair{10, 2049}, std::pair{-1, 10}})
        EXPECT_VIMU_ERROR(m.resolveImageProxy(h, size.first, size.second), 6005, "Thumbnail size too big. Maximum 2048");
    // A hash found nowhere: the master's error.
    EXPECT_VIMU_ERROR(m.resolveImageProxy(tcrypt::Hash::fromRand(), 0, 96), 2, "Master file for thumbnail is missed");
}

TEST_F(ThumbnailsTest, FailedRunBlocksForTwiceTheLimit)
{
    conf().media.genThumbTimeout.xSet(4.0);
    const tcrypt::Hash h = catalogFile("a.png", "image");
    MediaMan& m = media();
    {
        VimuTest::ScopedEnv fail("STUB_SKELLIMOR", "fail");
        EXPECT_TRUE(m.resolveImageProxy(h, 0, 64)->isEmpty());
        EXPECT_TRUE(logHas("genThumb.exec failed (exit_code: 3)"));
        EXPECT_VIMU_ERROR(m.resolveImageProxy(h, 0, 64), 503, nullptr);
    }
    Vimu::Thread::sleep(Vimu::Timer(8.1));
    EXPECT_FALSE(m.resolveImageProxy(h, 0, 64)->isEmpty());
    EXPECT_EQ(toolRuns("skellimor").size(), 2u);

    // A generator that writes nothing: no thumbnail, and no signal file either.
    VimuTest::ScopedEnv nothing("STUB_SKELLIMOR", "nothing");
    EXPECT_TRUE(m.resolveImageProxy(h, 0, 32)->isEmpty());
    EXPECT_FALSE((m.proxyPath(MediaMan::kindImage, h, 32, 0) + String(".signal")).exists());
}

TEST_F(ThumbnailsTest, EmptyTemplateAndTimeout)
{
    conf().media.genThumbCmd.xSet(String(""));
    const tcrypt::Hash h = catalogFile("a.png", "image");
    EXPECT_TRUE(media().resolveImageProxy(h, 0, 64)->isEmpty());
    EXPECT_TRUE(logHas("catalog.genThumbCmd is empty"));
    EXPECT_VIMU_ERROR(MediaMan::genThumb(String(""), Path("/"), Path("/a"), Path("/b"), 1, 1, stop(), 1.0), 6007,
                      "catalog.genThumbCmd is empty");
    VimuTest::ScopedEnv slow("STUB_SKELLIMOR", "sleep5");
    const std::string tmpl = binDir() + "/skellimor --in \"$(src)\" --out \"$(dst)\" --width $(width)";
    EXPECT_VIMU_ERROR(MediaMan::genThumb(String(tmpl.c_str()), Path("/"), Path(file("catalog/a.png").c_str()),
                                         Path(file("out.jpg").c_str()), 0, 8, stop(), 0.5),
                      Vimu::Error::codeTimeout, "command execution time limit reached");
}

TEST_F(ThumbnailsTest, HostileNamesStayOneArgument)
{
    const std::string name = "a \"b\" $(x) `id` ; rm -rf c\nd.png";
    const tcrypt::Hash h = catalogFile(name, "image");
    EXPECT_FALSE(media().resolveImageProxy(h, 0, 96)->isEmpty());
    ASSERT_EQ(toolRuns("skellimor").size(), 1u);
    EXPECT_EQ(toolRuns("skellimor")[0][1], catalogRoot() + "/" + name);
}

} // namespace
