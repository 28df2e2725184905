// Crash reports of the platform (the top-level exception filter and MiniDumpWriteDump): a
// handler of the fatal signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL that writes a
// text report and copies of registered files, then lets the signal end the process.
//
// The handler runs on the faulting thread with the process in an unknown state, so it only
// makes async-signal-safe calls: everything it needs (folder, names, information text, the
// list of files) is laid out in static buffers beforehand, and it writes with open, write
// and backtrace_symbols_fd. The functions that set these buffers are for ordinary threads.
#pragma once

#include <cstddef>

namespace Vimu::Platform {

// Most files copied into a report, and the longest information text kept.
constexpr int kCrashMaxFiles = 32;
constexpr std::size_t kCrashMaxInfo = 8192;

// Installs the handlers (the first time keeping the ones they replace) and sets where the
// reports go: "<folder>/<baseName>_<local time>_<pid>/". Installing again only changes
// the folder and the name. False with errno when a text does not fit or a handler cannot
// be set (nothing is installed then).
bool crashInstall(const char* folder, const char* baseName);
// Puts the replaced handlers back.
void crashRemove();
bool crashIsInstalled();

// Files copied into every report under their own names; false when the list is full or
// the path too long.
bool crashAddFile(const char* path);
void crashClearFiles();
// Written at the head of every report.
void crashSetInfo(const char* text, std::size_t length);

// Writes a report of this moment into the file at path, created (or truncated) for this
// user alone and never through a symbolic link: the information text, the signal of
// `siginfo` (a siginfo_t, may be null), the calling thread's backtrace and the memory map;
// `full` adds the process status and limits. 0 or the errno of the failed open.
int crashWriteReportFile(const char* path, const void* siginfo, bool full);

} // namespace Vimu::Platform
