// The storage roots and the media manager of one agent process: the thumbnail of a root's
// asset fetched by its asset id, a movie that appears in a root probed by the media-
// information tool with the answer coming back as the asset's tag, and the end of the
// agent while copies, probes and calls are still under way (which must end cleanly: under
// the sanitizers, without a report).
#include "support/hostsfixture.h"
#include "support/mediarig.h"

#include <filesystem>

using AgentTest::AgentHost;

namespace {

class RootsMediaTest : public AgentTest::HostsFixture {};

TEST_F(RootsMediaTest, ThumbnailsProbesAndAnEndUnderLoad)
{
    const std::string bin = file("bin");
    AgentTest::installStubTools(bin);
    write("rm/pic.png", "picture");
    AgentTest::fillFolder(file("rm/many"), 2000, 4096);
    std::filesystem::create_directories(file("rb"));
    AgentHost& a = host(1, "<mosaicTree><root><name>main</name><path>" + file("rm") +
                               "</path></root><root><name>b</name><path>" + file("rb") +
                               "</path></root></mosaicTree>\n"
                               "<media><genThumbCmd>" + bin +
                               "/skellimor --in \"$(src)\" --out \"$(dst)\" --width $(width) --height $(height)"
                               "</genThumbCmd><mediaMetaCmd>" + bin + "/mediameta \"$(src)\"</mediaMetaCmd>"
                               "<reconOnLive><ext>mov</ext></reconOnLive>"
                               "<mediaMetaQueue><workerCount>2</workerCount></mediaMetaQueue></media>\n");
    start(a);
    const std::string url = "http://" + a.address() + ":4040/";
    const std::string out = AgentTest::peer(R"PY(
import urllib.request
url, http, rm = sys.argv[1], sys.argv[2], sys.argv[3]
s = rpc_started(url)
aid = s.stat('main:/pic.png')[1][5]
with urllib.request.urlopen(http + '?get=image&height=96&hash=' + aid) as r:
    print('thumb', r.status, r.headers['Content-Type'], r.read())
os.makedirs(os.path.join(rm, 'shots'))
with open(os.path.join(rm, 'shots', 'a.mov'), 'w') as movie:
    movie.write('moving')
deadline = time.time() + 30
meta = None
while not meta and time.time() < deadline:
    try:
        meta = s.tagGetVal('main:/shots/a.mov', 2)[1][2]
    except xmlrpc.client.Fault:
        pass
    time.sleep(0.1)
print('meta', meta)
# Work for the end to meet: slow probes, folder copies, calls on their way.
for i in range(6):
    with open(os.path.join(rm, 'shots', 'stubsleep%d.mov' % i), 'w') as movie:
        movie.write('slow %d' % i)
jobs = [s.ioCopy('main:/many', 'b:/copy%d' % i)[1][0] for i in range(3)]
print('copies', len(jobs))
)PY",
                                              AgentTest::quoted(url) + " " +
                                                  AgentTest::quoted("http://" + a.address() + ":4080/") + " " +
                                                  AgentTest::quoted(file("rm")));
    EXPECT_NE(out.find("thumb 200 image/jpeg b'\\xff\\xd8 jpeg 96'"), std::string::npos) << out << a.log();
    EXPECT_NE(out.find("\"src\": \"" + file("rm") + "/shots/a.mov\""), std::string::npos)
        << out << a.log();
    EXPECT_NE(out.find("copies 3"), std::string::npos) << out;
    const auto thumbs = AgentTest::stubRuns(bin, "skellimor");
    ASSERT_EQ(thumbs.size(), 1u);
    EXPECT_EQ(thumbs[0][1], file("rm") + "/pic.png");

    // Calls keep coming while the agent ends; they stop by themselves once it is gone.
    AgentTest::shell("/usr/bin/python3 -c " + AgentTest::quoted(R"PY(
import sys, time, xmlrpc.client
s = xmlrpc.client.ServerProxy(sys.argv[1])
end = time.time() + 30
while time.time() < end:
    try:
        s.listDir('main:/shots')
        s.ioStatus(1)
    except xmlrpc.client.Fault:
        pass
    except Exception:
        break
)PY") + " " + AgentTest::quoted(url) + " >/dev/null 2>&1 &");
    // The probes are running when the end comes.
    ASSERT_TRUE(AgentTest::MediaRig::eventually([&] { return AgentTest::stubRuns(bin, "mediameta").size() >= 2; }))
        << a.log();
    EXPECT_EQ(a.stop(), 0) << a.log();
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error", "LiveTree dead"})
        EXPECT_FALSE(a.logHas(report)) << report << a.log();
}

} // namespace
