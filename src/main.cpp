// The program pellora.
#include <crashreport.h>
#include <processentry.h>

int main(int argc, char** argv)
{
    // Started again by a crash of the program: the files and the box of that crash.
    if (isCrashReportMode(argc, argv))
        return runCrashReportMode(argc, argv);
    enableCrashMode();
    return runProgram(argc, argv);
}
