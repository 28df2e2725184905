// Load on the base library's servers over loopback: an HTTP server and a framed echo server
// on an acceptor, each beside a minimal single-threaded epoll server in this program that
// answers with the same bytes (the floor of what this machine allows). Closed-loop clients
// (each sends, waits for its answer, sends again) run at several concurrencies, with and
// without keep-alive (without: a new connection for every request or packet), and the
// requests/s and packets/s of both servers are printed side by side.
//
//   vimu_serverload_bench [seconds per measurement, default 3] [client threads, default 2]
//                         [http | framed: that server only]

#include <vimu/http.h>
#include <vimu/httpserver.h>
#include <vimu/netacceptor.h>
#include <vimu/netconnection.h>
#include <vimu/netsend.h>
#include <vimu/vimu.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kKeepRequest = "GET /hello HTTP/1.1\r\nHost: bench\r\nConnection: keep-alive\r\n\r\n";
const std::string kCloseRequest = "GET /hello HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n";
const std::string kPacket = [] {
    std::string p("\x01\xff\xee\xee", 4);
    const std::int32_t length = 56;
    p.append(reinterpret_cast<const char*>(&length), 4);
    p.append(56, 'p');
    return p;
}();

// ---- The servers under test ----

class HelloConnection : public Vimu::HttpServerConnection {
public:
    using HttpServerConnection::HttpServerConnection;
    void doGET(Vimu::HttpHeaderRequest& r, bool headOnly) override
    {
        httpSend(httpHead(r.version(), 200, Vimu::String("OK"), 5, r.closeConn()) + Vimu::String("\r\n"));
        if (!headOnly)
            httpSend("hello", 5);
        r.setStatusCompleted();
    }
    void doPOST(Vimu::HttpHeaderRequest&) override { throw Vimu::Error(405, "no posts here"); }
    void doPUT(Vimu::HttpHeaderRequest&) override { throw Vimu::Error(405, "no uploads here"); }
    void doPOSTData(Vimu::HttpHeaderRequest&, const Bytes&) override {}
    void doTick(Vimu::HttpHeaderRequest&) override {}
    void onSessionError(Spot, const Vimu::Error&) override {}
    void onPlugged() override {}
    void onUnplugged(bool) override {}
};

class EchoConnection : public Vimu::NetConnection {
public:
    explicit EchoConnection(const Vimu::NetParams::Connection& params) : NetConnection(true, true, params) {}
    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot, const Vimu::Error&) override {}
    void onRecv(Vimu::NetReceiver& in) override
    {
        const Vimu::Buffer<char, 1024> data = in.remainData();
        Vimu::NetSender out(this);
        out.zPutData(data.constData(), data.length());
        out.send();
    }
    void onConnect(bool) override {}
    // A server session leaves its thread once its peer has gone.
    void onDisconnect(bool) override { suicide(); }
};

Vimu::NetParams::Listener loopbackListener()
{
    Vimu::NetParams::Listener p(0);
    p.setLocalBind(true);
    return p;
}

class HttpPort : public Vimu::NetInstantAcceptorPort {
public:
    HttpPort() : NetInstantAcceptorPort("http", Vimu::NetThread::maxAttachedClient, loopbackListener()) {}
    Vimu::NetConnection* createConnection(const Vimu::NetParams::Connection& params) override
    {
        return new HelloConnection(params);
    }
    void onError(Spot, const Vimu::Error&) override {}
};

class EchoPort : public Vimu::NetInstantAcceptorPort {
public:
    EchoPort() : NetInstantAcceptorPort("echo", Vimu::NetThread::maxAttachedClient, loopbackListener()) {}
    Vimu::NetConnection* createConnection(const Vimu::NetParams::Connection& params) override
    {
        return new EchoConnection(params);
    }
    void onError(Spot, const Vimu::Error&) override {}
};

// ---- Sockets ----

int listenLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        std::perror("reference server");
        std::exit(1);
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// ---- The reference: one thread, one epoll, no library ----

