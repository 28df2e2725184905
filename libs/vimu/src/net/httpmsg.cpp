// HTTP message heads and bodies as they arrive, and the raw-stream connection under the HTTP
// client and server.
#include <vimu/http.h>

#include <vimu/netsend.h>
#include <vimu/strcur.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace Vimu {

namespace {

constexpr std::string_view kCrLf("\r\n", 2);

std::string_view viewOf(const HttpHeader::Bytes& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.length()));
}

std::string_view viewOf(const String& text)
{
    return text.isEmpty() ? std::string_view()
                          : std::string_view(reinterpret_cast<const char*>(text.constData()),
                                             static_cast<std::size_t>(text.size().bytes()));
}

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool wellFormed(std::string_view s)
{
    if (s.find('\0') != std::string_view::npos)
        return false;
    try {
        return Internal::checkUTf8(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    } catch (const Error&) {
        return false;
    }
}

// Head text the way a String holds it; anything that is not UTF-8 (or holds a zero byte)
// is refused as a malformed head rather than cut short silently.
String headText(std::string_view s)
{
    if (s.empty())
        return String("");
    if (!wellFormed(s))
        throw Error(400, "Bad header format: not UTF-8 text");
    return String(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

// A field value: UTF-8 as it is, any other byte above 0x7F read as Latin-1 (HTTP allows
// such bytes in values). Zero bytes and other controls but tab are refused.
String fieldValue(std::string_view s)
{
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F)
            throw Error(400, "Bad header format: control character in a field value");
    }
    if (wellFormed(s))
        return headText(s);
    std::string utf8;
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return headText(utf8);
}

// For error texts only: peer bytes that are not text become "?".
String printable(std::string_view s)
{
    if (wellFormed(s))
        return headText(s);
    std::string out(s);
    for (char& c : out)
        if (c == '\0' || static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return String(out.c_str());
}

bool sameCaseless(const String& a, const char* b) { return a.compare(String(b), false) == 0; }

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The declared body length: digits only, so "-1" or "1e3" cannot slip through as a length.
std::int64_t declaredLength(const String& value)
{
    const std::string_view digits = viewOf(value);
    std::int64_t n = 0;
    if (digits.empty() || digits.size() > 18)
        throw Error(400, String("Bad Content-Length: ") + value);
    for (const char c : digits) {
        if (c < '0' || c > '9')
            throw Error(400, String("Bad Content-Length: ") + value);
        n = n * 10 + (c - '0');
    }
    return n;
}

// Appends the receiver's next line (through its "\n"), or all it holds, to `to`.
void takeLine(NetReceiver& in, HttpHeader::Bytes& to, int limit, int errorCode, const char* errorText)
{
    const int remain = in.remainSize();
    const char* start = in.data()->constData() + in.pos();
    const void* lf = std::memchr(start, '\n', static_cast<std::size_t>(remain));
    const int take = lf ? static_cast<int>(static_cast<const char*>(lf) - start) + 1 : remain;
    if (to.length() + take > limit)
        throw Error(errorCode, errorText);
    to.append(in.zGetData(take), take);
}

bool isTokenChar(unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

} // namespace

// ---- HttpHeader ----

HttpHeader::HttpHeader()
    : zVersion(0),
      zStarted(false),
      zHeaderReceived(false),
      zBodyReceived(false),
      zChunkSize(-2),
      zReceivedCount(0)
{
}

HttpHeader::~HttpHeader() = default;

bool HttpHeader::transferChunked() const
{
    return sameCaseless(lval(zOptions, String("Transfer-Encoding"), String("")), "chunked");
}

bool HttpHeader::closeConn() const
{
    return !sameCaseless(lval(zOptions, String("Connection"), String("close")), "keep-alive");
}

String HttpHeader::opt(const String& name, const String& fallback) const { return lval(zOptions, name, fallback); }

HttpHeader& HttpHeader::setOption(const String& name, const String& value)
{
    zOptions[name] = value;
    return *this;
}

String HttpHeader::lval(const Options& options, const String& name, const String& fallback)
{
    const auto it = options.find(name);
    if (it != options.end())
        return it->second;
    if (fallback.isNull())
        throw Error(400, String("argument is not specified: ") + name);
    return fallback;
}

bool HttpHeader::headerIncome(NetReceiver& in)
{
    if (zHeaderReceived || in.remainSize() <= 0)
        return zHeaderReceived;
    takeLine(in, zHeaderText, maxHeadSize, 431, "HTTP head too large");
    // Empty lines before the first line are ignored, as HTTP asks of a server.
    if (!zStarted && (zHeaderText == Bytes("\r\n", 2) || zHeaderText == Bytes("\n", 1))) {
        zHeaderText.clear();
        return false;
    }
    const std::string_view head = viewOf(zHeaderText);
    if (head.size() >= 4 && head.substr(head.size() - 4) == "\r\n\r\n") {
        zHeaderReceived = true;
        parseHead();
    }
    return zHeaderReceived;
}

void HttpHeader::parseHead()
{
    const std::string_view head = viewOf(zHeaderText);
    const std::size_t firstEnd = head.find(kCrLf);
    const std::string_view first = head.substr(0, firstEnd);
    const bool brokenLine = first.find_first_of("\r\n") != std::string_view::npos;

    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t blank = first.find(' ', from);
        pieces.push_back(first.substr(from, blank == std::string_view::npos ? std::string_view::npos : blank - from));
        if (blank == std::string_view::npos)
            break;
        from = blank + 1;
    }
    if (brokenLine || !firstLineParts(pieces.size())) {
        String line = printable(first.substr(0, std::min<std::size_t>(first.size(), 1024)));
        if (line.size().chars() > 256)
            line = line.left(256) + String("...");
        throw Error(badFirstLineCode(), String("Bad HTTP request: ") + line);
    }

    for (std::size_t pos = firstEnd + 2;;) {
        const std::size_t end = head.find(kCrLf, pos);
        const std::string_view line = head.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        // A lone CR or LF inside a line would let a field carry a line of its own.
        if (colon == std::string_view::npos || line.find_first_of("\r\n") != std::string_view::npos)
            throw Error(400, String("Bad header format: ") + printable(line));
        const String name = headText(trimmed(line.substr(0, colon)));
        const String value = fieldValue(trimmed(line.substr(colon + 1)));
        // The first of a repeated name wins; the body's length must not be read two ways.
        const auto [at, added] = zOptions.emplace(name, value);
        if (!added && (sameCaseless(name, "Transfer-Encoding") || (sameCaseless(name, "Content-Length") && at->second != value)))
            throw Error(400, String("Conflicting ") + name + String(" fields"));
    }

    std::vector<String> parts;
    parts.reserve(pieces.size());
    for (const std::string_view piece : pieces)
        parts.push_back(headText(piece));
    parseHeaderURL(parts);

    // A declared empty body is complete now: nothing would ever come to complete it later.
    if (!zBodyReceived && !transferChunked()) {
        const auto length = zOptions.find(String("Content-Length"));
        if (length != zOptions.end() && declaredLength(length->second) == 0)
            zBodyReceived = true;
    }
}

int HttpHeader::versionOf(const String& text)
{
    const std::string_view s = viewOf(text);
    const std::size_t at = s.find("HTTP/");
    bool ok = false;
    const double number = headText(s.substr(at + 5)).asDouble(&ok);
    return ok && number > 1.099 ? 1 : 0;
}

int HttpHeader::availableBodySize(NetReceiver& in)
{
    if (zBodyReceived || in.remainSize() <= 0)
        return 0;
    const bool chunked = transferChunked();
    if (chunked && zChunkSize < 0) {
        takeLine(in, zChunkLine, maxChunkLine, 400, "Bad chunk size line");
        std::string_view line = viewOf(zChunkLine);
        if (line.size() < 2 || line.substr(line.size() - 2) != kCrLf)
            return 0;
        line = trimmed(line.substr(0, line.size() - 2));
        // Chunk extensions carry nothing we use.
        line = trimmed(line.substr(0, line.find(';')));
        std::int64_t size = 0;
        if (line.empty() || line.size() > 15)
            throw Error(400, String("Bad chunk size: ") + printable(line));
        for (const char c : line) {
            const int digit = hexValue(c);
            if (digit < 0)
                throw Error(400, String("Bad chunk size: ") + printable(line));
            size = size * 16 + digit;
        }
        zChunkSize = size;
        zReceivedCount = 0;
        return 0;
    }

    const std::int64_t target = chunked ? zChunkSize : declaredLength(opt(String("Content-Length"), String()));
    const int remain = in.remainSize();
    if (zReceivedCount < target) {
        const std::int64_t n = std::min<std::int64_t>({remain, target - zReceivedCount, INT_MAX});
        zReceivedCount += n;
        if (!chunked && zReceivedCount >= target)
            zBodyReceived = true;
        return static_cast<int>(n);
    }
    if (!chunked) {
        zBodyReceived = true;
        return 0;
    }

    // The line end behind the chunk's data: framing, not body.
    const int take = static_cast<int>(std::min<std::int64_t>(remain, 2 + target - zReceivedCount));
    const char* bytes = in.zGetData(take);
    for (int i = 0; i < take; ++i)
        if (bytes[i] != kCrLf[static_cast<std::size_t>(zReceivedCount - target + i)])
            throw Error(400, "Bad chunk end");
    zReceivedCount += take;
    if (zReceivedCount == target + 2) {
        if (target == 0)
            zBodyReceived = true;
        zChunkSize = -1;
        zReceivedCount = 0;
        zChunkLine.clear();
    }
    return 0;
}

String HttpHeader::dateText(const TimeStamp& stamp)
{
    // The day always has two digits here: HTTP's fixed-length date form asks for them,
    // while the library's general Internet form writes the day as a plain number.
    static const char* const weekDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (stamp.isNull())
        throw errInvalidArgument("HttpHeader::dateText: null time stamp");
    const DateTime utc = stamp.utc();
    const int month = static_cast<int>(utc.month());
    if (month < 1 || month > 12)
        throw errInvalidArgument("HttpHeader::dateText: wrong time");
    return String("%1, %2 %3 %4 %5:%6:%7 GMT")
        .a(String(weekDays[utc.weekDay()]))
        .a(utc.day(), "%02d")
        .a(String(months[month - 1]))
        .a(utc.year(), "%04d")
        .a(utc.hour(), "%02d")
        .a(utc.minute(), "%02d")
        .a(utc.second(), "%02d");
}

String HttpHeader::fieldLine(const String& name, const String& value)
{
    const std::string_view n = viewOf(name);
    const std::string_view v = viewOf(value);
    bool good = !n.empty() && std::all_of(n.begin(), n.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
    good = good && v.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    if (!good)
        throw Error(Error::codeInvalidArgument, String("Bad HTTP header field: ") + printable(n.substr(0, 256)));
    String line = name;
    line << ": " << value << "\r\n";
    return line;
}

// ---- HttpHeaderRequest ----

HttpHeaderRequest::HttpHeaderRequest()
    : zMethod(methodNone), zCompleted(false), zNeedOnTickCall(false), zAllowedRequestQueue(false)
{
}

HttpHeaderRequest::HttpHeaderRequest(const Url& url, Method method)
    : zUrl(url),
      zMethod(method),
      zCompleted(false),
      zNeedOnTickCall(false),
      zAllowedRequestQueue(false),
      zArgs(url.args())
{
    setVersion(1);
}

String HttpHeaderRequest::arg(const String& name, const String& fallback) const
{
    const auto it = zArgs.find(name);
    return it != zArgs.end() ? it->second : fallback;
}

void HttpHeaderRequest::parseHeaderURL(const std::vector<String>& parts)
{
    static const char* const words[] = {"GET", "HEAD", "OPTIONS", "POST", "PUT"};
    for (int i = 0; i < 5; ++i)
        if (parts[0] == String(words[i]))
            zMethod = static_cast<Method>(i + 1);
    parseTarget(parts[1]);
    if (!parts[2].contains(String("HTTP/")))
        throw Error(400, "Invalid HTTP version info");
    setVersion(versionOf(parts[2]));
    if (opt(String("User-Agent"), String("")).contains(String("MiniRedir")))
        throw Error(418, "I'm a teapot");
    // A request says when it has a body; without either field it has none. A body whose
    // end could be read two ways (by its length and by its chunks), or by a coding we do
    // not know, is refused: the bytes behind it would be read as the next request.
    const bool hasLength = opts().find(String("Content-Length")) != opts().end();
    if (opts().find(String("Transfer-Encoding")) != opts().end()) {
        if (hasLength)
            throw Error(400, "Content-Length beside Transfer-Encoding");
        if (!transferChunked())
            throw Error(501, "Unsupported transfer coding");
    } else if (!hasLength) {
        setNoBody();
    }
}

void HttpHeaderRequest::parseTarget(const String& target)
{
    zTarget = target;
    std::string_view t = viewOf(target);
    if (t.empty())
        throw Error(400, "Bad request target: empty");
    // An absolute target names the host too; only its path and query matter here.
    if (!t.empty() && t.front() != '/' && t != "*") {
        const std::size_t scheme = t.find("://");
        if (scheme == std::string_view::npos)
            throw Error(400, String("Bad request target: ") + target);
        t.remove_prefix(scheme + 3);
        const std::size_t pathStart = t.find_first_of("/?");
        t = pathStart == std::string_view::npos ? std::string_view("/") : t.substr(pathStart);
    }
    const std::size_t mark = t.find('?');
    const std::string_view path = t.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : t.substr(mark + 1);

    // Split first, decode each part after: an encoded "?", "&" or "=" stays data. A zero
    // byte has no place in a name or a value.
    for (const std::string_view part : {path, query})
        for (std::size_t at = part.find('%'); at != std::string_view::npos; at = part.find('%', at + 1))
            if (part.size() > at + 2 && part[at + 1] == '0' && part[at + 2] == '0')
                throw Error(400, "Bad request target: encoded zero byte");
    auto decoded = [](std::string_view raw) {
        try {
            return Url::urlDecode(headText(raw));
        } catch (const Error& e) {
            throw Error(400, e.msg().isEmpty() ? String("Bad URL encode format") : e.msg());
        }
    };

    Url url;
    if (!query.empty())
        url = Url(String("http://h?") + headText(query));
    Url::Args args;
    for (const auto& [name, value] : url.args())
        args.emplace(decoded(viewOf(name)), decoded(viewOf(value)));
    String resource = path.size() > 1 ? decoded(path.substr(1)) : String("/");
    if (resource.isEmpty())
        resource = String("/");
    url.setProtocl(String());
    url.setHost(opt(String("Host"), String("")));
    url.setResource(resource);
    zUrl = url;
    zArgs = std::move(args);
}

String HttpHeaderRequest::requestTarget(const Url& url)
{
    std::string raw(viewOf(url.resource()));
    if (raw.empty() || raw.front() != '/')
        raw.insert(raw.begin(), '/');

    String query;
    try {
        const std::string_view text = viewOf(url.asStr());
        const std::size_t scheme = text.find("://");
        const std::size_t mark = text.find('?', scheme == std::string_view::npos ? 0 : scheme + 3);
        if (mark != std::string_view::npos)
            query = headText(text.substr(mark + 1));
    } catch (const Error&) {
        // A URL changed by a setter keeps only its parts: write its arguments back.
        for (const auto& [name, value] : url.args()) {
            if (!query.isEmpty())
                query << "&";
            query << name << "=" << value;
        }
    }
    if (!query.isEmpty())
        raw.append("?").append(viewOf(query));

    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : raw) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            throw Error(Error::codeInvalidArgument, "Bad request target: control character");
        if (c == ' ' || c >= 0x80) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += ch;
        }
    }
    return String(out.c_str());
}

