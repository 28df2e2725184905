// Vimu::Process: starting other programs and talking to them.
//
// Four ways of starting a program:
// - a child whose standard input, output and error are pipes of ours, its output read line
//   by line (a Process object);
// - a command run to its end with its output collected, under a stop event and a time
//   limit (executeCommand; the storage agent runs its media tools this way);
// - a detached child nobody follows (spawnDetached: viewers, restart scripts);
// - a shell verb: opening a file with its application, or elevation (spawnShell,
//   spawnXSudo).
//
//     Vimu::Process tool(Vimu::String("ffprobe -v quiet \"my clip.mp4\""));
//     while (const char* line = tool.out()->readLine())
//         parse(line);
//     int code = tool.waitExit(Vimu::Timer(10.0));
//
//     auto result = Vimu::Process::executeCommand(args, stopEvent, Vimu::Timer(60.0));
//
// A command line is cut into words with Vimu::ItStringWords (double and single quotes
// group words) and run without a shell, so nothing in it is ever interpreted by one. Code
// that puts names from outside (file names, user input) into a command uses the forms that
// take the argument list. A bare program name is looked up in the folders of "PATH" (the
// child's when an environment is given, else ours), never in the current folder.
//
// Each child leads a process group of its own, which stands for its job: terminate ends
// the child, or with useJob the whole group. sendSigTerm sends SIGINT to the group and
// sets the child's termination event (a program on this library ends on either). A child
// that a signal ended reports the signal's number as its exit code (9 after terminate).
//
// A Process has no lock: one thread drives it.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/path.h>
#include <vimu/pipelink.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/timer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Vimu {

class Environ;

class VIMU_EXPORT Process {
public:
    using PipeLinkage = Vimu::PipeLinkage;
    using Pipe = ProcessPipe;
    // Program and arguments, the program first.
    using Args = std::vector<String>;

    // How a child is started.
    struct VIMU_EXPORT ForkParams {
        ForkParams();

        // The child's whole environment; none: it inherits ours. Its "PATH" finds the
        // program, "TK_MOLB_PRIORITY" is the child's nice value (in place of priority) and
        // "TK_MOLB_WORK_DIR" its working folder.
        const Environ* env;
        // The child's group is ended together with it (its job).
        bool useJob;
        // Bit i allows CPU i; all bits set leaves it unchanged.
        std::uint32_t affinity;
        // Negative: idle class (nice 19); 0: unchanged; positive: high class (nice -10, where
        // the rights allow it).
        std::int32_t priority;
        // A session of its own, detached from our terminal.
        bool newConsole;
        // Nothing to do here: there are no console windows.
        bool noWindow;
        // The child writes its output, or its errors, to ours instead of the pipe.
        bool outToParent;
        bool errToParent;
    };

    // What executeCommand collected: the output lines, each followed by "\n".
    struct ExecuteCommand {
        String output;
        std::int32_t exitCode = 0;
    };

    // 6007 "Class detached from process".
    static const Error errDetached;
    // "TK_MOLB_PRIORITY" and "TK_MOLB_WORK_DIR": the child's nice value (a decimal number)
    // and working folder in its environment.
    static const String envMOLB_Priority;
    static const String envMOLB_WorktDir;

    // Starts the child with piped standard streams; with mergeErr its errors join the
    // output pipe and err() is null. Failures: 6005 "Exe-image is empty", 6005 "Priority has
    // had incorrect format", the system error "spawn failed: <program>".
    explicit Process(const String& commandLine, const ForkParams& params = ForkParams(), bool mergeErr = false);
    explicit Process(const Args& args, const ForkParams& params = ForkParams(), bool mergeErr = false);
    // A child still running is killed.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    Pipe* out() const;
    // Null when the errors join the output.
    Pipe* err() const;

    // Writes every byte to the child's input, within the timer.
    void writeInput(const void* bytes, unsigned count, const Timer& timer = Timer());
    // The child sees the end of its input.
    void closeStdin();

    // False once the child has ended.
    bool isRunning();
    // The exit code; errTimeout "Process::waitExit" when the child outlives the timer.
    int waitExit(const Timer& timer);
    std::uint32_t procID() const;

    // Asks the child to end; 6000 "Process::ppProc::sendSigTerm() failed" when nothing
    // could be sent.
    Error sendSigTerm();
    // Seconds since sendSigTerm; -1 before.
    double sigTermTime() const;
    // Kills the child (its group with useJob); it ends with exit code 9.
    Error terminate();
    Error setAffinity(std::uint32_t mask);

    // Runs the command to its end with errors merged into the output and its group as its
    // job. The stop event gives errInterrupted, the end of the timer errTimeout "command
    // execution time limit reached"; either way the child is asked to end and killed when
    // it has not ended a second later.
    static ExecuteCommand executeCommand(const String& commandLine, const SyncEvent& stop, const Timer& timer,
                                         const Environ* env = nullptr);
    static ExecuteCommand executeCommand(const Args& args, const SyncEvent& stop, const Timer& timer,
                                         const Environ* env = nullptr);
    // Starts the child and keeps nothing of it; failures come back, not thrown.
    static Error spawnDetached(const String& commandLine, const ForkParams& params = ForkParams());
    static Error spawnDetached(const Args& args, const ForkParams& params = ForkParams());
    // The first word is the file, the rest its parameters. Verbs: "" and "open" run a
    // program, or open any other file with the desktop's application (xdg-open); "runas"
    // runs the program with elevated rights (pkexec). Other verbs give 6012.
    static Error spawnShell(const String& commandLine, const String& verb);
    static Error spawnXSudo(const String& commandLine);

    // The file `name` names: a name with a folder when it is a file, a bare name joined
    // with each folder of the list (separated by ":" or ";") in order; an empty Path when
    // none is a file. A bare name is never looked for in the current folder.
    static Path findInPath(const String& name, const String& folderList);

    class ppProc;

private:
    void zStart(Args args, const ForkParams& params, bool mergeErr);
    ppProc* zChild() const;

    ObjRef<ppProc> zProc;
    std::unique_ptr<PipeLinkage> zLink;
    std::unique_ptr<ImpPipe> zOut;
    std::unique_ptr<ImpPipe> zErr;
};

} // namespace Vimu
