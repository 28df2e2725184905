// Application: the root object of the program. The process entry builds one, runs it and
// destroys it; every other part of the program reaches the session's services through it
// (theApplication).
//
// Its life: the constructor loads the local, settings and GUI configurations and prepares the
// style and the splash picture; on the first turn of the event loop start() registers the QML
// module and the image provider, enforces the single instance (Comport), logs in and opens the
// session (sessionStart, afterLogin) with its empty main window; quit and log-off go through
// quitDialogue; the destructor tears the session down (destroySession) and stores the GUI and
// columns configurations.
//
// GUI thread only.
#pragma once

// moc cannot read the C++20 library headers that these bring in; it needs none of them.
#ifndef Q_MOC_RUN
#include "args.h"

#include <mainconf.h>

#include <vimu/xmlrootschema.h>
#endif

#include <dloginqml.h>
#include <urlroute.h>

#include <connection/connectionhooks.h>

#include <zoapplication.h>
#include <zotimer.h>

#include <vimu/ref.h>
#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class AppDurnoHost;
class AppIconStorage;
class CacheIcons;
class CacheManager;
class TrayTasks;
class IFaceDurno;
class Comport;
class GuiConf;
class MainWindowTabStyle;
class ModelSupportQml;
class QWindow;
class QQmlEngine;
class QSplashScreen;
class QTranslator;
class ServerConnection;
class XmlTabStyleMainWindow;
class ZoTranslator;
class xHistory;
class xSearchTabs;
class xSettings;
namespace ZoConf {
class ColumnsConf;
}

// The application base with the program's command-line table and main configuration.
template <class A, class C> class ZoQApplication : public ZoPrivate::ZoQApplication_p {
public:
    ZoQApplication(int& argc, char** argv, const Vimu::String& name, const Vimu::String& edition,
                   const Vimu::String& version)
        : ZoQApplication_p(argc, argv, name, edition, version), args(applicationNameVersion()), zMainConf(new C)
    {
        args.addXmlSchemaInfo(Vimu::xmlRootSchema(*zMainConf), Vimu::String("main"), Vimu::String("Application main config."));
    }

    A args;

protected:
    Vimu::Ref<C> zMainConf;
};

// "local.conf": the installation's own settings, beside the program or in its etc/.
class xConfigLocal : public Vimu::xmlRoot {
public:
    xConfigLocal();
    ~xConfigLocal() override;

    Vimu::xmlInt typeInstall;
    // The key that seals the passwords and tokens of saved accounts (64 hexadecimal digits).
    // Data sealed under one value opens only under the same value.
    Vimu::xmlSecret accountKey;
};

// The QML image provider "pellora": the brand pictures by id (Application::brandPixmap).
class ImageProvider : public QQuickImageProvider {
public:
    ImageProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The debug console: the log's lines are copied to the standard error output while it is open.
class DebugConsole {
public:
    void open();
    void close();
    bool isOpen() const { return zOpen; }

private:
    bool zOpen = false;
};

class Application : public ZoQApplication<Args, MainConf::Root>, public ConnectionHooks, public LoginHost {
    Q_OBJECT
public:
    // The product's build number, in the crash reports.
    static constexpr int buildNumber = 23334;

    Application(int& argc, char** argv, const Vimu::String& name, const Vimu::String& edition,
                const Vimu::String& buildText);
    ~Application() override;

    // ---- Accessors ----
    Vimu::Ref<MainConf::Root> mainConfRef() const { return zMainConf; }
    MainConf::Root& mainConf() override { return *zMainConf; }
    GuiConf* guiConfig() const { return zGuiConf; }
    ZoConf::ColumnsConf* columnsConfig() const { return zColumnsConf; }
    xConfigLocal* localConfig() const { return zLocalConf; }
    ServerConnection* connection() const { return zConnection; }
    CacheManager* cacheManager() const { return zCacheManager; }
    Comport* comport() const { return zComport; }
    IFaceDurno* fileStorage() const { return zDurno; }
    DLoginQml* loginWindow() const { return zLoginWindow; }
    QWidget* mainWindow() const;
    MainWindowTabStyle* mainWindowTabStyle() const { return zMainWindow; }
    QQmlEngine* qmlEngineRef() const;
    const QPixmap& appIcon() const { return zAppIcon; }
    const QPixmap& trayIcon() const { return zTrayPixmap; }
    QPixmap colorPixmap(int index) const { return zColorPixmaps.value(index); }
    QVariant currentUniverseId() const { return zCurrentUniverse; }
    QString currentUserName() const;
    bool isLoginWindowActive() const { return zLoginWindow && zLoginWindow->isBusy(); }
    bool isStarted() const { return zStarted; }
    bool isNewYear() const { return zNewYear; }
    int onlineState() const { return zOnlineState; }
    QString pendingUrl() const { return zPendingUrl; }
    DebugConsole& console() { return zConsole; }

