// The HTTP file API of the agent's HTTP gate: GET and HEAD of catalog files by content hash
// (with byte ranges, 304 answers and an ETag) and of the version document; POST of form
// uploads into the upload folder and PUT of raw bodies into the catalog.
//
//     GET /?hash=<64 hex digits or 44 Base64Alt characters>      Range: bytes=100-
//     GET /?get=version
//     PUT /proj/a.bin  (Content-Type: application/octet-stream, Unid: <universe or -key>)
//
// Failures answer with their code as status and close the connection.
#pragma once

#include "endpoints/downloadrequest.h"
#include "endpoints/httpupload.h"

#include <vimu/httpserver.h>
#include <vimu/netacceptor.h>
#include <vimu/tcrypt.h>
#include <vimu/url.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Durnavel {

class Acceptor;
class xHttpServer;

// What a GET asks for, from its query.
struct GetTarget {
    tcrypt::Hash hash;
    ThumbMode kind = tmDownloadHttp;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The root path of get=image, decoded; empty when none.
    Vimu::String rpath;
};
// The query argument of that name (decoded), or "" when absent.
using QueryArg = std::function<Vimu::String(const char* name)>;
// 400 for a bad kind, hash or size argument; 403 for an rpath with another kind than
// "image".
GetTarget parseGetTarget(const QueryArg& arg);

// A Range field: "bytes=<first>-[<last>]" or the suffix form "bytes=-<count>".
struct RangeSpec {
    bool suffix = false;
    std::int64_t first = 0;
    // -1: to the end.
    std::int64_t last = -1;
};
// Errors with the texts "range.indexOf('=')", "!bytes", "range.indexOf('-')".
RangeSpec parseRange(const Vimu::String& field);
// The byte range [start, stop) of content of `size`; false when it starts past the end.
bool applyRange(const RangeSpec& range, std::int64_t size, std::int64_t& start, std::int64_t& stop);

// The MIME type of a name by its extension; "application/octet-stream" when unknown.
const char* mimeTypeOf(const Vimu::String& name);
// The content-disposition line of a download named `name`: a plain filename without
// quotes or control characters, and the whole UTF-8 name as filename* (RFC 6266).
Vimu::String contentDispositionLine(const Vimu::String& name);

class HttpIO : public Vimu::HttpServerConnection {
public:
    HttpIO(Acceptor& acceptor, const Vimu::NetParams::Connection& params);
    ~HttpIO() override;

    Vimu::String httpHead(int minorVersion, int statusCode, const Vimu::String& reason, long long contentLength,
                          bool close) override;
    void doGET(Vimu::HttpHeaderRequest& request, bool headOnly) override;
    void doPOST(Vimu::HttpHeaderRequest& request) override;
    void doPUT(Vimu::HttpHeaderRequest& request) override;
    void doPOSTData(Vimu::HttpHeaderRequest& request, const Bytes& piece) override;
    void doTick(Vimu::HttpHeaderRequest& request) override;
    int verboseLevel() const override;
    // The storage key travels in "Unid".
    bool isSecretField(const Vimu::String& name) const override;

    void onSessionError(Spot spot, const Vimu::Error& error) override;
    void onPlugged() override;
    void onUnplugged(bool byPeer) override;

private:
    // The universe of an upload from its "Unid" field: 403 refused, 507 over its quota.
    std::int32_t zUploadUnid(const Vimu::HttpHeaderRequest& request) const;
    void zAnswerNotModified(Vimu::HttpHeaderRequest& request, DownloadRequest& download);

    Acceptor& zAcceptor;
    const xHttpServer& zConf;
    std::shared_ptr<DownloadRequest> zDownload;
    std::unique_ptr<HttpUpload> zUpload;
};

// The HTTP gate: every accepted socket becomes an HttpIO.
class HttpPort : public Vimu::NetInstantAcceptorPort {
public:
    explicit HttpPort(Acceptor& owner);
    Vimu::NetConnection* createConnection(const Vimu::NetParams::Connection& params) override;
    void onError(Spot spot, const Vimu::Error& error) override;

private:
    Acceptor& zOwner;
};

} // namespace Durnavel
