// The loop object behind Vimu::NetThread: its home thread, queues, socket list and wait.
#pragma once

#include <vimu/netthread.h>
#include <vimu/thread.h>

#include "platform/netwait.h"

#include <atomic>
#include <vector>

namespace Vimu {

class NetThreadInternal : public Thread {
public:
    NetThreadInternal(NetThread* owner, const String& name, const NetParams::Thread& params);
    ~NetThreadInternal() override;

    // Home thread only; each returns the error of its action (code 0: success).
    Error doAttachSocket(NetSocket* socket);
    void doDetachSocket(int connID, bool notify);
    Error doConnect(int connID, const String& address);
    Error doListen(int connID);
    Error doDatagram(int connID);
    Error doSessionMsg(int connID, const Queue::Msg& msg);
    // onError with the spot; returns the error. What onError raises is raised.
    Error reportError(int connID, NetSocket::Spot spot, const Error& error);

    NetThread::Sockets snapshot(const Timer& timer) const;

    NetThread* owner;
    Queue controlQueue;
    Queue sessionQueue;
    std::vector<NetSocket*> socketList;
    std::atomic<int> stopping{0};
    // Senders from other threads between their look at `stopping` and their answer: the
    // loop answers them all before it ends.
    std::atomic<int> inflight{0};
    mutable RWLock socketLock;

private:
    // Where one handle of the wait list came from.
    struct WaitEntry {
        int connID;
        int eventIndex;
        bool isExternal;
    };

    int main() override;

    int find(int connID) const;
    bool attached(NetSocket* socket, int connID) const;
    // Runs the due tick timers and service tasks; true when an error detached a socket and
    // the turn is to be abandoned.
    bool runTimers();
    void handleControl();
    void handleSession();
    void handleSocketEvent(const WaitEntry& entry);
    // The after-turn pass; stops at the first socket that an error detached.
    void afterTurn();
    // The error policy of callbacks: off line first; detached unless the code is 0 or an
    // accepted protocol violation. True when the socket was detached.
    bool handleCallbackError(int connID, const Error& error, bool protocolViolationAllowed);
    // doChangeInternal with an empty record; its errors are logged and dropped.
    void releaseRecord(NetSocket* socket);
    // Reports a set-up failure; a report that itself fails detaches the socket.
    Error reportOrDetach(int connID, NetSocket::Spot spot, const Error& error);
    void moveToEnd(int connID);
    void detachAll();
    // After the loop: answers what is still queued, until no sender is in flight.
    void drain();

    Timer zServiceTimer;
    Platform::NetWaitSet zWaitSet;
    std::vector<int> zDetaching;
};

} // namespace Vimu
