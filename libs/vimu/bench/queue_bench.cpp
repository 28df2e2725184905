// Queue throughput and counted-reference contention, each beside its standard-library
// counterpart; the ratios (ours / theirs, in real time) are printed at the end.
//
//   vimu_queue_bench [--benchmark_filter=...]

#include <vimu/queue.h>
#include <vimu/ref.h>
#include <vimu/timer.h>

#include <benchmark/benchmark.h>

#include "support/timesreporter.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int messagesPerRound = 20000;
constexpr unsigned queueSlots = 1024;

// The usual hand-made alternative: a bounded deque under one mutex and two conditions.
class StdQueue {
public:
    explicit StdQueue(std::size_t capacity) : zCapacity(capacity) {}
    void post(int id, int param)
    {
        std::unique_lock<std::mutex> l(zLock);
        zNotFull.wait(l, [&] { return zItems.size() < zCapacity; });
        zItems.emplace_back(id, param);
        zNotEmpty.notify_one();
    }
    std::pair<int, int> take()
    {
        std::unique_lock<std::mutex> l(zLock);
        zNotEmpty.wait(l, [&] { return !zItems.empty(); });
        auto item = zItems.front();
        zItems.pop_front();
        zNotFull.notify_one();
        return item;
    }

private:
    std::size_t zCapacity;
    std::mutex zLock;
    std::condition_variable zNotEmpty, zNotFull;
    std::deque<std::pair<int, int>> zItems;
};

// One round: the producers share messagesPerRound messages, the benchmark thread takes them.
template <class Post, class Take> void runRound(int producers, Post post, Take take)
{
    std::vector<std::thread> threads;
    const int each = messagesPerRound / producers;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < each; ++i)
                post(p, i);
        });
    for (int i = 0; i < each * producers; ++i)
        take();
    for (auto& t : threads)
        t.join();
}

void BM_VimuQueue(benchmark::State& state)
{
    Vimu::Queue queue(queueSlots);
    const Vimu::Timer forever;
    for (auto _ : state) {
        runRound(
            int(state.range(0)),
            [&](int id, int param) { queue.postMsg(Vimu::Queue::Msg(id).setParam(param), forever); },
            [&] {
                Vimu::Queue::Msg msg;
                queue.waitMsg(msg, forever);
                benchmark::DoNotOptimize(msg.param());
            });
    }
    state.SetItemsProcessed(state.iterations() * messagesPerRound);
}

void BM_StdDequeQueue(benchmark::State& state)
{
    StdQueue queue(queueSlots - 1);
    for (auto _ : state) {
        runRound(
            int(state.range(0)), [&](int id, int param) { queue.post(id, param); },
            [&] { benchmark::DoNotOptimize(queue.take()); });
    }
    state.SetItemsProcessed(state.iterations() * messagesPerRound);
}

BENCHMARK(BM_VimuQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdDequeQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

struct Payload {
    int value = 42;
};

// One object shared by every benchmark thread; each iteration copies and drops a reference.
Vimu::Ref<Payload> sharedRef(new Payload);
std::shared_ptr<Payload> sharedPtr = std::make_shared<Payload>();

void BM_VimuRefCopy(benchmark::State& state)
{
    for (auto _ : state) {
        Vimu::Ref<Payload> copy(sharedRef);
        benchmark::DoNotOptimize(copy->value);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SharedPtrCopy(benchmark::State& state)
{
    for (auto _ : state) {
        std::shared_ptr<Payload> copy(sharedPtr);
        benchmark::DoNotOptimize(copy->value);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_VimuRefCopy)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_SharedPtrCopy)->Threads(1)->Threads(4)->UseRealTime();


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    VimuBench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ratios, Vimu / standard library (below 1: Vimu is faster)\n");
    reporter.printRatio("Queue, 1 producer vs mutex+cv+deque", "BM_VimuQueue/1/real_time",
                        "BM_StdDequeQueue/1/real_time");
    reporter.printRatio("Queue, 4 producers vs mutex+cv+deque", "BM_VimuQueue/4/real_time",
                        "BM_StdDequeQueue/4/real_time");
    reporter.printRatio("Ref copy+release, 1 thread vs shared_ptr", "BM_VimuRefCopy/real_time/threads:1",
                        "BM_SharedPtrCopy/real_time/threads:1");
    reporter.printRatio("Ref copy+release, 4 threads vs shared_ptr", "BM_VimuRefCopy/real_time/threads:4",
                        "BM_SharedPtrCopy/real_time/threads:4");
    benchmark::Shutdown();
    return 0;
}
