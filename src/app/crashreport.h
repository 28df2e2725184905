// Crash reports of the program. When the process dies of a fatal signal, the base library's
// handler writes the report first ("crash.txt": the information text, the signal, the
// backtrace, the memory map) into a folder of its own under crashDumpFolder(). Then the
// program's handler starts the program again in its crash mode and lets the signal end the
// process. That fresh process copies the configuration and log files beside the report, with
// the saved-accounts containers left out and the passwords blanked, writes the ".dmp.inf"
// text, and tells the user. The dying process itself does nothing more than start it.
//
//     int main(int argc, char** argv)                // the program's own
//     {
//         if (isCrashReportMode(argc, argv))
//             return runCrashReportMode(argc, argv);
//         enableCrashMode();
//         return runProgram(argc, argv);
//     }
//
//     installCrashReports();                        // first thing of a run
//     setCrashReportSources(...);                   // once the configuration is known
//     ...
//     removeCrashReports();                         // last thing
#pragma once

#include <vimu/path.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

// The build description at the head of every report, and the application's version.
extern const char* const pelloraBuildText;

// The folder of this user's crash reports, "<tmp>/tempPellora-<uid>" or, when that cannot be
// had, "<tmp>/dumpPellora-<uid>" (0700, owner checked); the storage monitor names it too.
// Raises the system error of the second folder when neither can be had.
Vimu::Path crashDumpFolder();

// The running executable has the crash mode (its main calls runCrashReportMode): a crash
// starts it again. Without this, as in a test program that runs the program's code, the report
// is all there is.
void enableCrashMode();
// Installs the fatal-signal handlers: the base library's report, then the crash mode.
void installCrashReports();
// Where the crash mode finds the files it copies: the folders of the main configuration's
// global and personal files, the log folder (each may be empty), and the debug level the
// information text reports. Any thread; the handler sees either the old or the new set.
void setCrashReportSources(const QString& globalFolder, const QString& personalFolder, const QString& logFolder,
                           int debugLevel);
void removeCrashReports();

// The program was started as the crash mode of a process that died.
bool isCrashReportMode(int argc, char** argv);
// Copies the files, writes the information text and shows the box; the exit code.
int runCrashReportMode(int argc, char** argv);

// The text at the head of every report ("crash.txt").
QString crashReportInfo(const QString& buildText, int debugLevel);
// The ".dmp.inf" text of a report written into `folder` at `time`.
QString crashInfText(const QString& buildText, int debugLevel, const QString& folder, const QDateTime& time);
// Copies one file into the report folder under its own name, for this user alone (0600) and
// never over an existing file; configuration files lose their secret values on the way.
// The target's path, or empty when nothing was copied.
QString copyCrashFile(const QString& source, const QString& folder);
// The copies of a report: the ".conf" files of the global folder, those of the personal folder
// but the saved-accounts containers (".ulac…", "lgs…"), and the ".log.txt" files of the log
// folder. The targets' paths.
QStringList copyCrashFiles(const QString& globalFolder, const QString& personalFolder, const QString& logFolder,
                           const QString& reportFolder);
