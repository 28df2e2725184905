// Movie proxies: the scan's pending proxies and their queueing after a pass, the income
// proxies of an upload, the proxy request with its height rules and fallback, a generator
// run that puts the proxy in place, the media status JSON in each state, and a status check
// that leaves a running generator's output alone.
#include "catalog/dbtags.h"
#include "media/reconqueue.h"
#include "media/videoproxyqueue.h"

#include "support/mediarig.h"

#include <vimu/file.h>

using Durnavel::MediaMan;
using Durnavel::VideoProxyQueue;
using Vimu::Path;
using Vimu::String;

using AgentTest::text;

namespace {

class VideoProxyTest : public AgentTest::MediaRig {
protected:
    void SetUp() override
    {
        MediaRig::SetUp();
        conf().media.videoProxyPermitted.xAppend().xSet(360);
        conf().media.videoProxyPermitted.xAppend().xSet(1080);
        conf().media.videoProxyQueue.workerCount.xSet(0);
        conf().media.mediaMetaQueue.workerCount.xSet(0);
    }
    std::string video(const std::string& sql) const { return AgentTest::sqlite(file("db/video_queue.sqlite"), sql); }
    static void touch(const Path& path)
    {
        path.parentDir().mkDirTree();
        Vimu::File(path, Vimu::File::omCreateAlways).write("p", 1);
    }
};

TEST_F(VideoProxyTest, ScanAndIncomeFeeds)
{
    conf().media.videoProxyGenOnScan.xAppend().xSet(540);
    conf().media.videoProxyGenOnIncome.xAppend().xSet(720);
    const tcrypt::Hash fresh = catalogFile("fresh.mov", "f");
    const tcrypt::Hash old = catalogFile("old.mov", "o");
    const tcrypt::Hash legacy = catalogFile("legacy.mov", "l");
    MediaMan& m = media();
    touch(m.legacyProxyPath(legacy, 540));
    const Vimu::TimeStamp now = Vimu::TimeStamp::now();
    m.onScanFile(fresh, String("fresh.mov"), now);
    m.onScanFile(old, String("old.mov"), Vimu::TimeStamp::fromMilleniumSec(now.asSecFromMillenium() - 31 * 86400.0));
    m.onScanFile(legacy, String("legacy.mov"), now);
    // A pass that ends with more scan work waiting drops what it noted.
    m.queuePendingProxies(false);
    EXPECT_EQ(video("select count(*) from tasks;"), "0\n");
    m.onScanFile(fresh, String("fresh.mov"), now);
    m.onScanFile(legacy, String("legacy.mov"), now);
    m.queuePendingProxies(true);
    EXPECT_TRUE(logHas("Queue 1 tasks to generate movie-proxy."));
    const std::string H = text(MediaMan::hashText(fresh));
    EXPECT_EQ(video("select priority, param1, param2, param5 from tasks;"),
              "0|" + H + "|540|" + catalogRoot() + "/fresh.mov\n");
    EXPECT_EQ(m.videoQueue().permittedHeights(), (std::vector<std::int32_t>{360, 540, 720, 1080}));

    // The old file's upload still gets its proxy.
    EXPECT_TRUE(m.onIncome(old, Path(file("catalog/old.MOV").c_str())));
    EXPECT_EQ(video("select priority, param2 from tasks where param1='" + text(MediaMan::hashText(old)) + "';"),
              "-5|720\n");
}

TEST_F(VideoProxyTest, RequestsAndGeneration)
{
    conf().media.videoProxyQueue.workerCount.xSet(1);
    const tcrypt::Hash h = catalogFile("clip \"1\".mov", "movie");
    MediaMan& m = media();
    EXPECT_VIMU_ERROR(m.videoProxy(h, 720), 6005, "Requested height of video is not allowed. height: 720");
    EXPECT_VIMU_ERROR(m.videoProxy(h, -1), 6005, "Requested height is negative");
    // Missing: queued at -9, nothing to serve meanwhile.
    EXPECT_TRUE(m.videoProxy(h, 1080)->isEmpty());
    const Path proxy = m.proxyPath(MediaMan::kindMovie, h, 1080, 0);
    ASSERT_TRUE(eventually([&] { return proxy.isFile(); }));
    EXPECT_EQ(toolRuns("videogen")[0],
              (std::vector<std::string>{"1080", catalogRoot() + "/clip \"1\".mov",
                                        text(*m.tempProxyPath(MediaMan::kindMovie, h, 1080, 0))}));
    EXPECT_TRUE(eventually([&] { return video("select priority, status from history;") == "-9|0\n"; }));
    EXPECT_TRUE((proxy.parentDir() / "clip \"1\".mov").isFile());
    EXPECT_EQ(text(*m.videoProxy(h, 1080)), text(*proxy));
}

TEST_F(VideoProxyTest, DefaultHeightServedWhileMissing)
{
    const tcrypt::Hash h = catalogFile("a.mov", "a");
    MediaMan& m = media();
    touch(m.proxyPath(MediaMan::kindMovie, h, 360, 0));
    EXPECT_EQ(text(*m.videoProxy(h, 1080)), text(*m.proxyPath(MediaMan::kindMovie, h, 360, 0)));
    EXPECT_EQ(video("select priority, param2 from tasks;"), "-9|1080\n");
    // A legacy proxy is served, and the status calls it missed.
    const tcrypt::Hash l = catalogFile("l.mov", "l");
    touch(m.legacyProxyPath(l, 1080));
    EXPECT_EQ(text(*m.videoProxy(l, 1080)), text(*m.legacyProxyPath(l, 1080)));
}

TEST_F(VideoProxyTest, MediaStatus)
{
    const tcrypt::Hash h = catalogFile("a.mov", "a");
    MediaMan& m = media();
    m.reconQueue().catalogTags().setScalarTag(2, h, Vimu::Variant(String("{}")));
    touch(m.proxyPath(MediaMan::kindMovie, h, 360, 0));
    m.videoQueue().queueProxy(h, Path(file("catalog/a.mov").c_str()), -9, 1080);
    // Taken by a worker: still in the queue.
    m.videoQueue().store().fetchTask(true);
    EXPECT_EQ(text(m.mediaStatus(h)), "{\n"
                                      "  \"meta\": {},\n"
                                      "  \"proxies\": [\n"
                                      "    {\n"
                                      "      \"height\": 360,\n"
                                      "      \"stat\": \"exists\"\n"
                                      "    },\n"
                                      "    {\n"
                                      "      \"height\": 1080,\n"
                                      "      \"stat\": \"inqueue\"\n"
                                      "    }\n"
                                      "  ],\n"
                                      "  \"stat\": \"exists\"\n"
                                      "}\n");
    m.reconQueue().catalogTags().setScalarTag(2, h, Vimu::Variant(String("{\n  \"format\": \"x\"\n}\n")));
    const std::string withMeta = text(m.mediaStatus(h));
    EXPECT_EQ(withMeta.substr(0, 40), "{\n  \"meta\": {\n  \"format\": \"x\"\n},\n  \"prox");

    Path(file("catalog/a.mov").c_str()).delFile();
    EXPECT_EQ(text(m.mediaStatus(h)), "{\n  \"stat\": \"missed\"\n}\n");
    EXPECT_VIMU_ERROR(m.mediaStatus(tcrypt::Hash::fromRand()), 2, "Master file for thumbnail is missed");
}

TEST_F(VideoProxyTest, StatusLeavesRunningOutputAlone)
{
    const tcrypt::Hash h = catalogFile("a.mov", "a");
    MediaMan& m = media();
    m.videoQueue().queueProxy(h, Path(file("catalog/a.mov").c_str()), -9, 1080);
    // As a worker writing its output.
    const Path temp = m.tempProxyPath(MediaMan::kindMovie, h, 1080, 0);
    touch(temp);
    EXPECT_TRUE(m.videoQueue().isProxyQueued(h, Path(file("catalog/a.mov").c_str()), 1080));
    EXPECT_FALSE(m.videoQueue().queueProxy(h, Path(file("catalog/a.mov").c_str()), -9, 1080));
    m.mediaStatus(h);
    EXPECT_TRUE(temp.isFile());
}

} // namespace
