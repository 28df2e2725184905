// Crash reports: the report folder, the handler's settings and reports on request.
#include <vimu/crashdump.h>

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/outlog.h>

#include "platform/calendar.h"
#include "platform/crashreport.h"
#include "platform/privatedir.h"
#include "text/strutil_p.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace Vimu {

namespace {

// The build number that names crash dumps.
constexpr int kDumpBuildNumber = 23037;

// The program's name for its files: the program prompt, or "vimu" before one is set.
String programName()
{
    String prompt;
    try {
        prompt = out().prompt(OutLog::ltProgram);
    } catch (const Error&) {
        // Before start-up there is no log and so no prompt: the default name serves.
    }
    return prompt.isEmpty() ? String("vimu") : prompt;
}

// A name that stays one component of a path.
std::string fileNamePart(const String& name)
{
    std::string text = Internal::toStdString(name);
    for (char& c : text) {
        if (c == '/')
            c = '_';
    }
    return text;
}

} // namespace

Path crashReportDir(const String& name)
{
    const String folderName = name.isEmpty() ? programName() + String("-crash") : name;
    const std::string dir = Platform::perUserDirName(Platform::tempDir(), fileNamePart(folderName));
    if (!Platform::ensurePrivateDir(dir))
        throw Error::lastSysErr(String("crash folder"), errno) << Internal::fromStdString(dir);
    return Path(Internal::fromStdString(dir));
}

Path crashHandlerInstall(const String& baseName, const String& folderName)
{
    String base = baseName;
    if (base.isEmpty())
        base = programName() << "_build_" << kDumpBuildNumber;
    const Path folder = crashReportDir(folderName);
    if (!Platform::crashInstall(folder->utf8(), fileNamePart(base).c_str()))
        throw Error::lastSysErr(String("crashHandlerInstall"), errno) << *folder;
    return folder;
}

void crashHandlerRemove()
{
    Platform::crashRemove();
}

bool crashHandlerIsInstalled()
{
    return Platform::crashIsInstalled();
}

void crashReportAddFile(const Path& file)
{
    // Taken as absolute now: the current folder may have changed by the time of a crash.
    const Path absolute = file.resolveAbsolute();
    if (Platform::crashAddFile(absolute->utf8()))
        return;
    if (errno == ENOSPC)
        throw errOutOfRange(String("crashReportAddFile: the list of files is full;") << *absolute);
    throw Error::lastSysErr(String("crashReportAddFile"), errno) << *absolute;
}

void crashReportClearFiles()
{
    Platform::crashClearFiles();
}

void crashReportSetInfo(const String& text)
{
    const std::string bytes = Internal::toStdString(text);
    Platform::crashSetInfo(bytes.data(), bytes.size());
}

void dumpMake(const Path& path, bool full, const void* exceptionInfo)
{
    if (!path)
        throw Error::lastSysErr(String("MiniDumpWriteDump() failed"), ENOENT);
    const Path folder = path.parentDir();
    if (~folder && !folder.isDir())
        folder.mkDirTree();
    if (const int code = Platform::crashWriteReportFile(path->utf8(), exceptionInfo, full))
        throw Error::lastSysErr(String("MiniDumpWriteDump() failed"), code) << *path;
}

Path dumpSuggestFileName()
{
    std::tm reading{};
    Platform::localReading(Platform::wallClockSeconds(), reading);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d.%02d.%02d", reading.tm_year + 1900, reading.tm_mon + 1,
                  reading.tm_mday, reading.tm_hour, reading.tm_min, reading.tm_sec);
    const String name = String(fileNamePart(programName()).c_str()) << "_" << stamp << "_build_" << kDumpBuildNumber
                                                                     << ".dmp";
    return crashReportDir() / name;
}

} // namespace Vimu
