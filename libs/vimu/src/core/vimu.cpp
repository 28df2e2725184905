// Library start-up and shutdown, the start-up object, the termination events and the
// module handshake.
#include <vimu/vimu.h>

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/netaddr.h>
#include <vimu/ref.h>

#include "platform/mainexe.h"
#include "platform/termfifo.h"
#include "platform/termsignal.h"
#include "core/vimu_p.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace Vimu {

namespace {

const char kBuildText[] = "release. version: 2.4.7 build: ^/libs/vimu/branches/qt6/src:22652";

using HandshakeVer = Internals* (*)(int, int);
using HandshakeFree = void (*)(Internals*);

[[noreturn]] void panicAbort()
{
    std::abort();
}

const char* ctrlName(int ctrlType)
{
    switch (ctrlType) {
    case Platform::ctrlC:
        return "<SIG_CtrlC>";
    case Platform::ctrlBreak:
        return "<SIG_Break>";
    case Platform::ctrlClose:
        return "<SIG_Close>";
    case Platform::ctrlLogoff:
        return "<SIG_Logoff>";
    case Platform::ctrlShutdown:
        return "<SIG_Shutdown>";
    default:
        return "<SIG_Unknown>";
    }
}

// Runs on the signal thread. The handlers are removed before the start-up object goes, so
// the object seen here stays alive for the whole call.
void onConsoleCtrl(int ctrlType)
{
    Internals* internals = Internals::internals;
    if (!internals)
        return;
    internals->log.printDebug(0, String(ctrlName(ctrlType)));
    internals->termEvent.set();
}

// The handshake's work, reached by the export and by init without going through the
// dynamic symbol (which an executable may replace with its own).
Internals* handshake(int version, int setLocale)
{
    if (version > buildNumber || version < -buildNumber) {
        const String text = String("Incorrect VIMU version requested! My version %1, requested %2")
                                .a(buildNumber, "d")
                                .a(version, "d");
        vimuDbgReport(false, __FILE__, __LINE__, text, nullptr);
        return nullptr;
    }
    if (!Internals::internals)
        Internals::internals = new Internals(setLocale != 0);
    return Internals::internals;
}

} // namespace

Internals* Internals::internals = nullptr;

Internals::Internals(bool setLocale)
{
    hostCache = OwnedSlot<AddressCache>(new AddressCache, [](AddressCache* cache) { delete cache; });
    Platform::ignoreSigPipe();
    if (setLocale)
        std::setlocale(LC_ALL, "");
    termFifo = std::make_unique<Platform::TermFifo>(termEvent);
    if (!termFifo->isActive()) {
        // Other processes cannot ask this one to end; everything else works.
        log.printWarning("Termination event", String(termFifo->error().c_str()));
        termFifo.reset();
    }
}

Internals::~Internals()
{
    tlsContext.reset();
    if (consoleHandlerInstalled) {
        // Everyone waiting for the end wakes up before the handler goes.
        termEvent.set();
        Platform::removeTermSignals();
        consoleHandlerInstalled = false;
    }
    termFifo.reset();
    hostCache.reset();
    // The log, then the hang-up and termination events go with the members.
}

Internals* moduleInternals()
{
    if (!Internals::internals) {
        vimuDbgReport(false, __FILE__, __LINE__, "Vimu internals empty", nullptr);
        panicAbort();
    }
    return Internals::internals;
}

void init(bool keepCLocale, std::uint64_t interfaceNumber)
{
    if (interfaceNumber != interfaceVersion) {
        static const std::string text =
            std::string("Inconsistent Interface (or STL-lib) version! Panic! Abort! Use compatible Vimu version. "
                        "Current Version is ")
            + kBuildText;
        vimuDbgReport(false, __FILE__, __LINE__, text.c_str(), nullptr);
        panicAbort();
    }
    if (Internals* internals = Internals::internals) {
        sInc(&internals->useCount);
        return;
    }
    const int setLocale = keepCLocale ? 0 : 1;
    void* exported = nullptr;
    if (!Platform::mainExecutableSymbol("vimuModuleInternalsVer", exported))
        panicAbort();
    Internals* internals = exported ? reinterpret_cast<HandshakeVer>(exported)(buildNumber, setLocale)
                                    : new Internals(setLocale != 0);
    if (!internals)
        panicAbort();
    sInc(&internals->useCount);
    Internals::internals = internals;
}

void done()
{
    Internals* internals = Internals::internals;
    if (!internals)
        return;
    internals->tlsContext.reset();
    if (sDec(&internals->useCount) > 0)
        return;
    void* exported = nullptr;
    if (!Platform::mainExecutableSymbol("vimuModuleInternalsFree", exported))
        return;
    if (exported)
        reinterpret_cast<HandshakeFree>(exported)(internals);
    else
        delete internals;
    Internals::internals = nullptr;
}

const char* build()
{
    return kBuildText;
}

void catchTermSignal()
{
    Internals* internals = Internals::internals;
    if (!internals)
        throw errObjectIsClosed("!Internals::internals");
    if (internals->consoleHandlerInstalled)
        return;
    Platform::installTermSignals(onConsoleCtrl);
    internals->consoleHandlerInstalled = true;
}

SyncEvent& termEvent()
{
    if (!Internals::internals)
        throw errObjectIsClosed("!Internals::internals");
    return Internals::internals->termEvent;
}

SyncEvent& hupEvent()
{
    if (!Internals::internals)
        throw errObjectIsClosed("!Internals::internals");
    return Internals::internals->hupEvent;
}

bool setTermEventOf(int pid)
{
    return Platform::setTermEventOf(pid);
}

float randf()
{
    // The low 15 bits keep the range of a 15-bit rand() whatever RAND_MAX the C library has.
    return float(std::rand() & 0x7FFF) * float(1.0 / 32767.0);
}

} // namespace Vimu

using Vimu::Internals;

Internals* vimuModuleInternalsVer(int version, int setLocale)
{
    return Vimu::handshake(version, setLocale);
}

void vimuModuleInternalsFree(Internals* internals)
{
    if (!internals)
        return;
    // Nobody may reach a freed object through the process-wide pointer, also when the
    // caller frees it without done().
    const bool current = Internals::internals == internals;
    delete internals;
    if (current)
        Internals::internals = nullptr;
}
