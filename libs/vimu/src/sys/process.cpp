// Child processes: launch preparation, the child record, the command runner and the
// detached and shell starts.
#include <vimu/process.h>

#include <vimu/environ.h>
#include <vimu/itstringwords.h>
#include <vimu/log.h>
#include <vimu/syncdata.h>
#include <vimu/vimu.h>

#include "platform/childproc.h"
#include "platform/fsys.h"
#include "text/strutil_p.h"

#include <cerrno>
#include <string>

namespace Vimu {

namespace {

// How long a child asked to end gets before it is killed.
constexpr double kTermGrace = 1.0;
// How long executeCommand waits at a time before it looks at the child again.
constexpr double kPollSlice = 1.0;
// Once the child has ended: how long its output may pause before the rest of it (held by
// a grandchild that keeps the pipe open) is given up.
constexpr double kDrainGrace = 1.0;
// How long the release of a killed child waits for the system to end it.
constexpr double kReapLimit = 10.0;

// The words of a command line; double and single quotes group words and are dropped.
Process::Args splitCommandLine(const String& commandLine)
{
    Process::Args args;
    for (String& word : ItStringWords::splitToWords(commandLine.trimmed(), "\"'"))
        args.push_back(std::move(word));
    return args;
}

String ourPath()
{
    std::string value;
    return Platform::environmentValue("PATH", value) ? Internal::fromStdString(value) : String();
}

// The program a word names: a word with a folder is taken as a path (made absolute now,
// as the child may change its folder before it starts); a bare name is looked up in the
// child's "PATH", then in ours.
Path resolveProgram(const String& word, const Environ* env)
{
    if (word.contains(Char('/')))
        return Path(word).resolveAbsolute();
    if (env) {
        const String childPath = env->value("PATH");
        if (!childPath.isEmpty()) {
            const Path found = Process::findInPath(word, childPath);
            if (~found)
                return found.resolveAbsolute();
        }
    }
    const Path found = Process::findInPath(word, ourPath());
    return ~found ? found.resolveAbsolute() : Path();
}

// The environment entries of a child; false to inherit ours.
bool environmentEntries(const Environ* env, std::vector<std::string>& entries)
{
    String block;
    if (env)
        env->toUtf8(block, nullptr, Char(0));
    if (block.isEmpty())
        return false;
    const std::string bytes = Internal::toStdString(block);
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
        if (end > start)
            entries.push_back(bytes.substr(start, end - start));
    }
    return true;
}

// What a launch needs besides its streams.
struct Launch {
    String programWord;
    Platform::ChildSpec spec;
};

Launch prepareLaunch(const Process::Args& args, const Process::ForkParams& params)
{
    Launch launch;
    launch.spec.priority = params.priority;
    const Environ* env = params.env;
    launch.programWord = args.empty() ? String("") : args.front();
    if (env) {
        if (launch.programWord.isEmpty())
            throw Error(Error::codeInvalidArgument, "Exe-image is empty");
        const String priority = env->value(Process::envMOLB_Priority);
        if (!priority.isEmpty()) {
            bool ok = false;
            const int value = priority.trimmed().asInt(&ok);
            if (!ok)
                throw Error(Error::codeInvalidArgument, "Priority has had incorrect format") << priority;
            launch.spec.hasNice = true;
            launch.spec.nice = value;
        }
        launch.spec.workDir = Internal::toStdString(env->value(Process::envMOLB_WorktDir));
        launch.spec.useEnv = environmentEntries(env, launch.spec.env);
    }
    if (!launch.programWord.isEmpty()) {
        const Path program = resolveProgram(launch.programWord, env);
        launch.spec.program = Internal::toStdString(*program);
    }
    for (const String& word : args)
        launch.spec.argv.push_back(Internal::toStdString(word));
    if (env && !launch.spec.program.empty())
        // The child sees the program it runs by its full path, as the command line that
        // started it would have said.
        launch.spec.argv.front() = launch.spec.program;
    launch.spec.affinity = params.affinity;
    launch.spec.newSession = params.newConsole;
    return launch;
}

Error spawnFailed(const String& programWord, int code)
{
    return Error::lastSysErr(String("spawn failed: <") + programWord + String(">"), code ? code : ENOENT);
}

} // namespace

// ---- The child record ----

