#include "endpoints/httpio.h"

#include "catalog/catalog.h"
#include "config/durnaconfig.h"
#include "endpoints/acceptor.h"
#include "media/mediaman.h"

#include <vimu/binbase.h>
#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/log.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

std::string plain(const String& text) { return text.isNull() ? std::string() : std::string(text.utf8()); }

// A decimal integer; `fallback` for anything that is not one.
long long decimal(const String& text, long long fallback)
{
    const std::string digits = plain(text);
    if (digits.empty())
        return fallback;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    if (end == digits.c_str() || *end != '\0' || errno == ERANGE)
        return fallback;
    return value;
}

Error logged(int code, const char* text, const String& given = String())
{
    Error error(code, text);
    if (!given.isNull())
        error << given;
    Vimu::printDebug(1, error.msg());
    return error;
}

} // namespace

// ---- The request grammar ----

GetTarget parseGetTarget(const QueryArg& arg)
{
    GetTarget target;
    const String rpath = arg("rpath");
    if (!rpath.isEmpty()) {
        const std::string coded = plain(rpath);
        std::string bytes(coded.size(), '\0');
        const int n = Vimu::binImport(Vimu::Base64Alt, bytes.data(), static_cast<int>(bytes.size()), coded.data(),
                                      static_cast<int>(coded.size()));
        target.rpath = String::fromUtf8(bytes.data(), n);
    }
    const String get = arg("get");
    if (!get.isEmpty()) {
        static const struct {
            const char* word;
            ThumbMode kind;
        } kinds[] = {{"thumb", tmGetThumb},   {"image", tmGenThumbNew}, {"video", tmVideoThumb},
                     {"vinfo", tmVideoInfo},  {"info", tmMediaInfo},    {"version", tmVersion}};
        const std::string word = plain(get);
        const auto it = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return word == k.word; });
        if (it == std::end(kinds))
            throw logged(400, "Invalid 'get' mode", get);
        target.kind = it->kind;
    } else {
        const long long thumb = decimal(arg("thumb"), 0);
        if (thumb > 3 || thumb < 0)
            throw logged(400, "Invalid thumb mode", arg("thumb"));
        target.kind = static_cast<ThumbMode>(thumb);
    }
    if (!target.rpath.isEmpty() && target.kind != tmGenThumbNew)
        throw Error(403, "You may GET files by RPath only in tmGenThumbNew");
    if (target.kind != tmVersion) {
        const String hash = arg("hash");
        if (!hash.isEmpty()) {
            if (!target.rpath.isEmpty())
                throw logged(400, "Both Hash and RPath is specified");
            const int length = hash.size().chars();
            try {
                if (length == 64)
                    target.hash = tcrypt::Hash(hash, Vimu::Base16);
                else if (length == 44)
                    target.hash = tcrypt::Hash(hash, Vimu::Base64Alt);
                else
                    throw Error(400, "Hash is bad");
            } catch (const Error&) {
                throw logged(400, "Hash is bad", hash);
            }
        } else if (target.rpath.isEmpty()) {
            throw logged(400, "Neither Hash nor RPath is specified");
        }
    }
    const long long width = decimal(arg("width"), 0);
    const long long height = decimal(arg("height"), 0);
    if (width < 0 || height < 0 || width > 65535 || height > 65535)
        throw logged(400, "Bad 'width'/'height' argument");
    target.width = static_cast<std::int32_t>(width);
    target.height = static_cast<std::int32_t>(height);
    if (target.kind == tmGetThumb && (target.width != 0 || target.height != 0))
        throw Error(400, "Direct-thumb mode not supports 'width'/'height' argument");
    return target;
}

