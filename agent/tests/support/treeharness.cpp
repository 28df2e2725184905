#include "support/treeharness.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/thread.h>
#include <vimu/xmlarray.h>

#include <filesystem>

namespace AgentTest {

using Vimu::String;

void TreeHarness::SetUp()
{
    TagStoreFixture::SetUp();
    Vimu::out().setHistoryLimit(200000);
    zRoot = file("root");
    std::filesystem::create_directories(zRoot);
    conf().mosaic.rehashTimer.xSet(0.05);
    conf().mosaic.saveXmlInfoTimer.xSet(0.1);
    conf().media.seqFileExtensions.xAppend().xSet(String("exr"));
    conf().media.seqFileExtensions.xAppend().xSet(String("DPX"));
    rebuildSchema();
    zTiming.wait = 0.05;
    zTiming.tick = 0.02;
    zTiming.rootRescan = 60.0;
    zTiming.quiet = 0.1;
    zTiming.shortQuiet = 0.05;
    zTiming.idle = 0.5;
}

void TreeHarness::TearDown()
{
    stop();
    TagStoreFixture::TearDown();
}

const Durnavel::xMosaic& TreeHarness::mosaicConfig() const { return conf().mosaic; }

const Durnavel::TagSchema& TreeHarness::tagSchema() const { return schema(); }

Durnavel::LiveTree& TreeHarness::start()
{
    zTree = Durnavel::LiveTree::create(Durnavel::LiveTree::kindLocal, *this, Vimu::Path(zRoot.c_str()),
                                       String("main"), storeRef(), zTiming);
    EXPECT_TRUE(zTree->initialScanEvent().wait(Vimu::Timer(60.0))) << "no initial scan";
    return *zTree;
}

void TreeHarness::stop()
{
    if (!zTree)
        return;
    zTree->stopAndWait();
    zTree = Durnavel::LiveTreeRef();
}

std::string TreeHarness::sh(const std::string& command)
{
    const AgentTest::Run run = shell("cd " + AgentTest::quoted(zRoot) + " && " + command);
    EXPECT_EQ(run.status, 0) << command << ": " << run.output;
    return run.output;
}

void TreeHarness::send(const Vimu::ObjectQueue::MsgRef& msg) { Durnavel::LiveTree::send(*zTree, msg); }

TreeHarness::Listing TreeHarness::listing()
{
    const Vimu::ObjectQueue::MsgRef ref(new Durnavel::MsgSubTree(
        Vimu::Path("/"), Durnavel::MsgSubTree::contents | Durnavel::SnapshotNode::fillDeep));
    Durnavel::LiveTree::send(*zTree, ref);
    const auto& msg = msgOf<Durnavel::MsgSubTree>(ref);
    Listing out;
    std::function<void(const Durnavel::SnapshotNode&)> walk = [&](const Durnavel::SnapshotNode& folder) {
        for (const auto* list : {&folder.folders, &folder.files, &folder.sequences}) {
            for (const Durnavel::SnapshotNode& entry : *list) {
                Node node;
                node.kind = entry.kind;
                node.aid = entry.aid;
                node.hash = entry.hash;
                node.size = entry.size;
                node.first = entry.first;
                node.last = entry.last;
                out[text(Durnavel::snapshotRelativePath(entry))] = node;
                if (entry.kind == 0)
                    walk(entry);
            }
        }
    };
    walk(msg.answer);
    return out;
}

bool TreeHarness::waitFor(const std::function<bool(const Listing&)>& pass, double timeout)
{
    const Vimu::Timer limit(timeout);
    for (;;) {
        zLast = listing();
        if (pass(zLast))
            return true;
        if (limit.expired())
            return false;
        Vimu::Thread::sleep(Vimu::Timer(0.02));
    }
}

bool TreeHarness::waitForPaths(std::initializer_list<const char*> paths, double timeout)
{
    const std::vector<std::string> wanted(paths.begin(), paths.end());
    return waitFor(
        [&](const Listing& l) {
            for (const std::string& p : wanted)
                if (!l.count(p))
                    return false;
            return true;
        },
        timeout);
}

} // namespace AgentTest
