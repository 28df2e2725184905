// A blocking JSON-RPC call's round trip through QJsonRpcHttpClient beside a bare
// QNetworkAccessManager POST of the same body to the same peer (the floor): a small
// HTTP/1.1 peer in this process, on loopback, that answers each request at once. The time
// ratios (client / bare POST) are printed at the end.
//
//   server_jsonrpc_roundtrip_bench [--benchmark_filter=...]

#include "jsonrpc/qjsonrpchttpclient.h"

#include <vimu/vimu.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Serves one keep-alive connection: each request gets a JSON-RPC response with its id.
void serveConnection(int fd)
{
    std::string in;
    char buf[16384];
    for (;;) {
        const std::size_t head = in.find("\r\n\r\n");
        if (head == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            in.append(buf, std::size_t(n));
            continue;
        }
        std::size_t length = 0;
        const std::size_t field = in.find("ontent-Length:");
        if (field != std::string::npos && field < head)
            length = std::stoul(in.substr(field + 14));
        while (in.size() < head + 4 + length) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return ::close(fd), void();
            in.append(buf, std::size_t(n));
        }
        const std::string body = in.substr(head + 4, length);
        in.erase(0, head + 4 + length);
        std::string id = "0";
        const std::size_t at = body.find("\"id\":");
        if (at != std::string::npos)
            id = body.substr(at + 5, body.find_first_of(",}", at) - at - 5);
        const std::string answer = "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":\"ok\"}";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(answer.size()) + "\r\n\r\n" + answer;
        if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    ::close(fd);
}

// The peer: a listener on 127.0.0.1 and one thread per connection, for the whole run.
int startPeer()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("peer");
        std::exit(1);
    }
    std::thread([listener] {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::thread(serveConnection, fd).detach();
        }
    }).detach();
    return ntohs(address.sin_port);
}

QUrl gEndpoint;

// What a query batch looks like on the wire, give or take.
QJsonRpcMessage request(int id)
{
    return QJsonRpcMessage::makeRequest(
        "queryMulti", id, QJsonArray{QJsonArray{QJsonArray{1201, QJsonArray{42, "2024-03-05", true}}}, 7});
}

void BM_BlockingCall(benchmark::State& state)
{
    QJsonRpcHttpClient client(new QNetworkAccessManager);
    client.setEndpoint(gEndpoint);
    int id = 0;
    for (auto _ : state) {
        const QJsonRpcMessage answer = client.sendMessageBlocking(request(++id), 10000);
        if (answer.type() != QJsonRpcMessage::Response) {
            state.SkipWithError("no answer");
            break;
        }
    }
}

void BM_BarePost(benchmark::State& state)
{
    QNetworkAccessManager manager;
    QNetworkRequest post(gEndpoint);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    int id = 0;
    for (auto _ : state) {
        QNetworkReply* reply = manager.post(post, request(++id).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        delete reply;
        if (body.isEmpty()) {
            state.SkipWithError("no answer");
            break;
        }
    }
}

BENCHMARK(BM_BlockingCall)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePost)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Vimu::init();
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("pellora.jsonrpc.debug=false"));
    gEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/rpc.php").arg(startPeer()));
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ratio, blocking JSON-RPC call / bare POST (aim: 1.2 or less)\n");
    reporter.printRatio("round trip", "BM_BlockingCall/real_time", "BM_BarePost/real_time", 28);
    Vimu::done();
    benchmark::Shutdown();
    return 0;
}