    // ---- Brand, translations, splash ----
    QPixmap brandPixmap(const QString& id, const QSize& requested) const;
    void setTranslations(const QString& language) override;
    void refreshSplash();
    void showSplash();
    void hideSplash() override;
    QString productName() const;
    QString siteUrl(const QString& language) override;
    QString supportUrl() const;
    QString docsUrl() const;

    // ---- Session ----
    void sessionStart();
    bool quitDialogue(bool quit);
    void clearSession();
    void relogin();
    void setOnlineState(int state);
    // Stores the main, GUI and columns configurations (and the history when it says so).
    void storeConfigurations();

    // ---- LoginHost ----
    QQmlEngine* loginQmlEngine() override { return qmlEngineRef(); }
    void refreshBrand() override { refreshSplash(); }
    bool sessionStarted() const override { return zMainWindow != nullptr; }
    bool appRestart(bool isLogoff) override;
    void supportLogin() override;
    void storeMainConf() override;
    QString accountKeyHex() override;

    // ---- ConnectionHooks ----
    int messageBox(BoxKind kind, const QString& title, const QString& text, int buttons, int defaultButton) override;
    QStringList syncBrands(const QMap<QString, QJsonObject>& brands) override;
    QString currentLanguageCode() override;
    QDateTime reloginLastActivated() override;
    void setReloginLastActivated(const QDateTime& when) override;

    // ---- Links, task navigation, the refresh pace and the support chat ----
public slots:
    void setCurrentTaskId(QVariant uid);
    void goToTaskFromRef(qlonglong uid);
    void support(bool modal);
    void support() { support(false); }

public:
    // Creates the support chat window on the first call; `activate` reloads its page.
    void ensureSupportChat(bool activate);
    QWindow* supportWindow() const { return zSupportWindow; }
    ModelSupportQml* supportModel() const { return zSupportModel; }
    // The refresh coordinator that activation paces (none until the live updates provide it).
    void setRefreshCoordinator(ZoQObjectRefresh* coordinator) { zSynchroUp = coordinator; }
    ZoQObjectRefresh* refreshCoordinator() const { return zSynchroUp; }
    // The server link that arrived before the connection existed, asked for and applied.
    void applyPendingServerUrl();
    // Asks the user about leaving the current server for host:port.
    bool confirmServerSwitch(const QString& host, int port);

private:
    UrlRouter& urlRouter();
    void checkSupportChat();

    std::unique_ptr<UrlEffects> zUrlEffects;
    std::unique_ptr<UrlRouter> zUrlRouter;
    QPointer<ZoQObjectRefresh> zSynchroUp;
    QWindow* zSupportWindow = nullptr;
    ModelSupportQml* zSupportModel = nullptr;

signals:
    void changedUniverseId(QVariant uid);
    void supportMessageCountChanged(int count);
    void aboutToLogoff();
    // The main window is up and shown after a login (for tests and the tray).
    void sessionShown();

public slots:
    void openUrlPellora(const QUrl& url);
    void setUrl(QString url);
    void login();
    // Hands the configuration's task-view settings, the web address and the tray's task state
    // to the data layer.
    void applyDataSettings();
    bool logoff(bool isQuit);
    bool logoff() { return logoff(false); }
    bool appClose();
    bool appRestart() { return appRestart(true); }
    void showWindow();
    void hideWindow();
    void minimizeWindow();
    void changeUniverseId(QVariant uid);
    void pyConsole(bool is);
    // The plug-ins' log-off and quit step; false: a plug-in refused, the log-off or quit is
    // abandoned.
    bool pyLogoff();
    void showPoll() {}

private slots:
    void appQuit();

protected:
    void start() override;
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void collectUsageStatistics() override;
    void onActivated() override;
    void onDeactivated() override;

private:
    void loadGuiConfiguration();
    void loadColumnsConfiguration();
    void warnDefaultsInUse(const Vimu::Error& failed, const QString& movedTo);
    void destroySession();

