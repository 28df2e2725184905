#include <vimu/error.h>
#include <vimu/queue.h>
#include <vimu/sync.h>
#include <vimu/thread.h>

#include "support/expecterror.h"
#include "support/finishes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Vimu::ObjectQueue;
using Vimu::Queue;
using Vimu::Timer;

namespace {

using VimuTest::expectError;

// A consumer thread running a function until it returns or is asked to stop.
class Worker : public Vimu::Thread {
public:
    explicit Worker(std::function<int(Worker&)> body) : Thread("queue-test"), zBody(std::move(body)) {}
    ~Worker() override
    {
        requestStop();
        try {
            waitExit(Timer(60.0));
        } catch (const Vimu::Error&) {
            ADD_FAILURE() << "worker did not stop";
        }
    }

private:
    int main() override { return zBody(*this); }
    std::function<int(Worker&)> zBody;
};

// ---- Queue ----

TEST(Queue, RingHoldsOneLessThanItsSlotsAndKeepsOrderAcrossTheWrap)
{
    Queue q(4);
    EXPECT_EQ(q.depth(), 0u);
    for (int i = 1; i <= 3; ++i)
        q.postMsg(Queue::Msg(i).setParam(i * 10), Timer(0.0));
    EXPECT_EQ(q.depth(), 3u);
    expectError([&] { q.postMsg(Queue::Msg(4), Timer(0.05)); }, 6004, "Queue::postMsg");

    Queue::Msg m;
    ASSERT_TRUE(q.peekMsg(m));
    EXPECT_EQ(m.id(), 1);
    EXPECT_EQ(m.param(), 10);
    EXPECT_EQ(q.depth(), 2u);
    q.postMsg(Queue::Msg(4), Timer(0.0));

    // Several turns round the ring: indexes wrap, order holds.
    int next = 2, posted = 4;
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(q.waitMsg(m, Timer(0.0)));
        EXPECT_EQ(m.id(), next++);
        ASSERT_TRUE(q.waitMsg(m, Timer(0.0)));
        EXPECT_EQ(m.id(), next++);
        q.postMsg(Queue::Msg(++posted), Timer(0.0));
        q.postMsg(Queue::Msg(++posted), Timer(0.0));
        EXPECT_EQ(q.depth(), 3u);
    }
    while (q.peekMsg(m))
        EXPECT_EQ(m.id(), next++);
    EXPECT_EQ(next, posted + 1);
    EXPECT_EQ(q.depth(), 0u);
    EXPECT_FALSE(q.peekMsg(m));
    EXPECT_FALSE(q.waitMsg(m, Timer(0.02)));

    expectError([] { Queue none(0); }, 6005, "Queue: a queue needs at least one slot");
}

TEST(Queue, FullQueueWaitsForATake)
{
    Queue q(2);
    q.postMsg(Queue::Msg(1), Timer(0.0));
    std::thread taker([&] {
        Vimu::Thread::sleep(Timer(0.05));
        Queue::Msg m;
        q.peekMsg(m);
    });
    q.postMsg(Queue::Msg(2), Timer(60.0));
    taker.join();
    Queue::Msg m;
    ASSERT_TRUE(q.peekMsg(m));
    EXPECT_EQ(m.id(), 2);
}

// A consumer may destroy its queue as soon as it has taken the last message: the post of
// that message must be done with the queue by then. The consumer here polls so that it
// takes each message the moment the producer gives the lock back, and the memory checker
// of the sanitizer builds reports any look at the queue after that.
TEST(Queue, ConsumerMayDestroyTheQueueRightAfterTheLastTake)
{
    constexpr int kRounds = 10000;
    std::atomic<Queue*> handedOver{nullptr};
    std::thread producer([&] {
        for (int round = 0; round < kRounds; ++round) {
            Queue* q = nullptr;
            while (!(q = handedOver.exchange(nullptr)))
                std::this_thread::yield();
            q->postMsg(Queue::Msg(round), Timer(60.0));
        }
    });
    int inOrder = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto* q = new Queue(2);
        handedOver.store(q);
        Queue::Msg m;
        while (!q->peekMsg(m)) {
        }
        inOrder += m.id() == round;
        delete q;
    }
    producer.join();
    EXPECT_EQ(inOrder, kRounds);
}

