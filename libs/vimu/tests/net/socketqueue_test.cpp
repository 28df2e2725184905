// Socket queues: the wake-up socket follows the list, the select numbering, and posting and
// send-and-wait across threads.

#include <vimu/socketqueue.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using Vimu::SocketQueue;
using Vimu::Timer;

namespace {

std::atomic<int> gAlive{0};

struct Numbered : Vimu::SocketQueueMsg {
    explicit Numbered(int n_) : n(n_) { ++gAlive; }
    ~Numbered() override { --gAlive; }
    int n;
};

SocketQueue::MsgRef msg(int n)
{
    return SocketQueue::MsgRef(new Numbered(n));
}

int numberOf(const SocketQueue::MsgRef& m)
{
    return ~m ? dynamic_cast<const Numbered*>(m.constObj())->n : -1;
}

// The one consumer: waits on the queue and hands every message to `handle`. With
// drainAfter false it takes one message per wake-up and never asks again, so a sender is
// never released.
class Consumer : public Vimu::Thread {
public:
    Consumer(SocketQueue& queue, bool drainAfter) : Thread("sqConsumer"), zQueue(queue), zDrain(drainAfter) { run(); }
    ~Consumer() override
    {
        requestStop();
        waitExit(Timer(15.0));
    }

    std::vector<int> taken() const
    {
        std::lock_guard<std::mutex> hold(zLock);
        return zTaken;
    }

private:
    int main() override
    {
        while (!isStopRequested()) {
            if (zQueue.select(0, nullptr, Timer(0.05)) != 1)
                continue;
            if (!zDrain) {
                take(zQueue.peekMsg());
                // Wait until stopped, without asking the queue again.
                stopEvent().wait(Timer(30.0));
                return 0;
            }
            for (SocketQueue::MsgRef m; ~(m = zQueue.peekMsg());)
                take(m);
        }
        return 0;
    }
    void take(const SocketQueue::MsgRef& m)
    {
        std::lock_guard<std::mutex> hold(zLock);
        zTaken.push_back(numberOf(m));
    }

    SocketQueue& zQueue;
    bool zDrain;
    mutable std::mutex zLock;
    std::vector<int> zTaken;
};

bool eventually(const std::function<bool()>& done, double seconds = 15.0)
{
    const Timer limit(seconds);
    while (!done()) {
        if (limit.expired())
            return done();
        Vimu::Thread::sleep(Timer(0.005));
    }
    return true;
}

} // namespace

TEST(SocketQueue, SignalFollowsTheList)
{
    SocketQueue q;
    EXPECT_TRUE(q.isEmpty());
    EXPECT_FALSE(q.isSignaled());
    EXPECT_FALSE(~q.peekMsg());

    q.post(msg(1));
    q.post(msg(2));
    EXPECT_TRUE(q.isSignaled());
    EXPECT_FALSE(q.isEmpty());
    EXPECT_EQ(q.select(0, nullptr, Timer(0.0)), 1);

    EXPECT_EQ(numberOf(q.peekMsg()), 1);
    // Still messages: still signalled.
    EXPECT_TRUE(q.isSignaled());
    EXPECT_EQ(numberOf(q.peekMsg()), 2);
    // Empty now: the datagram is drained, so the consumer is not woken for nothing.
    EXPECT_FALSE(q.isSignaled());
    EXPECT_EQ(q.select(0, nullptr, Timer(0.05)), 0);
    EXPECT_FALSE(~q.peekMsg());
}

TEST(SocketQueue, SelectNumbersQueueThenSockets)
{
    SocketQueue q;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int other[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);

    const int quiet[2] = {other[0], pair[0]};
    EXPECT_EQ(q.select(2, quiet, Timer(0.05)), 0);

    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    // Socket i answers 2 + i; listed twice, it answers at its first place.
    EXPECT_EQ(q.select(2, quiet, Timer(5.0)), 3);
    const int twice[3] = {other[0], pair[0], pair[0]};
    EXPECT_EQ(q.select(3, twice, Timer(5.0)), 3);
    const int first[2] = {pair[0], pair[0]};
    EXPECT_EQ(q.select(2, first, Timer(5.0)), 2);

    // The queue comes before every socket.
    q.post(msg(1));
    EXPECT_EQ(q.select(2, quiet, Timer(5.0)), 1);

    for (int fd : {pair[0], pair[1], other[0], other[1]})
        ::close(fd);
}

