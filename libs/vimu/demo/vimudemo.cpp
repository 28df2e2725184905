// vimudemo: starts and stops the base library, logs a line of every kind and level, and
// waits for the termination event (Ctrl+C, SIGTERM... or another process).
//
//   vimudemo [--log DIR] [--wait SECONDS] [--iface NUMBER]   run until asked to end
//   vimudemo --stop PID                                      ask process PID to end
//
// It also exports the module handshake, as a program does that shares its start-up object
// with the library: the library finds the export in the executable and calls it, and the
// demo passes the call on to the library's own handshake.
#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

int gHandshakeCalls = 0;

template <class F> F libraryExport(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int usage()
{
    std::fprintf(stderr, "usage: vimudemo [--log DIR] [--wait SECONDS] [--iface NUMBER] | --stop PID\n");
    return 2;
}

} // namespace

Vimu::Internals* vimuModuleInternalsVer(int version, int setLocale)
{
    ++gHandshakeCalls;
    auto forward = libraryExport<Vimu::Internals* (*)(int, int)>("vimuModuleInternalsVer");
    return forward ? forward(version, setLocale) : nullptr;
}

void vimuModuleInternalsFree(Vimu::Internals* internals)
{
    auto forward = libraryExport<void (*)(Vimu::Internals*)>("vimuModuleInternalsFree");
    if (forward)
        forward(internals);
}

int main(int argc, char** argv)
{
    std::string logDir;
    double waitSeconds = 60.0;
    unsigned long long iface = Vimu::interfaceVersion;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (arg == "--log")
            logDir = value;
        else if (arg == "--wait")
            waitSeconds = std::strtod(value, nullptr);
        else if (arg == "--iface")
            iface = std::strtoull(value, nullptr, 10);
        else if (arg == "--stop")
            return Vimu::setTermEventOf(std::atoi(value)) ? 0 : 1;
        else
            return usage();
    }

    Vimu::init(false, iface);
    try {
        Vimu::OutLog& log = Vimu::out();
        log.setPrompt("vimudemo", Vimu::OutLog::ltProgram);
        log.setDebugLevel(2);
        if (!logDir.empty())
            log.redirect(false, Vimu::String::fromUtf8(logDir.c_str()));
        std::printf("handshake calls: %d\n", gHandshakeCalls);

        Vimu::printInfo("vimudemo", "started");
        Vimu::printInfo("demo.cpp", 42, "info with a source line");
        Vimu::printWarning("a warning");
        Vimu::printError("an error");
        Vimu::printError("Upload", Vimu::errTimeout("Queue::postMsg"), "giving up");
        Vimu::printWarning(Vimu::Error(0, "all is well"), "a success reported as a warning");
        for (int level = 0; level <= 3; ++level)
            Vimu::printDebug(level, "trace", Vimu::String("level %1").a(level, "d"));
        vimuDbgReport(true, __FILE__, __LINE__, "a developer note", nullptr);
        vimuDbgReport(false, __FILE__, __LINE__, Vimu::String("an assertion"), " (logged only)");

        Vimu::catchTermSignal();
        std::printf("ready %d\n", int(getpid()));
        std::fflush(stdout);

        const bool asked = Vimu::termEvent().wait(Vimu::Timer(waitSeconds));
        Vimu::printInfo("vimudemo", asked ? "termination event set" : "no termination request came");
        std::printf("%s\n", asked ? "terminated" : "timeout");
        std::fflush(stdout);
        Vimu::done();
        return asked ? 0 : 3;
    } catch (const Vimu::Error& e) {
        const Vimu::String text = e.formatMsg();
        std::fprintf(stderr, "vimudemo: %s\n", text.utf8());
        Vimu::done();
        return 1;
    }
}