class ReferenceServer {
public:
    // HTTP: answers every request head with `answer` (closing after it when the head asks
    // to); framed: sends every byte back.
    ReferenceServer(bool http, std::string keepAnswer, std::string closeAnswer)
        : zHttp(http), zKeepAnswer(std::move(keepAnswer)), zCloseAnswer(std::move(closeAnswer))
    {
        zListen = listenLoopback(zPort);
        zEpoll = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = zListen;
        ::epoll_ctl(zEpoll, EPOLL_CTL_ADD, zListen, &ev);
        zThread = std::thread([this] { run(); });
    }
    ~ReferenceServer()
    {
        zStop = true;
        zThread.join();
        ::close(zEpoll);
        ::close(zListen);
        for (auto& input : zInput)
            if (input.first >= 0)
                ::close(input.first);
    }
    int port() const { return zPort; }

private:
    void run()
    {
        epoll_event events[256];
        char buffer[65536];
        while (!zStop) {
            const int n = ::epoll_wait(zEpoll, events, 256, 100);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == zListen) {
                    for (int c; (c = ::accept4(zListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                        const int on = 1;
                        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                        epoll_event ev{};
                        ev.events = EPOLLIN;
                        ev.data.fd = c;
                        ::epoll_ctl(zEpoll, EPOLL_CTL_ADD, c, &ev);
                        if (static_cast<std::size_t>(c) >= zInput.size())
                            zInput.resize(static_cast<std::size_t>(c) + 1, {-1, std::string()});
                        zInput[static_cast<std::size_t>(c)] = {c, std::string()};
                    }
                    continue;
                }
                const long got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    drop(fd);
                    continue;
                }
                if (!zHttp) {
                    ::send(fd, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
                    continue;
                }
                std::string& in = zInput[static_cast<std::size_t>(fd)].second;
                in.append(buffer, static_cast<std::size_t>(got));
                std::string out;
                bool close = false;
                for (std::size_t end; !close && (end = in.find("\r\n\r\n")) != std::string::npos;) {
                    close = in.compare(0, end, kCloseRequest, 0, kCloseRequest.size() - 4) == 0;
                    out += close ? zCloseAnswer : zKeepAnswer;
                    in.erase(0, end + 4);
                }
                ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
                if (close)
                    drop(fd);
            }
        }
    }
    void drop(int fd)
    {
        ::epoll_ctl(zEpoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        zInput[static_cast<std::size_t>(fd)] = {-1, std::string()};
    }

    bool zHttp;
    std::string zKeepAnswer;
    std::string zCloseAnswer;
    int zListen = -1;
    int zEpoll = -1;
    int zPort = 0;
    std::atomic<bool> zStop{false};
    std::vector<std::pair<int, std::string>> zInput;
    std::thread zThread;
};

// ---- The clients ----

enum class Mode { http, framed };

// One closed-loop client connection: sends its request, reads its whole answer, repeats.
struct Conversation {
    int fd = -1;
    std::string in;
};

// Where the answer in `in` ends, or npos while it is incomplete. Without keep-alive an HTTP
// answer ends with the connection.
std::size_t answerEnd(Mode mode, const std::string& in)
{
    if (mode == Mode::framed)
        return in.size() >= kPacket.size() ? kPacket.size() : std::string::npos;
    const std::size_t head = in.find("\r\n\r\n");
    if (head == std::string::npos)
        return std::string::npos;
    const std::size_t field = in.find("Content-Length: ");
    const std::size_t length = field < head ? std::strtoul(in.c_str() + field + 16, nullptr, 10) : 0;
    return in.size() >= head + 4 + length ? head + 4 + length : std::string::npos;
}

// Runs `count` conversations on one thread until `until`; returns the answers received.
long drive(Mode mode, bool keepAlive, int port, int count, Clock::time_point until, std::atomic<long>& failures)
{
    const std::string& request = mode == Mode::framed ? kPacket : (keepAlive ? kKeepRequest : kCloseRequest);
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Conversation> conversations(static_cast<std::size_t>(count));
    const auto open = [&](std::size_t i) {
        Conversation& c = conversations[i];
        c.in.clear();
        for (int attempt = 0; attempt < 100 && (c.fd = connectLoopback(port)) < 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (c.fd < 0) {
            ++failures;
            return;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
        ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
    };
    const auto close = [&](std::size_t i) {
        // Reset rather than closed: thousands of connections a second would otherwise use
        // up the client ports in TIME_WAIT.
        const linger reset{1, 0};
        ::setsockopt(conversations[i].fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::epoll_ctl(ep, EPOLL_CTL_DEL, conversations[i].fd, nullptr);
        ::close(conversations[i].fd);
        conversations[i].fd = -1;
    };
    for (std::size_t i = 0; i < conversations.size(); ++i)
        open(i);
    long answers = 0;
    epoll_event events[256];
    char buffer[65536];
    while (Clock::now() < until) {
        const int n = ::epoll_wait(ep, events, 256, 50);
        for (int k = 0; k < n; ++k) {
            const std::size_t i = events[k].data.u64;
            Conversation& c = conversations[i];
            const long got = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (got > 0)
                c.in.append(buffer, static_cast<std::size_t>(got));
            const std::size_t end = answerEnd(mode, c.in);
            if (end == std::string::npos) {
                if (got <= 0) {
                    ++failures;
                    close(i);
                    open(i);
                }
                continue;
            }
            ++answers;
            c.in.erase(0, end);
            if (keepAlive) {
                ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
            } else {
                close(i);
                open(i);
            }
        }
    }
    for (std::size_t i = 0; i < conversations.size(); ++i)
        if (conversations[i].fd >= 0)
            close(i);
    ::close(ep);
    return answers;
}

// Answers per second over `seconds`, with `concurrency` conversations spread over the
// client threads.
double measure(Mode mode, bool keepAlive, int port, int concurrency, double seconds, int threads, long& failures)
{
    std::atomic<long> failed{0};
    std::atomic<long> answers{0};
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> clients;
    const int used = concurrency < threads ? concurrency : threads;
    for (int t = 0; t < used; ++t) {
        const int share = concurrency / used + (t < concurrency % used ? 1 : 0);
        clients.emplace_back([&, share] { answers += drive(mode, keepAlive, port, share, until, failed); });
    }
    for (std::thread& t : clients)
        t.join();
    failures = failed.load();
    return static_cast<double>(answers.load()) / std::chrono::duration<double>(Clock::now() - start).count();
}

// One request to our HTTP server, answered as the reference is to answer.
std::string sample(int port, const std::string& request)
{
    const int fd = connectLoopback(port);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string in;
    char buffer[4096];
    while (answerEnd(Mode::http, in) == std::string::npos) {
        const long got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        in.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return in;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 2;
    const std::string only = argc > 3 ? argv[3] : "";
    Vimu::init();

    Vimu::NetAcceptor acceptor;
    auto* http = new HttpPort;
    auto* echo = new EchoPort;
    acceptor.attachPort(http);
    acceptor.attachPort(echo);
    acceptor.start();
    const int httpPort = http->address().port();
    const int echoPort = echo->address().port();

    ReferenceServer httpFloor(true, sample(httpPort, kKeepRequest), sample(httpPort, kCloseRequest));
    ReferenceServer echoFloor(false, std::string(), std::string());

    std::printf("%-8s %-11s %6s %14s %14s %7s\n", "server", "keep-alive", "conc", "vimu /s", "epoll /s", "ratio");
    for (const Mode mode : {Mode::http, Mode::framed}) {
        if (!only.empty() && only != (mode == Mode::http ? "http" : "framed"))
            continue;
        for (const bool keepAlive : {true, false}) {
            for (const int concurrency : {1, 50, 200}) {
                long ours = 0, floor = 0;
                const double vimu = measure(mode, keepAlive, mode == Mode::http ? httpPort : echoPort, concurrency,
                                            seconds, threads, ours);
                const double reference = measure(mode, keepAlive, mode == Mode::http ? httpFloor.port() : echoFloor.port(),
                                                 concurrency, seconds, threads, floor);
                std::printf("%-8s %-11s %6d %14.0f %14.0f %7.2f", mode == Mode::http ? "http" : "framed",
                            keepAlive ? "yes" : "no", concurrency, vimu, reference, reference > 0 ? vimu / reference : 0.0);
                if (ours || floor)
                    std::printf("   (failed conversations: %ld / %ld)", ours, floor);
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
    acceptor.stop();
    return 0;
}
