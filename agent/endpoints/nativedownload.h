// A native download (agent kind 2, foreign gate): another agent or a client fetches one
// catalog file by its content hash over the agent's own records.
//
// Minor versions up to 31 get the file from the asked offset to its end in one run
// (pc_data, or pc_data2 carrying the running digest continued from the client's); minor
// 32, one stream of a multi-stream download, gets the segments it asks for one by one,
// each as pc_data3 records whose CRC runs on across the connection's segments. Segment
// requests that arrive while one is being sent wait their turn.
//
//     client: hello (kind 2)       agent: hello (minor at most 32)
//     client: pc_downloadRequest   agent: pc_startReply, then data (minor <= 31)
//     client: segment request      agent: pc_data3 records of that segment (minor 32)
#pragma once

#include "endpoints/downloadrequest.h"
#include "endpoints/unknownconn.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace Durnavel {

class NativeDownload : public AgentConnection {
public:
    enum State : std::int32_t { stCreated = 0, stHelloAnswered = 1, stSending = 2, stIdle = 3 };

    // 6106 off the local gate and for a protocol other than 0.
    NativeDownload(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                   int protocolVersion, int minorVersion);
    ~NativeDownload() override;

    void onConnect(bool accepted) override;
    void onDisconnect(bool byPeer) override;
    void onError(Spot spot, const Vimu::Error& error) override;
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onRecv(Vimu::NetReceiver& in) override;
    void onTick() override;

private:
    void zRequest(Vimu::NetReceiver& in);
    void zSegment(Vimu::NetReceiver& in);
    void zTickNow();

    State zState = stCreated;
    int zVersion = 0;
    Vimu::String zPeerName;
    std::deque<std::pair<std::int64_t, std::int64_t>> zPending;
    std::shared_ptr<DownloadRequest> zRequestObj;
};

} // namespace Durnavel
