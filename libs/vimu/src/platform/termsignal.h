// The console control handler: SIGINT, SIGQUIT, SIGHUP and SIGTERM handed to an ordinary
// thread. The signal handler only writes the signal into a pipe (all it may safely do);
// the thread "vimu-signals" reads it and calls the callback with the console control type
// the signal stands for, so the callback may lock, log and set events.
#pragma once

namespace Vimu::Platform {

// The console control types the callback receives.
enum ConsoleCtrl : int {
    ctrlC = 0,        // SIGINT
    ctrlBreak = 1,    // SIGQUIT
    ctrlClose = 2,    // SIGHUP
    ctrlLogoff = 5,   // (no signal of its own here)
    ctrlShutdown = 6, // SIGTERM
};

using TermSignalCallback = void (*)(int ctrlType);

// Installs the handlers and starts the thread; false when that failed (nothing is left
// installed then). Installing while installed only changes the callback.
bool installTermSignals(TermSignalCallback callback);
// Puts the earlier dispositions back and stops the thread.
void removeTermSignals();

// Ignores SIGPIPE for the whole process, so a write to a closed pipe or socket fails with
// EPIPE instead of ending the process.
void ignoreSigPipe();

} // namespace Vimu::Platform
