// The media-information queue: what the catalog scan queues, the immediate probe and its
// stored result, the error object of a failed probe, and live probes, whose results go to
// the asset's tree with the file time and whose tool gets the file's path.
#include "media/reconqueue.h"

#include "catalog/dbtags.h"
#include "media/videoproxyqueue.h"

#include "support/mediarig.h"

using Durnavel::MediaMan;
using Durnavel::ReconQueue;
using Vimu::Path;
using Vimu::String;

using AgentTest::text;

namespace {

class ReconQueueTest : public AgentTest::MediaRig {
protected:
    void SetUp() override
    {
        MediaRig::SetUp();
        // The scan feeds media information only past the movie-proxy checks.
        conf().media.videoProxyGenOnScan.xAppend().xSet(360);
        conf().media.videoProxyQueue.workerCount.xSet(0);
        conf().media.mediaMetaQueue.workerCount.xSet(0);
    }
    std::string recon(const std::string& sql) const { return AgentTest::sqlite(file("db/recon_queue.sqlite"), sql); }
};

TEST_F(ReconQueueTest, ScanFeed)
{
    conf().media.reconOnScan.xAppend().xSet(String("mov"));
    const tcrypt::Hash a = catalogFile("A.MOV", "a");
    const tcrypt::Hash b = catalogFile("b.mov", "b");
    const tcrypt::Hash c = catalogFile("c.txt", "c");
    MediaMan& m = media();
    m.reconQueue().catalogTags().setScalarTag(2, b, Vimu::Variant(String("{}")));
    const Vimu::TimeStamp now = Vimu::TimeStamp::now();
    m.onScanFile(a, String("A.MOV"), now);
    m.onScanFile(b, String("b.mov"), now);
    m.onScanFile(c, String("c.txt"), now);
    // Older than the scan age: neither a proxy nor media information.
    const tcrypt::Hash d = catalogFile("d.mov", "d");
    m.onScanFile(d, String("d.mov"), Vimu::TimeStamp::fromMilleniumSec(now.asSecFromMillenium() - 31 * 86400.0));
    EXPECT_EQ(recon("select param1, param2, param3 from tasks;"),
              "catalog_queue|" + catalogRoot() + "/A.MOV|" + text(MediaMan::hashText(a)) + "\n");
}

TEST_F(ReconQueueTest, NoScanHeightsNoProbes)
{
    conf().media.videoProxyGenOnScan.xResize(0);
    conf().media.reconOnScan.xAppend().xSet(String("mov"));
    const tcrypt::Hash a = catalogFile("a.mov", "a");
    media().onScanFile(a, String("a.mov"), Vimu::TimeStamp::now());
    EXPECT_EQ(recon("select count(*) from tasks;"), "0\n");
}

TEST_F(ReconQueueTest, ImmediateInformationIsStored)
{
    const tcrypt::Hash a = catalogFile("shot 'one'.mov", "a");
    MediaMan& m = media();
    const std::string first = text(m.getMediaInfo(a));
    EXPECT_EQ(first, "{\"format\": \"stub\", \"src\": \"" + catalogRoot() + "/shot 'one'.mov\"}\n");
    EXPECT_EQ(text(m.getMediaInfo(a)), first);
    ASSERT_EQ(toolRuns("mediameta").size(), 1u);
    EXPECT_EQ(toolRuns("mediameta")[0], std::vector<std::string>{catalogRoot() + "/shot 'one'.mov"});
    EXPECT_TRUE(m.reconQueue().hasMeta(a));
    // No row and no history for an immediate run.
    EXPECT_EQ(recon("select count(*) from tasks; select count(*) from history;"), "0\n0\n");

    // A master that is gone: nothing to say.
    const tcrypt::Hash gone = catalogFile("gone.mov", "g");
    Path(file("catalog/gone.mov").c_str()).delFile();
    EXPECT_EQ(text(m.getMediaInfo(gone)), "");

    const tcrypt::Hash bad = catalogFile("bad.mov", "bad");
    VimuTest::ScopedEnv fail("STUB_MEDIAMETA", "fail");
    EXPECT_EQ(text(m.getMediaInfo(bad)), "{ \"error\": \"broken \\\"tool\\\"\\n\" }");
    EXPECT_FALSE(m.reconQueue().hasMeta(bad));
}

TEST_F(ReconQueueTest, LiveProbes)
{
    conf().media.reconOnLive.xAppend().xSet(String("mov"));
    conf().media.mediaMetaQueue.workerCount.xSet(1);
    write("root/a $(src).mov", "a");
    const Path file1(file("root/a $(src).mov").c_str());
    MediaMan& m = media();
    ReconQueue& r = m.reconQueue();

    Durnavel::DBTagsMaster& tags = r.catalogTags();
    const tcrypt::Hash aid = tcrypt::Hash::fromRand();
    EXPECT_TRUE(r.reconNeededOnLive(tags, aid, file1, String("main:/a $(src).mov"), 1000));
    tags.setScalarTag(1, aid, Vimu::Variant(1000LL));
    EXPECT_FALSE(r.reconNeededOnLive(tags, aid, file1, String("main:/a $(src).mov"), 1000));
    EXPECT_TRUE(r.reconNeededOnLive(tags, aid, file1, String("main:/a $(src).mov"), 1001));
    EXPECT_FALSE(r.reconNeededOnLive(tags, aid, Path("/x/a.txt"), String("main:/a.txt"), 1));

    EXPECT_TRUE(r.queueLive(file1, String("main:/a $(src).mov"), 1001));
    ASSERT_TRUE(eventually([&] { return roots().posted().size() == 1; }));
    const auto posted = roots().posted()[0];
    EXPECT_EQ(posted.rpath, "main:/a $(src).mov");
    EXPECT_EQ(posted.ids, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(posted.values[0].asInt64(), 1001);
    EXPECT_NE(text(posted.values[1].asString()).find("\"src\": \"" + file("root/a $(src).mov") + "\""),
              std::string::npos);
    EXPECT_EQ(toolRuns("mediameta")[0], std::vector<std::string>{file("root/a $(src).mov")});
    // The same file again: its command ran before.
    EXPECT_FALSE(r.queueLive(file1, String("main:/a $(src).mov"), 1002));

    // A bad root path fails the task.
    EXPECT_TRUE(r.queueLive(Path(file("root/b.mov").c_str()), String("no divider"), 5));
    EXPECT_TRUE(eventually([&] { return recon("select count(*) from history;") == "2\n"; }));
    EXPECT_EQ(recon("select status from history order by id;"), "0\n-6005\n");
}

} // namespace
