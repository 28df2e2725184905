// Two framed connections that both send and both echo, at once: the load under which a
// sender that waits for room while the receiving side waits for that sender never gets on.
//
//     VimuTest::EchoRun run(64 << 20, clientParams, listenerParams, serverParams);
//     EXPECT_TRUE(run.finished(120.0)) << run.state();
//     VimuTest::expectBothSidesGetOn(params);    // the standard run of the tests
//
// Each side has a thread of its own that sends `total` bytes in packets starting with 'P';
// each side's home thread answers every 'P' packet with the same bytes starting with 'Q'
// from within onRecv, and counts the 'Q' packets that come back to it. Small socket buffers
// make every send wait for room most of the time.
#pragma once

#include <vimu/netconnection.h>
#include <vimu/netthread.h>
#include <vimu/timer.h>

#include "support/netpeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace VimuTest {

class EchoPeer : public Vimu::NetConnection {
public:
    // Not deleted on detach: the sender threads may still hold it when the threads stop.
    explicit EchoPeer(const Vimu::NetParams::Connection& params) : NetConnection(false, true, params) {}

    std::atomic<long long> pingBytes{0}; // 'P' packets received (and answered)
    std::atomic<long long> pongBytes{0}; // 'Q' packets received: our own, echoed
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    std::atomic<int> errors{0};
    std::mutex lock;
    std::string firstError;

    using NetConnection::sendData;

    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot, const Vimu::Error& error) override { note(error); }
    void onConnect(bool) override { ++connects; }
    void onDisconnect(bool) override { ++disconnects; }
    void onRecv(Vimu::NetReceiver& in) override
    {
        const Vimu::Buffer<char, 1024> data = in.remainData();
        if (data.length() > 0 && data.constData()[0] == 'P') {
            Vimu::Buffer<char, 1024> answer("\0\0\0\0\0\0\0\0", 8);
            answer.append(data.constData(), data.length());
            answer.data()[8] = 'Q';
            try {
                sendData(answer);
            } catch (const Vimu::Error& e) {
                note(e);
                throw;
            }
            pingBytes += data.length();
        } else {
            pongBytes += data.length();
        }
    }

    void note(const Vimu::Error& error)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (errors++ == 0)
            firstError = NetTest::str(error.formatMsg());
    }
};

class EchoRun {
public:
    EchoRun(long long total, const Vimu::NetParams::Connection& clientParams, const Vimu::NetParams::Listener& listenerParams,
            const Vimu::NetParams::Connection& serverParams, int packet = 64 << 10)
        : zTotal(total), zPacket(packet), zServerParams(serverParams), zWorker("echoSrv"), zListenThread("echoListen"),
          zClientThread("echoCli")
    {
        auto* listener = new HandOverListener(listenerParams, [this] {
            auto* peer = new EchoPeer(zServerParams);
            zServerPeer.reset(peer);
            zServer.store(peer);
            Vimu::NetListener::Accepted a;
            a.connection = peer;
            a.thread = &zWorker;
            return a;
        });
        zListenThread.attach(listener);
        zListenThread.listen(listener->connID());
        zClientPeer = std::make_unique<EchoPeer>(clientParams);
        zClient = zClientPeer.get();
        zClientThread.attach(zClient);
        zClientThread.connectB(zClient->connID(), NetTest::loopback(listener->address().port()));
        zReady = NetTest::eventually([&] { return zServer.load() && zServer.load()->connects.load() == 1; });
        if (!zReady)
            return;
        for (EchoPeer* side : {zClient, zServer.load()})
            zSenders.emplace_back([this, side] { sendAll(side); });
    }
    ~EchoRun()
    {
        // Stopped threads let go of the connections; a sender still waiting then runs into
        // its send time-out. The peers go last.
        zClientThread.shutdown();
        zListenThread.shutdown();
        zWorker.shutdown();
        for (std::thread& t : zSenders)
            t.join();
    }

    // Both sides got every byte of theirs back within the time.
    bool finished(double seconds)
    {
        return zReady && NetTest::eventually(
                             [&] {
                                 return zClient->pongBytes.load() == zTotal && zServer.load()->pongBytes.load() == zTotal;
                             },
                             seconds);
    }

    std::string state()
    {
        std::ostringstream out;
        out << "ready " << zReady;
        for (EchoPeer* side : {zClient, zServer.load()}) {
            if (!side)
                continue;
            std::lock_guard<std::mutex> hold(side->lock);
            out << (side == zClient ? "; client" : "; server") << ": sent " << zSent[side == zClient ? 0 : 1].load()
                << ", pings in " << side->pingBytes.load() << ", pongs in " << side->pongBytes.load() << ", errors "
                << side->errors.load() << " " << side->firstError;
        }
        return out.str();
    }

    int errors() const { return zClient->errors.load() + (zServer.load() ? zServer.load()->errors.load() : 0); }

private:
    void sendAll(EchoPeer* side)
    {
        std::atomic<long long>& sent = zSent[side == zClient ? 0 : 1];
        Vimu::Buffer<char, 1024> ping(static_cast<int>(zPacket) + 8);
        char* bytes = ping.data();
        for (int i = 0; i < zPacket; ++i)
            bytes[8 + i] = static_cast<char>('a' + i % 26);
        bytes[8] = 'P';
        while (sent.load() < zTotal) {
            try {
                side->sendData(ping);
            } catch (const Vimu::Error& e) {
                side->note(e);
                return;
            }
            sent += zPacket;
        }
    }

    // Declared first, destroyed last: after the threads and the senders.
    std::unique_ptr<EchoPeer> zClientPeer;
    std::unique_ptr<EchoPeer> zServerPeer;
    const long long zTotal;
    const int zPacket;
    const Vimu::NetParams::Connection zServerParams;
    Vimu::NetThread zWorker;
    Vimu::NetThread zListenThread;
    Vimu::NetThread zClientThread;
    EchoPeer* zClient = nullptr;
    std::atomic<EchoPeer*> zServer{nullptr};
    std::atomic<long long> zSent[2] = {0, 0};
    bool zReady = false;
    std::vector<std::thread> zSenders;
};

// The standard run: `params` on both sides, 64 KiB socket buffers, 64 MiB each way.
inline void expectBothSidesGetOn(Vimu::NetParams::Connection params)
{
    params.setSocketBuffers(64 << 10, 64 << 10).setSendTimeout(60.0);
    Vimu::NetParams::Listener listener = NetServer::loopback();
    listener.setSocketBuffers(64 << 10, 64 << 10);
    EchoRun run(64LL << 20, params, listener, params);
    EXPECT_TRUE(run.finished(240.0)) << run.state();
    EXPECT_EQ(run.errors(), 0) << run.state();
}

} // namespace VimuTest