class Process::ppProc {
public:
    ppProc(int id, int handle, bool job)
        : pid(std::uint32_t(id)),
          exitCode(0),
          closed(false),
          hProcess(handle),
          hThread(-1),
          threadId(std::uint32_t(id)),
          hJob(job ? id : -1),
          termTimer(),
          termRequested(false)
    {
    }

    ~ppProc()
    {
        if (closed)
            return;
        const Error killed = killChild();
        if (killed.code() != 0)
            printError(String("Process"), killed, String("release: kill") << pid);
        // Reaped here: a child nobody waits for would stay as a zombie.
        const Error waited = waitChild(Timer(kReapLimit));
        if (waited.code() != 0)
            printError(String("Process"), waited, String("release: wait") << pid);
        if (!closed)
            Platform::closeChildHandle(hProcess);
    }

    ppProc(const ppProc&) = delete;
    ppProc& operator=(const ppProc&) = delete;

    // Success once the child has ended (exitCode holds its code), errTimeout while it runs.
    Error waitChild(const Timer& timer)
    {
        if (closed)
            return Error();
        int code = 0;
        const int result = Platform::waitChildExit(int(pid), hProcess, timer, code);
        if (result == 0)
            return errTimeout("Process::waitExit");
        if (result == -ECHILD) {
            // Reaped by the system because this process ignores SIGCHLD: ended, code unknown.
            code = -1;
        } else if (result < 0) {
            return Error::lastSysErr(String("Process::waitExit"), -result);
        }
        exitCode = code;
        closed = true;
        Platform::closeChildHandle(hProcess);
        hProcess = -1;
        return Error();
    }

    Error killChild()
    {
        if (closed)
            return errDetached;
        int code = ESRCH;
        if (hJob >= 0)
            code = Platform::signalChild(int(pid), Platform::sigKill, true);
        if (code)
            code = Platform::signalChild(int(pid), Platform::sigKill, false);
        return code ? Error::lastSysErr(String(), code) : Error();
    }

    Error sendTermRequest()
    {
        if (closed)
            return errDetached;
        // The break to the group ends a console program; a program on this library may
        // ignore it and still end on its termination event.
        const bool signalled = Platform::signalChild(int(pid), Platform::sigInterrupt, true) == 0;
        const bool eventSet = setTermEventOf(int(pid));
        if (!termRequested) {
            termTimer.mark();
            termRequested = true;
        }
        if (signalled || eventSet)
            return Error();
        return Error(Error::codeGeneralSystemFailure, "Process::ppProc::sendSigTerm() failed");
    }

    std::uint32_t pid;
    std::int32_t exitCode;
    bool closed;
    // The pidfd of the child (-1 without one); no thread handle exists here.
    int hProcess;
    int hThread;
    std::uint32_t threadId;
    // The process group that stands for the job, -1 without one.
    int hJob;
    Timer termTimer;
    bool termRequested;
};

// ---- Process ----

const Error Process::errDetached(Error::codeObjectIsClosed, "Class detached from process");
const String Process::envMOLB_Priority("TK_MOLB_PRIORITY");
const String Process::envMOLB_WorktDir("TK_MOLB_WORK_DIR");

Process::ForkParams::ForkParams()
    : env(nullptr),
      useJob(false),
      affinity(0xFFFFFFFFu),
      priority(0),
      newConsole(false),
      noWindow(false),
      outToParent(false),
      errToParent(false)
{
}

Process::Process(const String& commandLine, const ForkParams& params, bool mergeErr)
{
    zStart(splitCommandLine(commandLine), params, mergeErr);
}

Process::Process(const Args& args, const ForkParams& params, bool mergeErr)
{
    zStart(args, params, mergeErr);
}

void Process::zStart(Args args, const ForkParams& params, bool mergeErr)
{
    Launch launch = prepareLaunch(args, params);

    zLink = std::make_unique<PipeLinkage>(mergeErr);
    zOut = std::make_unique<ImpPipe>(zLink->output(), "stdout");
    if (!mergeErr)
        zErr = std::make_unique<ImpPipe>(zLink->error(), "stderr");

    launch.spec.stdinFd = zLink->childStdin();
    launch.spec.stdoutFd = params.outToParent ? -1 : zLink->childStdout();
    launch.spec.stderrFd = params.errToParent ? -1 : zLink->childStderr();
    int pid = -1;
    if (const int code = Platform::spawnChild(launch.spec, pid))
        throw spawnFailed(launch.programWord, code);
    zProc = ObjRef<ppProc>(new ppProc(pid, Platform::openChildHandle(pid), params.useJob));
    zLink->closeChildEnds();

    // The first reads; the lines come with the next readLine.
    zOut->tryReadLine();
    if (zErr)
        zErr->tryReadLine();
}