// ---- HttpHeaderResponse ----

HttpHeaderResponse::HttpHeaderResponse() : zStatusCode(0) {}

void HttpHeaderResponse::parseHeaderURL(const std::vector<String>& parts)
{
    if (!parts[0].contains(String("HTTP/")))
        throw Error(1, "Invalid HTTP version info");
    setVersion(versionOf(parts[0]));
    bool ok = false;
    zStatusCode = parts[1].asInt(&ok);
    if (!ok)
        throw Error(1, String("Bad HTTP status: ") + parts[1]);
}

// ---- HttpConnection ----

HttpConnection::HttpConnection(const NetParams::Connection& params, bool deleteOnDetach)
    : NetConnection(deleteOnDetach, false, params)
{
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::httpSend(const char* data, int length) { rawSend(data, length, sendRaw); }

void HttpConnection::httpSend(const String& text)
{
    if (!text.isEmpty())
        httpSend(reinterpret_cast<const char*>(text.constData()), text.size().bytes());
}

void HttpConnection::onConnect(bool)
{
    zPeerName = peerAddress().asStr();
    onPlugged();
}

void HttpConnection::onDisconnect(bool byPeer)
{
    onUnplugged(byPeer);
    if (byPeer)
        throw Error(Error::codeNoError);
}

void HttpConnection::onError(Spot spot, const Error& error) { onSessionError(spot, error); }

void HttpConnection::onAttach() {}
void HttpConnection::onDetach() {}
void HttpConnection::onMessage(const Queue::Msg&) {}
void HttpConnection::onExternalEvent(unsigned) {}

} // namespace Vimu
