// Vimu::AioFile and its requests: transfers with wait, collect and cancel, reads past the
// end, the request states and events, and transfers that do not end by themselves (a FIFO
// that nobody writes into keeps a read in progress until the test feeds it).
#include <vimu/asyncfile.h>
#include <vimu/sync.h>
#include <vimu/syncdata.h>

#include "support/expecterror.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using Vimu::AioFile;
using Vimu::AioReadReq;
using Vimu::AioRWReq;
using Vimu::Path;
using Vimu::Timer;
using VimuTest::TempDir;
using VimuTest::text;

namespace {

// A FIFO opened by an AioFile: reads wait until feed() writes something.
class Fifo {
public:
    explicit Fifo(const TempDir& dir) : zName(dir.file("fifo"))
    {
        EXPECT_EQ(mkfifo(zName.c_str(), 0600), 0);
    }
    Path path() const { return Path(zName.c_str()); }
    void feed(const std::string& bytes) const
    {
        const int fd = open(zName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }

private:
    std::string zName;
};

// Returns once the file's worker ("vimu-aio") sits in a read(2) of the FIFO, so that the
// next transfer waits behind it rather than beside it in the queue.
void waitForWorkerInRead()
{
    const Timer limit(30.0);
    while (!limit.expired()) {
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks)
            break;
        bool reading = false;
        while (dirent* entry = readdir(tasks)) {
            const std::string task = std::string("/proc/self/task/") + entry->d_name;
            std::ifstream comm(task + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name != "vimu-aio")
                continue;
            std::ifstream syscall(task + "/syscall");
            long number = -1;
            if (syscall >> number && number == SYS_read)
                reading = true;
        }
        closedir(tasks);
        if (reading)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the worker did not start reading";
}

TEST(AioFile, WriteThenReadBack)
{
    TempDir dir;
    AioFile file(dir.path() / "data", true, true);
    EXPECT_FALSE(file.isOpen());
    file.create(true);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(text(*file.name()), dir.file("data"));

    const std::string a(100000, 'a'), b(50000, 'b');
    AioRWReq first(file, 0), second(file, 0);
    first.beginWrite(0, static_cast<std::uint32_t>(a.size()), a.data());
    second.beginWrite(200000, static_cast<std::uint32_t>(b.size()), b.data());
    EXPECT_TRUE(first.wait(Timer(30.0)));
    EXPECT_TRUE(first.wait(Timer(0.0)));   // any number of times
    std::uint64_t count = 0;
    first.getResult(count);
    EXPECT_EQ(count, a.size());
    second.getResult(count);
    EXPECT_EQ(count, b.size());
    EXPECT_EQ(first.state(), 2);
    EXPECT_EQ(file.size(), 250000);

    // Into the request's own buffer: it grows to the minimum size, never below the count.
    AioReadReq read(file, 4096);
    EXPECT_EQ(read.size(), 0);
    EXPECT_VIMU_ERROR(read.data(), 6013, nullptr);
    read.beginRead(99990, 100);
    read.getResult(count);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(read.size(), 4096);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.constData()), 10), std::string(10, 'a'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.constData()) + 10, 90), std::string(90, '\0'));
    read.beginRead(200000, 8000);
    read.getResult(count);
    EXPECT_EQ(read.size(), 8000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), 8000), std::string(8000, 'b'));

    // Read, change, write back from the own buffer.
    AioRWReq rw(file, 0);
    rw.beginRead(0, 5);
    rw.getResult(count);
    std::memcpy(rw.data(), "HELLO", 5);
    rw.beginWrite(0, 5);
    rw.getResult(count);
    EXPECT_EQ(count, 5u);
    EXPECT_VIMU_ERROR(rw.beginWrite(0, 6), 6002, nullptr);

    file.flush();
    file.resize(10);
    EXPECT_EQ(file.size(), 10);
    file.close();
    EXPECT_EQ(dir.read("data"), "HELLOaaaaa");
}

