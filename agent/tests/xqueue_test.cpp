// Task queues: the saved queue (versions 1 to 3 as another writer makes them, a refused
// file kept aside, a save that leaves the old file whole), dispatch under the run limit,
// expiry at its boundary and two tasks of one hash.
#include "transfer/xqueue.h"

#include "support/agenttest.h"
#include "support/transferrig.h"

#include <ctime>
#include <filesystem>

using Vimu::String;

namespace {

class XQueueTest : public AgentTest::Fixture {
protected:
    std::string queueFile() const { return file("rig/root/.system/download.queue"); }
};

// A Python writer of saved queues: magic, then tasks (hash byte, status, sites).
const char* writer = R"(
import struct, sys
def t(s):
    if s is None: return struct.pack('<ii', -1, -1)
    b = s.encode()
    return struct.pack('<ii', len(b), len(s)) + b
def task(n, status, sites, version):
    out = bytes([n]) * 32 + t('bob') + t('proj/f%d' % n) + struct.pack('<q', 1700000000) + t(None)
    out += struct.pack('<qii', 10, status, len(sites))
    for name, address in sites:
        out += t(name) + t(address) + struct.pack('<iq', 2, 5) + struct.pack('<i', 6004) + t('late')
        if version >= 2: out += t('CERT')
        if version >= 3: out += struct.pack('<i', 4)
    return out + bytes(32) + struct.pack('<qi', 0, 7)
magic, version, cut = int(sys.argv[2], 16), int(sys.argv[3]), int(sys.argv[4])
body = struct.pack('<II', magic, 3)
for n, status in ((1, 60), (2, 90), (3, 0x7FFFFFFF)):
    body += task(n, status, [('a', 'h:1'), ('b', 'h:1'), ('c', 'h:2')], version)
open(sys.argv[1], 'wb').write(body[:cut] if cut else body)
)";

TEST_F(XQueueTest, SavedQueuesOfEveryVersion)
{
    const struct {
        const char* magic;
        int version;
        int cut;
        int tasks;
        const char* cert;
        int skey;
    } cases[] = {{"ED739203", 3, 0, 3, "CERT", 4},
                 {"ED739202", 2, 0, 3, "CERT", 0},
                 {"ED7392B3", 1, 0, 3, "<null>", 0},
                 // Interrupted saves, damaged files: nothing loads, the bytes stay aside.
                 {"00000000", 3, 0, 0, "", 0},
                 {"ED739303", 3, 0, 0, "", 0},
                 {"ED739203", 3, 300, 0, "", 0},
                 {"ED739203", 3, 3, 0, "", 0}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(file("rig"));
        std::filesystem::create_directories(file("rig/root/.system"));
        const std::string wrote = AgentTest::python(writer, AgentTest::quoted(queueFile()) + " " + c.magic + " " +
                                                                std::to_string(c.version) + " " + std::to_string(c.cut));
        ASSERT_TRUE(std::filesystem::exists(queueFile())) << wrote;
        AgentTest::TransferRig rig(file("rig"));
        Durnavel::FiledQueue& queue = rig.down().mainQueue();
        ASSERT_EQ(queue.size(), c.tasks) << c.magic << " " << c.cut;
        if (c.tasks == 0) {
            EXPECT_TRUE(std::filesystem::exists(queueFile() + ".bad")) << c.magic;
            continue;
        }
        const Durnavel::XTask& first = *queue.tasks().front();
        // A run under way comes back ready; stopped and failed stay so.
        EXPECT_EQ(first.status, Durnavel::tsReady);
        EXPECT_EQ((*std::next(queue.tasks().begin()))->status, Durnavel::tsStopped);
        EXPECT_EQ(queue.tasks().back()->status, Durnavel::tsError);
        ASSERT_EQ(first.sites.size(), 2u);
        EXPECT_EQ(VimuTest::text(first.sites[0].name), "a, b");
        EXPECT_EQ(VimuTest::text(first.sites[0].cert), c.cert);
        EXPECT_EQ(first.sites[0].skey, c.skey);
        EXPECT_EQ(first.sites[0].attempts, 2);
        EXPECT_EQ(first.sites[0].lastError.code(), 6004);
        EXPECT_EQ(first.errorLimit(), 7);
    }
}

TEST_F(XQueueTest, SaveReplacesTheFileWhole)
{
    std::filesystem::create_directories(file("rig"));
    {
        AgentTest::TransferRig rig(file("rig"));
        rig.down().handle(AgentTest::taskMessage(
            7, AgentTest::requestPayload(AgentTest::numberedHash(1), 1, 5, "bob", "proj/a", "h:1?B&cert=PEM&skey=3")));
        rig.down().saveQueue();
        EXPECT_EQ(std::filesystem::status(queueFile()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // A save that died half way leaves its temporary file; the saved queue stays whole.
        write("rig/root/.system/download.queue.tmp", std::string(3, '\0'));
    }
    AgentTest::TransferRig rig(file("rig"));
    ASSERT_EQ(rig.down().mainQueue().size(), 1);
    const Durnavel::XTask& task = *rig.down().mainQueue().tasks().front();
    EXPECT_EQ(VimuTest::text(task.sites[0].cert), "PEM");
    EXPECT_EQ(task.sites[0].skey, 3);
    EXPECT_EQ(task.errorLimit(), 5);
}

TEST_F(XQueueTest, DispatchUnderTheRunLimitAndExpiry)
{
    AgentTest::TransferRig rig(file("rig"));
    rig.runs().result = -1000;
    Durnavel::XMan& down = rig.down();
    for (int n = 0; n < 10; ++n)
        down.handle(AgentTest::taskMessage(
            7, AgentTest::requestPayload(AgentTest::numberedHash(n), 1, 3, "bob", "proj/f" + std::to_string(n),
                                         "127.0.0.1:1")));
    Durnavel::FiledQueue& queue = down.mainQueue();
    // Two active tasks, at positions 3 and 7.
    int index = 0;
    for (const auto& task : queue.tasks()) {
        if (index == 3 || index == 7)
            task->setStatus(Durnavel::tsSecondCheck, 0);
        ++index;
    }
    const std::int64_t now = std::time(nullptr);
    queue.dispatch(5, now);
    index = 0;
    std::string started;
    for (const auto& task : queue.tasks())
        started += std::to_string(index++) + (task->isActive() ? "+" : "-");
    EXPECT_EQ(started, "0+1+2+3+4-5-6-7+8-9-");

    // Exactly the expiry age old stays; one second older goes, running or not.
    const std::int64_t age = down.persistentTaskExpireTime();
    queue.tasks().front()->creationTime = now - age;
    (*std::next(queue.tasks().begin()))->creationTime = now - age - 1;
    queue.dispatch(5, now);
    EXPECT_EQ(queue.size(), 9);
    EXPECT_EQ(rig.archivist().size(1), 1);
}

TEST_F(XQueueTest, TwoTasksOfOneHash)
{
    AgentTest::TransferRig rig(file("rig"));
    Durnavel::XMan& down = rig.down();
    Durnavel::XQueue queue(9, down, 600);
    Durnavel::TaskRequest request;
    request.hash = AgentTest::numberedHash(1);
    request.url = String("proj/a");
    request.sites.emplace_back(String("a"), String("a"), String(), 0);
    Durnavel::XQueue::TaskRef one(new Durnavel::XTask(down, request));
    Durnavel::XQueue::TaskRef two(new Durnavel::XTask(down, request));
    queue.addTask(one, false);
    queue.addTask(two, false);
    queue.taskAction(request.hash, Durnavel::taErase, String(), -1, false);
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue.findTask(request.hash), two.obj());
}

} // namespace