TEST(Queue, MessagesCarryPointerAndPayloadCopies)
{
    Queue q(8);
    int target = 0;
    Queue::Msg msg(5);
    msg.setPtr(&target);
    // Past the inline area: the payload lives in a block that the queued copy shares.
    const std::string big(300, 'x');
    msg.dataIn() << Vimu::String("name") << std::int32_t(42) << Vimu::String(big.c_str());
    q.postMsg(msg, Timer(0.0));
    msg.data().data()[8] = 'N'; // the queued copy must not see this

    Queue::Msg out;
    ASSERT_TRUE(q.peekMsg(out));
    EXPECT_EQ(out.id(), 5);
    EXPECT_EQ(out.ptr(), &target);
    Vimu::BufOut<128> read = out.dataOut();
    std::int32_t number = 0;
    Vimu::String name, text;
    read >> name >> number >> text;
    EXPECT_EQ(std::string(name.utf8()), "name");
    EXPECT_EQ(number, 42);
    EXPECT_EQ(std::string(text.utf8()), big);
    EXPECT_FALSE(bool(read));
}

TEST(Queue, WaitWithAnotherEvent)
{
    Queue q(4);
    Vimu::SyncEvent other;
    Queue::Msg m;
    EXPECT_EQ(q.waitMsg(m, other, Timer(0.02)), 0);

    // A waiting message wins over the other event.
    other.set();
    q.postMsg(Queue::Msg(9), Timer(0.0));
    EXPECT_EQ(q.waitMsg(m, other, Timer(0.0)), 1);
    EXPECT_EQ(m.id(), 9);
    EXPECT_EQ(q.waitMsg(m, other, Timer(0.0)), 2);

    // Woken by a message from another thread.
    other.reset();
    std::thread producer([&] {
        Vimu::Thread::sleep(Timer(0.02));
        q.postMsg(Queue::Msg(10), Timer(60.0));
    });
    EXPECT_EQ(q.waitMsg(m, other, Timer(60.0)), 1);
    EXPECT_EQ(m.id(), 10);
    producer.join();
}

TEST(Queue, SendReturnsTheConsumersAnswer)
{
    Queue q(8);
    Worker consumer([&](Worker& self) {
        Queue::Msg m;
        while (q.waitMsg(m, self.stopEvent(), Timer(60.0)) == 1)
            m.setSendResult(m.id() == 1 ? Vimu::Error(6005, "bad value") : Vimu::Error());
        return 0;
    });
    consumer.run();

    Vimu::Error e = q.sendMsg(Queue::Msg(1), Timer(60.0));
    EXPECT_EQ(e.code(), 6005);
    EXPECT_EQ(std::string(e.msg().utf8()), "bad value");
    EXPECT_EQ(q.sendMsg(Queue::Msg(2), Timer(60.0)).code(), 0);

    // An answer to a posted message goes nowhere.
    q.postMsg(Queue::Msg(1), Timer(0.0));
    EXPECT_EQ(q.sendMsg(Queue::Msg(2), Timer(60.0)).code(), 0);
}

TEST(Queue, SendTimeOutsReleaseTheGate)
{
    Queue q(2); // room for one message
    q.postMsg(Queue::Msg(1), Timer(0.0));
    expectError([&] { q.sendMsg(Queue::Msg(2), Timer(0.05)); }, 6004, "Queue::PostMessageWait");

    Queue::Msg m;
    ASSERT_TRUE(q.peekMsg(m));
    expectError([&] { q.sendMsg(Queue::Msg(3), Timer(0.05)); }, 6004, "Queue::sendMsg");
    ASSERT_TRUE(q.peekMsg(m)); // the unanswered message stays queued
    EXPECT_EQ(m.id(), 3);

    // While one send waits for its answer, a second one cannot pass the gate.
    Vimu::SyncEvent sent;
    std::thread sender([&] {
        Vimu::Error e = q.sendMsg(Queue::Msg(4), Timer(60.0));
        EXPECT_EQ(e.code(), 0);
        sent.set();
    });
    Queue::Msg pending;
    ASSERT_TRUE(q.waitMsg(pending, Timer(60.0)));
    expectError([&] { q.sendMsg(Queue::Msg(5), Timer(0.05)); }, 6004, "SemaLock.lock");
    pending.setSendResult(Vimu::Error());
    EXPECT_TRUE(sent.wait(Timer(60.0)));
    sender.join();
}