TEST(SocketQueue, ForeignDatagramsDoNotWakeIt)
{
    SocketQueue q;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(q.signalPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(s, "wake", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(s);
    EXPECT_EQ(q.select(0, nullptr, Timer(0.1)), 0);
    EXPECT_FALSE(q.isSignaled());
}

TEST(SocketQueue, PostsFromManyThreadsArriveInOrderPerThread)
{
    SocketQueue q;
    Consumer consumer(q, true);
    constexpr int kThreads = 4, kEach = 200;
    struct Producer : Vimu::Thread {
        Producer(SocketQueue& q_, int base_) : Thread("sqProducer"), q(q_), base(base_) { run(); }
        ~Producer() override { waitExit(Timer(15.0)); }
        int main() override
        {
            for (int i = 0; i < kEach; ++i)
                q.post(msg(base + i));
            return 0;
        }
        SocketQueue& q;
        int base;
    };
    {
        std::vector<std::unique_ptr<Producer>> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.push_back(std::make_unique<Producer>(q, t * 1000));
    }
    ASSERT_TRUE(eventually([&] { return consumer.taken().size() == kThreads * kEach; }));
    std::vector<int> last(kThreads, -1);
    for (int n : consumer.taken()) {
        EXPECT_GT(n % 1000, last[n / 1000]);
        last[n / 1000] = n % 1000;
    }
}

TEST(SocketQueue, SendReturnsOnceTheConsumerHasDrained)
{
    SocketQueue q;
    Consumer consumer(q, true);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(q.send(msg(i), Timer(15.0)));
    // Each send came back only after its message was taken.
    const std::vector<int> taken = consumer.taken();
    ASSERT_EQ(taken.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(taken[i], i);
}

TEST(SocketQueue, SendTimesOutWhenTheConsumerNeverAsksAgain)
{
    SocketQueue q;
    Consumer consumer(q, false);
    EXPECT_FALSE(q.send(msg(7), Timer(0.3)));
    ASSERT_TRUE(eventually([&] { return consumer.taken().size() == 1; }));
    EXPECT_EQ(consumer.taken()[0], 7);
}

TEST(SocketQueue, SecondSenderWithZeroTimerGivesUpAtOnce)
{
    SocketQueue q;
    struct Sender : Vimu::Thread {
        explicit Sender(SocketQueue& q_) : Thread("sqSender"), q(q_) { run(); }
        ~Sender() override { waitExit(Timer(15.0)); }
        int main() override
        {
            result = q.send(msg(1), Timer(30.0)) ? 1 : 0;
            return 0;
        }
        SocketQueue& q;
        std::atomic<int> result{-1};
    } first(q);
    // The first sender holds the gate while its message waits unconsumed.
    ASSERT_TRUE(eventually([&] { return !q.isEmpty(); }));
    const Timer took;
    EXPECT_FALSE(q.send(msg(2), Timer(0.0)));
    EXPECT_LT(took.elapsedSec(), 5.0);
    // The message whose send failed was never queued; the first one is released by a drain.
    EXPECT_EQ(numberOf(q.peekMsg()), 1);
    EXPECT_FALSE(~q.peekMsg());
    ASSERT_TRUE(eventually([&] { return first.result.load() == 1; }));
}

TEST(SocketQueue, QueuedMessagesAreReleasedWithTheQueue)
{
    const int before = gAlive.load();
    {
        SocketQueue q;
        q.post(msg(1));
        q.post(msg(2));
        EXPECT_EQ(gAlive.load(), before + 2);
    }
    EXPECT_EQ(gAlive.load(), before);
}
