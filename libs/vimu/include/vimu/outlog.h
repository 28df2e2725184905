// Vimu::OutLog: the log writer of a process.
//
// There is one per process, owned by the library's start-up object and reached through
// Vimu::out(); the logging front (Vimu::printInfo, printDebug... of <vimu/log.h>) hands it
// every line. It writes each line to standard output (normal side) or standard error
// (warnings and errors), or, once redirected, into "<folder>/<program prompt>.log.txt",
// which it rotates by size into time-stamped history files and sweeps by age. It can also
// point the process's own standard descriptors at a file, copy lines to the system log and
// keep the latest lines in memory for a log window.
//
//     Vimu::OutLog& log = Vimu::out();
//     log.setPrompt("pellora", Vimu::OutLog::ltProgram);
//     log.redirect(false, "/var/tmp/pellora-logs");  // pellora.log.txt there
//     log.printError("Sync", err, "while saving");  // 2024-03-05T09:07:02.ERROR : Sync : {...} - while saving
//
// A program usually configures it from the "log" record of its configuration instead:
//
//     struct MainConf : Vimu::xmlRoot {
//         MainConf() : log(this, 0, "", "", 524288, 7, false, true, false) {}
//         Vimu::XmlOutLog log;
//     } conf;
//     conf.xLoad("pellora.conf");                      // <log><path>/var/log/pellora</path>...
//     Vimu::out().setup(conf.log);
//
// A line is: an optional local time stamp (on in files, off on the console); on the
// console only "." and the program prompt; the kind's prompt (".ERROR", ".Warning",
// ".info", ".trace.<level>"), or "//" for notes (level -1) and "+ASSERT" for assertions
// (lower levels); " : " when anything came before; the text; CR LF. Files are UTF-8.
//
// Every operation is safe from any thread: printing holds the log's recursive lock while
// it assembles and writes one line, so lines never interleave.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/timer.h>
#include <vimu/xmltree.h>
#include <vimu/xmlvalue.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Vimu {

class XmlOutLog;

// Where the log's system-log copies go (the Windows event log of the design). The library
// uses syslog; tests and hosts can give a log a sink of their own.
class VIMU_EXPORT EventLogSink {
public:
    virtual ~EventLogSink();
    // Starts reporting under the source name; throws Vimu::Error when that fails.
    virtual void open(const String& source) = 0;
    // One line without its prefix; type is an OutLog::LogType (error, warning or info).
    virtual void report(int type, const String& text) = 0;
    virtual void close() = 0;
};

class VIMU_EXPORT OutLog {
public:
    // The kind of a line; the value is also the event type of the system-log copy.
    enum LogType : int {
        ltError = 1,
        ltWarning = 2,
        ltInfo = 4,
        ltTrace = 8,
        // Selects the program prompt in prompt() and setPrompt(); no line has this kind.
        ltProgram = 16
    };

    // One remembered line, as written to the main output but without its CR LF.
    struct HistoryEntry {
        String text;
        // Seconds since 1970-01-01 UTC.
        int64_t time;
        LogType type;
    };
    using History = std::vector<HistoryEntry>;

    OutLog();
    ~OutLog();
    OutLog(const OutLog&) = delete;
    OutLog& operator=(const OutLog&) = delete;

    // Info lines, normal side.
    void printInfo(const String& text);
    void printInfo(const String& head, const String& text);
    void printInfo(const String& head, int line, const String& text);
    void printInfo(const char* head, const String& text) { printInfo(String(head), text); }

    // Warning and error lines, error side. With an Error of code 0 the line is an info line
    // (still on the error side). The wide text is UTF-32.
    void printWarning(const String& text);
    void printWarning(const String& head, const String& text);
    void printWarning(const String& head, int line, const String& text);
    void printWarning(const Error& error, const String& text);
    void printWarning(const String& head, const Error& error, const String& text);
    void printWarning(const String& head, int line, const Error& error, const String& text);
    void printWarning(const wchar_t* text);
    void printWarning(const char* head, const String& text) { printWarning(String(head), text); }

    void printError(const String& text);
    void printError(const String& head, const String& text);
    void printError(const String& head, int line, const String& text);
    void printError(const Error& error, const String& text);
    void printError(const String& head, const Error& error, const String& text);
    void printError(const String& head, int line, const Error& error, const String& text);
    void printError(const wchar_t* text);
    void printError(const char* head, const String& text) { printError(String(head), text); }

    // Trace lines, normal side; nothing is assembled when the level is above debugLevel().
    // Level -1 writes a note ("//"), lower levels an assertion ("+ASSERT").
    void printDebug(int level, const String& text);
    void printDebug(int level, const String& head, const String& text);
    void printDebug(int level, const String& head, int line, const String& text);

    int debugLevel() const;
    void setDebugLevel(int level);
    // Kinds 1, 2, 4, 8 and 16; any other throws errInvalidArgument "OutLog::prompt" or
    // "OutLog::setPrompt". The program prompt (16) is null until set; it is also the
    // program's name for other code.
    String prompt(LogType type) const;
    void setPrompt(const String& prompt, LogType type);
    void setPromptOptions(bool consolePrompt, bool fileTimeStamp, bool consoleTimeStamp);
    // Rotation size in bytes, and the age in seconds after which history files go.
    void setBatchOptions(int64_t size, int64_t maxAgeSeconds);
    void setHistoryLimit(int limit) { zHistoryLimit = limit; }
    int historyLimit() const { return zHistoryLimit; }
    // Sends every line to the error side.
    void printToStdErr(bool on);
    bool isPrintToStdErr() const { return zPrintToStdErr; }

