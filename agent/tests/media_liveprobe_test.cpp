// Live probes: a media file that appears or changes in a live tree is probed by the media-
// information tool, and the result comes back to the asset as its "meta" and "mtm" tags; an
// unchanged file is not probed again, a file of another extension never.
#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "media/mediaman.h"
#include "media/mediaroots.h"

#include "support/mediarig.h"
#include "support/treeharness.h"

using Durnavel::MediaMan;
using Vimu::Path;
using Vimu::String;

using AgentTest::text;

namespace {

class LiveProbeTest : public AgentTest::TreeHarness, public Durnavel::MediaRoots {
protected:
    void SetUp() override
    {
        TreeHarness::SetUp();
        AgentTest::installStubTools(file("bin"));
        conf().media.reconOnLive.xAppend().xSet(String("mov"));
        conf().media.mediaMetaQueue.workerCount.xSet(1);
        conf().media.videoProxyQueue.workerCount.xSet(0);
        conf().catalog.wait_catalog.xSet(0.0);
        conf().catalog.DB.basePath.xSet(String(file("db").c_str()));
        const String root(file("catalog").c_str());
        const Path dbFolder = Durnavel::Catalog::catalogDatabaseFolder(root, conf().catalog, &zStop);
        zStore = std::make_unique<Durnavel::DBCatalog>(conf().catalog.DB, dbFolder);
        zCatalog = std::make_unique<Durnavel::Catalog>(conf().catalog, root, String(""), *zStore, &zStop);
        zMedia = std::make_unique<MediaMan>(conf().media, *zCatalog, this, schema(), Path(file("db").c_str()), zStop,
                                            Path(file("bin").c_str()));
    }
    void TearDown() override
    {
        stop();
        zMedia.reset();
        zCatalog.reset();
        zStore.reset();
        TreeHarness::TearDown();
    }

    MediaMan* mediaMan() const override { return zMedia.get(); }

    // The storage roots of one tree named "main".
    Asset resolveAsset(const tcrypt::Hash&) override { return Asset(); }
    tcrypt::Hash contentHashOf(const String&) override { return tcrypt::Hash(); }
    void postTagValues(const String& rpath, const std::vector<std::uint32_t>& ids,
                       const std::vector<Vimu::Variant>& values) override
    {
        const std::string path = text(rpath);
        if (path.rfind("main:", 0) != 0)
            throw Vimu::Error(Vimu::Error::codeFileNotFound, "Root was not found");
        auto* msg = new Durnavel::MsgTagChangeValue(String(path.substr(5).c_str()), tcrypt::Hash(), 0);
        msg->ids = ids;
        msg->values = values;
        Durnavel::LiveTree::post(tree(), Vimu::ObjectQueue::MsgRef(msg));
    }

    // The asset's tag value, read on the tree's thread.
    Vimu::Variant tagOf(const std::string& rpath, std::int32_t tag)
    {
        Vimu::ObjectQueue::MsgRef msg(new Durnavel::MsgTagQuery(String(rpath.c_str()), tcrypt::Hash(), tag, 0));
        send(msg);
        return msgOf<Durnavel::MsgTagQuery>(msg).value;
    }

    std::unique_ptr<Durnavel::DBCatalog> zStore;
    std::unique_ptr<Durnavel::Catalog> zCatalog;
    std::unique_ptr<MediaMan> zMedia;
    Vimu::SyncEvent zStop;
};

TEST_F(LiveProbeTest, ChangedMediaFilesAreProbed)
{
    start();
    sh("mkdir shots && printf one > 'shots/a.mov' && printf x > shots/b.txt");
    ASSERT_TRUE(waitForPaths({"/shots/a.mov", "/shots/b.txt"}));
    ASSERT_TRUE(AgentTest::MediaRig::eventually([&] { return !tagOf("/shots/a.mov", 2).isNull(); }));
    const std::string meta = text(tagOf("/shots/a.mov", 2).asString());
    EXPECT_NE(meta.find("\"src\": \"" + rootDir() + "/shots/a.mov\""), std::string::npos) << meta;
    EXPECT_FALSE(tagOf("/shots/a.mov", 1).isNull());
    auto runs = AgentTest::stubRuns(file("bin"), "mediameta");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{rootDir() + "/shots/a.mov"});
}

} // namespace
