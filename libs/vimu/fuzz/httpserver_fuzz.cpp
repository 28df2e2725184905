// Whole request streams to one HTTP server connection on a network thread: requests with and
// without bodies (by length or in chunks, whatever their method), bodies that themselves
// look like requests, and hostile bytes after them. Each request must be answered once, in
// order, with its own body intact; no request may be made out of another's body, and the
// connection must end when the peer has said all.
//
// Input: a list of requests, each one control byte and its body.
//   control & 3: 0 GET, 1 GET with a Content-Length body, 2 POST with a Content-Length body,
//                3 POST in chunks of (control >> 3) + 1 bytes; bit 2 makes a POST a PUT.
//   then (kinds 1-3) a length byte and as many body bytes.
//   control 0xFF: the rest of the input follows the requests as it is.
#include <vimu/httpserver.h>
#include <vimu/netparams.h>
#include <vimu/netsocket.h>
#include <vimu/netthread.h>
#include <vimu/vimu.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string summary(const std::string& target, const std::string& body)
{
    std::uint32_t sum = 2166136261u;
    for (const unsigned char c : body)
        sum = (sum ^ c) * 16777619u;
    return target + ":" + std::to_string(body.size()) + ":" + std::to_string(sum);
}

// GET: its target; POST and PUT: target, length and checksum of the body it received.
class Server : public Vimu::HttpServerConnection {
public:
    explicit Server(const Vimu::NetParams::Connection& params) : HttpServerConnection(params) {}

    void adopt(const InternalRef& record) { setInternal(record); }

    void doGET(Vimu::HttpHeaderRequest& r, bool) override { answer(r, target(r)); }
    void doPOST(Vimu::HttpHeaderRequest&) override { zBody.clear(); }
    void doPUT(Vimu::HttpHeaderRequest&) override { zBody.clear(); }
    void doPOSTData(Vimu::HttpHeaderRequest& r, const Bytes& piece) override
    {
        zBody.append(piece.constData(), static_cast<std::size_t>(piece.length()));
        if (r.bodyReceived())
            answer(r, summary(target(r), zBody));
    }
    void doTick(Vimu::HttpHeaderRequest&) override {}
    void onSessionError(Spot, const Vimu::Error&) override {}
    void onPlugged() override {}
    void onUnplugged(bool) override {}

private:
    static std::string target(const Vimu::HttpHeaderRequest& r)
    {
        const Vimu::String& t = r.target();
        return std::string(reinterpret_cast<const char*>(t.constData()), t.size().bytes());
    }
    void answer(Vimu::HttpHeaderRequest& r, const std::string& body)
    {
        httpSend(httpHead(r.version(), 200, Vimu::String("OK"), static_cast<long long>(body.size()), r.closeConn()) +
                 Vimu::String("\r\n"));
        httpSend(body.data(), static_cast<int>(body.size()));
        r.setStatusCompleted();
    }

    std::string zBody;
};

// Builds the stream from the input and the answers it must bring.
void compose(const std::uint8_t* data, std::size_t size, std::string& stream, std::vector<std::string>& expected)
{
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t control = data[at++];
        if (control == 0xFF) {
            stream.append(reinterpret_cast<const char*>(data + at), size - at);
            return;
        }
        const std::string target = "/r" + std::to_string(expected.size());
        const int kind = control & 3;
        const bool put = (control & 4) != 0;
        std::string body;
        if (kind != 0) {
            const std::size_t length = at < size ? data[at++] : 0;
            const std::size_t take = length < size - at ? length : size - at;
            body.assign(reinterpret_cast<const char*>(data + at), take);
            at += take;
        }
        const char* method = kind < 2 ? "GET" : (put ? "PUT" : "POST");
        stream += std::string(method) + " " + target + " HTTP/1.1\r\nHost: fuzz\r\nConnection: keep-alive\r\n";
        if (kind == 3) {
            stream += "Transfer-Encoding: chunked\r\n\r\n";
            const std::size_t piece = static_cast<std::size_t>(control >> 3) + 1;
            char size[16];
            for (std::size_t from = 0; from < body.size(); from += piece) {
                const std::size_t n = body.size() - from < piece ? body.size() - from : piece;
                std::snprintf(size, sizeof size, "%zx\r\n", n);
                stream += size + body.substr(from, n) + "\r\n";
            }
            stream += "0\r\n\r\n";
        } else {
            if (kind != 0)
                stream += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            stream += "\r\n" + body;
        }
        expected.push_back(kind < 2 ? target : summary(target, body));
    }
}

