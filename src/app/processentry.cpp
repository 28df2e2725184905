#include "processentry.h"

#include "appconfig.h"
#include "application.h"
#include "crashreport.h"

#include <guiconf.h>

#include <vimu/crashdump.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <zofiles.h>
#include <zomessages.h>
#include <zourlproto.h>
#include <zovalues.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using Vimu::String;

namespace {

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

} // namespace

int exitCodeOf(const Vimu::Error& error)
{
    const int code = error.code();
    if (code >= 1 && code <= 255)
        return code;
    Vimu::printError(String("exit code 1 for error ") + String::number(code));
    return 1;
}

void registerCrashFiles()
{
    if (!theApplication)
        return;
    try {
        Vimu::crashReportSetInfo(toVimuString(crashReportInfo(QString::fromLatin1(pelloraBuildText), mainDebugLevel)));
        MainConf::Root& conf = theApplication->mainConf();
        const auto folderOf = [](const Vimu::Path& file) {
            const QString path = toQString(*file);
            return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
        };
        QString logFolder = toQString(conf.log.path.xGet());
        const String logFile = Vimu::out().logFilePath();
        if (logFolder.isEmpty() && !logFile.isEmpty())
            logFolder = QFileInfo(toQString(logFile)).absolutePath();
        setCrashReportSources(folderOf(conf.xFindGlobalCfg(false)), folderOf(conf.xFindPersonalCfg(false)), logFolder,
                              mainDebugLevel);
    } catch (const Vimu::Error& e) {
        Vimu::printWarning(e, String("crash report files"));
    }
}

int runProgram(int argc, char** argv)
{
    // The environment is set before any thread could read it.
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "1", 1);
    // The web engine's sandbox cannot run as root; for anyone else it stays on.
    if (geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    Vimu::init(false, Vimu::interfaceVersion);
    installCrashReports();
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
                removeCrashReports();
                Vimu::done();
                return 0;
            }
            criticalBeforeApplication(argc, argv, e);
            removeCrashReports();
            Vimu::done();
            return exitCodeOf(e);
        }

        Application app(argc, argv, String("Pellora"), String("Studio"), String(pelloraBuildText));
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
            registerCrashFiles();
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
    removeCrashReports();
    return exitCode;
}
