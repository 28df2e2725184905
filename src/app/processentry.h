// The process entry of the program: from argv to the exit code, with the crash reports
// around it (crashreport.h).
//
//     int main(int argc, char** argv) { return runProgram(argc, argv); }
//
// Exit codes: the event loop's result after a normal end; 0 for a quiet end (--regproto,
// --suicide, another instance took the link, an abandoned login); the code of an error that
// ends the run when it lies in 1..255, else 1 (the full code is logged); 2 for any other
// exception.
#pragma once

#include <vimu/error.h>

int runProgram(int argc, char** argv);

// The process exit code for an error that ends the run.
int exitCodeOf(const Vimu::Error& error);
// Tells the crash reports what the running program knows: the information text and where the
// configuration and log files are. Called once the main configuration is loaded, and again
// when the log moves.
void registerCrashFiles();
