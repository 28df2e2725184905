// Child-process pipes: lines read from real child processes (line ends, split reads, full
// buffers, a child killed mid-line), merged and separate error streams, the read event in
// an event batch, stops and time-outs of a read, and writing to the child's input.
#include <vimu/pipelink.h>
#include <vimu/syncdata.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using Vimu::ImpPipe;
using Vimu::PipeLinkage;

extern char** environ;

namespace {

// A child process whose standard streams are the linkage's child ends, as the
// child-process launcher starts it; waited for at the end.
class Child {
public:
    Child(PipeLinkage& link, std::vector<std::string> argv)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, link.childStdin(), 0);
        posix_spawn_file_actions_adddup2(&actions, link.childStdout(), 1);
        posix_spawn_file_actions_adddup2(&actions, link.childStderr(), 2);
        std::vector<char*> args;
        for (std::string& word : argv)
            args.push_back(word.data());
        args.push_back(nullptr);
        zStarted = posix_spawn(&zPid, args[0], &actions, nullptr, args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        link.closeChildEnds();
    }
    ~Child()
    {
        int status;
        if (zStarted)
            waitpid(zPid, &status, 0);
    }
    bool started() const { return zStarted; }
    void kill() const
    {
        if (zStarted)
            ::kill(zPid, SIGKILL);
    }

private:
    pid_t zPid = -1;
    bool zStarted = false;
};

std::vector<std::string> shell(const std::string& script)
{
    return {"/bin/sh", "-c", script};
}

std::vector<std::string> python(const std::string& script)
{
    return {TEST_PYTHON, "-c", script};
}

// Every line up to the end of the stream, through the blocking reader.
std::vector<std::string> readAll(ImpPipe& pipe)
{
    std::vector<std::string> lines;
    int length = -1;
    while (const char* line = pipe.readLine(&length)) {
        EXPECT_EQ(line[length], '\0');
        lines.emplace_back(line, size_t(length));
    }
    EXPECT_EQ(length, 0);
    return lines;
}

std::vector<std::string> linesOf(const std::vector<std::string>& argv, bool merge = false)
{
    PipeLinkage link(merge);
    Child child(link, argv);
    EXPECT_TRUE(child.started());
    link.closeStdin();
    ImpPipe out(link.output(), "stdout");
    return readAll(out);
}

} // namespace

TEST(PipeLink, LineEnds)
{
    struct Case {
        const char* output;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\\r\\nb\\n", {"a", "b"}},
        // A carriage return takes the ones after it and one line feed.
        {"a\\r\\r\\nb\\n", {"a", "b"}},
        {"a\\r\\r\\n\\nb\\n", {"a", "", "b"}},
        {"a\\rb\\r", {"a", "b"}},
        {"a\\n\\nb\\n", {"a", "", "b"}},
        {"\\n", {""}},
        {"", {}},
        // The last line without its end is not lost.
        {"a\\r\\r\\nb", {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesOf(shell(std::string("printf '") + c.output + "'")), c.lines) << c.output;
}

TEST(PipeLink, LineEndSplitAcrossReadsIsOneLineEnd)
{
    // The child writes the rest only once the parent has taken the first line.
    for (const char* rest : {"\\nb\\n", "\\r\\r\\nb\\n", "b\\n"}) {
        PipeLinkage link(false);
        Child child(link, shell(std::string("printf 'a\\r'; read go; printf '") + rest + "'"));
        ASSERT_TRUE(child.started());
        ImpPipe out(link.output(), "stdout");
        int length = -1;
        const char* first = out.readLine(&length);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::string(first, size_t(length)), "a");
        link.writeInput("go\n", 3);
        link.closeStdin();
        EXPECT_EQ(readAll(out), std::vector<std::string>{"b"}) << rest;
    }
}

TEST(PipeLink, ChildKilledMidLineLosesNothingWritten)
{
    EXPECT_EQ(linesOf(shell("printf 'line1\\npart'; kill -9 $$")), (std::vector<std::string>{"line1", "part"}));
}

TEST(PipeLink, FullBufferWithoutLineEndIsOneLine)
{
    const std::vector<std::string> exact = linesOf(python("import sys; sys.stdout.write('x' * 65535)"));
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0], std::string(65535, 'x'));

    const std::vector<std::string> longer = linesOf(python("import sys; sys.stdout.write('x' * 70000 + '\\nend\\n')"));
    ASSERT_EQ(longer.size(), 3u);
    EXPECT_EQ(longer[0].size(), 65535u);
    EXPECT_EQ(longer[1], std::string(70000 - 65535, 'x'));
    EXPECT_EQ(longer[2], "end");

    // A read that fills the buffer while a line end is in it: still taken line by line.
    PipeLinkage::COverlappedPipe pipe;
    const std::string full = std::string(65000, 'x') + "\n" + std::string(534, 'y');
    ASSERT_EQ(write(pipe.writeEnd(), full.data(), full.size()), ssize_t(full.size()));
    ImpPipe reader(pipe, "stdout");
    int length = 0;
    const char* line = reader.readLine(&length);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line, size_t(length)), std::string(65000, 'x'));
    ASSERT_EQ(write(pipe.writeEnd(), "z\n", 2), 2);
    pipe.closeWriteEnd();
    EXPECT_EQ(readAll(reader), std::vector<std::string>{std::string(534, 'y') + "z"});
}