TEST(AioFile, ReadsAtOrPastTheEndGive38)
{
    TempDir dir;
    dir.write("ten", "0123456789");
    AioFile file(dir.path() / "ten", false, false);
    file.openExisted(true);
    AioReadReq req(file, 0);
    std::uint64_t count = 99;
    for (std::int64_t offset : {10, 1000}) {
        SCOPED_TRACE(offset);
        req.beginRead(offset, 4);
        EXPECT_VIMU_ERROR(req.getResult(count), 38, nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(req.state(), 2);
    }
    // A read that reaches past the end gives what there is.
    char buffer[100];
    req.beginRead(5, sizeof(buffer), buffer);
    req.getResult(count);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(buffer, 5), "56789");
    // A zero-byte transfer is no read past anything.
    req.beginRead(100, 0, buffer);
    req.getResult(count);
    EXPECT_EQ(count, 0u);
}

TEST(AioFile, StateErrors)
{
    TempDir dir;
    AioFile file(dir.path() / "s", true, false);
    AioRWReq req(file, 0);
    std::uint64_t count;
    const std::string name = dir.file("s");

    // A closed file.
    {
        const std::string expected = "AioReadReq::beginRead: isOpen " + name;
        EXPECT_VIMU_ERROR(req.beginRead(0, 1), 6007, expected.c_str());
    }
    {
        const std::string expected = "AioRWReq::beginWrite: isOpen " + name;
        EXPECT_VIMU_ERROR(req.beginWrite(0, 1, "x"), 6007, expected.c_str());
    }
    {
        const std::string expected = "AioAbstarctReq::inProgress: isOpen " + name;
        EXPECT_VIMU_ERROR(req.inProgress(), 6007, expected.c_str());
    }
    {
        const std::string expected = "AioFile::close " + name;
        EXPECT_VIMU_ERROR(file.close(), 6007, expected.c_str());
    }
    EXPECT_VIMU_ERROR(file.openExisted(false), 2, nullptr);
    EXPECT_FALSE(file.isOpen());
    EXPECT_VIMU_ERROR(req.cancel(), 9, nullptr);

    file.create(false);
    {
        const std::string expected = "AioFile::open " + name;
        EXPECT_VIMU_ERROR(file.create(false), 6006, expected.c_str());
    }
    {
        const std::string expected = "IO operation is not in progress " + name;
        EXPECT_VIMU_ERROR(req.wait(Timer(0.0)), 6007, expected.c_str());
    }
    EXPECT_VIMU_ERROR(req.getResult(count), 6007, nullptr);

    req.beginWrite(0, 3, "abc");
    {
        const std::string expected = "IO operation in progress " + name;
        EXPECT_VIMU_ERROR(req.beginRead(0, 3), 6006, expected.c_str());
    }
    req.getResult(count);
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(req.inProgress());
    EXPECT_VIMU_ERROR(req.getResult(count), 6007, nullptr);
    EXPECT_VIMU_ERROR(req.wait(Timer(0.0)), 6007, nullptr);
    req.beginRead(0, 3);
    req.getResult(count);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(req.constData()), 3), "abc");
    {
        const std::string expected = "AioReadReq::beginWrite " + name;
        EXPECT_VIMU_ERROR(req.beginWrite(0, 4), 6002, expected.c_str());
    }
}

TEST(AioFile, TheSharedEventServesOneRequestAtATime)
{
    TempDir dir;
    AioFile file(dir.path() / "e", true, false);
    Vimu::KHandle shared;
    {
        AioReadReq first(file, 0);
        shared = first.WH();
        AioReadReq second(file, 0);
        EXPECT_NE(second.WH(), shared);
        file.create(false);
        // Both work, each with its own event.
        second.beginRead(0, 1);
        first.beginRead(0, 1);
        std::uint64_t count;
        EXPECT_VIMU_ERROR(first.getResult(count), 38, nullptr);
        EXPECT_VIMU_ERROR(second.getResult(count), 38, nullptr);
    }
    AioReadReq again(file, 0);
    EXPECT_EQ(again.WH(), shared);
    // Lent again not signalled, though the last transfer set it.
    unsigned index;
    const Vimu::KHandle event = again.WH();
    EXPECT_EQ(Vimu::EventBatchWait(index, &event, 1, Timer(0.0)), 0);
}

