// Crash reports: what a program leaves behind when it dies of a fatal signal (SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE, SIGILL), and reports of the running process on request.
//
// A program installs the handler once at start and tells it, whenever they are known, the
// text that heads each report (product, build, settings) and the files worth keeping with
// it (configuration, log files):
//
//     Vimu::Path folder = Vimu::crashHandlerInstall("pellora_build_23334");
//     Vimu::crashReportSetInfo(buildText);
//     Vimu::crashReportAddFile(configPath);
//     ...
//     Vimu::crashHandlerRemove();                       // at the very end
//
// A crash then makes "<folder>/<base>_<YYYY-MM-DD_hh.mm.ss>_<pid>/" with "crash.txt" (the
// information text, the signal and its address, the faulting thread's backtrace and the
// memory map) and a copy of each registered file under its own name. The report folder is
// "<tmp>/<name>-<uid>", mode 0700 and this user's own; the files are 0600. After the report
// the handlers that were there before take the signal again, so the process still dies of
// it (and a debugger or another handler still sees it).
//
// The handler writes what was prepared beforehand and nothing else: it allocates nothing,
// takes no lock and reads no configuration, as the process may be broken anywhere.
#pragma once

#include <vimu/global.h>
#include <vimu/path.h>
#include <vimu/string.h>

namespace Vimu {

// The per-user folder of crash reports, "<tmp>/<name>-<uid>", made when missing. The
// default name is the program prompt (or "vimu") followed by "-crash". A folder that is
// not this user's own and closed to others gives the system error "crash folder" and its
// path.
VIMU_EXPORT Path crashReportDir(const String& name = String());

// Installs the fatal-signal handler, or while installed changes only the names. The
// default base name is the program prompt (or "vimu") with "_build_" and the build number;
// the default folder that of crashReportDir(). Returns the folder.
VIMU_EXPORT Path crashHandlerInstall(const String& baseName = String(), const String& folderName = String());
// Puts back the handlers the installation replaced.
VIMU_EXPORT void crashHandlerRemove();
VIMU_EXPORT bool crashHandlerIsInstalled();

// A file copied into every report (up to 32 files); errOutOfRange when the list is full.
VIMU_EXPORT void crashReportAddFile(const Path& file);
VIMU_EXPORT void crashReportClearFiles();
// The text at the head of every report (up to 8192 bytes, the rest is cut).
VIMU_EXPORT void crashReportSetInfo(const String& text);

// Writes a report of this process at this moment into the file path (created with its
// folder, or overwritten): the information text, the signal of exceptionInfo (a siginfo_t,
// may be null), the calling thread's backtrace and the memory map; `full` adds the process
// status and limits. Failure: the system error "MiniDumpWriteDump() failed" and the path.
VIMU_EXPORT void dumpMake(const Path& path, bool full, const void* exceptionInfo = nullptr);
// "<crash folder>/<program prompt>_<YYYY-MM-DD_hh.mm.ss>_build_23037.dmp".
VIMU_EXPORT Path dumpSuggestFileName();

} // namespace Vimu