// An answer that comes after its sender gave up must not be taken for the next send's.
TEST(Queue, LateAnswerDoesNotDisturbTheNextSend)
{
    Queue q(4);
    expectError([&] { q.sendMsg(Queue::Msg(1), Timer(0.05)); }, 6004, "Queue::sendMsg");
    Queue::Msg late;
    ASSERT_TRUE(q.peekMsg(late));

    Vimu::Error second(-1);
    std::thread sender([&] { second = q.sendMsg(Queue::Msg(2), Timer(60.0)); });
    // Once the second message is queued its send has its own number.
    Queue::Msg current;
    ASSERT_TRUE(q.waitMsg(current, Timer(60.0)));
    late.setSendResult(Vimu::Error(6001, "late"));
    Vimu::Thread::sleep(Timer(0.02));
    current.setSendResult(Vimu::Error(6008, "current"));
    sender.join();
    EXPECT_EQ(second.code(), 6008);

    // A late answer before the next send is cleared by it.
    expectError([&] { q.sendMsg(Queue::Msg(3), Timer(0.05)); }, 6004, "Queue::sendMsg");
    ASSERT_TRUE(q.peekMsg(late));
    late.setSendResult(Vimu::Error(6001, "late"));
    std::thread sender2([&] { second = q.sendMsg(Queue::Msg(4), Timer(60.0)); });
    ASSERT_TRUE(q.waitMsg(current, Timer(60.0)));
    current.setSendResult(Vimu::Error());
    sender2.join();
    EXPECT_EQ(second.code(), 0);
}

TEST(Queue, ManyProducersAndConsumers)
{
    constexpr int producers = 4, perProducer = 3000, consumers = 2;
    Queue q(16);
    std::vector<std::vector<int>> seen(consumers * producers);
    std::atomic<int> taken{0};
    Vimu::SyncEvent allTaken;

    std::vector<std::unique_ptr<Worker>> readers;
    for (int c = 0; c < consumers; ++c) {
        readers.push_back(std::make_unique<Worker>([&, c](Worker& self) {
            Queue::Msg m;
            while (q.waitMsg(m, self.stopEvent(), Timer(60.0)) == 1) {
                seen[c * producers + m.id()].push_back(m.param());
                if (++taken == producers * perProducer)
                    allTaken.set();
            }
            return 0;
        }));
        readers.back()->run();
    }
    std::vector<std::thread> writers;
    for (int p = 0; p < producers; ++p)
        writers.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                q.postMsg(Queue::Msg(p).setParam(i), Timer(60.0));
        });
    for (auto& w : writers)
        w.join();
    ASSERT_TRUE(allTaken.wait(Timer(60.0)));
    readers.clear();

    // Each message exactly once, and each consumer sees a producer's messages in order.
    for (int p = 0; p < producers; ++p) {
        std::vector<int> all;
        for (int c = 0; c < consumers; ++c) {
            const auto& part = seen[c * producers + p];
            for (std::size_t i = 1; i < part.size(); ++i)
                ASSERT_LT(part[i - 1], part[i]);
            all.insert(all.end(), part.begin(), part.end());
        }
        std::sort(all.begin(), all.end());
        ASSERT_EQ(all.size(), std::size_t(perProducer));
        for (int i = 0; i < perProducer; ++i)
            ASSERT_EQ(all[i], i);
    }
    EXPECT_EQ(q.depth(), 0u);
}