TEST(PipeLink, MergedAndSeparateErrorStreams)
{
    EXPECT_EQ(linesOf(shell("echo out; echo err >&2; echo out2"), true),
              (std::vector<std::string>{"out", "err", "out2"}));

    PipeLinkage link(false);
    Child child(link, shell("echo out; echo err >&2"));
    ASSERT_TRUE(child.started());
    link.closeStdin();
    ImpPipe out(link.output(), "stdout");
    ImpPipe err(link.error(), "stderr");
    EXPECT_STREQ(err.name(), "stderr");
    EXPECT_EQ(readAll(out), std::vector<std::string>{"out"});
    EXPECT_EQ(readAll(err), std::vector<std::string>{"err"});
}

TEST(PipeLink, ReadEventWakesAnEventBatch)
{
    PipeLinkage link(false);
    Child child(link, shell("read go; echo hello; read go"));
    ASSERT_TRUE(child.started());
    ImpPipe out(link.output(), "stdout");

    // Nothing yet: a read is started and the caller is not kept waiting.
    EXPECT_EQ(out.tryReadLine(), nullptr);
    EXPECT_FALSE(out.readEvent().wait(Vimu::Timer(0.05)));
    link.writeInput("go\n", 3);

    Vimu::KHandle batch[1];
    unsigned count = 1, index = 99;
    const Vimu::KHandle sources[] = {out.readEvent().WH()};
    Vimu::EventBatchInit(batch, count, sources, 1);
    EXPECT_EQ(Vimu::EventBatchWait(index, batch, count, Vimu::Timer(60.0)), 1);
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(out.waitReadResult());
    EXPECT_STREQ(out.tryReadLine(), "hello");
    EXPECT_EQ(out.tryReadLine(), nullptr);

    // The child ends: the event fires for the end of the stream, which then reads as null.
    link.closeStdin();
    EXPECT_EQ(Vimu::EventBatchWait(index, batch, count, Vimu::Timer(60.0)), 1);
    EXPECT_FALSE(out.waitReadResult());
    EXPECT_EQ(out.tryReadLine(), nullptr);
    EXPECT_EQ(out.readLine(), nullptr);
    Vimu::EventBatchCleanup(batch, count);
}

TEST(PipeLink, StoppedOrTimedOutReadIsCancelled)
{
    PipeLinkage link(false);
    char buffer[16] = {};
    ASSERT_TRUE(link.output().commenceRead(buffer, sizeof buffer));
    EXPECT_FALSE(link.output().isReadDone());

    Vimu::SyncEvent stop(true);
    EXPECT_EQ(link.output().waitReadResult(stop, Vimu::Timer(60.0)), PipeLinkage::COverlappedPipe::readFailed);

    Vimu::SyncEvent never(false);
    ASSERT_TRUE(link.output().commenceRead(buffer, sizeof buffer));
    EXPECT_VIMU_ERROR(link.output().waitReadResult(never, Vimu::Timer(0.1)), 6004, "COverlappedPipe::waitReadResult");

    // A cancelled read writes nothing any more: bytes that come wait for the next read.
    ASSERT_EQ(write(link.childStdout(), "late", 4), 4);
    usleep(50000);
    EXPECT_EQ(buffer[0], 0);
    ASSERT_TRUE(link.output().commenceRead(buffer, sizeof buffer));
    EXPECT_EQ(link.output().waitReadResult(never, Vimu::Timer(60.0)), 4u);
    EXPECT_EQ(std::string(buffer, 4), "late");
}

TEST(PipeLink, CopyReadsTheSamePipeWithItsOwnEvent)
{
    PipeLinkage::COverlappedPipe original;
    PipeLinkage::COverlappedPipe copy(original);
    EXPECT_NE(copy.readEnd(), original.readEnd());
    EXPECT_NE(copy.event().WH(), original.event().WH());
    ASSERT_EQ(write(original.writeEnd(), "via copy\n", 9), 9);
    ImpPipe reader(copy, "stdout");
    EXPECT_STREQ(reader.readLine(), "via copy");
}

TEST(PipeLink, WritingToTheChild)
{
    {
        PipeLinkage link(false);
        Child child(link, shell("cat"));
        ASSERT_TRUE(child.started());
        ImpPipe out(link.output(), "stdout");
        link.writeInput("one\ntwo\n", 8);
        link.closeStdin();
        EXPECT_EQ(readAll(out), (std::vector<std::string>{"one", "two"}));
        // Closed input: the write fails, it does not end the process.
        try {
            link.writeInput("x", 1);
            ADD_FAILURE() << "no error";
        } catch (const Vimu::Error& e) {
            EXPECT_NE(e.code(), 0);
        }
    }
    {
        // A child that has gone: a failed write (no SIGPIPE).
        PipeLinkage link(false);
        { Child child(link, shell("exit 0")); }
        try {
            link.writeInput("x", 1);
            ADD_FAILURE() << "no error";
        } catch (const Vimu::Error& e) {
            EXPECT_NE(e.code(), 0);
        }
    }
    {
        // A child that never reads: the write runs into its timer.
        PipeLinkage link(false);
        Child child(link, shell("exec sleep 60"));
        ASSERT_TRUE(child.started());
        const std::string block(1 << 20, 'x');
        EXPECT_VIMU_ERROR(link.writeInput(block.data(), unsigned(block.size()), Vimu::Timer(0.3)), 6004,
                          "PipeLinkage::writeInput");
        child.kill();
    }
}
