// Start and stop of the base library, and the process's termination events.
//
// Every program that uses vimu64 calls Vimu::init before anything else and Vimu::done at
// exit; init calls nest (each needs its done). Start-up makes the one per-process object
// that the library shares: the termination and hang-up events, the module log (<vimu/log.h>)
// and the slots of the networking layer.
//
//     int main()
//     {
//         Vimu::init();                 // aborts when the headers and the library disagree
//         Vimu::catchTermSignal();      // Ctrl+C, SIGTERM... set the termination event
//         while (!Vimu::termEvent().wait(Vimu::Timer(0.5)))
//             poll();
//         Vimu::done();
//     }
//
// The termination event is set by the signal catcher, by the service runner, or by another
// process of the same user through setTermEventOf(pid); once set it stays set.
#pragma once

#include <vimu/global.h>
#include <vimu/string.h>
#include <vimu/sync.h>

#include <cstdint>

namespace Vimu {

class Internals;

namespace NetParams {
class SSLGlobal;
}

// The interface number compiled into every caller; init refuses any other.
inline constexpr std::uint64_t interfaceVersion = 20120;
// The library's build number, the version of the module handshake.
inline constexpr int buildNumber = 22652;

// Starts the library, or counts one more use of it. keepCLocale false (what programs pass)
// makes the C library follow the user's locale; the library's own number texts never
// depend on it. A caller built for another interface number is stopped with an assertion
// report and abort().
VIMU_EXPORT void init(bool keepCLocale = false, std::uint64_t interfaceNumber = interfaceVersion);
// Drops one use; the last one frees everything. Drops the TLS context on every call.
// Without a matching init it does nothing.
VIMU_EXPORT void done();
// "release. version: ... build: ...:22652"; needs no start-up.
VIMU_EXPORT const char* build();

// Turns SIGINT, SIGQUIT, SIGHUP and SIGTERM into the termination event (each logged at
// debug level 0 as "<SIG_CtrlC>", "<SIG_Break>", "<SIG_Close>" or "<SIG_Shutdown>").
// Installs once; the handlers go when the library stops.
VIMU_EXPORT void catchTermSignal();
// Throw errObjectIsClosed "!Internals::internals" before start-up.
VIMU_EXPORT SyncEvent& termEvent();
// Set by host programs only; the library never sets it.
VIMU_EXPORT SyncEvent& hupEvent();

// Asks process `pid` (of this user, running this library) to end by setting its
// termination event; false when it has no termination FIFO or nobody reads it.
VIMU_EXPORT bool setTermEventOf(int pid);

// rand() scaled to 0.0 ... 1.0 inclusive; no seeding is done here.
VIMU_EXPORT float randf();

// The process-wide TLS context: sslInit loads the TLS library and sets up the context every
// TLS connection uses; until then (and before start-up) sslIsEnabled is false.
VIMU_EXPORT void sslInit(bool server, const NetParams::SSLGlobal& params, const String& password);
VIMU_EXPORT bool sslIsEnabled();

} // namespace Vimu

// The module handshake, looked up by plain name in the main executable: an executable that
// exports it shares its start-up object with the library. Accepts versions up to the build
// number in magnitude; returns null (with an assertion report) for any other.
VIMU_EXTERN_C Vimu::Internals* vimuModuleInternalsVer(int version, int setLocale);
// Frees a start-up object made by the handshake; null is ignored.
VIMU_EXTERN_C void vimuModuleInternalsFree(Vimu::Internals* internals);