    // Starts writing into "<folder>/<lower-case program prompt>.log.txt". An empty folder
    // keeps the current one, or takes the default, "<tmp>/tavrimal.logs-<uid>" (0700, ours).
    void redirect(bool truncate, const String& folder);
    // Back to the outputs in use before redirect(); error 6007 when not redirected.
    void restore();
    bool isRedirected() const { return zRedirected; }
    // Points the process's standard output and error at `file` ("CONOUT$": the controlling
    // terminal), or at the log file when `file` is empty.
    void sysRedirect(const String& file, bool truncate);
    void sysRestore();
    bool isSysRedirected() const { return zSysFdOut != -1; }

    // The source name of the system-log copies; error 6006 while they are on.
    void setEventLogSource(const String& name);
    // Turns the system-log copies on or off and sets whether redirected lines are also
    // copied to the console.
    void setDupOptions(bool dupToConsole, bool eventLog);
    // Replaces the system-log sink (syslog by default); ignored while the copies are on.
    void setEventLogSink(std::unique_ptr<EventLogSink> sink);

    // Configures the log from its record: the log file (when "path" is not empty), the
    // system outputs (when "sysPath" is not empty), rotation, history age, debug level and
    // side. A "path" that only comes from the record's default switches the file on but
    // leaves the folder to redirect(): the current one, or the default.
    void setup(const XmlOutLog& config);
    // Appends copies of remembered lines, oldest first: from just after the newest line
    // older than `from` (all lines when from <= 0) up to lines no newer than `to` (all
    // when to <= 0).
    void fetchHistory(History& list, int64_t from, int64_t to) const;

    // The log folder and the current log file; empty before the first redirect().
    String logDir() const;
    String logFilePath() const;

    // "1023 B", "1.00 KB", "2.50 MB"...: a size for people.
    static String formatFileSize(int64_t bytes);

    // A service from here on: the standard outputs are given back, the log file closed,
    // and lines go only to the system log (when a source is set) and the history.
    void xEnterDaemonMode();

private:
    // Writes zMessage as one line; the caller holds the lock.
    void xWrite(bool errorSide, LogType type, int level);
    void xAppendPreffix(bool fileForm, LogType type, int level);
    void xWriteOut(int fd);
    String xFormatFileName(const String& dir) const;
    String xFormatRenamedName() const;
    void xRotate();
    void xSweepFiles();
    void xRestore_nolock();
    void xSysRestore_nolock();
    void xSysRedirectTo(int fd);
    void xRedirect_nolock(bool truncate, const String& folder);
    void xProbeStdOutputs();
    // The three bodies: text; head " : " text; head "(" line ") : " text.
    enum { formText, formHead, formHeadLine };
    void xAssemble(int form, const String& head, int line, const String& text, const Error* error);
    void xPrint(bool errorSide, LogType type, const Error* error);

    int zSavedOut = -1;
    int zSavedErr = -1;
    String zSysPath;
    int zSysFdOut = -1;
    int zSysFdErr = -1;
    std::unique_ptr<EventLogSink> zSink;
    bool zEventLogOpen = false;
    String zEventLogSource;
    int zOut = -1;
    int zErr = -1;
    String zLogDir;
    int64_t zGranulaSize = 1048576;
    int64_t zGranulaMaxAge = 259200;
    Timer zSweepTimer;
    int zDebugLevel = 0;
    String zPromptTrace;
    String zPromptInfo;
    String zPromptWarning;
    String zPromptError;
    String zLogSuffix;
    String zHistorySuffix;
    String zProgramPrompt;
    String zLine;
    String zMessage;
    std::deque<HistoryEntry> zHistory;
    int zHistoryLimit = 1000;
    bool zDupToConsole = true;
    bool zConsolePrompt = true;
    bool zFileTimeStamp = true;
    bool zConsoleTimeStamp = false;
    bool zPrintToStdErr = false;
    bool zRedirected = false;
    RecuSpin zLock;
};

// The log's configuration record, the node "log":
//
//     <log>
//         <path>/var/log/pellora</path>     log folder; empty: no log file
//         <logTrunc>false</logTrunc>        start the log file empty at set-up
//         <sysPath></sysPath>               file for the process's standard outputs; empty: none
//         <sysLogTrunc>false</sysLogTrunc>  start that file empty
//         <granulaSize>1048576</granulaSize>  rotation size in bytes
//         <granulaMaxAge>3</granulaMaxAge>  days a history file is kept
//         <debugLevel>0</debugLevel>        highest debug level written
//         <printToStdErr>false</printToStdErr>  every line to the error side
//     </log>
//
// The constructor's arguments are the defaults of the keys; the defaults given here are
// the log's own. Unlike other records it can be copied: the copy is a record of its own,
// outside any tree, with the same defaults and the same explicitly set values (so a copy
// handed to setup() treats "path" alike). Assignment takes every value from the source as
// explicitly set.
class VIMU_EXPORT XmlOutLog : public xmlStruct {
public:
    XmlOutLog(xmlContainer* parent, int debugLevel = 0, const String& path = String(), const String& sysPath = String(),
              int granulaSize = 1048576, int granulaMaxAge = 3, bool logTrunc = false, bool sysLogTrunc = false,
              bool printToStdErr = false);
    XmlOutLog(const XmlOutLog& other);
    XmlOutLog(XmlOutLog&& other);
    ~XmlOutLog() override;
    XmlOutLog& operator=(const XmlOutLog& other) = default;
    XmlOutLog& operator=(XmlOutLog&& other) { return *this = static_cast<const XmlOutLog&>(other); }

    xmlString path;
    xmlBool logTrunc;
    xmlString sysPath;
    xmlBool sysLogTrunc;
    xmlInt granulaSize;
    xmlInt granulaMaxAge;
    xmlInt debugLevel;
    xmlBool printToStdErr;
};

} // namespace Vimu
