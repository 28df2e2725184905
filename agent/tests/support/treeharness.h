// The one-tree harness: a live tree on a temporary root folder, its tag store and schema,
// driven through the tree's own messages. Shell commands change the root; the tests wait
// for the tree to follow with a time-out, never for a fixed while.
//
//     class LiveTreeTest : public AgentTest::TreeHarness {};
//     TEST_F(LiveTreeTest, NewFile) {
//         start();
//         sh("mkdir shots && touch shots/a.mov");
//         ASSERT_TRUE(waitFor([](const Listing& l) { return l.count("/shots/a.mov"); }));
//     }
//
// The tree's intervals are short: changes are applied after 0.1 s of quiet, the
// housekeeping runs every 50 ms, and the root folder is rescanned only once a minute, so
// that a change the tree picks up came through its watch.
#pragma once

#include "livetree/livetree.h"
#include "livetree/treemsgs.h"

#include "support/tagstore.h"

#include <functional>
#include <map>
#include <string>

namespace AgentTest {

class TreeHarness : public TagStoreFixture, public Durnavel::LiveTreeOwner {
protected:
    struct Node {
        int kind = 0;
        tcrypt::Hash aid;
        tcrypt::Hash hash;
        std::int64_t size = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
    };
    // Every node below the root by relative path, hidden ones too.
    using Listing = std::map<std::string, Node>;

    void SetUp() override;
    void TearDown() override;

    const Durnavel::xMosaic& mosaicConfig() const override;
    const Durnavel::TagSchema& tagSchema() const override;

    // Starts the tree on the root folder and waits for its initial scan.
    Durnavel::LiveTree& start();
    void stop();
    Durnavel::LiveTree& tree() { return *zTree; }
    Durnavel::LiveTreeTiming& timing() { return zTiming; }
    const std::string& rootDir() const { return zRoot; }
    // A shell command run in the root folder; fails the test when it fails.
    std::string sh(const std::string& command);
    // Sends a message to the tree and waits for its answer; its failure is raised. The
    // message is read afterwards through the reference.
    void send(const Vimu::ObjectQueue::MsgRef& msg);
    // The message a reference holds.
    template <class Msg> static Msg& msgOf(const Vimu::ObjectQueue::MsgRef& ref) { return static_cast<Msg&>(*ref); }
    Listing listing();
    // Waits (at most `timeout` seconds) until the listing passes; the last listing stays in
    // last().
    bool waitFor(const std::function<bool(const Listing&)>& pass, double timeout = 30.0);
    const Listing& last() const { return zLast; }
    // Waits until the tree holds every given path.
    bool waitForPaths(std::initializer_list<const char*> paths, double timeout = 30.0);

private:
    std::string zRoot;
    Durnavel::LiveTreeTiming zTiming;
    Durnavel::LiveTreeRef zTree;
    Listing zLast;
};

} // namespace AgentTest