// Four producers and two consumers on a small ring, so that producers keep running into a
// full ring and consumers into an empty one: every message must arrive exactly once, each
// consumer must see a producer's messages in order, and payloads that need a block of their
// own must arrive whole. One consumer waits on the queue alone, the other on the queue and
// its stop event together, so both kinds of wait meet the posts.
TEST(Queue, StressProducersAndConsumersDeliverEachMessageOnce)
{
    constexpr int kProducers = 4, kPerProducer = 25000, kConsumers = 2;
    constexpr int kTotal = kProducers * kPerProducer;
    Queue q(8);
    std::vector<std::atomic<int>> delivered(kTotal);
    std::atomic<int> taken{0};
    std::atomic<int> badPayloads{0};
    std::atomic<int> outOfOrder{0};
    Vimu::SyncEvent allTaken;

    auto payloadOf = [](int id, int i) { return std::string(200 + i % 50, static_cast<char>('a' + (id + i) % 26)); };
    auto receive = [&](const Queue::Msg& m, std::vector<int>& last) {
        const int id = m.id(), i = m.param();
        if (i <= last[static_cast<size_t>(id)])
            ++outOfOrder;
        last[static_cast<size_t>(id)] = i;
        if (i % 7 == 0) {
            const auto& data = m.data();
            if (std::string(data.constData(), static_cast<size_t>(data.size())) != payloadOf(id, i))
                ++badPayloads;
        }
        delivered[static_cast<size_t>(id * kPerProducer + i)].fetch_add(1);
        if (++taken == kTotal)
            allTaken.set();
    };

    std::vector<std::unique_ptr<Worker>> readers;
    for (int c = 0; c < kConsumers; ++c) {
        readers.push_back(std::make_unique<Worker>([&, c](Worker& self) {
            std::vector<int> last(kProducers, -1);
            Queue::Msg m;
            if (c == 0) {
                while (!self.stopEvent().wait(Timer(0.0)))
                    if (q.waitMsg(m, Timer(0.05)))
                        receive(m, last);
            } else {
                while (q.waitMsg(m, self.stopEvent(), Timer(60.0)) == 1)
                    receive(m, last);
            }
            return 0;
        }));
        readers.back()->run();
    }
    std::vector<std::thread> writers;
    for (int p = 0; p < kProducers; ++p)
        writers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                Queue::Msg m(p);
                m.setParam(i);
                if (i % 7 == 0) {
                    const std::string text = payloadOf(p, i);
                    m.setData(Queue::Payload(text.data(), static_cast<int>(text.size())));
                }
                q.postMsg(m, Timer(60.0));
            }
        });
    for (auto& w : writers)
        w.join();
    ASSERT_TRUE(allTaken.wait(Timer(60.0)));
    readers.clear();

    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_EQ(badPayloads.load(), 0);
    for (int k = 0; k < kTotal; ++k)
        ASSERT_EQ(delivered[static_cast<size_t>(k)].load(), 1) << "message " << k;
    EXPECT_EQ(q.depth(), 0u);
}

// A take wakes one sleeping producer, a post one sleeping consumer. Here the ring holds one
// message, half the producers wait without a time limit and the others with timers so short
// that they keep giving up and trying again, and of the consumers one waits without a
// limit, one gives up often and one waits on the queue and another event together. A
// thread that gives up while a wake-up is on its way to it takes that wake-up along; if a
// sleeper without a time limit were then left unwoken, it would sleep for ever and the
// test would not finish.
TEST(Queue, GivingUpWhileAWakeUpIsOnItsWayStrandsNobody)
{
    constexpr int kProducers = 6, kPerProducer = 3000, kConsumers = 3;
    constexpr int kTotal = kProducers * kPerProducer;
    constexpr int kStop = -1;
    struct State {
        Queue q{2};
        std::vector<std::atomic<int>> delivered = std::vector<std::atomic<int>>(kTotal);
        Vimu::SyncEvent never;
    };
    auto state = std::make_shared<State>();
    const bool finished = VimuTest::finishesWithin(
        [state] {
            Queue& q = state->q;
            std::vector<std::thread> consumers;
            for (int c = 0; c < kConsumers; ++c)
                consumers.emplace_back([state, &q, c] {
                    for (;;) {
                        Queue::Msg m;
                        bool got;
                        if (c == 0)
                            got = q.waitMsg(m, Timer());
                        else if (c == 1)
                            got = q.waitMsg(m, Timer(0.002));
                        else
                            got = q.waitMsg(m, state->never, Timer(0.002)) == 1;
                        if (!got)
                            continue;
                        if (m.id() == kStop)
                            return;
                        state->delivered[static_cast<size_t>(m.id() * kPerProducer + m.param())].fetch_add(1);
                    }
                });
            std::vector<std::thread> producers;
            for (int p = 0; p < kProducers; ++p)
                producers.emplace_back([state, &q, p] {
                    for (int i = 0; i < kPerProducer; ++i) {
                        if (p % 2 == 0) {
                            q.postMsg(Queue::Msg(p).setParam(i), Timer());
                            continue;
                        }
                        for (;;) {
                            try {
                                q.postMsg(Queue::Msg(p).setParam(i), Timer(0.002));
                                break;
                            } catch (const Vimu::Error& e) {
                                if (e.code() != 6004)
                                    throw;
                            }
                        }
                    }
                });
            for (auto& t : producers)
                t.join();
            // Each consumer stops at the first stop message it takes, so each takes one.
            for (int c = 0; c < kConsumers; ++c)
                q.postMsg(Queue::Msg(kStop), Timer());
            for (auto& t : consumers)
                t.join();
        },
        300.0);
    ASSERT_TRUE(finished) << "a producer or consumer slept on with its wake-up lost";
    for (int k = 0; k < kTotal; ++k)
        ASSERT_EQ(state->delivered[static_cast<size_t>(k)].load(), 1) << "message " << k;
    EXPECT_EQ(state->q.depth(), 0u);
}