    Comport* zComport = nullptr;
    ServerConnection* zConnection = nullptr;
    CacheManager* zCacheManager = nullptr;
    TrayTasks* zTrayTasks = nullptr;
    IFaceDurno* zDurno = nullptr;
    AppDurnoHost* zDurnoHost = nullptr;
    QSplashScreen* zSplash = nullptr;
    GuiConf* zGuiConf = nullptr;
    ZoConf::ColumnsConf* zColumnsConf = nullptr;
    ZoTranslator* zTranslator = nullptr;
    xHistory* zHistoryConf = nullptr;
    MainWindowTabStyle* zMainWindow = nullptr;
    QString zPendingUrl;
    QString zPendingServerUrl;
    xConfigLocal* zLocalConf = nullptr;
    xSearchTabs* zSearchTabs[3] = {};
    xSettings* zSettings = nullptr;
    DLoginQml* zLoginWindow = nullptr;
    DebugConsole zConsole;
    ZoQTimer zStoreTimer{this, ZoQTimer::Repeating};
    ZoQTimer zQuitWaitTimer{this, ZoQTimer::Repeating};
    ZoQTimer zTerminationTimer{this, ZoQTimer::Repeating};
    ZoQTimer zStyleReloadTimer{this, ZoQTimer::SingleShot};
    ZoQTimer zSupportCheckTimer{this, ZoQTimer::SingleShot};
    bool zStarted = false;
    bool zNewYear = false;
    bool zDestroyed = false;
    QList<QPixmap> zColorPixmaps;
    int zOnlineState = 1;
    QPixmap zAppIcon;
    QPixmap zTrayPixmap;
    QPixmap zSplashPixmap;
    QVariant zCurrentUniverse;
    QList<QTranslator*> zProgramTranslators;
    QList<QTranslator*> zQtTranslators;
    ImageProvider* zImageProvider = nullptr;

    // ---- Session lifecycle: after-login caches, log-off, working as another user, quit wait ----
public:
    // The administrator works as `user` of `universe` (the server checks the right); a refusal
    // raises Vimu::Error and leaves the session as it was.
    void loginAsUser(int user, int universe);
    void returnToOwnUser();
    CacheIcons* avatarIcons() const { return zAvatarIcons; }
    CacheIcons* statusIcons() const { return zStatusIcons; }
    bool quitPending() const { return zQuitWaitTimer.isActive(); }
    // Unfinished uploads (2) or exports (256) of the file-storage client.
    bool hasUnfinishedTransfers(int kind);
    // Tests only: answers hasUnfinishedTransfers in place of the file-storage client.
    void setTransferProbe(std::function<bool(int kind)> probe) { zTransferProbe = std::move(probe); }
    // What identifies the server of the active profile: its ids name objects only there.
    QString serverIdentity() const;

private:
    // The icon caches and the request layer's hooks, once per run.
    void startSessionServices();
    void reloadSessionCaches();
    // The usage statistics of a login: who, and one more login today.
    void countLogin();
    // The part of a log-off that the switch to another user shares: the main window hides
    // and the session's cached data goes; the server session's data too when asked.
    void dropSessionData(bool closeServerSession);
    // The forced full refresh after a switch of user.
    void refreshAll();
    void quitWaitTick();
    // Hides every top-level window but the main window (support chat included).
    void hideSecondaryWindows();

    CacheIcons* zAvatarIcons = nullptr;
    CacheIcons* zStatusIcons = nullptr;
    // The caches' way to the storage client, made with them.
    AppIconStorage* zIconStorage = nullptr;
    std::function<bool(int)> zTransferProbe;
    // The server of the last login (serverIdentity).
    QString zSessionServer;
    bool zReloginRunning = false;

    // ---- Application services: accessors, forwarding, plug-in developer tools, Brisal ----
public:
    int scrollHint() const;
    int hoursFormat() const;
    int dateTimeFormat() const;
    double shiftHours() const;
    // Emits formatHoursChanged with the GUI values "sformatHours" and "shiftHours".
    void notifyFormatHours();
    bool isWindows10OrLater() const { return false; }
    bool isLegacyChannel() const { return false; }
    bool isMessageEditorOpen() const;
    // The main window's "Show deleted tasks and messages" switch (GUI value "visDelete").
    bool showDeletedTasks() const;
    QString emailUserHint() const;
    // The value (column 0) of the input language whose code (column 4) is the text; 1 for an
    // empty text, a null variant when no language has it.
    QVariant lookupSharedModelValue(const QString& text) const;
    // Forwarded to the main window; nothing without one.
    void showNavigatorTab();
    void startBusyIndicator();
    void stopBusyIndicator();
    void setMainWindowMode(int mode);
    // Lets the Brisal action follow the universes list of the session (after login).
    void watchIntegrationBrisal();

signals:
    void formatHoursChanged(int format, double shift);

public slots:
    void pyRefresh();
    void pyTestEvent();
    void pySetAutoRestart(bool is);
    void pySetDisable(bool is);
    void pySetDeveloperMode(bool is);
    void pyLogin();

private slots:
    void integrationBrisal();
};

// The one application object; null outside its life.
extern Application* theApplication;
// A copy of the main configuration's log "debugLevel", for the crash report.
extern int mainDebugLevel;
// The comma-free log form of a list: "Empty", or "\n", each item and "\n", "count: <n>".
QString listToText(const QStringList& list);
// The account-data key of an installation whose local.conf names none.
QString defaultAccountKeyHex();
// True when `today` lies from 19 December to 10 January.
bool isNewYearDate(const QDate& today);
