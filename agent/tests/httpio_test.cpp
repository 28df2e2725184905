// The HTTP file API of an agent process, asked with curl: the heads of whole and ranged
// answers, 304 and HEAD, the version document and the error heads; PUT into the catalog
// with storage keys, POST form uploads into the upload folder, and the limits of both.
#include "support/hostsfixture.h"

#include <vimu/binbase.h>
#include <vimu/tcrypt.h>

#include <filesystem>
#include <random>

using AgentTest::AgentHost;

namespace {

class HttpIOTest : public AgentTest::HostsFixture {
protected:
    // curl's head (-D -) of the answer, the body to `body` when given.
    std::string curl(const std::string& args, const std::string& body = "/dev/null") const
    {
        return AgentTest::shell("curl -s -D - -o " + AgentTest::quoted(body) + " " + args).output;
    }
    std::string url(const AgentHost& agent, const std::string& rest) const
    {
        return AgentTest::quoted("http://" + agent.address() + ":4080/" + rest);
    }
    static bool has(const std::string& head, const std::string& line) { return head.find(line) != std::string::npos; }
};

TEST_F(HttpIOTest, DownloadHeadsAndRanges)
{
    AgentHost& b = host(1);
    std::mt19937 engine(3);
    std::string content(1000, '\0');
    for (char& ch : content)
        ch = static_cast<char>(engine());
    write("b/root/proj/a \"b\".bin", content);
    start(b);
    ASSERT_TRUE(waitCatalogued(b, 1)) << b.log();
    const tcrypt::Hash hash = tcrypt::Hash::calc(content.data(), content.size());
    const std::string hex = AgentTest::text(hash.asStr(Vimu::Base16));
    const std::string etag = AgentTest::text(hash.asStr(Vimu::Base64Alt));
    const std::string whole = url(b, "?hash=" + hex);

    std::string head = curl(whole, file("got.bin"));
    EXPECT_TRUE(has(head, "HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_TRUE(has(head, "Content-Length: 1000\r\n")) << head;
    EXPECT_TRUE(has(head, "Server: Durnavel/2.16.8\r\n")) << head;
    EXPECT_TRUE(has(head, "Content-Type: application/octet-stream\r\n")) << head;
    EXPECT_TRUE(has(head, "Content-Range: bytes 0-999/1000\r\n")) << head;
    EXPECT_TRUE(has(head, "ETag: " + etag + "\r\n")) << head;
    EXPECT_TRUE(has(head, "Last-Modified: ")) << head;
    // The name can neither close the quotes nor end the line; its whole text is filename*.
    EXPECT_TRUE(has(head, "content-disposition:attachment; filename=\"a b.bin\"; filename*=UTF-8''a%20%22b%22.bin\r\n"))
        << head;
    EXPECT_FALSE(has(head, "Access-Control-Allow-Origin")) << head;
    EXPECT_EQ(AgentTest::shell("cmp " + AgentTest::quoted(file("got.bin")) + " " +
                               AgentTest::quoted(b.root() + "/proj/a \"b\".bin"))
                  .status,
              0);
    // The Base64Alt form of the hash names the same file.
    EXPECT_TRUE(has(curl(url(b, "?hash=" + etag)), "HTTP/1.1 200 OK")) << etag;

    const struct {
        const char* range;
        const char* status;
        const char* length;
        const char* contentRange;
    } ranges[] = {
        {"bytes=100-", "206 Partial Content", "900", "100-999/1000"},
        {"bytes=-500", "206 Partial Content", "500", "500-999/1000"},
        {"bytes=500-100", "206 Partial Content", "500", "500-999/1000"},
        {"bytes=10-19", "206 Partial Content", "10", "10-19/1000"},
        {"bytes=0-", "200 OK", "1000", "0-999/1000"},
        {"items=0-5", "200 OK", "1000", "0-999/1000"},
    };
    for (const auto& r : ranges) {
        head = curl("-H " + AgentTest::quoted(std::string("Range: ") + r.range) + " " + whole, file("part.bin"));
        EXPECT_TRUE(has(head, std::string("HTTP/1.1 ") + r.status)) << r.range << head;
        EXPECT_TRUE(has(head, std::string("Content-Length: ") + r.length + "\r\n")) << r.range << head;
        EXPECT_TRUE(has(head, std::string("Content-Range: bytes ") + r.contentRange)) << r.range << head;
        EXPECT_EQ(has(head, "ETag"), std::string(r.status) == "200 OK") << r.range << head;
    }
    head = curl("-H 'Range: bytes=-500' " + whole, file("tail.bin"));
    EXPECT_EQ(AgentTest::shell("tail -c 500 " + AgentTest::quoted(file("got.bin")) + " | cmp - " +
                               AgentTest::quoted(file("tail.bin")))
                  .status,
              0);
    head = curl("-H 'Range: bytes=1000-' " + whole);
    EXPECT_TRUE(has(head, " 416 error\r\n")) << head;

    // 304 on the ETag, on a whole answer only; HEAD is the head of GET.
    head = curl("-H " + AgentTest::quoted("If-None-Match: " + etag) + " " + whole);
    EXPECT_TRUE(has(head, "HTTP/1.1 304 Not Modified\r\n")) << head;
    EXPECT_TRUE(has(head, "Content-Length: 0\r\n")) << head;
    EXPECT_FALSE(has(head, "Content-Type")) << head;
    head = curl("-H " + AgentTest::quoted("If-None-Match: " + etag) + " -H 'Range: bytes=1-' " + whole);
    EXPECT_TRUE(has(head, "HTTP/1.1 206")) << head;
    head = curl("-I " + whole);
    EXPECT_TRUE(has(head, "HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_TRUE(has(head, "Content-Length: 1000\r\n")) << head;
    EXPECT_TRUE(has(head, "ETag: " + etag)) << head;

    head = curl(url(b, "?get=version") + " -H 'Range: bytes=5-'", file("version.json"));
    EXPECT_TRUE(has(head, "HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_TRUE(has(head, "Content-Length: 99\r\n")) << head;
    EXPECT_TRUE(has(head, "Content-Range: bytes 0-98/99\r\n")) << head;
    EXPECT_FALSE(has(head, "ETag")) << head;
    EXPECT_EQ(AgentTest::python("import json,sys; print(json.load(open(sys.argv[1]))['version'])",
                                AgentTest::quoted(file("version.json"))),
              "2.16.8\n");

    const struct {
        std::string target;
        const char* status;
    } errors[] = {
        {"?hash=" + hex.substr(1), "400 error"},
        {"?hash=" + hex + "&thumb=4", "400 error"},
        {"?hash=" + hex + "&get=nothing", "400 error"},
        {"?thumb=1", "400 error"},
        {"?hash=" + AgentTest::text(tcrypt::Hash::calc("x", 1).asStr(Vimu::Base16)), "404 error"},
        {"favicon.ico", "404 error"},
        {"?get=image&rpath=cm9vdDovYQ~~", "400 error"},
        {"?get=thumb&rpath=cm9vdDovYQ~~", "403 error"},
    };
    for (const auto& e : errors) {
        head = curl(url(b, e.target));
        EXPECT_TRUE(has(head, std::string(" ") + e.status + "\r\n")) << e.target << head;
        EXPECT_TRUE(has(head, "Connection: close\r\n")) << head;
        EXPECT_TRUE(has(head, "Content-Length: 0\r\n")) << head;
        EXPECT_TRUE(has(head, "Server: Durnavel/2.16.8\r\n")) << head;
    }
    // A non-numeric thumb is a plain download.
    EXPECT_TRUE(has(curl(whole + "'&thumb=x'"), "HTTP/1.1 200 OK")) << head;
}

TEST_F(HttpIOTest, UploadsWithKeysAndLimits)
{
    write("keys.txt", "studio proj 7 1001 main\n");
    AgentHost& c = host(2, "<catalog></catalog>\n",
                        "<secureKeyStore>" + file("keys.txt") + "</secureKeyStore><http><httpUploadRoot>" +
                            file("uploads") + "</httpUploadRoot><httpUploadSizeLimit>5000</httpUploadSizeLimit>"
                                              "<verboseLevel>2</verboseLevel></http>");
    std::filesystem::create_directories(file("uploads"));
    write("x.txt", "the x file");
    write("y.txt", "the y file");
    write("big.bin", std::string(6000, 'b'));
    start(c);
    ASSERT_TRUE(waitLog(c, "Stats file loaded")) << c.log();

    const std::string put = "-T " + AgentTest::quoted(file("x.txt")) + " -H 'Content-Type: application/octet-stream' ";
    std::string head = curl(put + "-H 'Unid: -7' " + url(c, "proj/x.txt"), file("put.txt"));
    EXPECT_TRUE(has(head, "HTTP/1.1 201 CREATED\r\n")) << head << c.log();
    const tcrypt::Hash xHash = tcrypt::Hash::calc("the x file", 10);
    EXPECT_EQ(AgentTest::shell("cat " + AgentTest::quoted(file("put.txt"))).output,
              AgentTest::text(xHash.asStr(Vimu::Base64Alt)) + "\r\n");
    EXPECT_EQ(AgentTest::sqlite(c.root() + "/.system/catalog.sqlite", "select unid, path like 'proj/%/x.txt' from catalog;"),
              "1001|1\n");
    // The key stays out of the request trace.
    EXPECT_FALSE(c.logHas("Unid: -7")) << c.log();
    EXPECT_TRUE(c.logHas("Unid: <hidden>")) << c.log();
    // The same content again: one copy.
    EXPECT_TRUE(has(curl(put + url(c, "other/x.txt")), "HTTP/1.1 201 CREATED")) << c.log();
    EXPECT_EQ(AgentTest::sqlite(c.root() + "/.system/catalog.sqlite", "select count(*) from catalog;"), "1\n");

    EXPECT_TRUE(has(curl(put + "-H 'Unid: -8' " + url(c, "proj/y.txt")), " 403 error"));
    EXPECT_TRUE(has(curl("-T " + AgentTest::quoted(file("x.txt")) + " -H 'Content-Type: text/plain' " +
                         url(c, "proj/y.txt")),
                    " 501 error"));
    EXPECT_TRUE(has(curl("-X PUT -H 'Content-Type: application/octet-stream' -H 'Content-Length: 0' " +
                         url(c, "proj/empty.bin")),
                    " 501 error"));
    EXPECT_TRUE(has(curl("-T " + AgentTest::quoted(file("big.bin")) +
                         " -H 'Content-Type: application/octet-stream' " + url(c, "proj/big.bin")),
                    " 400 error"));
    // A body without a length is counted as it arrives.
    AgentTest::python(R"(
import socket, sys, time
s = socket.create_connection((sys.argv[1], 4080))
try:
    s.sendall(b'PUT /proj/lie.bin HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n')
    for _ in range(8):
        s.sendall(b'400\r\n' + b'z' * 1024 + b'\r\n')
        time.sleep(0.05)
    s.sendall(b'0\r\n\r\n')
    s.recv(200)
except OSError:
    pass
)", c.address());
    EXPECT_TRUE(waitLog(c, "Upload size limit breached", 5.0)) << c.log();
    EXPECT_EQ(AgentTest::sqlite(c.root() + "/.system/catalog.sqlite", "select count(*) from catalog where path like '%lie%';"),
              "0\n");
    const std::string form = "-F " + AgentTest::quoted("a=@" + file("x.txt")) + " -F " +
                             AgentTest::quoted("b=@" + file("y.txt")) + " -F note=plain ";
    head = curl(form + url(c, "up"), file("post.txt"));
    EXPECT_TRUE(has(head, "HTTP/1.1 201 CREATED\r\n")) << head << c.log();
    EXPECT_EQ(AgentTest::shell("cat " + AgentTest::quoted(file("post.txt"))).output, "a.x.txt\r\nb.y.txt\r\n");
    EXPECT_EQ(AgentTest::shell("cat " + AgentTest::quoted(file("uploads/a.x.txt"))).output, "the x file");
    EXPECT_EQ(AgentTest::shell("cat " + AgentTest::quoted(file("uploads/b.y.txt"))).output, "the y file");
    EXPECT_TRUE(has(curl(form + url(c, "up")), " 403 error"));
    // Names from the form stay one component inside the upload folder.
    head = curl("-F " + AgentTest::quoted("../../escape=@" + file("x.txt") + ";filename=../../../outside.txt") + " " +
                    url(c, "up"),
                file("post2.txt"));
    EXPECT_TRUE(has(head, "HTTP/1.1 201 CREATED\r\n")) << head;
    EXPECT_FALSE(std::filesystem::exists(file("outside.txt")));
    EXPECT_FALSE(std::filesystem::exists(file("escape.outside.txt")));
    EXPECT_EQ(AgentTest::shell("ls " + AgentTest::quoted(file("uploads")) + " | wc -l").output, "3\n");
    EXPECT_TRUE(has(curl("-F " + AgentTest::quoted("a=@" + file("big.bin")) + " " + url(c, "up")), " 400 error"));
    EXPECT_TRUE(has(curl("-X POST -H 'Content-Type: text/plain' -d x " + url(c, "up")), " 501 error"));
}

} // namespace