// ---- ObjectQueue ----

struct Job : ObjectQueue::AbstractMsg {
    explicit Job(int v, std::atomic<int>* alive = nullptr) : value(v), alive(alive)
    {
        if (alive)
            ++*alive;
    }
    ~Job() override
    {
        if (alive)
            --*alive;
    }
    int value;
    std::atomic<int>* alive;
};

int valueOf(const ObjectQueue::MsgRef& m)
{
    return static_cast<const Job*>(m.constObj())->value;
}

TEST(ObjectQueue, PostTakeAndFlush)
{
    std::atomic<int> alive{0};
    ObjectQueue q;
    EXPECT_TRUE(q.isEmpty());
    EXPECT_FALSE(~q.peekMsg());
    for (int i = 0; i < 5; ++i)
        q.post(ObjectQueue::MsgRef(new Job(i, &alive)), Timer(0.0));
    EXPECT_EQ(q.estimateDeep(), 5);
    EXPECT_EQ(q.select(Timer(0.0)), 1);
    EXPECT_EQ(valueOf(q.peekMsg()), 0);
    EXPECT_EQ(valueOf(q.waitMsg(Timer(0.0))), 1);
    EXPECT_EQ(alive.load(), 3);
    q.flush();
    EXPECT_EQ(alive.load(), 0);
    EXPECT_TRUE(q.isEmpty());
    expectError([&] { q.waitMsg(Timer(0.0)); }, 6004, "ObjectQueue::waitMsg(1)");
    EXPECT_EQ(q.select(Timer(0.0)), 0);
}

TEST(ObjectQueue, LimitMakesPostWait)
{
    ObjectQueue q(1);
    q.post(ObjectQueue::MsgRef(new Job(1)), Timer(0.0));
    expectError([&] { q.post(ObjectQueue::MsgRef(new Job(2)), Timer(0.05)); }, 6004, "ObjectQueue::post");

    Vimu::SyncEvent interrupt(true);
    expectError([&] { q.post(ObjectQueue::MsgRef(new Job(2)), interrupt, Timer(60.0)); }, 6009,
                "ObjectQueue::post");

    std::thread taker([&] {
        Vimu::Thread::sleep(Timer(0.05));
        q.peekMsg();
    });
    q.post(ObjectQueue::MsgRef(new Job(3)), Timer(60.0));
    taker.join();
    EXPECT_EQ(valueOf(q.peekMsg()), 3);

    // Flushing makes room as well.
    q.post(ObjectQueue::MsgRef(new Job(4)), Timer(0.0));
    q.flush();
    q.post(ObjectQueue::MsgRef(new Job(5)), Timer(0.0));
    EXPECT_EQ(q.estimateDeep(), 1);
}

TEST(ObjectQueue, WaitAndSelectWithAnotherEvent)
{
    ObjectQueue q;
    Vimu::SyncEvent other;
    expectError([&] { q.waitMsg(other, Timer(0.02)); }, 6004, "ObjectQueue::waitMsg(2)");
    EXPECT_EQ(q.select(other, Timer(0.0)), 0);
    other.set();
    expectError([&] { q.waitMsg(other, Timer(60.0)); }, 6009, "");
    EXPECT_EQ(q.select(other, Timer(0.0)), 2);
    q.post(ObjectQueue::MsgRef(new Job(7)), Timer(0.0));
    EXPECT_EQ(q.select(other, Timer(0.0)), 1);
    EXPECT_EQ(valueOf(q.waitMsg(other, Timer(0.0))), 7);
}

// A receiver thread that answers every message of its queue with answer(message).
class Receiver : public Vimu::Thread {
public:
    explicit Receiver(std::function<Vimu::Error(Job&)> answer) : Thread("receiver"), zAnswer(std::move(answer))
    {
        run();
    }
    ~Receiver() override
    {
        requestStop();
        waitExit(Timer(60.0));
    }
    ObjectQueue queue;

private:
    int main() override
    {
        try {
            for (;;) {
                ObjectQueue::MsgRef m = queue.waitMsg(stopEvent(), Timer(60.0));
                Job& job = static_cast<Job&>(*m);
                job.setSendResult(zAnswer(job), &queue);
            }
        } catch (const Vimu::Error& e) {
            return e.code() == Vimu::Error::codeInterrupted ? 0 : e.code();
        }
    }
    std::function<Vimu::Error(Job&)> zAnswer;
};

