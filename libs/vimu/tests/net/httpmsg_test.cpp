// HTTP message heads and bodies: parsing a table of heads, arrival in pieces, body
// measuring by length and by chunks, and the checks on what we write.

#include <vimu/http.h>
#include <vimu/netsend.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"

#include <string>
#include <vector>

using Vimu::HttpHeader;
using Vimu::HttpHeaderRequest;
using Vimu::HttpHeaderResponse;
using Vimu::String;
using VimuTest::text;

namespace {

using Bytes = Vimu::Buffer<char, 1024>;

Bytes bytes(const std::string& s) { return Bytes(s.data(), static_cast<int>(s.size())); }

// Feeds the text the way a connection does: line by line while bytes remain. Returns the
// bytes left over behind the head.
std::string feedHead(HttpHeader& h, const std::string& wire)
{
    const Bytes data = bytes(wire);
    Vimu::NetReceiver in(data);
    while (in && !h.headerIncome(in)) {
    }
    const Bytes rest = in.remainData();
    return std::string(rest.constData(), static_cast<std::size_t>(rest.length()));
}

// The body pieces that the bytes give, as a caller takes them.
std::vector<std::string> feedBody(HttpHeader& h, const std::string& wire)
{
    const Bytes data = bytes(wire);
    Vimu::NetReceiver in(data);
    std::vector<std::string> pieces;
    while (in && !h.bodyReceived()) {
        const int n = h.availableBodySize(in);
        if (n > 0) {
            const Bytes piece = in.partData(n);
            pieces.emplace_back(piece.constData(), static_cast<std::size_t>(piece.length()));
        }
    }
    return pieces;
}

struct HeadCase {
    const char* wire;
    int code; // 0: parses
    const char* message;
};

} // namespace

TEST(HttpHeader, RequestHeadsParseOrFailWithTheirCode)
{
    const std::string longLine = "GET /" + std::string(300, 'a') + " HTTP/1.1 x";
    const std::string longWire = longLine + "\r\n\r\n";
    const std::string longMessage = "Bad HTTP request: " + longLine.substr(0, 256) + "...";
    const HeadCase cases[] = {
        {"GET /a HTTP/1.1\r\nHost: h\r\n\r\n", 0, nullptr},
        {"GET /a HTTP/1.1 x\r\n\r\n", 400, "Bad HTTP request: GET /a HTTP/1.1 x"},
        {"GET  /a HTTP/1.1\r\n\r\n", 400, "Bad HTTP request: GET  /a HTTP/1.1"},
        {"GET /a\r\n\r\n", 400, "Bad HTTP request: GET /a"},
        {longWire.c_str(), 400, longMessage.c_str()},
        {"GET /a FTP/1.1\r\n\r\n", 400, "Invalid HTTP version info"},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400, "Bad header format: NoColon"},
        {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 400, nullptr},
        {"GET / HTTP/1.1\r\nX: \xff\xfe\r\n\r\n", 0, nullptr}, // Latin-1 in a value
        {"GET / HTTP/1.1\r\nX\xff: a\r\n\r\n", 400, nullptr},
        {"GET / HTTP/1.1\r\nX: a\x01b\r\n\r\n", 400, nullptr},
        {"\r\n\r\nGET / HTTP/1.1\r\n\r\n", 0, nullptr},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400, "Conflicting Content-Length fields"},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
         "Content-Length beside Transfer-Encoding"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501, "Unsupported transfer coding"},
        {"GET / HTTP/1.1\r\nUser-Agent: Microsoft-WebDAV-MiniRedir/10.0\r\n\r\n", 418, "I'm a teapot"},
        {"GET /a%00b HTTP/1.1\r\n\r\n", 400, nullptr},
        {"GET /a?k=%00 HTTP/1.1\r\n\r\n", 400, nullptr},
        {"GET /a%zz HTTP/1.1\r\n\r\n", 400, nullptr},
        {"GET /a?novalue HTTP/1.1\r\n\r\n", 400, nullptr},
        {"GET relative HTTP/1.1\r\n\r\n", 400, nullptr},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, "Bad Content-Length: -1"},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.wire);
        HttpHeaderRequest h;
        if (c.code == 0) {
            EXPECT_EQ(feedHead(h, c.wire), "");
            EXPECT_TRUE(h.headerReceived());
        } else {
            EXPECT_VIMU_ERROR(feedHead(h, c.wire), c.code, c.message);
        }
    }
}

