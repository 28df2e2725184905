// The process entry of the program: from argv to the exit code, with the crash reports
// around it.
//
//     int main(int argc, char** argv) { return runProgram(argc, argv); }
//
// Exit codes: the event loop's result after a normal end; 0 for a quiet end (--regproto,
// --suicide, another instance took the link, an abandoned login); the code of an error that
// ends the run when it lies in 1..255, else 1 (the full code is logged); 2 for any other
// exception.
#pragma once

#include <vimu/error.h>
#include <vimu/path.h>

#include <QString>

int runProgram(int argc, char** argv);

// The folder of this user's crash reports, "<tmp>/tempPellora-<uid>" (0700, owner checked);
// the storage monitor names it too.
Vimu::Path crashDumpFolder();
// The process exit code for an error that ends the run.
int exitCodeOf(const Vimu::Error& error);
// The text at the head of every crash report.
QString crashReportInfo(const QString& buildText, int debugLevel);
// A copy of the main configuration's personal file with the proxy passwords blanked, for the
// crash reports; empty when there is nothing to copy.
QString writeCrashCopyOfMainConf(const QString& personalFile, const QString& folder);