// Writes the stream, half-closes and reads what comes back until the server closes.
std::string converse(int fd, const std::string& stream)
{
    std::string received;
    std::size_t written = 0;
    bool halfClosed = false;
    for (int idle = 0; idle < 100;) {
        if (written == stream.size() && !halfClosed) {
            ::shutdown(fd, SHUT_WR);
            halfClosed = true;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (halfClosed ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, 100) <= 0) {
            ++idle;
            continue;
        }
        if (p.revents & POLLOUT) {
            const ssize_t n = ::send(fd, stream.data() + written, stream.size() - written, MSG_NOSIGNAL);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            else
                written = stream.size(); // the server has closed: it reads no more
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return received;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Ten seconds without a word after the peer said all: the connection hangs.
    std::abort();
}

// The next answer's body, or false when no complete answer follows at `at`.
bool nextAnswer(const std::string& in, std::size_t& at, int& status, std::string& body)
{
    const std::size_t end = in.find("\r\n\r\n", at);
    if (end == std::string::npos || in.compare(at, 9, "HTTP/1.1 ") != 0)
        return false;
    status = std::atoi(in.c_str() + at + 9);
    const std::string head = in.substr(at, end - at);
    std::size_t length = 0;
    const std::size_t field = head.find("\r\nContent-Length: ");
    if (field != std::string::npos)
        length = std::strtoul(head.c_str() + field + 18, nullptr, 10);
    if (end + 4 + length > in.size())
        return false;
    body = in.substr(end + 4, length);
    at = end + 4 + length;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Vimu::NetThread* const thread = [] {
        Vimu::init();
        // Lives as long as the process: the inputs come one after the other to this thread.
        return new Vimu::NetThread(Vimu::String("httpFuzz"));
    }();

    std::string stream;
    std::vector<std::string> expected;
    compose(data, size, stream, expected);
    const bool hostileTail = size > 0 && std::memchr(data, 0xFF, size) != nullptr;

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    auto* server = new Server(Vimu::NetParams::Connection());
    try {
        server->adopt(Vimu::NetSocket::InternalRef(new Vimu::NetSocket::SocketInternal(
            fds[0], Vimu::IpAddr(), Vimu::NetParams::HBAList::accessAny, Vimu::NetParams::SocketConst(),
            server->params(), false, 0)));
    } catch (const Vimu::Error&) {
        ::close(fds[0]);
        ::close(fds[1]);
        delete server;
        return 0;
    }
    try {
        thread->attach(server); // the thread owns it from here, and closes its socket
    } catch (const Vimu::Error&) {
        std::abort();
    }
    const std::string answers = converse(fds[1], stream);
    ::close(fds[1]);

    std::size_t at = 0;
    for (const std::string& want : expected) {
        int status = 0;
        std::string body;
        if (!nextAnswer(answers, at, status, body) || status != 200 || body != want) {
            std::fprintf(stderr, "wanted an answer with %s; the connection answered:\n%s\n", want.c_str(),
                         answers.c_str());
            std::abort();
        }
    }
    // Without hostile bytes, nothing may follow: an extra answer was made out of a body.
    if (!hostileTail && at != answers.size()) {
        std::fprintf(stderr, "answers beyond the requests:\n%s\n", answers.c_str() + at);
        std::abort();
    }
    return 0;
}
