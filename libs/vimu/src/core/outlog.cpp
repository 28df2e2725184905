// The log writer: line assembly, prefixes, console and file output, rotation, history
// sweeping, redirection of the standard outputs and the system-log copy.
#include <vimu/outlog.h>

#include <vimu/datetime.h>

#include "platform/fsys.h"
#include "platform/logfiles.h"
#include "platform/privatedir.h"
#include "platform/syslogsink.h"
#include "text/strutil_p.h"

#include <cerrno>
#include <ctime>
#include <string>

namespace Vimu {

namespace {

String joinPath(const String& dir, const String& name)
{
    String path = dir;
    const std::string text = Internal::toStdString(dir);
    if (!text.empty() && text.back() != '/')
        path << '/';
    path << name;
    return path;
}

// The local time now, "2024-03-05T09:07:02" or, for file names, "2024-03-05_09.07.02".
void appendLocalStamp(String& out, bool fileNameForm)
{
    out << TimeStamp::now().local().asString(fileNameForm ? FileStamp : IsoDateTime);
}

std::string defaultLogDir()
{
    return Platform::perUserDirName(Platform::tempDir(), "tavrimal.logs");
}

} // namespace

EventLogSink::~EventLogSink() = default;

OutLog::OutLog()
    : zSweepTimer(60.0, false),
      zPromptTrace(".trace"),
      zPromptInfo(".info"),
      zPromptWarning(".Warning"),
      zPromptError(".ERROR"),
      zLogSuffix(".log.txt"),
      zHistorySuffix(".batch.log.txt")
{
    xProbeStdOutputs();
}

OutLog::~OutLog()
{
    {
        RecuLocker hold(zLock);
        if (zEventLogOpen && zSink)
            zSink->close();
        zEventLogOpen = false;
        if (isSysRedirected())
            xSysRestore_nolock();
    }
    Platform::closeFd(zOut);
    Platform::closeFd(zErr);
    Platform::closeFd(zSavedOut);
    Platform::closeFd(zSavedErr);
}

// ---- Printing ----

void OutLog::xAssemble(int form, const String& head, int line, const String& text, const Error* error)
{
    zMessage.clear();
    if (form != formText) {
        zMessage << head;
        if (form == formHeadLine)
            zMessage << '(' << line << ')';
        zMessage << " : ";
    }
    if (error)
        zMessage << error->formatMsg(text);
    else
        zMessage << text;
}

void OutLog::xPrint(bool errorSide, LogType type, const Error* error)
{
    // A success carried by an error object is information, whichever side it goes to.
    xWrite(errorSide, error && error->code() == 0 ? ltInfo : type, 0);
}

#define VIMU_OUTLOG_PRINT(Name, Side, Type)                                                          \
    void OutLog::Name(const String& text)                                                            \
    {                                                                                                \
        RecuLocker hold(zLock);                                                                      \
        xAssemble(formText, String(), 0, text, nullptr);                                             \
        xPrint(Side, Type, nullptr);                                                                 \
    }                                                                                                \
    void OutLog::Name(const String& head, const String& text)                                        \
    {                                                                                                \
        RecuLocker hold(zLock);                                                                      \
        xAssemble(formHead, head, 0, text, nullptr);                                                 \
        xPrint(Side, Type, nullptr);                                                                 \
    }                                                                                                \
    void OutLog::Name(const String& head, int line, const String& text)                              \
    {                                                                                                \
        RecuLocker hold(zLock);                                                                      \
        xAssemble(formHeadLine, head, line, text, nullptr);                                          \
        xPrint(Side, Type, nullptr);                                                                 \
    }

#define VIMU_OUTLOG_PRINT_ERROR(Name, Side, Type)                                                    \
    void OutLog::Name(const Error& error, const String& text)                                        \
    {                                                                                                \
        RecuLocker hold(zLock);                                                                      \
        xAssemble(formText, String(), 0, text, &error);                                              \
        xPrint(Side, Type, &error);                                                                  \
    }                                                                                                \
    void OutLog::Name(const String& head, const Error& error, const String& text)                    \
    {                                                                                                \
        RecuLocker hold(zLock);                                                                      \
        xAssemble(formHead, head, 0, text, &error);                                                  \
        xPrint(Side, Type, &error);                                                                  \
    }                                                                                                \
    void OutLog::Name(const String& head, int line, const Error& error, const String& text)          \
    {                                                                                                \
        RecuLocker hold(zLock);                                                                      \
        xAssemble(formHeadLine, head, line, text, &error);                                           \
        xPrint(Side, Type, &error);                                                                  \
    }                                                                                                \
    void OutLog::Name(const wchar_t* text)                                                           \
    {                                                                                                \
        RecuLocker hold(zLock);                                                                      \
        const String converted = String::fromWChar_t(text);                                          \
        xAssemble(formText, String(), 0, converted, nullptr);                                        \
        xPrint(Side, Type, nullptr);                                                                 \
    }

VIMU_OUTLOG_PRINT(printInfo, false, ltInfo)
VIMU_OUTLOG_PRINT(printWarning, true, ltWarning)
VIMU_OUTLOG_PRINT(printError, true, ltError)
VIMU_OUTLOG_PRINT_ERROR(printWarning, true, ltWarning)
VIMU_OUTLOG_PRINT_ERROR(printError, true, ltError)

#undef VIMU_OUTLOG_PRINT
#undef VIMU_OUTLOG_PRINT_ERROR

void OutLog::printDebug(int level, const String& text)
{
    RecuLocker hold(zLock);
    if (zDebugLevel < level)
        return;
    xAssemble(formText, String(), 0, text, nullptr);
    xWrite(false, ltTrace, level);
}

void OutLog::printDebug(int level, const String& head, const String& text)
{
    RecuLocker hold(zLock);
    if (zDebugLevel < level)
        return;
    xAssemble(formHead, head, 0, text, nullptr);
    xWrite(false, ltTrace, level);
}

void OutLog::printDebug(int level, const String& head, int line, const String& text)
{
    RecuLocker hold(zLock);
    if (zDebugLevel < level)
        return;
    xAssemble(formHeadLine, head, line, text, nullptr);
    xWrite(false, ltTrace, level);
}

void OutLog::xAppendPreffix(bool fileForm, LogType type, int level)
{
    zLine.clear();
    if (fileForm ? zFileTimeStamp : zConsoleTimeStamp)
        appendLocalStamp(zLine, false);
    // Without a program prompt there is nothing to show but the dot, so none is shown.
    if (!fileForm && zConsolePrompt && level >= 0 && !zProgramPrompt.isEmpty())
        zLine << '.' << zProgramPrompt;
    switch (type) {
    case ltError:
        zLine << zPromptError;
        break;
    case ltWarning:
        zLine << zPromptWarning;
        break;
    case ltInfo:
        zLine << zPromptInfo;
        break;
    case ltTrace:
        if (level == -1) {
            zLine << "//";
            return;
        }
        if (level < 0) {
            zLine << "+ASSERT";
            return;
        }
        if (!zPromptTrace.isEmpty())
            zLine << zPromptTrace << '.' << level;
        break;
    default:
        break;
    }
    if (level < 0)
        return;
    if (!zLine.isEmpty())
        zLine << " : ";
}

void OutLog::xWriteOut(int fd)
{
    if (zLine.isEmpty() || fd < 0)
        return;
    // One write a line: nothing is buffered between lines, so nothing needs a flush.
    Platform::writeAll(fd, zLine.constData(), size_t(zLine.size().bytes()));
}

void OutLog::xWrite(bool errorSide, LogType type, int level)
{
    // Info, warning and error lines have level 0: a negative debug level silences them.
    if (zDebugLevel < level)
        return;
    errorSide = errorSide || zPrintToStdErr;
    try {
        if (zRedirected) {
            const int current = errorSide ? zErr : zOut;
            if (current >= 0 && Platform::fileSize(current) > zGranulaSize)
                xRotate();
            xSweepFiles();
        }
        if (zEventLogOpen && zSink && type != ltTrace)
            zSink->report(type, zMessage);
        zMessage << "\r\n";
        if (zRedirected && zDupToConsole) {
            const int console = errorSide ? zSavedErr : zSavedOut;
            if (console >= 0) {
                xAppendPreffix(false, type, level);
                zLine << zMessage;
                xWriteOut(console);
            }
        }
        xAppendPreffix(zRedirected, type, level);
        zLine << zMessage;
        xWriteOut(errorSide ? zErr : zOut);
        // An own copy without CR LF (a short line stays in the copy's local buffer), so zLine
        // keeps its block unshared for the next line.
        const StrCur kept = zLine.size() - StrCur(2);
        zHistory.push_back(HistoryEntry{String(zLine.constData(), kept), int64_t(time(nullptr)), type});
        while (!zHistory.empty() && int(zHistory.size()) > zHistoryLimit)
            zHistory.pop_front();
    } catch (const Error&) {
        // The log cannot report its own failure; the line is lost in part or whole.
    }
}

// ---- Settings ----

int OutLog::debugLevel() const
{
    RecuLocker hold(zLock);
    return zDebugLevel;
}

void OutLog::setDebugLevel(int level)
{
    RecuLocker hold(zLock);
    zDebugLevel = level;
}

String OutLog::prompt(LogType type) const
{
    RecuLocker hold(zLock);
    switch (type) {
    case ltError:
        return zPromptError;
    case ltWarning:
        return zPromptWarning;
    case ltInfo:
        return zPromptInfo;
    case ltTrace:
        return zPromptTrace;
    case ltProgram:
        return zProgramPrompt;
    }
    throw errInvalidArgument("OutLog::prompt");
}

void OutLog::setPrompt(const String& prompt, LogType type)
{
    RecuLocker hold(zLock);
    switch (type) {
    case ltError:
        zPromptError = prompt;
        return;
    case ltWarning:
        zPromptWarning = prompt;
        return;
    case ltInfo:
        zPromptInfo = prompt;
        return;
    case ltTrace:
        zPromptTrace = prompt;
        return;
    case ltProgram:
        zProgramPrompt = prompt;
        return;
    }
    throw errInvalidArgument("OutLog::setPrompt");
}

void OutLog::setPromptOptions(bool consolePrompt, bool fileTimeStamp, bool consoleTimeStamp)
{
    RecuLocker hold(zLock);
    zConsolePrompt = consolePrompt;
    zFileTimeStamp = fileTimeStamp;
    zConsoleTimeStamp = consoleTimeStamp;
}

void OutLog::setBatchOptions(int64_t size, int64_t maxAgeSeconds)
{
    RecuLocker hold(zLock);
    zGranulaSize = size;
    zGranulaMaxAge = maxAgeSeconds;
}

void OutLog::printToStdErr(bool on)
{
    RecuLocker hold(zLock);
    zPrintToStdErr = on;
}

void OutLog::setup(const XmlOutLog& config)
{
    const String path = config.path.xGet();
    if (!path.isEmpty()) {
        const bool truncate = config.logTrunc.xGet();
        // Only a folder that someone wrote down moves the log; a default one keeps it where
        // it is (or where redirect() puts it by default).
        redirect(truncate, config.path.xIsDefined() ? path : String());
    }
    const String sysPath = config.sysPath.xGet();
    if (!sysPath.isEmpty())
        sysRedirect(sysPath, config.sysLogTrunc.xGet());
    const int granulaSize = config.granulaSize.xGet();
    const int granulaMaxAge = config.granulaMaxAge.xGet();
    const int debugLevel = config.debugLevel.xGet();
    const bool toStdErr = config.printToStdErr.xGet();
    RecuLocker hold(zLock);
    zGranulaSize = int64_t(granulaSize);
    // Days to seconds in 64 bits: a generous age in days must not wrap to a negative one.
    zGranulaMaxAge = int64_t(granulaMaxAge) * 86400;
    zDebugLevel = debugLevel;
    zPrintToStdErr = toStdErr;
}

void OutLog::fetchHistory(History& list, int64_t from, int64_t to) const
{
    RecuLocker hold(zLock);
    size_t start = 0;
    if (from > 0) {
        for (size_t i = zHistory.size(); i-- > 0;) {
            if (zHistory[i].time < from) {
                start = i + 1;
                break;
            }
        }
    }
    for (size_t i = start; i < zHistory.size(); ++i) {
        if (to > 0 && zHistory[i].time > to)
            break;
        list.push_back(zHistory[i]);
    }
}

String OutLog::formatFileSize(int64_t bytes)
{
    struct Unit {
        int64_t size;
        const char* pattern;
    };
    static const Unit units[] = {
        {int64_t(1) << 40, "%1 TB"},
        {int64_t(1) << 30, "%1 GB"},
        {int64_t(1) << 20, "%1 MB"},
        {int64_t(1) << 10, "%1 KB"},
    };
    for (const Unit& unit : units)
        if (bytes > unit.size)
            return String(unit.pattern).a(double(bytes) / double(unit.size), "%.2f");
    return String("%1 B").a(static_cast<long long>(bytes), "d");
}

// ---- Log files ----

String OutLog::logDir() const
{
    RecuLocker hold(zLock);
    return zLogDir;
}

String OutLog::logFilePath() const
{
    RecuLocker hold(zLock);
    return zLogDir.isEmpty() ? String() : xFormatFileName(zLogDir);
}

String OutLog::xFormatFileName(const String& dir) const
{
    String name = zProgramPrompt.asLower();
    name << zLogSuffix;
    return joinPath(dir, name);
}

String OutLog::xFormatRenamedName() const
{
    // Without the suffix: rotation adds a counter when the second is already taken.
    String name = zProgramPrompt;
    name << '.';
    appendLocalStamp(name, true);
    return joinPath(zLogDir, name);
}

void OutLog::redirect(bool truncate, const String& folder)
{
    RecuLocker hold(zLock);
    xRedirect_nolock(truncate, folder);
}

void OutLog::xRedirect_nolock(bool truncate, const String& folder)
{
    String dir = zLogDir;
    if (dir.isEmpty() || !Platform::sameRealPath(Internal::toStdString(dir), Internal::toStdString(folder))) {
        if (!folder.isEmpty())
            dir = folder;
        else if (dir.isEmpty())
            dir = Internal::fromStdString(defaultLogDir());
    }
    const std::string dirText = Internal::toStdString(dir);
    // The default folder sits in the shared temporary folder: only a private one of ours
    // will do there.
    const bool made = dirText == defaultLogDir() ? Platform::ensurePrivateDir(dirText) : Platform::makeDirTree(dirText);
    if (!made)
        throw Error::lastSysErr(dir);

    const String path = xFormatFileName(dir);
    int file = Platform::openLogFile(Internal::toStdString(path), truncate);
    if (file < 0)
        throw Error::lastSysErr(path);
    int errSide = Platform::dupFd(file);
    if (errSide < 0) {
        const Error failure = Error::lastSysErr(path);
        Platform::closeFd(file);
        throw failure;
    }
    if (zRedirected)
        xRestore_nolock();
    zSavedOut = zOut;
    zSavedErr = zErr;
    zOut = file;
    zErr = errSide;
    zLogDir = dir;
    zRedirected = true;
}

void OutLog::restore()
{
    RecuLocker hold(zLock);
    if (!zRedirected)
        throw Error(Error::codeObjectIsClosed, "OutLog is not redirected");
    xRestore_nolock();
}

void OutLog::xRestore_nolock()
{
    Platform::closeFd(zOut);
    Platform::closeFd(zErr);
    zOut = zSavedOut;
    zErr = zSavedErr;
    zSavedOut = -1;
    zSavedErr = -1;
    zRedirected = false;
}

void OutLog::xRotate()
{
    const bool sysFollows = isSysRedirected() && zSysPath.isEmpty();
    if (sysFollows)
        xSysRestore_nolock();
    xRestore_nolock();
    const std::string current = Internal::toStdString(xFormatFileName(zLogDir));
    const std::string base = Internal::toStdString(xFormatRenamedName());
    const std::string suffix = Internal::toStdString(zHistorySuffix);
    // Two rotations within one second must not overwrite the first history file: the
    // later ones take a counter ("-1", "-2"...), which the sweep's pattern still matches.
    bool moved = false;
    for (int n = 0; n < 1000 && !moved; ++n) {
        const std::string target = n == 0 ? base + suffix : base + "-" + std::to_string(n) + suffix;
        moved = Platform::renameNoReplace(current, target);
        if (!moved && errno != EEXIST)
            break;
    }
    // A file that could not be moved is kept and written on; emptying it would lose it.
    xRedirect_nolock(moved, zLogDir);
    if (sysFollows)
        xSysRedirectTo(zOut);
}

void OutLog::xSweepFiles()
{
    if (!zSweepTimer.isTime())
        return;
    Platform::sweepFiles(Internal::toStdString(zLogDir), Internal::toStdString(zHistorySuffix), double(zGranulaMaxAge));
}

// ---- System outputs ----

void OutLog::sysRedirect(const String& file, bool truncate)
{
    RecuLocker hold(zLock);
    if (file.isEmpty() && !zRedirected)
        throw Error(Error::codeInvalidArgument, "Output is not redirected and file name is empty");
    int target = -1;
    if (!file.isEmpty()) {
        const std::string name = Internal::toStdString(file);
        target = name == "CONOUT$" ? Platform::openConsoleOut() : Platform::openLogFile(name, truncate);
        if (target < 0)
            throw Error::lastSysErr(file);
    }
    try {
        if (isSysRedirected())
            xSysRestore_nolock();
        xSysRedirectTo(target >= 0 ? target : zOut);
    } catch (...) {
        Platform::closeFd(target);
        throw;
    }
    Platform::closeFd(target);
    zSysPath = file;
}

void OutLog::xSysRedirectTo(int fd)
{
    if (!Platform::redirectStdStreams(fd, zSysFdOut, zSysFdErr))
        throw Error::lastSysErr("Setup STD output handles failed.");
}

void OutLog::sysRestore()
{
    RecuLocker hold(zLock);
    if (!isSysRedirected())
        throw Error(Error::codeObjectIsClosed, "System output is not redirected");
    xSysRestore_nolock();
}

void OutLog::xSysRestore_nolock()
{
    zSysPath = String();
    Platform::restoreStdStreams(zSysFdOut, zSysFdErr);
}

// ---- Console and system log ----

void OutLog::xProbeStdOutputs()
{
    Platform::closeFd(zOut);
    Platform::closeFd(zErr);
    zOut = Platform::dupWritable(1);
    zErr = Platform::dupWritable(2);
}

void OutLog::setEventLogSource(const String& name)
{
    if (zEventLogOpen)
        throw errObjectIsOpened("Event source already registered");
    zEventLogSource = name;
}

void OutLog::setEventLogSink(std::unique_ptr<EventLogSink> sink)
{
    RecuLocker hold(zLock);
    if (!zEventLogOpen)
        zSink = std::move(sink);
}

void OutLog::setDupOptions(bool dupToConsole, bool eventLog)
{
    RecuLocker hold(zLock);
    if (eventLog != zEventLogOpen) {
        if (eventLog) {
            if (zEventLogSource.isEmpty())
                throw Error(Error::codeInvalidArgument, "zEventLogSource is empty");
            if (Internal::toStdString(zEventLogSource).find('\\') != std::string::npos)
                throw Error(Error::codeInvalidArgument, "Slashes in event log key is not permitted");
            if (!zSink)
                zSink = Platform::makeSyslogSink();
            zSink->open(zEventLogSource);
            zEventLogOpen = true;
        } else {
            if (zSink)
                zSink->close();
            zEventLogOpen = false;
        }
    }
    // A console that came after start-up (or went away) is picked up here.
    if (!zRedirected)
        xProbeStdOutputs();
    zDupToConsole = dupToConsole;
}

void OutLog::xEnterDaemonMode()
{
    RecuLocker hold(zLock);
    if (isSysRedirected())
        xSysRestore_nolock();
    if (zRedirected)
        xRestore_nolock();
    try {
        setDupOptions(false, true);
    } catch (const Error&) {
        // A service without a source name still runs; its lines stay in the history.
    }
    Platform::closeFd(zOut);
    Platform::closeFd(zErr);
}

// ---- The configuration record ----

namespace {

// A value of a detached copy: the source's default, and its own value only when the source
// has one, so that "set explicitly" survives the copy.
template <class V> void copyValueState(V& target, const V& source)
{
    if (source.xIsDefined())
        target.xSet(*source);
}

} // namespace

XmlOutLog::XmlOutLog(xmlContainer* parent, int defDebugLevel, const String& defPath, const String& defSysPath,
                     int defGranulaSize, int defGranulaMaxAge, bool defLogTrunc, bool defSysLogTrunc,
                     bool defPrintToStdErr)
    : xmlStruct(parent, "log"),
      path(this, "path", defPath),
      logTrunc(this, "logTrunc", defLogTrunc),
      sysPath(this, "sysPath", defSysPath),
      sysLogTrunc(this, "sysLogTrunc", defSysLogTrunc),
      granulaSize(this, "granulaSize", defGranulaSize),
      granulaMaxAge(this, "granulaMaxAge", defGranulaMaxAge),
      debugLevel(this, "debugLevel", defDebugLevel),
      printToStdErr(this, "printToStdErr", defPrintToStdErr)
{
}

XmlOutLog::XmlOutLog(const XmlOutLog& other)
    : XmlOutLog(nullptr, other.debugLevel.xDefault(), other.path.xDefault(), other.sysPath.xDefault(),
                other.granulaSize.xDefault(), other.granulaMaxAge.xDefault(), other.logTrunc.xDefault(),
                other.sysLogTrunc.xDefault(), other.printToStdErr.xDefault())
{
    copyValueState(path, other.path);
    copyValueState(logTrunc, other.logTrunc);
    copyValueState(sysPath, other.sysPath);
    copyValueState(sysLogTrunc, other.sysLogTrunc);
    copyValueState(granulaSize, other.granulaSize);
    copyValueState(granulaMaxAge, other.granulaMaxAge);
    copyValueState(debugLevel, other.debugLevel);
    copyValueState(printToStdErr, other.printToStdErr);
}

// The members are registered with their record, so there is nothing to take over.
XmlOutLog::XmlOutLog(XmlOutLog&& other) : XmlOutLog(static_cast<const XmlOutLog&>(other)) {}

XmlOutLog::~XmlOutLog() = default;

} // namespace Vimu