TEST(ObjectQueue, SendWaitsForTheAnswer)
{
    Receiver r([](Job& j) { return j.value == 1 ? Vimu::Error(6005, "no") : Vimu::Error(); });
    ObjectQueue::MsgRef job(new Job(1));
    EXPECT_FALSE(job->isSent());
    Vimu::Error e = r.queue.send(job, Timer(60.0));
    EXPECT_EQ(e.code(), 6005);
    EXPECT_EQ(std::string(e.msg().utf8()), "no");
    EXPECT_TRUE(job->isSent());
    EXPECT_TRUE(job->hasResultSet());
    EXPECT_TRUE(job->hasResultSet(&r.queue));

    Vimu::SyncEvent interrupt;
    EXPECT_EQ(r.queue.send(ObjectQueue::MsgRef(new Job(2)), interrupt, Timer(60.0), &r).code(), 0);

    // Answering a message that was only posted is a logic error.
    Job posted(3);
    expectError([&] { posted.setSendResult(Vimu::Error(), &r.queue); }, 6014,
                "setSendResult() message has not been sent");
    EXPECT_FALSE(posted.isSent());
}

TEST(ObjectQueue, MultiSendReturnsTheFirstErrorInQueueOrder)
{
    Receiver ok([](Job&) { return Vimu::Error(); });
    Receiver bad([](Job&) { return Vimu::Error(6008, "second"); });
    Receiver bad2([](Job&) { return Vimu::Error(6005, "first"); });

    ObjectQueue* okThenBad[] = {&ok.queue, &bad.queue};
    ObjectQueue::MsgRef job(new Job(0));
    Vimu::Error e = ObjectQueue::multiSend(2, okThenBad, job, Timer(60.0));
    EXPECT_EQ(e.code(), 6008);
    EXPECT_TRUE(job->hasResultSet(&ok.queue));
    EXPECT_TRUE(job->hasResultSet(&bad.queue));
    expectError([&] { job->hasResultSet(); }, 6014, "hasResultSet: zSendTockens.size()!=1");
    expectError([&] { job->setSendResult(Vimu::Error()); }, 6014, "zSendTockens.size()!=1");

    ObjectQueue* bothBad[] = {&bad2.queue, &bad.queue};
    const Vimu::Thread* threads[] = {&bad2, &bad};
    Vimu::SyncEvent interrupt;
    e = ObjectQueue::multiSend(2, bothBad, ObjectQueue::MsgRef(new Job(0)), interrupt, Timer(60.0), threads);
    EXPECT_EQ(e.code(), 6005);
    EXPECT_EQ(std::string(e.msg().utf8()), "first");
}

TEST(ObjectQueue, SendFailures)
{
    ObjectQueue q;
    // Nobody answers.
    ObjectQueue::MsgRef job(new Job(1));
    expectError([&] { q.send(job, Timer(0.05)); }, 6004, "ObjectQueue::doMultiSend");
    EXPECT_EQ(q.estimateDeep(), 1); // a failed send leaves the message queued
    EXPECT_FALSE(job->hasResultSet());

    Vimu::SyncEvent interrupt(true);
    expectError([&] { q.send(ObjectQueue::MsgRef(new Job(2)), interrupt, Timer(60.0), nullptr); }, 6009,
                "ObjectQueue::doMultiSend");

    // A receiver thread that is not running is abandoned, long before the timer ends.
    class Idle : public Vimu::Thread {
        int main() override { return 0; }
    } idle;
    interrupt.reset();
    expectError([&] { q.send(ObjectQueue::MsgRef(new Job(3)), interrupt, Timer(600.0), &idle); }, 6007,
                "directSendMsg() thread was abandoned");

    // While one send waits, another to the same queue times out at the gate.
    Vimu::SyncEvent done;
    std::thread sender([&] {
        EXPECT_EQ(q.send(ObjectQueue::MsgRef(new Job(4)), Timer(60.0)).code(), 0);
        done.set();
    });
    ObjectQueue::MsgRef pending;
    for (;;) { // skip what the failed sends left behind
        pending = q.waitMsg(Timer(60.0));
        if (valueOf(pending) == 4)
            break;
    }
    expectError([&] { q.send(ObjectQueue::MsgRef(new Job(5)), Timer(0.05)); }, 6004, "SemaMultiLock.lock");
    pending->setSendResult(Vimu::Error());
    EXPECT_TRUE(done.wait(Timer(60.0)));
    sender.join();
}