RangeSpec parseRange(const String& field)
{
    const std::string text = plain(field);
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw Error(Error::codeInvalidArgument, "range.indexOf('=')");
    if (text.substr(0, equals).find("bytes") == std::string::npos)
        throw Error(Error::codeInvalidArgument, "!bytes");
    const std::size_t minus = text.find('-', equals);
    if (minus == std::string::npos)
        throw Error(Error::codeInvalidArgument, "range.indexOf('-')");
    const auto number = [](const std::string& digits) {
        std::size_t first = digits.find_first_not_of(' ');
        std::size_t last = digits.find_last_not_of(' ');
        const std::string trimmed = first == std::string::npos ? std::string() : digits.substr(first, last - first + 1);
        if (trimmed.empty() || trimmed.size() > 18 ||
            !std::all_of(trimmed.begin(), trimmed.end(), [](unsigned char ch) { return std::isdigit(ch); }))
            return -1LL;
        return std::atoll(trimmed.c_str());
    };
    const std::string before = text.substr(equals + 1, minus - equals - 1);
    const std::string after = text.substr(minus + 1);
    RangeSpec range;
    const bool noFirst = before.find_first_not_of(' ') == std::string::npos;
    const bool noLast = after.find_first_not_of(' ') == std::string::npos;
    if (noFirst) {
        // "bytes=-500": the last 500 bytes.
        range.suffix = true;
        range.last = number(after);
        if (range.last < 0)
            throw Error(Error::codeInvalidArgument, "range suffix");
        return range;
    }
    range.first = number(before);
    if (range.first < 0)
        throw Error(Error::codeInvalidArgument, "range first byte");
    range.last = noLast ? -1 : number(after);
    if (!noLast && range.last < 0)
        throw Error(Error::codeInvalidArgument, "range last byte");
    return range;
}

bool applyRange(const RangeSpec& range, std::int64_t size, std::int64_t& start, std::int64_t& stop)
{
    if (range.suffix) {
        if (range.last == 0)
            return false;
        start = std::max<std::int64_t>(size - range.last, 0);
        stop = -1;
        return true;
    }
    if (range.first >= size && !(range.first == 0 && size == 0))
        return false;
    start = range.first;
    // A last byte past the end means the end.
    stop = range.last < 0 || range.last < range.first || range.last >= size ? -1 : range.last + 1;
    return true;
}

