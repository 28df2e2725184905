#include "crashreport.h"

#include "appconfig.h"

#include <ifaceDurno/ifacedurno.h>

#include <vimu/crashdump.h>
#include <vimu/log.h>
#include <vimu/sysinfo.h>
#include <vimu/vimu.h>

#include <zomessages.h>
#include <zovalues.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using Vimu::String;

const char* const pelloraBuildText = "Pellora build 23334 (" __DATE__ " " __TIME__ ")";

namespace {

const char* const crashModeSwitch = "--crash-report";
// The report folder's name starts with it; the build number is the program's.
const char* const reportBaseName = "pellora_build_23334";
const char* const folderNames[] = {"tempPellora", "dumpPellora"};

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int fatalSignalCount = int(sizeof fatalSignals / sizeof fatalSignals[0]);
struct sigaction previousActions[fatalSignalCount];
bool handlersInstalled = false;

// The crash mode's command line, laid out beforehand: the handler only reads it. A new set
// replaces the old one whole; the old one is left alive, as a handler may still read it.
struct CrashCommand {
    std::vector<std::string> texts;
    std::vector<char*> argv;
};
std::atomic<CrashCommand*> crashCommand{nullptr};
char programPath[PATH_MAX];

void setCrashCommand(std::vector<std::string> texts)
{
    auto* command = new CrashCommand;
    command->texts = std::move(texts);
    for (std::string& text : command->texts)
        command->argv.push_back(text.data());
    command->argv.push_back(nullptr);
    crashCommand.store(command);
}

// After the base library's report: a fresh process copies the files and tells the user, as
// nothing in this one can be trusted any more. Only system calls from here: the raw clone
// runs no fork handlers, which could wait for a lock that the faulting thread holds.
void startCrashMode(int signal, siginfo_t*, void*)
{
    const CrashCommand* command = crashCommand.load();
    if (command && programPath[0]) {
        const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
        if (child == 0) {
            // The signals this handler blocks would stay blocked across the exec.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::setsid();
            ::execve(programPath, command->argv.data(), environ);
            ::_exit(127);
        }
    }
    // The default action ends the process with the signal once this handler returns.
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
}

QString crashText(const char* text)
{
    return QApplication::translate("main", text);
}

// The base library's report of the process `pid`: the newest folder of its name.
QString findReportFolder(const QString& dumpFolder, const QString& pid)
{
    const QFileInfoList found = QDir(dumpFolder).entryInfoList({QStringLiteral("*_") + pid},
                                                               QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    return found.isEmpty() ? QString() : found.first().absoluteFilePath();
}

} // namespace

Vimu::Path crashDumpFolder()
{
    try {
        return Vimu::crashReportDir(String(folderNames[0]));
    } catch (const Vimu::Error& e) {
        Vimu::printWarning(e, String("crash folder"));
    }
    return Vimu::crashReportDir(String(folderNames[1]));
}

void enableCrashMode()
{
    const ssize_t length = ::readlink("/proc/self/exe", programPath, sizeof programPath - 1);
    programPath[length > 0 ? length : 0] = 0;
}

void installCrashReports()
{
    setCrashCommand({programPath, crashModeSwitch, std::to_string(::getpid()), "0", "", "", ""});
    if (!handlersInstalled) {
        // Installed before the base library's handler, which takes these as the ones it
        // passes the signal on to once its report is written.
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = startCrashMode;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < fatalSignalCount; ++i)
            ::sigaction(fatalSignals[i], &action, &previousActions[i]);
        handlersInstalled = true;
    }
    for (const char* folder : folderNames) {
        try {
            Vimu::crashHandlerInstall(String(reportBaseName), String(folder));
            return;
        } catch (const Vimu::Error& e) {
            std::fprintf(stderr, "%s\n", e.formatMsg().utf8());
        }
    }
}

void setCrashReportSources(const QString& globalFolder, const QString& personalFolder, const QString& logFolder,
                           int debugLevel)
{
    setCrashCommand({programPath, crashModeSwitch, std::to_string(::getpid()), std::to_string(debugLevel),
                     globalFolder.toStdString(), personalFolder.toStdString(), logFolder.toStdString()});
}

void removeCrashReports()
{
    Vimu::crashHandlerRemove();
    if (handlersInstalled) {
        for (int i = 0; i < fatalSignalCount; ++i)
            ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
        handlersInstalled = false;
    }
}

bool isCrashReportMode(int argc, char** argv)
{
    return argc >= 3 && std::strcmp(argv[1], crashModeSwitch) == 0;
}

QString crashReportInfo(const QString& build, int debugLevel)
{
    return build + QStringLiteral("\nOs: %1 \n").arg(toQString(Vimu::SysInfo::osDescription()))
           + QStringLiteral("Debug level %1. \n").arg(debugLevel);
}