TEST(HttpHeader, RequestLineGivesMethodVersionAndDecodedParts)
{
    struct Case {
        const char* line;
        HttpHeader::Method method;
        int version;
        const char* resource;
    } const cases[] = {
        {"GET /a/b HTTP/1.1", HttpHeader::methodGET, 1, "a/b"},
        {"HEAD / HTTP/1.0", HttpHeader::methodHEAD, 0, "/"},
        {"OPTIONS * HTTP/1.1", HttpHeader::methodOPTIONS, 1, "/"},
        {"POST /rpc HTTP/2", HttpHeader::methodPOST, 1, "rpc"},
        {"PUT /up%20load HTTP/1.1", HttpHeader::methodPUT, 1, "up load"},
        {"PATCH /x HTTP/1.1", HttpHeader::methodNone, 1, "x"},
        {"get /x HTTP/1.1", HttpHeader::methodNone, 1, "x"},
        {"GET http://example:81/abs/p?q=1 HTTP/1.1", HttpHeader::methodGET, 1, "abs/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HttpHeaderRequest h;
        feedHead(h, std::string(c.line) + "\r\nHost: example\r\n\r\n");
        EXPECT_EQ(h.method(), c.method);
        EXPECT_EQ(h.version(), c.version);
        EXPECT_EQ(text(h.url().resource()), c.resource);
    }

    // The target is split before it is decoded: an encoded "?", "&" or "=" stays data.
    HttpHeaderRequest h;
    feedHead(h, "GET /a%3Fb?k=v%26w%3Dx&Name=J+D%C3%A9 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(text(h.url().resource()), "a?b");
    EXPECT_EQ(text(h.arg(String("K"), String())), "v&w=x");
    EXPECT_EQ(text(h.arg(String("name"), String())), "J D\xC3\xA9");
    EXPECT_EQ(text(h.arg(String("missing"), String("dflt"))), "dflt");
    EXPECT_EQ(text(h.target()), "/a%3Fb?k=v%26w%3Dx&Name=J+D%C3%A9");
}

TEST(HttpHeader, ResponseStatusLines)
{
    struct Case {
        const char* line;
        int code; // error code, 0: parses
        int status;
        int version;
    } const cases[] = {
        {"HTTP/1.1 404 Not Found", 0, 404, 1},
        {"HTTP/1.0 200 OK", 0, 200, 0},
        {"HTTP/1.1 204 ", 0, 204, 1},
        {"HTTP/1.1 200", 1, 0, 0},
        {"ICY 200 OK", 1, 0, 0},
        {"HTTP/1.1 abc OK", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HttpHeaderResponse h;
        const std::string wire = std::string(c.line) + "\r\nContent-Length: 0\r\n\r\n";
        if (c.code != 0) {
            EXPECT_VIMU_ERROR(feedHead(h, wire), c.code, nullptr);
            continue;
        }
        feedHead(h, wire);
        EXPECT_EQ(h.statusCode(), c.status);
        EXPECT_EQ(h.version(), c.version);
    }
}

TEST(HttpHeader, HeadArrivingByteByByteParsesOnItsEmptyLine)
{
    const std::string wire = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc";
    HttpHeaderResponse h;
    std::size_t i = 0;
    for (; i < wire.size() && !h.headerReceived(); ++i) {
        const Bytes one = bytes(wire.substr(i, 1));
        Vimu::NetReceiver in(one);
        h.headerIncome(in);
        EXPECT_FALSE(in) << "one byte is always taken";
    }
    EXPECT_EQ(i, wire.size() - 3);
    EXPECT_EQ(h.statusCode(), 200);
    EXPECT_EQ(feedBody(h, "abc"), std::vector<std::string>{"abc"});
    EXPECT_TRUE(h.bodyReceived());
}

TEST(HttpHeader, FieldsAreCaselessAndTheFirstOfARepeatedNameWins)
{
    HttpHeaderRequest h;
    feedHead(h, "GET / HTTP/1.1\r\nHost:  first \r\nhost: second\r\nX-Empty:\r\n\r\n");
    EXPECT_EQ(text(h.opt(String("HOST"), String())), "first");
    EXPECT_EQ(text(h.opt(String("x-empty"), String())), "");
    EXPECT_EQ(text(h.opt(String("Missing"), String("d"))), "d");
    EXPECT_VIMU_ERROR(h.opt(String("Missing"), String()), 400, "argument is not specified: Missing");
    EXPECT_EQ(text(HttpHeader::lval(h.opts(), String("HoSt"), String())), "first");
    h.setOption(String("host"), String("third"));
    EXPECT_EQ(text(h.opt(String("Host"), String())), "third");
}

TEST(HttpHeader, ConnectionAndTransferFields)
{
    struct Case {
        const char* fields;
        bool close;
        bool chunked;
    } const cases[] = {
        {"", true, false},
        {"Connection: keep-alive\r\n", false, false},
        {"Connection: Keep-Alive\r\n", false, false},
        {"Connection: close\r\n", true, false},
        {"Transfer-Encoding: CHUNKED\r\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        HttpHeaderRequest h;
        feedHead(h, std::string("POST / HTTP/1.1\r\n") + c.fields + "\r\n");
        EXPECT_EQ(h.closeConn(), c.close);
        EXPECT_EQ(h.transferChunked(), c.chunked);
    }
}

TEST(HttpHeader, ChunkedBodyDeliversChunksAndEndsAfterTheLastLineEnd)
{
    HttpHeaderResponse h;
    feedHead(h, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    ASSERT_FALSE(h.bodyReceived());
    EXPECT_EQ(feedBody(h, "5;name=x\r\nhello\r\n3\r\nabc\r\n0\r\n"), (std::vector<std::string>{"hello", "abc"}));
    EXPECT_FALSE(h.bodyReceived()) << "the empty chunk's line end has not come";
    EXPECT_EQ(feedBody(h, "\r"), std::vector<std::string>{});
    EXPECT_FALSE(h.bodyReceived());
    EXPECT_EQ(feedBody(h, "\n"), std::vector<std::string>{});
    EXPECT_TRUE(h.bodyReceived());

    // Chunk framing split anywhere gives the same pieces' bytes.
    HttpHeaderResponse split;
    feedHead(split, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string all;
    for (const char c : std::string("A\r\n0123456789\r\n0\r\n\r\n"))
        for (const std::string& piece : feedBody(split, std::string(1, c)))
            all += piece;
    EXPECT_EQ(all, "0123456789");
    EXPECT_TRUE(split.bodyReceived());
}

TEST(HttpHeader, BadChunkFramingIsRefused)
{
    const char* const bodies[] = {"xyz\r\n", "5\r\nhelloXY", "1234567890abcdef0\r\n", "\r\n"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        HttpHeaderResponse h;
        feedHead(h, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        EXPECT_VIMU_ERROR(feedBody(h, body), 400, nullptr);
    }
    HttpHeaderResponse endless;
    feedHead(endless, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_VIMU_ERROR(feedBody(endless, std::string(HttpHeader::maxChunkLine + 1, '0')), 400, "Bad chunk size line");
}

TEST(HttpHeader, ContentLengthBodyArrivesInPieces)
{
    HttpHeaderResponse h;
    EXPECT_EQ(feedHead(h, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123"), "0123");
    EXPECT_EQ(feedBody(h, "0123"), std::vector<std::string>{"0123"});
    EXPECT_FALSE(h.bodyReceived());
    // Bytes behind the body are left to the caller.
    const Bytes data = bytes("456789NEXT");
    Vimu::NetReceiver in(data);
    EXPECT_EQ(h.availableBodySize(in), 6);
    EXPECT_TRUE(h.bodyReceived());
    in.partData(6);
    EXPECT_EQ(h.availableBodySize(in), 0);
    EXPECT_EQ(in.remainSize(), 4);
}

TEST(HttpHeader, EmptyBodiesCompleteWithTheHead)
{
    HttpHeaderResponse zero;
    feedHead(zero, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(zero.bodyReceived());

    HttpHeaderRequest get;
    feedHead(get, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(get.bodyReceived()) << "a request without length or chunks has no body";

    HttpHeaderRequest post;
    feedHead(post, "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(post.bodyReceived());

    HttpHeaderRequest chunkedPost;
    feedHead(chunkedPost, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_FALSE(chunkedPost.bodyReceived()) << "chunks decide";

    // A response must say how long its body is.
    HttpHeaderResponse unsized;
    feedHead(unsized, "HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_FALSE(unsized.bodyReceived());
    EXPECT_VIMU_ERROR(feedBody(unsized, "x"), 400, "argument is not specified: Content-Length");
}

TEST(HttpHeader, OversizedHeadIsRefused)
{
    HttpHeaderRequest h;
    std::string wire = "GET / HTTP/1.1\r\n";
    while (wire.size() <= static_cast<std::size_t>(HttpHeader::maxHeadSize))
        wire += "X-Filler: " + std::string(100, 'f') + "\r\n";
    EXPECT_VIMU_ERROR(feedHead(h, wire), 431, nullptr);
    EXPECT_FALSE(h.headerReceived());
    EXPECT_LE(h.headerText().length(), HttpHeader::maxHeadSize);

    // One endless line without a line feed is stopped as well.
    HttpHeaderRequest line;
    EXPECT_VIMU_ERROR(feedHead(line, std::string(HttpHeader::maxHeadSize + 10, 'a')), 431, nullptr);
}

TEST(HttpHeader, WrittenFieldsRefuseLineBreaks)
{
    EXPECT_EQ(text(HttpHeader::fieldLine(String("X-Id"), String("7"))), "X-Id: 7\r\n");
    const std::pair<const char*, const char*> bad[] = {
        {"X", "a\r\nInjected: 1"}, {"X", "a\nb"}, {"X\r\nY", "1"}, {"", "1"}, {"Bad Name", "1"}, {"X:", "1"},
    };
    for (const auto& [name, value] : bad) {
        SCOPED_TRACE(name);
        EXPECT_VIMU_ERROR(HttpHeader::fieldLine(String(name), String(value)), 6005, nullptr);
    }
    auto request = Vimu::HttpRequest::Get(Vimu::Url(String("http://h:1/")));
    EXPECT_VIMU_ERROR(request->setOption(String("Cookie"), String("a\r\nb")), 6005, nullptr);
    EXPECT_TRUE(request->request().opts().empty());
}

TEST(HttpHeader, RequestTargetKeepsTheLeadingSlashAndTheQuery)
{
    struct Case {
        const char* url;
        const char* target;
    } const cases[] = {
        {"http://h:1", "/"},
        {"http://h:1/", "/"},
        {"http://h:1/RPC2", "/RPC2"},
        {"http://h:1/a/b?x=1&y=%20", "/a/b?x=1&y=%20"},
        {"http://h:1/caf\xC3\xA9 x", "/caf%C3%A9%20x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(text(HttpHeaderRequest::requestTarget(Vimu::Url(String(c.url)))), c.target);
    }
    Vimu::Url changed(String("http://h:1/a?k=v"));
    changed.setResource(String("b"));
    EXPECT_EQ(text(HttpHeaderRequest::requestTarget(changed)), "/b?k=v");
    EXPECT_VIMU_ERROR(HttpHeaderRequest::requestTarget(Vimu::Url(String("http://h:1/a\r\nX: 1"))), 6005, nullptr);
}

TEST(HttpHeader, DatesHaveTheTwoDigitDayThatHttpRequires)
{
    struct Case {
        int year, month, day, hour, minute, second;
        const char* expected;
    };
    const Case cases[] = {
        {2024, 2, 7, 9, 5, 3, "Wed, 07 Feb 2024 09:05:03 GMT"},
        {2024, 2, 17, 23, 59, 59, "Sat, 17 Feb 2024 23:59:59 GMT"},
        {1999, 12, 31, 0, 0, 0, "Fri, 31 Dec 1999 00:00:00 GMT"},
    };
    for (const Case& c : cases) {
        const Vimu::DateTime reading(Vimu::Date(c.year, static_cast<Vimu::Date::Month>(c.month), c.day),
                                     Vimu::Time(c.hour, c.minute, c.second, 0));
        EXPECT_EQ(text(HttpHeader::dateText(Vimu::TimeStamp(reading, true))), c.expected);
    }
    // Every other use keeps the library's Internet form, whose day is a plain number.
    const Vimu::DateTime seventh(Vimu::Date(2024, static_cast<Vimu::Date::Month>(2), 7), Vimu::Time(9, 5, 3, 0));
    EXPECT_EQ(text(seventh.asString(Vimu::InternetTime)), "Wed, 7 Feb 2024 09:05:03 GMT");
    EXPECT_VIMU_ERROR(HttpHeader::dateText(Vimu::TimeStamp()), 6005, "HttpHeader::dateText: null time stamp");
}