const char* mimeTypeOf(const String& name)
{
    static const struct {
        const char* ext;
        const char* type;
    } types[] = {{"json", "application/json"}, {"pdf", "application/pdf"},  {"zip", "application/zip"},
                 {"mp3", "audio/mpeg"},        {"ogg", "audio/ogg"},        {"wav", "audio/vnd.wave"},
                 {"gif", "image/gif"},         {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
                 {"png", "image/png"},         {"tif", "image/tiff"},       {"tiff", "image/tiff"},
                 {"htm", "text/html"},         {"html", "text/html"},       {"txt", "text/plain"},
                 {"mpg", "video/mpeg"},        {"mp4", "video/mp4"},        {"mov", "video/quicktime"},
                 {"swf", "application/x-shockwave-flash"}};
    const std::string text = plain(name);
    const std::size_t dot = text.rfind('.');
    const std::size_t slash = text.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "application/octet-stream";
    std::string ext = text.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    for (const auto& t : types)
        if (ext == t.ext)
            return t.type;
    return "application/octet-stream";
}

String contentDispositionLine(const String& name)
{
    const std::string text = plain(name);
    std::string simple;
    std::string encoded;
    for (const unsigned char ch : text) {
        // Nothing of the name may end the field or the head, or close the quotes.
        if (ch >= 0x20 && ch != 0x7F && ch != '"' && ch != '\\')
            simple += static_cast<char>(ch);
        if (std::isalnum(ch) || std::strchr("!#$&+-.^_`|~", ch)) {
            encoded += static_cast<char>(ch);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", ch);
            encoded += escape;
        }
    }
    const std::string line =
        "content-disposition:attachment; filename=\"" + simple + "\"; filename*=UTF-8''" + encoded + "\r\n";
    return String::fromUtf8(line.data(), static_cast<int>(line.size()));
}

// ---- HttpIO ----

HttpIO::HttpIO(Acceptor& acceptor, const Vimu::NetParams::Connection& params)
    : Vimu::HttpServerConnection(params), zAcceptor(acceptor), zConf(acceptor.conf().http)
{
    std::vector<String> origins;
    for (const String& origin : zConf.allowedOrigins.xGet().split(Vimu::Char(';'), String::SkipEmptyParts))
        origins.push_back(origin.trimmed());
    setAllowedOrigins(origins);
}

HttpIO::~HttpIO()
{
    zUpload.reset();
    zDownload.reset();
}

String HttpIO::httpHead(int minorVersion, int statusCode, const String& reason, long long contentLength, bool close)
{
    String head = Vimu::HttpServerConnection::httpHead(minorVersion, statusCode, reason, contentLength, close);
    head << "Server: Durnavel/" << durnavelVersion << "\r\n";
    return head;
}

int HttpIO::verboseLevel() const { return zConf.verboseLevel.xGet(); }

bool HttpIO::isSecretField(const String& name) const
{
    return name.compare(String("Unid"), false) == 0 || Vimu::HttpServerConnection::isSecretField(name);
}

void HttpIO::onSessionError(Spot, const Error& error)
{
    if (~error && error.code() != Error::codeNetSuicide)
        Vimu::printDebug(0, peerName(), String("(!) HTTP error id: ") << String::number(connID()) << " "
                                                                       << error.formatMsg());
    suicide();
}

void HttpIO::onPlugged()
{
    Vimu::printDebug(4, peerName(), String("(+) HTTP plugged, id: ") << String::number(connID()));
}

void HttpIO::onUnplugged(bool)
{
    Vimu::printDebug(4, peerName(), String("(-) HTTP unplugged, id: ") << String::number(connID()));
}

void HttpIO::doGET(Vimu::HttpHeaderRequest& request, bool headOnly)
{
    zDownload.reset();
    if (request.url().resource() == String("favicon.ico"))
        throw Error(404, "");
    GetTarget target =
        parseGetTarget([&](const char* name) { return request.arg(String(name), String("")); });
    if (!target.rpath.isEmpty()) {
        // Thumbnails by root path: the media manager asks the storage roots for the asset's
        // content hash. Without a media manager (inside the program) there are none.
        MediaMan* media = zAcceptor.mediaMan();
        if (!media)
            throw Error(400, "MediaMan is not configurated");
        try {
            target.hash = media->contentHashOf(target.rpath);
        } catch (const Error& e) {
            if (e.code() >= 400 && e.code() <= 599)
                throw;
            throw Error(400, e.msg());
        }
    }

    RangeSpec range;
    bool ranged = false;
    const String rangeField = request.opt(String("Range"), String(""));
    if (!rangeField.isEmpty() && target.kind != tmVersion) {
        try {
            range = parseRange(rangeField);
            ranged = true;
        } catch (const Error& e) {
            Vimu::printDebug(2, e.msg() + String(" - Import file offset failed"));
        }
    }

    const String from = request.opt(String("From"), String(""));
    String description = peerName();
    if (!from.isEmpty())
        description << " - " << from;
    std::shared_ptr<DownloadRequest> download;
    try {
        download = std::make_shared<DownloadRequest>(zAcceptor, connID(), target.hash, request.target(), 0, -1,
                                                     description, target.kind, target.width, target.height, nullptr,
                                                     false);
    } catch (const Error& e) {
        Vimu::printDebug(4, String("httpGet: Hash <%1>. XCPT status: %2").a(target.hash.asStr(Vimu::Base16)).a(e.msg()));
        if (e.code() >= 400 && e.code() <= 599)
            throw;
        if (e.code() == Error::codeFileNotFound)
            throw Error(404, "not found");
        throw Error(400, e.msg());
    }
    Vimu::printDebug(5, String("httpGet: Hash <%1>. status: exists").a(target.hash.asStr(Vimu::Base16)));
    DownloadServer::FileStream& stream = download->stream();
    const std::int64_t size = stream.size();
    std::int64_t start = 0;
    std::int64_t stop = -1;
    if (ranged) {
        if (!applyRange(range, size, start, stop))
            throw Error(416, "Range Not Satisfiable");
        try {
            download->setSegment(start, stop);
        } catch (const Error& e) {
            if (e.code() != Error::codeNotSupported)
                throw;
            // A stream that cannot seek is sent whole.
            start = 0;
            stop = -1;
        }
    }
    if (stop < 0)
        stop = size;
    const std::uint64_t modified = stream.modifyTime();
    const tcrypt::Hash& hash = download->hash();

    const String since = request.opt(String("If-Modified-Since"), String(""));
    if (!since.isEmpty() && modified != 0) {
        Vimu::TimeStamp when;
        try {
            when = Vimu::TimeStamp::fromInternetStr(since);
        } catch (const Error&) {
            try {
                when = Vimu::TimeStamp::fromAsciStr(since, true);
            } catch (const Error&) {
                // Neither form: the field is ignored.
            }
        }
        if (!when.isNull() && Vimu::TimeStamp::fromFTime(static_cast<long long>(modified), true) - when <= 1.0) {
            zAnswerNotModified(request, *download);
            return;
        }
    }
    const String match = request.opt(String("If-None-Match"), String(""));
    if (start == 0 && stop == size && !match.isEmpty() && !hash.isNull()) {
        try {
            if (tcrypt::Hash(match, Vimu::Base64Alt) == hash) {
                zAnswerNotModified(request, *download);
                return;
            }
        } catch (const Error&) {
            // Not one of ours: the field is ignored.
        }
    }

    const bool partial = start != 0 || stop != size;
    String head = httpHead(request.version(), partial ? 206 : 200, String(partial ? "Partial Content" : "OK"),
                           stop - start, request.closeConn());
    if (modified != 0)
        head << "Last-Modified: "
             << Vimu::HttpHeader::dateText(Vimu::TimeStamp::fromFTime(static_cast<long long>(modified), true))
             << "\r\n";
    const String name = *stream.name();
    head << "Content-Type: " << mimeTypeOf(name) << "\r\n";
    if (target.kind == tmDownloadHttp)
        head << contentDispositionLine(stream.name().fileName(true));
    if (size >= 0 && stop >= 0) {
        head << String("Content-Range: bytes %1-%2/%3\r\n")
                    .a(static_cast<long long>(start))
                    .a(static_cast<long long>(stop - 1))
                    .a(static_cast<long long>(size));
        if (!partial && !hash.isNull() &&
            (target.kind == tmDownloadHttp || target.kind == tmGetThumb || target.kind == tmGenThumbLegacy))
            head << "ETag: " << hash.asStr(Vimu::Base64Alt) << "\r\n";
    }
    head << "\r\n";
    httpSend(head);
    if (headOnly) {
        Vimu::printDebug(3, String("httpGet: <%1>. response HEAD only").a(request.target()));
        download->setAnsweredWithoutBody();
    } else {
        zDownload = download;
    }
    request.setNeedOnTickCall(true);
}

void HttpIO::zAnswerNotModified(Vimu::HttpHeaderRequest& request, DownloadRequest& download)
{
    httpSend(httpHead(request.version(), 304, String("Not Modified"), 0, request.closeConn()) + String("\r\n"));
    download.setAnsweredWithoutBody();
    request.setStatusCompleted();
}

void HttpIO::doTick(Vimu::HttpHeaderRequest& request)
{
    if (zDownload && !zDownload->pump(*this))
        return;
    request.setNeedOnTickCall(false);
    zDownload.reset();
    request.setStatusCompleted();
}

std::int32_t HttpIO::zUploadUnid(const Vimu::HttpHeaderRequest& request) const
{
    const long long asked = decimal(request.opt(String("Unid"), String("")), 0);
    if (asked < INT32_MIN || asked > INT32_MAX)
        throw Error(403, "Upload forbidden");
    std::int32_t unid = 0;
    try {
        unid = zAcceptor.resolveUnid(static_cast<std::int32_t>(asked), true);
    } catch (const Error& e) {
        Vimu::printDebug(1, peerName(), e.formatMsg());
        throw Error(403, "Upload forbidden");
    }
    if (unid != 0) {
        try {
            zAcceptor.catalog().checkQuota(unid);
        } catch (const Error& e) {
            Vimu::printDebug(1, peerName(), e.formatMsg());
            throw Error(507, "Insufficient Storage");
        }
    }
    return unid;
}

void HttpIO::doPOST(Vimu::HttpHeaderRequest& request)
{
    zUpload.reset();
    const String root = zConf.httpUploadRoot.xGet();
    Vimu::Path folder = zAcceptor.catalog().incomingFolder();
    if (!root.isEmpty() && Vimu::Path(root).isDir())
        folder = Vimu::Path(root);
    const std::int64_t limit = zConf.httpUploadSizeLimit.xGet();
    if (limit > 0 && decimal(request.opt(String("Content-Length"), String("")), 0) > limit) {
        Vimu::printDebug(1, String("Upload size limit breached"));
        throw Error(400, "Upload size limit breached");
    }
    if (!request.opt(String("Content-Range"), String("")).isEmpty())
        throw Error(501, "Not Implemented");
    const std::string type = plain(request.opt(String("Content-Type"), String("")));
    if (type.rfind("multipart", 0) != 0)
        throw Error(501, "POST must be multiparted");
    const std::int32_t unid = zUploadUnid(request);
    const std::size_t at = type.find("boundary=");
    if (at == std::string::npos)
        throw Error(501, "'Boundary' is not found");
    std::string boundary = type.substr(at + 9);
    boundary.erase(0, boundary.find_first_not_of(" \t"));
    boundary.erase(boundary.find_last_not_of(" \t") + 1);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty() || boundary.size() > 200)
        throw Error(501, "'Boundary' is not found");
    const std::string delimiter = "--" + boundary;
    zUpload = std::make_unique<HttpUploadPost>(zAcceptor.catalog(), limit, unid, folder,
                                               String::fromUtf8(delimiter.data(), static_cast<int>(delimiter.size())));
}

