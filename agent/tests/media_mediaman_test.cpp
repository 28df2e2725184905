// The media manager's places and names: proxy keys and paths, the folder settings, the
// master file of a hash (catalog, file, sequence middle frame, the failures), the temporary
// output left by a crashed run, the cache of existing proxies and the video extensions.
#include "support/mediarig.h"

#include "media/videoproxyqueue.h"

#include <vimu/file.h>

#include <cstring>

using Durnavel::MediaMan;
using Durnavel::MediaRoots;
using Vimu::Path;
using Vimu::String;

using AgentTest::text;

namespace {

class MediaManTest : public AgentTest::MediaRig {
protected:
    static tcrypt::Hash hashOf(const char* bytes) { return tcrypt::Hash::calc(bytes, std::strlen(bytes)); }
};

TEST_F(MediaManTest, KeysAndPlaces)
{
    const tcrypt::Hash h = hashOf("x");
    const std::string H = text(MediaMan::hashText(h));
    ASSERT_EQ(H.size(), 64u);
    EXPECT_EQ(H, text(String(H.c_str()).asUpper()));
    EXPECT_EQ(text(MediaMan::proxyKey(h, 360, 0)), H + ".360");
    EXPECT_EQ(text(MediaMan::proxyKey(h, 96, 128)), H + ".128x96");

    MediaMan& m = media();
    const std::string root = catalogRoot();
    EXPECT_EQ(text(*m.proxyPath(MediaMan::kindMovie, h, 360, 0)),
              root + "/.media.proxy/" + H.substr(0, 3) + "/" + H + "/360.mp4");
    EXPECT_EQ(text(*m.proxyPath(MediaMan::kindImage, h, 96, 128)),
              root + "/.media.proxy/" + H.substr(0, 3) + "/" + H + "/128x96.jpg");
    EXPECT_EQ(text(*m.legacyProxyPath(h, 360)), root + "/.thumbnail.movie/" + H.substr(0, 4) + "/" + H + "/360.mp4");
    EXPECT_EQ(text(*m.tempProxyPath(MediaMan::kindImage, h, 96, 0)),
              text(*catalog().incomingFolder()) + "/media_gen/" + H + ".96.jpg");
    EXPECT_VIMU_ERROR(m.proxyFileExt(2), Vimu::Error::codeLogicAlgorithm, "proxyFileExt");
}

TEST_F(MediaManTest, FolderSettings)
{
    conf().media.mediaProxyDir.xSet(String(file("elsewhere").c_str()));
    conf().media.movieProxyDir.xSet(String("c:legacy"));
    conf().media.videoProxyContainer.xSet(String("mkv"));
    MediaMan& m = media();
    EXPECT_EQ(text(*m.mediaProxyDir()), file("elsewhere"));
    EXPECT_EQ(text(*m.movieProxyDir()), "c:legacy");
    EXPECT_EQ(text(m.proxyFileExt(MediaMan::kindMovie)), "mkv");
}

TEST_F(MediaManTest, MasterFiles)
{
    const tcrypt::Hash catalogued = catalogFile("proj/a.mov", "movie");
    MediaRoots::Asset one;
    one.kind = 1;
    one.folder = Path("/r/shots");
    one.name = String("b.mov");
    one.files = {String("b.mov")};
    MediaRoots::Asset five;
    five.kind = 2;
    five.folder = Path("/r/seq");
    for (const char* f : {"f.001.exr", "f.002.exr", "f.003.exr", "f.004.exr", "f.005.exr"})
        five.files.push_back(String(f));
    MediaRoots::Asset four = five;
    four.files.pop_back();
    MediaRoots::Asset empty = five;
    empty.files.clear();
    MediaRoots::Asset folder = one;
    folder.kind = 0;
    roots().assets = {{hashOf("one"), one}, {hashOf("five"), five}, {hashOf("four"), four},
                      {hashOf("empty"), empty}, {hashOf("folder"), folder}};

    MediaMan& m = media();
    EXPECT_EQ(text(*m.masterFile(catalogued)), catalogRoot() + "/proj/a.mov");
    EXPECT_EQ(text(*m.masterFile(hashOf("one"))), "/r/shots/b.mov");
    EXPECT_EQ(text(*m.masterFile(hashOf("five"))), "/r/seq/f.003.exr");
    EXPECT_EQ(text(*m.masterFile(hashOf("four"))), "/r/seq/f.003.exr");
    EXPECT_VIMU_ERROR(m.masterFile(hashOf("empty")), 2, "Sequence is empty");
    EXPECT_VIMU_ERROR(m.masterFile(hashOf("folder")), 2, "Can't generate thumbnail for directory");
    EXPECT_VIMU_ERROR(m.masterFile(hashOf("none")), 2, "Master file for thumbnail is missed");
}

TEST_F(MediaManTest, StaleTemporaryOutputAndNameFile)
{
    MediaMan& m = media();
    const tcrypt::Hash h = hashOf("x");
    const Path temp = m.tempProxyPath(MediaMan::kindMovie, h, 360, 0);
    temp.parentDir().mkDirTree();
    Vimu::File(temp, Vimu::File::omCreateAlways).write("old", 3);
    EXPECT_EQ(text(*m.prepareProxyDirs(MediaMan::kindMovie, Path("/src/clip one.mov"), h, 360, 0)), text(*temp));
    EXPECT_FALSE(temp.exists());
    const Path folder = m.proxyPath(MediaMan::kindMovie, h, 360, 0).parentDir();
    EXPECT_TRUE((folder / "clip one.mov").isFile());
    EXPECT_EQ((folder / "clip one.mov").fileSize(), 0);
}

TEST_F(MediaManTest, ExistingProxiesAreRemembered)
{
    MediaMan& m = media();
    const tcrypt::Hash h = hashOf("x");
    const String key = MediaMan::proxyKey(h, 360, 0);
    EXPECT_FALSE(m.proxyExists(key, h, 360));
    const Path proxy = m.proxyPath(MediaMan::kindMovie, h, 360, 0);
    proxy.parentDir().mkDirTree();
    Vimu::File(proxy, Vimu::File::omCreateAlways);
    EXPECT_TRUE(m.proxyExists(key, h, 360));
    proxy.delFile();
    EXPECT_TRUE(m.proxyExists(key, h, 360));
    EXPECT_FALSE(m.proxyExists(MediaMan::proxyKey(h, 720, 0), h, 720));
}

TEST_F(MediaManTest, VideoExtensions)
{
    conf().media.videoProxyGenOnIncome.xAppend().xSet(360);
    conf().media.videoProxyQueue.workerCount.xSet(0);
    conf().media.video.xAppend().xSet(String("MXF"));
    MediaMan& m = media();
    // Only the configured list counts once there is one; a queued proxy shows it.
    EXPECT_TRUE(m.onIncome(hashOf("a"), Path(file("a.mxf").c_str())));
    EXPECT_FALSE(m.onIncome(hashOf("b"), Path(file("b.mov").c_str())));
    EXPECT_FALSE(m.onIncome(hashOf("c"), Path(file("noext").c_str())));
}

} // namespace