TEST(ObjectQueue, LateAnswerIsIgnoredOnceANewerSendBegan)
{
    ObjectQueue q;
    ObjectQueue::MsgRef first(new Job(1));
    expectError([&] { q.send(first, Timer(0.05)); }, 6004, "ObjectQueue::doMultiSend");
    EXPECT_EQ(valueOf(q.peekMsg()), 1);

    Vimu::Error result(-1);
    std::thread sender([&] { result = q.send(ObjectQueue::MsgRef(new Job(2)), Timer(60.0)); });
    ObjectQueue::MsgRef second = q.waitMsg(Timer(60.0));
    first->setSendResult(Vimu::Error(6001, "late"));
    EXPECT_FALSE(first->hasResultSet());
    Vimu::Thread::sleep(Timer(0.02));
    second->setSendResult(Vimu::Error(6008, "current"));
    sender.join();
    EXPECT_EQ(result.code(), 6008);
}

// Counted messages through a bounded queue: four producers, two consumers, and references
// to the same messages held and dropped on both sides meanwhile (a producer keeps some of
// its messages a while, consumers pass theirs through shared variables). Every
// message must arrive once and die once, after its last holder let go.
TEST(ObjectQueue, StressCountedMessagesArriveOnceAndDieOnce)
{
    constexpr int kProducers = 4, kPerProducer = 5000, kConsumers = 2;
    constexpr int kTotal = kProducers * kPerProducer;
    struct Tracked : ObjectQueue::AbstractMsg {
        Tracked(std::vector<std::atomic<int>>* deaths, int id) : deaths(deaths), id(id) {}
        ~Tracked() override { (*deaths)[static_cast<size_t>(id)].fetch_add(1); }
        std::vector<std::atomic<int>>* deaths;
        int id;
    };
    std::vector<std::atomic<int>> deaths(kTotal);
    std::vector<std::atomic<int>> arrivals(kTotal);
    {
        ObjectQueue q(4);
        std::atomic<int> taken{0};
        std::vector<ObjectQueue::MsgRef> shared(4);
        std::vector<std::thread> consumers;
        for (int c = 0; c < kConsumers; ++c)
            consumers.emplace_back([&, c] {
                unsigned seed = 40503u * static_cast<unsigned>(c + 1);
                while (taken.load() < kTotal) {
                    ObjectQueue::MsgRef m;
                    try {
                        m = q.waitMsg(Timer(0.01));
                    } catch (const Vimu::Error& e) {
                        if (e.code() != 6004)
                            throw;
                        continue;
                    }
                    ++arrivals[static_cast<size_t>(static_cast<const Tracked*>(m.constObj())->id)];
                    ++taken;
                    // Each consumer assigns its own two variables and copies out of all.
                    seed = seed * 1103515245u + 12345u;
                    if ((seed >> 16) & 1) {
                        shared[static_cast<size_t>(2 * c) + ((seed >> 8) & 1)] = m;
                    } else {
                        ObjectQueue::MsgRef copy(shared[(seed >> 8) % shared.size()]);
                        if (~copy && deaths[static_cast<size_t>(static_cast<const Tracked*>(copy.constObj())->id)] != 0)
                            ADD_FAILURE() << "a copy reached a message that has died";
                    }
                }
            });
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                ObjectQueue::MsgRef kept;
                for (int i = 0; i < kPerProducer; ++i) {
                    ObjectQueue::MsgRef m(new Tracked(&deaths, p * kPerProducer + i));
                    q.post(m, Timer(60.0));
                    if (i % 3 == 0)
                        kept = m;
                }
            });
        for (auto& t : producers)
            t.join();
        for (auto& t : consumers)
            t.join();
        EXPECT_TRUE(q.isEmpty());
    }
    for (int k = 0; k < kTotal; ++k) {
        ASSERT_EQ(arrivals[static_cast<size_t>(k)].load(), 1) << "message " << k;
        ASSERT_EQ(deaths[static_cast<size_t>(k)].load(), 1) << "message " << k;
    }
}

} // namespace