Process::~Process()
{
    try {
        zProc.drop();
    } catch (const Error& error) {
        printError(String("Process"), error, String("release"));
    }
    zErr.reset();
    zOut.reset();
    zLink.reset();
}

Process::ppProc* Process::zChild() const
{
    return const_cast<ppProc*>(zProc.constObj());
}

Process::Pipe* Process::out() const
{
    return zOut.get();
}

Process::Pipe* Process::err() const
{
    return zErr.get();
}

void Process::writeInput(const void* bytes, unsigned count, const Timer& timer)
{
    if (!zChild())
        throw errDetached;
    zLink->writeInput(bytes, count, timer);
}

void Process::closeStdin()
{
    if (!zChild())
        throw errDetached;
    zLink->closeStdin();
}

bool Process::isRunning()
{
    ppProc* child = zChild();
    if (!child)
        throw errDetached;
    return child->waitChild(Timer(0.0)).code() == Error::codeTimeout;
}

int Process::waitExit(const Timer& timer)
{
    ppProc* child = zChild();
    if (!child)
        throw errDetached;
    const Error result = child->waitChild(timer);
    if (result.code() != 0)
        throw result;
    return child->exitCode;
}

std::uint32_t Process::procID() const
{
    const ppProc* child = zChild();
    if (!child)
        throw errDetached;
    return child->pid;
}

Error Process::sendSigTerm()
{
    ppProc* child = zChild();
    return child ? child->sendTermRequest() : errDetached;
}

double Process::sigTermTime() const
{
    const ppProc* child = zChild();
    if (!child)
        throw errDetached;
    // Measured from the request, the moment that matters to whoever waits for the end.
    return child->termRequested ? child->termTimer.elapsedSec() : -1.0;
}

Error Process::terminate()
{
    ppProc* child = zChild();
    return child ? child->killChild() : errDetached;
}

Error Process::setAffinity(std::uint32_t mask)
{
    ppProc* child = zChild();
    if (!child || child->closed)
        return errDetached;
    const int code = Platform::setChildAffinity(int(child->pid), mask);
    return code ? Error::lastSysErr(String(), code) : Error();
}

// ---- Commands run to their end ----

namespace {

void appendLine(String& output, const char* line, int length)
{
    try {
        output << String::fromLocalMultiByte(line, length);
    } catch (const Error&) {
        output << "<* decoding STDOUT failed *>";
    }
    output << '\n';
}

// Takes every line the pipe holds now (and starts the next read).
void takeLines(Process::Pipe& pipe, String& output)
{
    int length = 0;
    while (const char* line = pipe.tryReadLine(&length))
        appendLine(output, line, length);
}

// After the child's end: what it wrote is in the pipe, up to the last line without a line
// end. A grandchild that keeps the pipe open and silent ends the wait after a grace time.
void drainOutput(Process::Pipe& pipe, String& output, const SyncEvent& stop, const Timer& timer)
{
    takeLines(pipe, output);
    for (;;) {
        Timer grace(kDrainGrace);
        if (!timer.isInfinity() && timer.restSec() < kDrainGrace)
            grace = timer;
        if (stop.wait(Timer(0.0)) || !pipe.readEvent().wait(grace))
            return;
        const bool more = pipe.waitReadResult();
        takeLines(pipe, output);
        if (!more)
            return;
    }
}

// Asks the child to end and kills it when it does not within the grace time.
void stopChild(Process& child)
{
    const Error asked = child.sendSigTerm();
    if (asked.code() != 0)
        printDebug(1, String("executeCommand"), asked.formatMsg(String("termination request")));
    try {
        child.waitExit(Timer(kTermGrace));
        return;
    } catch (const Error&) {
        // Still running after the grace time: killed below.
    }
    const Error killed = child.terminate();
    if (killed.code() != 0)
        printWarning(String("executeCommand"), killed, String("kill"));
}

} // namespace

Process::ExecuteCommand Process::executeCommand(const String& commandLine, const SyncEvent& stop, const Timer& timer,
                                                const Environ* env)
{
    return executeCommand(splitCommandLine(commandLine), stop, timer, env);
}