void HttpIO::doPUT(Vimu::HttpHeaderRequest& request)
{
    zUpload.reset();
    if (!request.opt(String("Content-Range"), String("")).isEmpty())
        throw Error(501, "Not Implemented");
    const String length = request.opt(String("Content-Length"), String(""));
    if (length.isEmpty() || length == String("0"))
        throw Error(501, "Content-Length is zero. Will not PUT empty file");
    const std::int64_t limit = zConf.httpUploadSizeLimit.xGet();
    if (limit > 0 && decimal(length, 0) > limit) {
        Vimu::printDebug(1, String("Upload size limit breached"));
        throw Error(400, "Upload size limit breached");
    }
    if (request.opt(String("Content-Type"), String("")).asLower() != String("application/octet-stream"))
        throw Error(501, "PUT must have Content-Type: application/octet-stream");
    const std::int32_t unid = zUploadUnid(request);
    try {
        zUpload = std::make_unique<HttpUploadPut>(zAcceptor.catalog(), limit, unid, request.url().resource());
    } catch (const Error& e) {
        if (e.code() >= 400 && e.code() <= 599)
            throw;
        throw Error(403, e.msg());
    }
}

void HttpIO::doPOSTData(Vimu::HttpHeaderRequest& request, const Bytes& piece)
{
    if (!zUpload)
        throw Error(501, "Strange DATA in request");
    const bool last = request.bodyReceived();
    zUpload->onData(piece.constData(), static_cast<std::size_t>(piece.length()), last);
    if (!last)
        return;
    String body;
    for (const String& line : zUpload->replyLines())
        body << line << "\r\n";
    zUpload.reset();
    const int bodyLength = body.isNull() ? 0 : body.size().bytes();
    httpSend(httpHead(request.version(), 201, String("CREATED"), bodyLength, request.closeConn()) +
             String("Content-Type: text/plain\r\n\r\n") + body);
    request.setStatusCompleted();
}

// ---- HttpPort ----

HttpPort::HttpPort(Acceptor& owner)
    : Vimu::NetInstantAcceptorPort(String(portHttp), owner.conf().httpGate.clients_by_thread.xGet(),
                                   owner.conf().listener(owner.conf().httpGate),
                                   Vimu::NetParams::ConnectionRuntime(owner.conf().http),
                                   Vimu::NetParams::Thread(owner.conf().httpGate.thread)),
      zOwner(owner)
{
}

Vimu::NetConnection* HttpPort::createConnection(const Vimu::NetParams::Connection& params)
{
    return new HttpIO(zOwner, params);
}

void HttpPort::onError(Spot spot, const Error& error)
{
    String text = error.formatMsg();
    text << " spot: " << String::number(static_cast<int>(spot));
    Vimu::printDebug(1, String("httpPort"), text);
}

} // namespace Durnavel