QString crashInfText(const QString& build, int debugLevel, const QString& folder, const QDateTime& time)
{
    // The report itself ("crash.txt") stands where a memory dump would.
    return build + QStringLiteral("\nOs: %1 \n").arg(toQString(Vimu::SysInfo::osDescription()))
           + QStringLiteral("\nTime create info: %1. \n").arg(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
           + QStringLiteral("Debug level %1. \n%2 \n")
                 .arg(debugLevel)
                 .arg(debugLevel < 5 ? QStringLiteral("Create midi dump") : QStringLiteral("Create full dump"))
           + QStringLiteral("Dump path: %1 \n").arg(folder) + QStringLiteral("created \n");
}

QString copyCrashFile(const QString& source, const QString& folder)
{
    const QFileInfo info(source);
    if (!info.isFile())
        return QString();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        Vimu::printWarning(toVimuString(QStringLiteral("crash report: cannot read %1").arg(source)));
        return QString();
    }
    QByteArray bytes = in.readAll();
    // Configuration files leave the computer with the report: without their secrets, as the
    // maintenance archives do.
    if (info.fileName().contains(QLatin1String(".conf")))
        bytes = IFaceDurno::scrubSecrets(QString::fromUtf8(bytes)).toUtf8();
    const QString target = QDir(folder).filePath(info.fileName());
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return QString();
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QString();
    }
    if (out.write(bytes) != bytes.size()) {
        Vimu::printWarning(toVimuString(QStringLiteral("crash report: cannot write %1").arg(target)));
        return QString();
    }
    return target;
}

QStringList copyCrashFiles(const QString& globalFolder, const QString& personalFolder, const QString& logFolder,
                           const QString& reportFolder)
{
    struct Source {
        const QString& folder;
        const char* contains;
        bool personal;
    };
    const Source sources[] = {
        {globalFolder, ".conf", false}, {personalFolder, ".conf", true}, {logFolder, ".log.txt", false}};
    QStringList copies;
    for (const Source& source : sources) {
        if (source.folder.isEmpty())
            continue;
        const QStringList names = QDir(source.folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QString& name : names) {
            if (!name.contains(QLatin1String(source.contains)))
                continue;
            // The saved accounts stay on this computer, whatever they are sealed with.
            if (source.personal && (name.startsWith(QLatin1String("lgs")) || name.startsWith(QLatin1String(".ulac"))))
                continue;
            const QString copy = copyCrashFile(QDir(source.folder).filePath(name), reportFolder);
            if (!copy.isEmpty())
                copies.append(copy);
        }
    }
    return copies;
}

int runCrashReportMode(int argc, char** argv)
{
    const auto arg = [&](int i) { return i < argc ? QString::fromLocal8Bit(argv[i]) : QString(); };
    const QString pid = arg(2);
    const int debugLevel = arg(3).toInt();
    Vimu::init(false, Vimu::interfaceVersion);
    int exitCode = 0;
    // The files first: the box may never be answered.
    try {
        const QString dumpFolder = toQString(*crashDumpFolder());
        QString report = findReportFolder(dumpFolder, pid);
        if (report.isEmpty()) {
            // The base library wrote nothing: the copies get a folder of their own.
            report = QDir(dumpFolder).filePath(
                QStringLiteral("%1_%2_%3")
                    .arg(QLatin1String(reportBaseName),
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss")), pid));
            if (::mkdir(QFile::encodeName(report).constData(), 0700) != 0)
                throw Vimu::Error::lastSysErr(String("crash report folder"), errno) << toVimuString(report);
        }
        copyCrashFiles(arg(4), arg(5), arg(6), report);
        const QString inf = QDir(report).filePath(QFileInfo(report).fileName() + QStringLiteral(".dmp.inf"));
        const int fd =
            ::open(QFile::encodeName(inf).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Vimu::Error::lastSysErr(String("crash report information"), errno) << toVimuString(inf);
        const QByteArray text =
            crashInfText(QString::fromLatin1(pelloraBuildText), debugLevel, report, QDateTime::currentDateTime())
                .toUtf8();
        const ssize_t written = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
        ::close(fd);
        if (written != text.size())
            Vimu::printWarning(toVimuString(QStringLiteral("crash report: cannot write %1").arg(inf)));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("crash report"));
        std::fprintf(stderr, "%s\n", e.formatMsg().utf8());
        exitCode = 1;
    }
    {
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        const QString text =
            crashText("Pellora has detected internal problem and will be terminated.\nSorry for inconvenience.");
        if (canAskUser()) {
            messageCritical(nullptr, QStringLiteral("Pellora"), text);
        } else {
            Vimu::printError(toVimuString(text));
            std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        }
    }
    Vimu::done();
    return exitCode;
}