Process::ExecuteCommand Process::executeCommand(const Args& args, const SyncEvent& stop, const Timer& timer,
                                                const Environ* env)
{
    ForkParams params;
    params.env = env;
    params.useJob = true;
    params.noWindow = true;
    Process child(args, params, true);
    Pipe& pipe = *child.out();

    ExecuteCommand result;
    result.output = String("");
    bool outputOpen = true;
    for (;;) {
        const bool stopped = stop.wait(Timer(0.0));
        if (stopped || timer.expired()) {
            stopChild(child);
            if (stopped && !timer.expired())
                throw errInterrupted();
            throw errTimeout("command execution time limit reached");
        }

        Timer slice(kPollSlice);
        if (!timer.isInfinity() && timer.restSec() < kPollSlice)
            slice = timer;
        if (outputOpen) {
            const KHandle sources[2] = {pipe.readEvent().WH(), stop.WH()};
            KHandle batch[2];
            unsigned count = 2;
            EventBatchInit(batch, count, sources, 2);
            unsigned index = 0;
            int signalled = 0;
            try {
                signalled = EventBatchWait(index, batch, count, slice);
            } catch (...) {
                EventBatchCleanup(batch, count);
                throw;
            }
            EventBatchCleanup(batch, count);
            if (signalled == 1 && index == 0) {
                // Lines of a completed read; a completion without bytes is the end of the
                // output, after which only the child's end is waited for.
                outputOpen = pipe.waitReadResult();
                takeLines(pipe, result.output);
            }
        } else {
            // The output has ended but the child goes on: its end is looked for more often.
            Timer shortSlice(0.05);
            if (slice.restSec() < 0.05)
                shortSlice = slice;
            stop.wait(shortSlice);
        }

        if (!child.isRunning())
            break;
    }

    drainOutput(pipe, result.output, stop, timer);
    result.exitCode = child.waitExit(Timer());
    return result;
}

// ---- Starts nobody follows ----

Error Process::spawnDetached(const String& commandLine, const ForkParams& params)
{
    return spawnDetached(splitCommandLine(commandLine), params);
}

Error Process::spawnDetached(const Args& args, const ForkParams& params)
{
    try {
        const Launch launch = prepareLaunch(args, params);
        if (const int code = Platform::spawnDetachedChild(launch.spec))
            return spawnFailed(launch.programWord, code);
        return Error();
    } catch (const Error& error) {
        return error;
    }
}

Error Process::spawnShell(const String& commandLine, const String& verb)
{
    const String text = commandLine.trimmed();
    ItStringWords words(text, "\"");
    const String file = words.next(false);
    if (file.isEmpty())
        return Error::lastSysErr(String(), ENOENT);
    Args params;
    if (!words.next(true).isNull()) {
        const StrCur start = words.curStart(true);
        params = splitCommandLine(text.part(start, text.size() - start));
    }

    const String how = verb.trimmed().asLower();
    Args args;
    if (how.isEmpty() || how == String("open")) {
        const Path program = resolveProgram(file, nullptr);
        if (program.isExecutable()) {
            args.push_back(*program);
            args.insert(args.end(), params.begin(), params.end());
        } else {
            // Documents and addresses go to the desktop's application for them.
            args = {String("xdg-open"), file};
        }
    } else if (how == String("runas")) {
        const Path program = resolveProgram(file, nullptr);
        args = {String("pkexec"), ~program ? *program : file};
        args.insert(args.end(), params.begin(), params.end());
    } else {
        return Error(Error::codeNotSupported, "spawnShell: verb") << verb;
    }
    return spawnDetached(args, ForkParams());
}

Error Process::spawnXSudo(const String& commandLine)
{
    return spawnShell(commandLine, String("runas"));
}

Path Process::findInPath(const String& name, const String& folderList)
{
    if (name.isEmpty())
        return Path();
    if (name.contains(Char('/'))) {
        const Path path(name);
        return path.isFile() ? path : Path();
    }
    const std::string list = Internal::toStdString(folderList);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(":;", start);
        if (end == std::string::npos)
            end = list.size();
        const String folder = Internal::fromStdString(list.substr(start, end - start)).trimmed();
        start = end + 1;
        // Only absolute folders: an empty or relative entry would mean the current folder.
        if (folder.isEmpty() || !folder.startsWith(String("/")))
            continue;
        const Path candidate = Path(folder) / name;
        if (candidate.isFile())
            return candidate;
    }
    return Path();
}

} // namespace Vimu
