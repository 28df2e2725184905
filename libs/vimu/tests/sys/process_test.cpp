// Child processes: output read line by line, the child's environment, folder and priority,
// exit codes, termination requests and kills (alone and with the child's group), commands
// run to their end under a stop event and a time limit, detached and shell starts, and the
// program search.
#include <vimu/environ.h>
#include <vimu/process.h>

#include "support/expecterror.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Vimu::Process;
using Vimu::String;

namespace {

std::string str(const String& s)
{
    return VimuTest::text(s);
}

// Every line of a stream until its end.
std::vector<std::string> allLines(Process::Pipe& pipe)
{
    std::vector<std::string> lines;
    int length = 0;
    while (const char* line = pipe.readLine(&length))
        lines.emplace_back(line, std::size_t(length));
    return lines;
}

Process::Args shell(const char* script)
{
    return {String("/bin/sh"), String("-c"), String(script)};
}

// A process that has ended: gone, or a zombie nobody has reaped yet.
bool processGone(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty())
        return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Waits (generously) for a condition that another process brings about.
template <class F> bool eventually(F condition)
{
    for (int i = 0; i < 400; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return condition();
}

std::string writeScript(const VimuTest::TempDir& dir, const std::string& name, const std::string& body)
{
    const std::string path = dir.write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

} // namespace

TEST(Process, ReadsOutputLineByLineUpToAnUnfinishedLastLine)
{
    Process child(shell("printf 'one\\ntwo\\r\\n\\nlast'"));
    EXPECT_EQ(allLines(*child.out()), (std::vector<std::string>{"one", "two", "", "last"}));
    ASSERT_NE(child.err(), nullptr);
    EXPECT_EQ(std::string(child.err()->name()), "stderr");
    EXPECT_EQ(child.waitExit(Vimu::Timer(30.0)), 0);
}

TEST(Process, CommandLineIsSplitIntoWordsAndRunWithoutAShell)
{
    // Quotes group words; nothing else of the text is interpreted on the way.
    Process child(String("   /bin/sh -c \"echo 'a  b'; echo c\"   "));
    EXPECT_EQ(allLines(*child.out()), (std::vector<std::string>{"a  b", "c"}));
    Process plain(String("/bin/echo $HOME 'x  y' `id` >file"));
    EXPECT_EQ(allLines(*plain.out()), (std::vector<std::string>{"$HOME x  y `id` >file"}));

    // The argument-list form passes a word with blanks and quotes as it is.
    Process args({String("/bin/echo"), String("it's \"one\" word; $HOME")});
    EXPECT_EQ(allLines(*args.out()), (std::vector<std::string>{"it's \"one\" word; $HOME"}));
}

TEST(Process, ErrorsGoToTheirOwnPipeOrJoinTheOutput)
{
    Process separate(shell("echo out; echo err 1>&2"));
    EXPECT_EQ(allLines(*separate.out()), (std::vector<std::string>{"out"}));
    EXPECT_EQ(allLines(*separate.err()), (std::vector<std::string>{"err"}));

    Process merged(shell("echo out; echo err 1>&2; echo again"), Process::ForkParams(), true);
    EXPECT_EQ(merged.err(), nullptr);
    EXPECT_EQ(allLines(*merged.out()), (std::vector<std::string>{"out", "err", "again"}));
}

TEST(Process, WritesToTheChildsInput)
{
    Process child({String("/bin/cat")});
    const char text[] = "hello\nworld";
    child.writeInput(text, sizeof text - 1, Vimu::Timer(30.0));
    child.closeStdin();
    EXPECT_EQ(allLines(*child.out()), (std::vector<std::string>{"hello", "world"}));
    EXPECT_EQ(child.waitExit(Vimu::Timer(30.0)), 0);
}

TEST(Process, EnvironmentGivesProgramPathFolderAndPriority)
{
    VimuTest::TempDir bin;
    VimuTest::TempDir work;
    const std::string tool = writeScript(bin, "mytool", "echo \"$0\"\necho \"$MARK\"\npwd\n/usr/bin/nice\n");

    Vimu::Environ env;
    env.add("PATH", String("/nonexistent:") + String(bin.str().c_str()));
    env.add("MARK", "a b=c");
    env.add(Process::envMOLB_WorktDir, String(work.str().c_str()));
    // A nice value at least ours: lowering the priority needs no right.
    errno = 0;
    const int ours = getpriority(PRIO_PROCESS, 0);
    const std::string nice = std::to_string(std::min(19, std::max(ours, 7)));
    env.add(Process::envMOLB_Priority, String((" " + nice + " ").c_str()));
    Process::ForkParams params;
    params.env = &env;

    // A bare name is found along the child's PATH and started by its full path.
    Process child(String("  mytool  "), params);
    char real[4096];
    ASSERT_NE(realpath(work.str().c_str(), real), nullptr);
    EXPECT_EQ(allLines(*child.out()), (std::vector<std::string>{tool, "a b=c", real, nice}));
    EXPECT_EQ(child.waitExit(Vimu::Timer(30.0)), 0);

    // Without a nice value the priority class: idle is the lowest priority there is.
    Process::ForkParams idle;
    idle.priority = -1;
    Process low({String("/usr/bin/nice")}, idle);
    EXPECT_EQ(allLines(*low.out()), (std::vector<std::string>{"19"}));
}

TEST(Process, LaunchFailures)
{
    Vimu::Environ env;
    env.add("PATH", "/usr/bin:/bin");
    Process::ForkParams params;
    params.env = &env;
    EXPECT_VIMU_ERROR((Process(String("   "), params)), 6005, "Exe-image is empty");

    env.add(Process::envMOLB_Priority, "high");
    EXPECT_VIMU_ERROR((Process(String("/bin/true"), params)), 6005, "Priority has had incorrect format : high");

    try {
        Process missing(String("no-such-program-here --flag"));
        ADD_FAILURE() << "started";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_NE(str(e.msg()).find("spawn failed: <no-such-program-here>"), std::string::npos) << str(e.msg());
    }

    VimuTest::TempDir dir;
    Vimu::Environ badFolder;
    badFolder.add(Process::envMOLB_WorktDir, String(dir.file("missing").c_str()));
    params.env = &badFolder;
    EXPECT_VIMU_ERROR((Process(String("/bin/true"), params)), 2, nullptr);
}

TEST(Process, ExitCodesAndWaiting)
{
    Process child(shell("exit 3"));
    EXPECT_EQ(child.waitExit(Vimu::Timer(30.0)), 3);
    EXPECT_FALSE(child.isRunning());
    EXPECT_FALSE(child.isRunning());
    EXPECT_EQ(child.waitExit(Vimu::Timer(0.0)), 3);
    // Once the end was seen there is nobody left to signal.
    EXPECT_EQ(child.terminate().code(), 6007);
    EXPECT_EQ(child.sendSigTerm().code(), 6007);
    EXPECT_EQ(child.setAffinity(1).code(), 6007);

    Process sleeper({String("/bin/sleep"), String("30")});
    EXPECT_TRUE(sleeper.isRunning());
    EXPECT_GT(sleeper.procID(), 0u);
    EXPECT_VIMU_ERROR(sleeper.waitExit(Vimu::Timer(0.2)), 6004, "Process::waitExit");
    EXPECT_EQ(sleeper.setAffinity(1).code(), 0);
    EXPECT_EQ(sleeper.terminate().code(), 0);
    EXPECT_EQ(sleeper.waitExit(Vimu::Timer(30.0)), 9);
}

TEST(Process, TerminationRequestInterruptsTheChild)
{
    Process child({String("/bin/sleep"), String("30")});
    EXPECT_EQ(child.sigTermTime(), -1.0);
    EXPECT_EQ(child.sendSigTerm().code(), 0);
    EXPECT_GE(child.sigTermTime(), 0.0);
    EXPECT_EQ(child.waitExit(Vimu::Timer(30.0)), 2); // SIGINT
}

TEST(Process, ReleaseKillsTheChildAndWithAJobItsGroup)
{
    for (const bool job : {true, false}) {
        SCOPED_TRACE(job ? "job" : "no job");
        int childPid = 0;
        int grandChild = 0;
        {
            Process::ForkParams params;
            params.useJob = job;
            Process child(shell("/bin/sleep 60 & echo $!; wait"), params);
            childPid = int(child.procID());
            int length = 0;
            const char* line = child.out()->readLine(&length);
            ASSERT_NE(line, nullptr);
            grandChild = std::atoi(line);
            ASSERT_GT(grandChild, 0);
        }
        EXPECT_TRUE(processGone(childPid));
        if (job) {
            EXPECT_TRUE(eventually([&] { return processGone(grandChild); }));
        } else {
            EXPECT_FALSE(processGone(grandChild));
            kill(grandChild, SIGKILL);
        }
    }
}

TEST(Process, ExecuteCommandCollectsOutputAndExitCode)
{
    Vimu::SyncEvent stop;
    // The last line has no line end and is still in the pipe when the end is seen.
    const auto result = Process::executeCommand(shell("echo first; echo second 1>&2; printf last; exit 4"), stop,
                                                Vimu::Timer(60.0));
    EXPECT_EQ(str(result.output), "first\nsecond\nlast\n");
    EXPECT_EQ(result.exitCode, 4);

    const auto quiet = Process::executeCommand(String("/bin/true"), stop, Vimu::Timer(60.0));
    EXPECT_EQ(str(quiet.output), "");
    EXPECT_EQ(quiet.exitCode, 0);
}

TEST(Process, ExecuteCommandKeepsEverythingOfAChildThatWritesAndEndsAtOnce)
{
    // More than one pipe buffer written just before the end.
    Vimu::SyncEvent stop;
    const auto result = Process::executeCommand(
        shell("i=0; while [ $i -lt 3000 ]; do echo line$i; i=$((i+1)); done; printf tail"), stop, Vimu::Timer(120.0));
    const std::string output = str(result.output);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 3001);
    EXPECT_EQ(output.substr(0, 6), "line0\n");
    EXPECT_NE(output.find("line2999\ntail\n"), std::string::npos);
}

TEST(Process, ExecuteCommandStopsAChildThatIgnoresInterrupts)
{
    VimuTest::TempDir dir;
    const std::string pidFile = dir.file("pids");
    Vimu::SyncEvent stop;
    std::thread stopper([&] {
        eventually([&] { return !dir.read("pids").empty(); });
        stop.set();
    });
    const std::string script = "trap '' INT; /bin/sleep 60 & echo $$ $! > " + pidFile + "; wait; wait";
    EXPECT_VIMU_ERROR(Process::executeCommand(shell(script.c_str()), stop, Vimu::Timer(120.0)), 6009, nullptr);
    stopper.join();

    int shellPid = 0;
    int sleepPid = 0;
    std::ifstream(pidFile) >> shellPid >> sleepPid;
    ASSERT_GT(shellPid, 0);
    EXPECT_TRUE(processGone(shellPid));
    EXPECT_TRUE(eventually([&] { return processGone(sleepPid); }));
}

TEST(Process, ExecuteCommandTimeLimit)
{
    Vimu::SyncEvent stop;
    EXPECT_VIMU_ERROR(Process::executeCommand({String("/bin/sleep"), String("60")}, stop, Vimu::Timer(0.5)), 6004,
                      "command execution time limit reached");
}

TEST(Process, DetachedStart)
{
    VimuTest::TempDir dir;
    const std::string marker = dir.file("started");
    const std::string script = "echo $PPID > " + marker + ".tmp; mv " + marker + ".tmp " + marker;
    EXPECT_EQ(Process::spawnDetached(shell(script.c_str())).code(), 0);
    ASSERT_TRUE(eventually([&] { return !dir.read("started").empty(); }));
    // Its parent is not this process: nobody here has to wait for it.
    EXPECT_NE(std::atoi(dir.read("started").c_str()), int(getpid()));

    const Vimu::Error missing = Process::spawnDetached(String("/no/such/program"));
    EXPECT_EQ(missing.code(), 2);
    EXPECT_NE(str(missing.msg()).find("spawn failed: </no/such/program>"), std::string::npos);
}

TEST(Process, ShellVerbs)
{
    VimuTest::TempDir dir;
    const std::string script = writeScript(dir, "tool", "echo \"$1|$2\" > \"$(dirname \"$0\")/out.tmp\"\nmv \"$(dirname \"$0\")/out.tmp\" \"$(dirname \"$0\")/out\"\n");
    EXPECT_EQ(Process::spawnShell(String(("\"" + script + "\" \"a b\" c").c_str()), String("open")).code(), 0);
    ASSERT_TRUE(eventually([&] { return !dir.read("out").empty(); }));
    EXPECT_EQ(dir.read("out"), "a b|c\n");

    EXPECT_EQ(Process::spawnShell(String("/bin/true"), String("print")).code(), 6012);

    // Elevation needs its helper along PATH.
    VimuTest::ScopedEnv path("PATH", dir.str());
    EXPECT_EQ(Process::spawnXSudo(String("/bin/true")).code(), 2);
}

TEST(Process, FindInPath)
{
    VimuTest::TempDir first;
    VimuTest::TempDir second;
    writeScript(second, "tool", "true\n");
    const String list = String(first.str().c_str()) + String(";") + String(second.str().c_str());

    EXPECT_EQ(str(*Process::findInPath("tool", list)), second.file("tool"));
    EXPECT_EQ(str(*Process::findInPath("tool", String(second.str().c_str()) + String(":/bin"))), second.file("tool"));
    EXPECT_EQ(str(*Process::findInPath(String(second.file("tool").c_str()), String())), second.file("tool"));
    EXPECT_TRUE(!Process::findInPath(String(first.file("tool").c_str()), list));
    EXPECT_TRUE(!Process::findInPath("missing", list));
    EXPECT_TRUE(!Process::findInPath("", list));

    // A file in the current folder is found only through a folder of the list.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(second.str().c_str()), 0);
    EXPECT_TRUE(!Process::findInPath("tool", String(first.str().c_str())));
    EXPECT_TRUE(!Process::findInPath("tool", ".;;"));
    ASSERT_EQ(chdir(saved), 0);
}
