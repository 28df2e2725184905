#include "processentry.h"

#include "appconfig.h"
#include "application.h"

#include <guiconf.h>

#include <vimu/crashdump.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/sysinfo.h>
#include <vimu/vimu.h>

#include <zofiles.h>
#include <zomessages.h>
#include <zourlproto.h>
#include <zovalues.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using Vimu::String;

namespace {

const char* const buildText = "Pellora build 23334 (" __DATE__ " " __TIME__ ")";

void printStderr(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Before the application exists, a box needs an application of its own.
void criticalBeforeApplication(int argc, char** argv, const Vimu::Error& error)
{
    Vimu::printError(error, String("Critical error"));
    printStderr(QStringLiteral("Critical error: ") + toQString(error.formatMsg()));
    QApplication box(argc, argv);
    if (canAskUser())
        messageCritical(nullptr, QApplication::translate("main", "Critical error"), toQString(error.msg()));
}

void registerCrashFiles(Application& app)
{
    try {
        Vimu::crashReportClearFiles();
        Vimu::crashReportSetInfo(toVimuString(crashReportInfo(QString::fromLatin1(buildText), mainDebugLevel)));
        MainConf::Root& conf = app.mainConf();
        const QString global = toQString(*conf.xFindGlobalCfg(false));
        if (!global.isEmpty())
            Vimu::crashReportAddFile(conf.xFindGlobalCfg(false));
        const QString copy = writeCrashCopyOfMainConf(toQString(*conf.xFindPersonalCfg(false)), applicationTempDir());
        if (!copy.isEmpty())
            Vimu::crashReportAddFile(Vimu::Path(toVimuString(copy)));
        if (GuiConf* gui = app.guiConfig()) {
            const Vimu::Path file = gui->xFindPersonalCfg(false);
            if (!(*file).isEmpty())
                Vimu::crashReportAddFile(file);
        }
        const String log = Vimu::out().logFilePath();
        if (!log.isEmpty())
            Vimu::crashReportAddFile(Vimu::Path(log));
    } catch (const Vimu::Error& e) {
        Vimu::printWarning(e, String("crash report files"));
    }
}

} // namespace

Vimu::Path crashDumpFolder()
{
    return Vimu::crashReportDir(String("tempPellora"));
}

int exitCodeOf(const Vimu::Error& error)
{
    const int code = error.code();
    if (code >= 1 && code <= 255)
        return code;
    Vimu::printError(String("exit code 1 for error ") + String::number(code));
    return 1;
}

QString crashReportInfo(const QString& build, int debugLevel)
{
    return build + QStringLiteral("\nOs: %1 \n").arg(toQString(Vimu::SysInfo::osDescription()))
           + QStringLiteral("Debug level %1. \n").arg(debugLevel);
}

QString writeCrashCopyOfMainConf(const QString& personalFile, const QString& folder)
{
    if (personalFile.isEmpty() || folder.isEmpty())
        return QString();
    QFile source(personalFile);
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(source.readAll());
    // Every secret value of the main configuration is a password element.
    static const QRegularExpression secret(QStringLiteral("(<(\\w*[Pp]assword)\\b[^>]*>)[^<]*(</\\2>)"));
    text.replace(secret, QStringLiteral("\\1\\3"));
    const QString target = QDir(folder).filePath(QFileInfo(personalFile).fileName());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(text.toUtf8());
    return target;
}

int runProgram(int argc, char** argv)
{
    // The environment is set before any thread could read it.
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "1", 1);
    // The web engine's sandbox cannot run as root; for anyone else it stays on.
    if (geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    Vimu::init(false, Vimu::interfaceVersion);
    try {
        Vimu::crashHandlerInstall(String("pellora_build_23334"), String("tempPellora"));
    } catch (const Vimu::Error& e) {
        printStderr(toQString(e.formatMsg()));
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    int exitCode = 0;
    try {
        Args preload(String("pre-load"));
        try {
            preload.parse(argc, argv);
            const String userConf = preload.userConf.value();
            if (!userConf.isEmpty())
                Vimu::Path::setUserLocalConfigDir(userConf);
        } catch (const Vimu::Error& e) {
            if (e.code() == Vimu::Error::codeNoError) {
                // The help text.
                printStderr(toQString(e.msg()));
                Vimu::crashHandlerRemove();
                Vimu::done();
                return 0;
            }
            criticalBeforeApplication(argc, argv, e);
            Vimu::crashHandlerRemove();
            Vimu::done();
            return exitCodeOf(e);
        }

        Application app(argc, argv, String("Pellora"), String("Studio"), String(buildText));
        theApplication = &app;
        try {
            app.args.parse(argc, argv);
            app.setArgumentsText(app.args.collapseToStr());
            registerUrlProtocol(app.args.regProto.value(), String("pellora"));

            MainConf::Root& conf = app.mainConf();
            conf.xSetAppName(String("pellora"));
            QString movedTo;
            const Vimu::Error failed = loadKeepingBadFile(conf, String(), movedTo);
            if (failed.code() != 0)
                Vimu::printWarning(String("Warning: configuration main config not loaded!\n") + failed.msg());
            mainDebugLevel = conf.log.debugLevel.xGet();
            try {
                if (!conf.log.path.xGet().isEmpty() && !QFileInfo(toQString(conf.log.path.xGet())).isDir())
                    conf.log.path.xSet(String());
                Vimu::out().setup(conf.log);
            } catch (const Vimu::Error& e) {
                startupWarning(QApplication::translate("main", "Warning: configuration loading!"), e, QString());
            }
            registerCrashFiles(app);
            Vimu::printInfo(toVimuString(QStringLiteral("Library Path List: ") + listToText(QApplication::libraryPaths())));
            Vimu::printInfo(toVimuString(QStringLiteral("Device Pixel Ratio: %1").arg(devicePixelRatio())));
            if (canAskUser())
                app.showSplash();
            exitCode = app.run(true);
            try {
                conf.xStore();
            } catch (const Vimu::Error& e) {
                Vimu::printError(e, String("main config"));
            }
            Vimu::printInfo(String("QUIT MAIN"));
        } catch (const Vimu::Error& e) {
            if (e.code() == Vimu::Error::codeNoError) {
                if (!e.msg().isEmpty())
                    Vimu::printInfo(e.msg());
                exitCode = 0;
            } else {
                Vimu::printError(e, String("Critical error"));
                printStderr(QStringLiteral("Critical error: ") + toQString(e.formatMsg()));
                if (canAskUser())
                    messageCritical(nullptr, QApplication::translate("main", "Critical error"), toQString(e.msg()));
                exitCode = exitCodeOf(e);
            }
        }
        theApplication = nullptr;
    } catch (const Vimu::Error& e) {
        if (e.code() != Vimu::Error::codeNoError) {
            criticalBeforeApplication(argc, argv, e);
            exitCode = exitCodeOf(e);
        }
    } catch (...) {
        std::fputs("Unhandled C++ exeption\n", stderr);
        exitCode = 2;
    }
    Vimu::done();
    Vimu::crashHandlerRemove();
    return exitCode;
}
