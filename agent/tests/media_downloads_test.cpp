// The media kinds of the HTTP file API on agent processes, asked with curl: a thumbnail
// made once and then served from disk, the size limit, a failed run's 503, the media texts
// and movie proxies, the upload of a movie that queues its proxy, and an agent in the
// program's mode, which has no media manager.
#include "support/hostsfixture.h"
#include "support/mediarig.h"

#include <vimu/tcrypt.h>

#include <fstream>

using AgentTest::AgentHost;

namespace {

class MediaDownloadsTest : public AgentTest::HostsFixture {
protected:
    std::string curl(const std::string& args, const std::string& body = "/dev/null") const
    {
        return AgentTest::shell("curl -s -D - -o " + AgentTest::quoted(body) + " " + args).output;
    }
    static std::string url(const AgentHost& agent, const std::string& rest)
    {
        return AgentTest::quoted("http://" + agent.address() + ":4080/" + rest);
    }
    static bool has(const std::string& head, const std::string& line) { return head.find(line) != std::string::npos; }
    static std::string hex(const std::string& bytes)
    {
        return AgentTest::text(tcrypt::Hash::calc(bytes.data(), bytes.size()).asStr(Vimu::Base16));
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The media section with the stub tools of `bin`.
    static std::string mediaSection(const std::string& bin)
    {
        return "<media><genThumbCmd>" + bin +
               "/skellimor --in \"$(src)\" --out \"$(dst)\" --width $(width) --height $(height)</genThumbCmd>"
               "<mediaMetaCmd>" +
               bin + "/mediameta \"$(src)\"</mediaMetaCmd><videoGenCmd>" + bin +
               "/videogen $(height) \"$(src)\" \"$(dst)\"</videoGenCmd>"
               "<videoProxyGenOnIncome><height>360</height></videoProxyGenOnIncome>"
               "<videoProxyQueue><workerCount>0</workerCount></videoProxyQueue></media>\n";
    }
};

TEST_F(MediaDownloadsTest, HostedAgentServesMedia)
{
    const std::string bin = file("bin");
    AgentTest::installStubTools(bin);
    AgentHost& b = host(1, mediaSection(bin));
    write("b/root/proj/pic.png", "picture");
    write("b/root/proj/stubfail.png", "broken picture");
    start(b);
    ASSERT_TRUE(waitCatalogued(b, 2)) << b.log();

    const std::string image = url(b, "?get=image&height=96&hash=" + hex("picture"));
    std::string head = curl(image, file("t1.jpg"));
    EXPECT_TRUE(has(head, "HTTP/1.1 200 OK\r\n")) << head << b.log();
    EXPECT_TRUE(has(head, "Content-Type: image/jpeg\r\n")) << head;
    EXPECT_EQ(read("t1.jpg"), "\xff\xd8 jpeg 96");
    auto runs = AgentTest::stubRuns(bin, "skellimor");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][1], b.root() + "/proj/pic.png");
    EXPECT_EQ(std::vector<std::string>(runs[0].begin() + 4, runs[0].end()),
              (std::vector<std::string>{"--width", "96", "--height", "96"}));
    EXPECT_TRUE(has(curl(image, file("t2.jpg")), "HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(read("t2.jpg"), read("t1.jpg"));
    EXPECT_EQ(AgentTest::stubRuns(bin, "skellimor").size(), 1u);

    EXPECT_TRUE(has(curl(url(b, "?get=image&width=2049&hash=" + hex("picture"))), " 400 error")) << b.log();
    // A failed run finds nothing; the next request within twice the limit is told to wait.
    const std::string broken = url(b, "?get=image&height=64&hash=" + hex("broken picture"));
    EXPECT_TRUE(has(curl(broken), " 404 error")) << b.log();
    EXPECT_TRUE(has(curl(broken), " 503 error")) << b.log();
    EXPECT_EQ(AgentTest::stubRuns(bin, "skellimor").size(), 2u);

    // Media information, then the status of a picture without proxies.
    EXPECT_TRUE(has(curl(url(b, "?get=info&hash=" + hex("picture")), file("info.json")), "HTTP/1.1 200 OK"));
    EXPECT_EQ(read("info.json"), "{\"format\": \"stub\", \"src\": \"" + b.root() + "/proj/pic.png\"}\n");
    EXPECT_TRUE(has(curl(url(b, "?get=vinfo&hash=" + hex("picture")), file("status.json")), "HTTP/1.1 200 OK"));
    EXPECT_EQ(read("status.json"), "{\n  \"meta\": {\"format\": \"stub\", \"src\": \"" + b.root() +
                                       "/proj/pic.png\"},\n  \"proxies\": [\n    {\n      \"height\": 360,\n"
                                       "      \"stat\": \"missed\"\n    }\n  ],\n  \"stat\": \"exists\"\n}\n");
    // A proxy not made yet.
    EXPECT_TRUE(has(curl(url(b, "?get=video&height=360&hash=" + hex("picture"))), " 503 error")) << b.log();
    EXPECT_TRUE(has(curl(url(b, "?get=video&height=720&hash=" + hex("picture"))), " 400 error")) << b.log();

    // An uploaded movie queues its income proxy.
    write("clip.MOV", "moving pictures");
    head = curl("-T " + AgentTest::quoted(file("clip.MOV")) + " -H 'Content-Type: application/octet-stream' " +
                url(b, "proj/clip.MOV"));
    EXPECT_TRUE(has(head, "HTTP/1.1 201 CREATED\r\n")) << head << b.log();
    EXPECT_EQ(AgentTest::sqlite(b.root() + "/.system/video_queue.sqlite", "select priority, param1, param2 from tasks where priority=-5;"),
              "-5|" + hex("moving pictures") + "|360\n");
    EXPECT_EQ(b.stop(), 0) << b.log();
}

TEST_F(MediaDownloadsTest, ProgramModeHasNoMediaManager)
{
    AgentTest::HostFiles files;
    files.writeAgentConf = false;
    AgentHost host(file("p"), AgentTest::loopbackAddress(1), files);
    std::ofstream(file("p/durnavel.personal.conf"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><catalog><wait_catalog>1</wait_catalog></catalog>"
           "<tcpServer><bindAddress>"
        << host.address() << "</bindAddress><httpGate><port>4080</port></httpGate></tcpServer></config>\n";
    write("p/root/pic.png", "picture");
    host.start(true);
    ASSERT_TRUE(host.waitReady(20.0)) << host.log();
    for (const char* kind : {"image&height=96", "video", "vinfo", "info"}) {
        const std::string head = curl(url(host, std::string("?get=") + kind + "&hash=" + hex("picture")));
        EXPECT_TRUE(has(head, " 400 error")) << kind << head;
    }
    EXPECT_EQ(host.stop(), 0) << host.log();
}

} // namespace
