// Framed-packet throughput over loopback between two network threads, beside a plain
// blocking TCP socket pair that moves the same bytes (header and payload of every packet);
// the throughput ratios (framed / plain) are printed at the end.
//
//   vimu_netframed_bench [--benchmark_filter=...]

#include <vimu/netconnection.h>
#include <vimu/netlistener.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>
#include <vimu/vimu.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bytes sent per benchmark iteration, whatever the packet size.
constexpr std::int64_t bytesPerRound = 8 << 20;

// Counts received bytes and wakes the benchmark thread once a round has arrived.
class Arrivals {
public:
    void add(std::int64_t n)
    {
        const std::int64_t now = zCount.fetch_add(n) + n;
        if (now >= zTarget.load()) {
            std::lock_guard<std::mutex> hold(zLock);
            zDone.notify_all();
        }
    }
    void expect(std::int64_t more) { zTarget.fetch_add(more); }
    void wait()
    {
        std::unique_lock<std::mutex> hold(zLock);
        zDone.wait_for(hold, std::chrono::seconds(60), [&] { return zCount.load() >= zTarget.load(); });
    }

private:
    std::atomic<std::int64_t> zCount{0};
    std::atomic<std::int64_t> zTarget{0};
    std::mutex zLock;
    std::condition_variable zDone;
};

class Endpoint : public Vimu::NetConnection {
public:
    Endpoint(bool deleteOnDetach, Arrivals* arrivals)
        : NetConnection(deleteOnDetach, true, Vimu::NetParams::Connection()), zArrivals(arrivals)
    {
    }
    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot, const Vimu::Error& e) override
    {
        std::fprintf(stderr, "network error: %d\n", e.code());
    }
    void onRecv(Vimu::NetReceiver& in) override
    {
        if (zArrivals)
            zArrivals->add(in.remainSize() + 8);
    }
    void onConnect(bool) override {}
    void onDisconnect(bool) override {}

private:
    Arrivals* zArrivals;
};

class SinkListener : public Vimu::NetListener {
public:
    SinkListener(Vimu::NetThread* worker, Arrivals* arrivals)
        : NetListener(true, Vimu::NetParams::Listener(0).setLocalBind(true), false), zWorker(worker), zArrivals(arrivals)
    {
    }
    Accepted onAccept() override
    {
        Accepted a;
        a.connection = new Endpoint(true, zArrivals);
        a.thread = zWorker;
        return a;
    }
    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot, const Vimu::Error& e) override { std::fprintf(stderr, "accept error: %d\n", e.code()); }

private:
    Vimu::NetThread* zWorker;
    Arrivals* zArrivals;
};

std::int64_t packetsPerRound(std::int64_t size)
{
    return std::max<std::int64_t>(1, bytesPerRound / (size + 8));
}

void BM_Framed(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    Arrivals arrivals;
    Vimu::NetThread server("benchServer");
    Vimu::NetThread client("benchClient");
    auto* listener = new SinkListener(&server, &arrivals);
    server.attach(listener);
    server.listen(listener->connID());
    auto* sender = new Endpoint(true, nullptr);
    client.attach(sender);
    client.connectB(sender->connID(), Vimu::String("127.0.0.1:%1").a(listener->address().port()));

    Vimu::NetSendBuffer::Bytes packet("\0\0\0\0\0\0\0\0", 8);
    packet.append(std::string(static_cast<std::size_t>(size), 'p').data(), size);
    const std::int64_t packets = packetsPerRound(size);
    for (auto _ : state) {
        arrivals.expect(packets * (size + 8));
        for (std::int64_t i = 0; i < packets; ++i)
            sender->sendData(packet);
        arrivals.wait();
    }
    state.SetBytesProcessed(state.iterations() * packets * (size + 8));
}

void BM_PlainSocketPair(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd, 1);
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    const int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const int in = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);

    Arrivals arrivals;
    std::thread reader([&] {
        std::vector<char> buffer(65536);
        for (;;) {
            const ssize_t n = ::recv(in, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return;
            arrivals.add(n);
        }
    });

    // The same wire bytes as a framed packet: the 8-byte header, then the payload.
    std::string packet(8 + static_cast<std::size_t>(size), 'p');
    const std::uint32_t signature = 0xEEEEFF01u;
    std::memcpy(packet.data(), &signature, 4);
    std::memcpy(packet.data() + 4, &size, 4);
    const std::int64_t packets = packetsPerRound(size);
    for (auto _ : state) {
        arrivals.expect(packets * (size + 8));
        for (std::int64_t i = 0; i < packets; ++i) {
            std::size_t done = 0;
            while (done < packet.size()) {
                const ssize_t n = ::send(out, packet.data() + done, packet.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
        }
        arrivals.wait();
    }
    state.SetBytesProcessed(state.iterations() * packets * (size + 8));
    ::shutdown(out, SHUT_RDWR);
    ::close(out);
    reader.join();
    ::close(in);
    ::close(listenFd);
}

BENCHMARK(BM_Framed)->Arg(64)->Arg(4096)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketPair)->Arg(64)->Arg(4096)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Vimu::init();
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThroughput ratios, framed packets / plain socket pair (aim: 0.8 or more for large packets)\n");
    reporter.printRatio("64-byte packets", "BM_Framed/64/real_time", "BM_PlainSocketPair/64/real_time", 28, true);
    reporter.printRatio("4 KiB packets", "BM_Framed/4096/real_time", "BM_PlainSocketPair/4096/real_time", 28, true);
    reporter.printRatio("1 MiB packets", "BM_Framed/1048576/real_time", "BM_PlainSocketPair/1048576/real_time", 28, true);
    Vimu::done();
    benchmark::Shutdown();
    return 0;
}
