// What the storage client's tests share: the agent tests' fixture (base library, private
// folder, module log), a delegate that records what a client reports, Python peers run
// beside the test, and small waits.
//
//     class ClientTest : public StorageTest::Fixture {};
//     TEST_F(ClientTest, Halt) {
//         auto delegate = StorageTest::Recorder::make();
//         auto client = IDurno::Client::create(Vimu::String("tester"), delegate, 4);
//         ...
//         EXPECT_TRUE(StorageTest::eventually([&] { return delegate->has(10, "Interface halted"); }));
//     }
#pragma once

#include "support/agenttest.h"

#include <idurno/client.h>

#include <vimu/tcrypt.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace StorageTest {

using AgentTest::text;

// Polls every 20 ms until the predicate holds or the time runs out.
bool eventually(const std::function<bool()>& predicate, double seconds = 20.0);

Vimu::String vs(const std::string& s);

// The client delegate of the tests: every report, in order.
class Recorder : public IDurno::ClientDelegate {
public:
    struct Status {
        int code;
        std::string text;
        double at;
    };
    struct FileEvent {
        int direction;
        tcrypt::Hash hash;
        std::string path;
    };

    static Vimu::Ref<IDurno::ClientDelegate> make(std::shared_ptr<Recorder>* view);

    void onConnected(IDurno::Client*) override;
    void onDisconnected(IDurno::Client*) override;
    void onTransferRequested(int kind, const tcrypt::Hash& hash, const Vimu::String& path,
                             const std::vector<Vimu::String>& sites, bool persistent, bool toTop) override;
    void onFileEvent(int direction, const tcrypt::Hash& hash, const Vimu::Path& path) override;
    void onStatus(IDurno::Client*, int status, const Vimu::String& text) override;

    std::vector<Status> statuses() const;
    std::vector<FileEvent> fileEvents() const;
    // How many statuses of that code contain the text.
    int count(int code, const std::string& part) const;
    bool has(int code, const std::string& part) const { return count(code, part) > 0; }
    int connects() const;
    int disconnects() const;
    int transferRequests() const;
    std::string dump() const;

private:
    struct Shared;
    std::shared_ptr<Shared> zShared;
};

// A Python peer of the tests (controlpeer.py and the agent's agentpeer.py on its path),
// running beside the test; its printed lines are read one by one.
class PyPeer {
public:
    PyPeer(const std::string& body, const std::vector<std::string>& args = {});
    ~PyPeer();
    PyPeer(const PyPeer&) = delete;
    PyPeer& operator=(const PyPeer&) = delete;

    // The next line, or "" when none came in time.
    std::string line(double seconds = 20.0);
    // Lines until one that starts with `prefix` (returned whole), or "".
    std::string until(const std::string& prefix, double seconds = 20.0);
    // Everything until the peer ends.
    std::string rest(double seconds = 30.0);

private:
    struct Impl;
    std::unique_ptr<Impl> zImpl;
};

// A loopback port that nothing listens on just now.
int freePort();
// `size` bytes of a generator seeded with `seed`.
std::string randomBytes(std::size_t size, unsigned seed);
// What a file holds ("" when it cannot be read).
std::string contents(const std::string& file);
// The hex text of bytes.
std::string hex(const void* data, std::size_t size);
std::string hex(const tcrypt::Hash& hash);

} // namespace StorageTest