TEST(AioFile, WaitingForATransferInProgress)
{
    TempDir dir;
    Fifo fifo(dir);
    AioFile file(fifo.path(), true, false);
    file.openExisted(false);
    AioReadReq req(file, 64);
    req.beginRead(0, 64);
    EXPECT_FALSE(req.wait(Timer(0.0)));
    EXPECT_FALSE(req.wait(Timer(0.05)));
    EXPECT_TRUE(req.inProgress());
    // The record of a transfer in progress cannot carry a second one, whichever way it starts.
    char other[4];
    EXPECT_VIMU_ERROR(req.beginOP(false, 0, 4, other), 6006, nullptr);
    EXPECT_EQ(req.state(), 1);

    // Together with a stop event in one batch wait: the lowest signalled position wins.
    Vimu::SyncEvent stop;
    const Vimu::KHandle sources[2] = {req.WH(), stop.WH()};
    unsigned index = 99;
    EXPECT_EQ(Vimu::EventBatchWait(index, sources, 2, Timer(0.05)), 0);
    fifo.feed("hello");
    ASSERT_EQ(Vimu::EventBatchWait(index, sources, 2, Timer(30.0)), 1);
    EXPECT_EQ(index, 0u);
    stop.set();
    ASSERT_EQ(Vimu::EventBatchWait(index, sources, 2, Timer(30.0)), 1);
    ASSERT_TRUE(req.wait(Timer(30.0)));
    EXPECT_FALSE(req.inProgress());
    std::uint64_t count;
    req.getResult(count);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(req.constData()), 5), "hello");
    EXPECT_EQ(index, 0u);
}

TEST(AioFile, CancelReachesOnlyWhatHasNotBegun)
{
    TempDir dir;
    Fifo fifo(dir);
    AioFile file(fifo.path(), true, false);
    file.openExisted(false);
    AioReadReq running(file, 16), waiting(file, 16), otherThread(file, 16);
    running.beginRead(0, 16);
    waitForWorkerInRead();
    waiting.beginRead(0, 16);
    std::thread([&] { otherThread.beginRead(0, 16); }).join();

    waiting.cancel();
    ASSERT_TRUE(waiting.wait(Timer(30.0)));
    std::uint64_t count = 7;
    EXPECT_VIMU_ERROR(waiting.getResult(count), 995, nullptr);
    EXPECT_EQ(count, 0u);
    // Neither the transfer in progress nor another thread's is touched.
    EXPECT_TRUE(running.inProgress());
    EXPECT_TRUE(otherThread.inProgress());

    fifo.feed("one");
    running.getResult(count);
    EXPECT_EQ(count, 3u);
    fifo.feed("two");
    std::thread([&] {
        std::uint64_t got = 0;
        otherThread.getResult(got);
        EXPECT_EQ(got, 3u);
    }).join();
}

TEST(AioFile, CloseCancelsWhatWaitsAndWaitsForWhatRuns)
{
    TempDir dir;
    Fifo fifo(dir);
    AioFile file(fifo.path(), true, false);
    file.openExisted(false);
    AioReadReq running(file, 16), waiting(file, 16);
    running.beginRead(0, 16);
    waitForWorkerInRead();
    waiting.beginRead(0, 16);

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        file.close();
        closed = true;
    });
    ASSERT_TRUE(waiting.wait(Timer(30.0)));
    std::uint64_t count;
    EXPECT_VIMU_ERROR(waiting.getResult(count), 995, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(closed);

    fifo.feed("late");
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(file.isOpen());
    running.getResult(count);
    EXPECT_EQ(count, 4u);
    EXPECT_VIMU_ERROR(running.beginRead(0, 1), 6007, nullptr);
}

TEST(AioFile, DestroyingARequestWaitsForItsTransfer)
{
    TempDir dir;
    Fifo fifo(dir);
    AioFile file(fifo.path(), true, false);
    file.openExisted(false);
    std::atomic<bool> destroyed{false};
    std::atomic<bool> started{false};
    std::thread owner([&] {
        {
            AioReadReq req(file, 1 << 20);
            req.beginRead(0, 1 << 20);
            started = true;
        }
        destroyed = true;
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(destroyed);
    fifo.feed("done");
    owner.join();
    EXPECT_TRUE(destroyed);
}

} // namespace
