// ZoPrivate::ZoQApplication_p: the application object of the widget library, from which the
// program's application derives. It does what every program on the library shares:
// - names the application, sets the log's prompt, the temporary folder and the termination
//   handler, and counts an unclean end of the previous run in the usage statistics;
// - on the first turn of the event loop writes the start log, prepares the QML engine
//   (the "Style" singleton, ModelDataList), calls the program's start() and records the
//   static usage statistics;
// - tells a real absence from a short one: only 3 minutes without activation report a
//   deactivation (and the next activation);
// - collects the usage statistics every 10 minutes.
//
//     class Application : public ZoPrivate::ZoQApplication_p {
//         void start() override { ... }      // the program's start sequence
//     };
//     Application app(argc, argv, "Pellora", "Studio", "5.2.1");
//     return app.run(true);                  // an error of start() comes out here
//
// An error thrown by the first turn never crosses Qt's event dispatch: the loop ends and
// run() throws it again, except code 0, which ends the run quietly.
//
// GUI thread only; one per process.
#pragma once

#include "zostopwatch.h"
#include "zotimer.h"

#include <vimu/ref.h>
#include <vimu/string.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QString>

#include <exception>

class QQmlApplicationEngine;

// The native event filter of the application. The keyboard-layout and task-bar messages it
// served belong to another window system: it lets every event pass.
class WinEventFilter : public QAbstractNativeEventFilter {
public:
    ~WinEventFilter() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

namespace ZoPrivate {

class ZoQApplication_p : public QApplication {
public:
    // name, edition and version of the product; version is also the release text.
    ZoQApplication_p(int& argc, char** argv, const Vimu::String& name, const Vimu::String& edition,
                     const Vimu::String& version);
    ~ZoQApplication_p() override;

    // Arms the start timer; with `exec` runs the event loop and returns its result. An error
    // of the first turn is thrown here (code 0 returns 0).
    int run(bool exec);
    // For a caller that runs the loop itself (run(false)): throws the error the first turn
    // kept, if any; true when it kept one of code 0, which ends the run quietly.
    bool throwFirstTurnError();
    // At shut-down: the last collection of usage statistics, and the QML engine goes.
    void finish();
    // The command line for the start log; URL query values are written as "***".
    void setArgumentsText(const Vimu::String& text);
    // Starts "etc/restart.sh", which waits for this process to end and starts the program
    // again; throws code 1 when the script is missing, logs a failed start.
    void runRestartScript();
    // "<application name> <version>"
    static Vimu::String applicationNameVersion();
    // applicationNameVersion() + " release " + the release text.
    Vimu::String applicationReleaseText() const;
    bool isApplicationActive() const;
    QQmlApplicationEngine* qmlEngine() const;

    // How long an absence lasts before it is reported (180000 ms); tests shorten it.
    void setDeactivationDelay(int msec) { zDeactivationDelay = msec; }

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

    // Writes the counters of the counted widgets, the style and the activity times into
    // today's record (while the statistics are on); overrides call this one last.
    virtual void collectUsageStatistics();
    // The program's start sequence.
    virtual void start() = 0;
    // Overrides call these.
    virtual void onActivated();
    virtual void onDeactivated();

private:
    void zFirstTurn();
    void zWriteStartLog();
    void zPrepareQml();
    void zCollectStaticStatistics();

    Vimu::String zReleaseText;
    ZoQTimer zStartTimer{this, ZoQTimer::SingleShot};
    ZoQTimer zUsageTimer{this, ZoQTimer::Repeating};
    ZoQTimer zDeactivateTimer{this, ZoQTimer::SingleShot};
    Vimu::String zArgumentsText;
    UsageStopwatch zActiveTime;
    UsageStopwatch zRunTime;
    Vimu::Ref<QQmlApplicationEngine> zQmlEngine;
    WinEventFilter* zEventFilter = nullptr;
    std::exception_ptr zFirstTurnError;
    int zDeactivationDelay = 180000;
};

} // namespace ZoPrivate

QString appVersion();
// The folder of the last file dialog; the current folder while none was used.
QString lastDialogFolder();
void setLastDialogFolder(const QString& folder);
double devicePixelRatio();
void setDevicePixelRatio(double ratio);
// The ISO 639 name of the input language ("en", "ru"); empty when the system names none.
QString keyboardLanguage();
// Pauses or resumes the stopwatches of every counted widget.
void setStatisticsActive(bool active);
