// The logging front: how all code of the system writes its log lines, and the debug
// report channel for assertions and developer notes.
//
// Each print function hands its line to the module log (Vimu::out(), a Vimu::OutLog of
// <vimu/outlog.h>), which prefixes, stamps and stores it; before Vimu::init and after the
// last Vimu::done they drop the line silently.
//
//     Vimu::printInfo("Sync", "3 tasks stored");            // .info : Sync : 3 tasks stored
//     Vimu::printDebug(2, __FILE__, __LINE__, "retrying");  // only at debug level 2 or more
//     Vimu::printError("Upload", err, "giving up");         // .ERROR : Upload : {...} - giving up
//
// vimuDbgReport also works before start-up, writing to standard error instead. Notes are
// logged as "//..." lines, assertions as "+ASSERT..." lines; it never ends the process
// itself: callers that cannot go on abort after reporting.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/string.h>

namespace Vimu {

class OutLog;

// The module log; throws errObjectIsClosed "!Internals::internals" before start-up.
VIMU_EXPORT OutLog& out();

// Trace lines at a level: written only when the level is at most the log's debug level.
VIMU_EXPORT void printDebug(int level, const String& text);
VIMU_EXPORT void printDebug(int level, const String& head, const String& text);
VIMU_EXPORT void printDebug(int level, const String& head, int line, const String& text);

VIMU_EXPORT void printInfo(const String& text);
VIMU_EXPORT void printInfo(const String& head, const String& text);
VIMU_EXPORT void printInfo(const String& head, int line, const String& text);
inline void printInfo(const char* head, const String& text) { printInfo(String(head), text); }

// With an Error, the line shows it as Error::formatMsg(text) does; an Error of code 0 makes
// it an information line. Wide texts are UTF-32.
VIMU_EXPORT void printWarning(const String& text);
VIMU_EXPORT void printWarning(const String& head, const String& text);
VIMU_EXPORT void printWarning(const String& head, int line, const String& text);
VIMU_EXPORT void printWarning(const Error& error, const String& text);
VIMU_EXPORT void printWarning(const String& head, const Error& error, const String& text);
VIMU_EXPORT void printWarning(const String& head, int line, const Error& error, const String& text);
VIMU_EXPORT void printWarning(const wchar_t* text);
inline void printWarning(const char* head, const String& text) { printWarning(String(head), text); }

VIMU_EXPORT void printError(const String& text);
VIMU_EXPORT void printError(const String& head, const String& text);
VIMU_EXPORT void printError(const String& head, int line, const String& text);
VIMU_EXPORT void printError(const Error& error, const String& text);
VIMU_EXPORT void printError(const String& head, const Error& error, const String& text);
VIMU_EXPORT void printError(const String& head, int line, const Error& error, const String& text);
VIMU_EXPORT void printError(const wchar_t* text);
inline void printError(const char* head, const String& text) { printError(String(head), text); }

} // namespace Vimu

// A developer note (note true) or an assertion (note false) from source:line. The message
// is in the local encoding and the extra text (null counts as empty) is appended to it
// without a separator. Started: a note goes to the module log at level -1, an assertion at
// level -2 and also to standard error. Not started: standard error only, "// msg extra" or
// "+ASSERT source(line): msg extra". Returns true for an assertion.
VIMU_EXTERN_C bool vimuDbgReport(bool note, const char* source, int line, const char* message, const char* extra);
// The same for a String message, with the source taken as Latin text; a started library
// sends assertions to the module log only. Returns the note flag.
VIMU_EXPORT bool vimuDbgReport(bool note, const char* source, int line, const Vimu::String& message,
                               const char* extra);
