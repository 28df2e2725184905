// The start sequence, session start and the after-login step of the application.
#include "application.h"

#include "appconfig.h"
#include "appdurnohost.h"
#include "apppyhost.h"
#include "comport.h"
#include "processentry.h"

#include <cachemanager.h>
#include <proxytasks.h>
#include <settingsconf.h>
#include <traytasks.h>
#include <ifaceDurno/ifacedurno.h>
#include <catalogue/querycatalogue.h>
#include <connection/serverconnection.h>
#include <engine/requesthooks.h>
#include <guiconf.h>
#include <historyconf.h>
#include <loggedurl.h>
#include <mainwindowtabstyle.h>
#include <windowconf.h>

#include <vimu/log.h>
#include <vimu/outlog.h>

#include <zocolumnsconf.h>
#include <zodropped.h>
#include <zofiles.h>
#include <zokeepers.h>
#include <zomessages.h>
#include <zostatistics.h>
#include <zostylesettings.h>
#include <zotranslator.h>
#include <zovalues.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSplashScreen>
#include <QtQml>

#ifdef PELLORA_PRINT_SUPPORT
#include <QPrinter>
#endif

#include <clocale>

using Vimu::String;

namespace {

using MainWindowKeeper = ZoConf::KeeperQWindow<XmlTabStyleMainWindow, MainWindowTabStyle>;

} // namespace

void Application::start()
{
#ifdef PELLORA_PRINT_SUPPORT
    {
        QPrinter warmUp(QPrinter::HighResolution);
    }
#endif
    // No web view is part of the shell yet; its first page pays for the engine.
    Vimu::printInfo(String("Web view warm-up skipped"));
    zTranslator = new ZoTranslator;
    zTranslator->setLanguage(QStringLiteral("en"));

    zImageProvider = new ImageProvider;
    qmlEngine()->addImageProvider(QStringLiteral("pellora"), zImageProvider);
    qmlRegisterUncreatableType<DLoginQml>("PelloraElements", 1, 0, "LoginTypes", QString());

    Vimu::printInfo(toVimuString(QStringLiteral("Registered app mime type %1").arg(QStringLiteral("LUNVEX_PLAYLIST"))));
    Vimu::printInfo(toVimuString(QStringLiteral("Temp directory %1").arg(applicationTempDir())));
    Vimu::printInfo(String("Log directory ") + zMainConf->log.path.xGet());

    setTranslations(QString());
    if (ZoStyleSettings* style = styleSettings()) {
        for (const QColor& color : style->messageKindColors) {
            QPixmap swatch(16, 16);
            swatch.fill(color);
            zColorPixmaps.append(swatch);
        }
    }
    setStartDragDistance(15);
    setStartDragTime(400);
    for (const char* scheme : {"pellora", "https", "http"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "openUrlPellora");

    const QString urlArgument = toQString(args.url.value());
    Vimu::printInfo(toVimuString(QStringLiteral("url argument ") + loggedUrl(urlArgument)));
    setUrl(urlArgument);

    zComport = new Comport(zMainConf->pelloraPort.xGet(), this);
    connect(zComport, &Comport::reqQuit, this, &QCoreApplication::quit);
    connect(zComport, &Comport::reqFocus, this, &Application::showWindow);
    connect(zComport, &Comport::goUrl, this, &Application::setUrl);
    if (args.suicide.value()) {
        try {
            zComport->suicideAll();
        } catch (...) {
            delete zComport;
            zComport = nullptr;
            throw;
        }
        delete zComport;
        zComport = nullptr;
        throw Vimu::Error(Vimu::Error::codeNoError, String("--suicide"));
    } else if (args.killBrother.value()) {
        zComport->killBrother();
    } else if (args.keep.value()) {
        Vimu::printWarning(String("With the switch fkeep possible unstable job!"));
    } else if (zComport->checkInstance(zPendingUrl)) {
        Vimu::printInfo(String("Pellora is already running."));
        delete zComport;
        zComport = nullptr;
        throw Vimu::Error(Vimu::Error::codeNoError, String());
    }

    Vimu::printInfo(toVimuString(QStringLiteral("Locale ") + QString::fromLocal8Bit(std::setlocale(LC_ALL, nullptr))));
    Vimu::printInfo(toVimuString(QStringLiteral("Qt locale %1").arg(QLocale::system().name())));
    const bool hiDpi = devicePixelRatio() > 1;
    zAppIcon = brandPixmap(QStringLiteral("appIcon/Pellora"), hiDpi ? QSize(256, 256) : QSize(128, 128));
    zTrayPixmap = brandPixmap(QStringLiteral("appTray/Pellora"), hiDpi ? QSize(48, 48) : QSize(24, 24));
    setWindowIcon(QIcon(zAppIcon));

    loadColumnsConfiguration();

    zLoginWindow = new DLoginQml(this);
    zConnection = new ServerConnection(ServerConnection::Rpc);
    zConnection->setHooks(this);
    zConnection->attachLoginWindow(zLoginWindow);
    // The plug-in runtime talks to the server through this session from now on.
    installPythonHost([] { return theApplication ? theApplication->connection() : nullptr; },
                      [](int kind, const QString& title, const Vimu::Error& error) {
                          if (!canAskUser())
                              Vimu::printWarning(error, toVimuString(title));
                          else if (kind == 0)
                              showErrorMessage(title, error);
                          else
                              showWarningMessage(title, error);
                      },
                      [] { return theApplication ? theApplication->cacheManager() : nullptr; },
                      [] { return theApplication ? theApplication->fileStorage() : nullptr; });
    setPythonAppHooks({[] {
                           if (theApplication)
                               theApplication->pyRefresh();
                       },
                       [](bool on) {
                           if (theApplication)
                               theApplication->pySetDeveloperMode(on);
                       },
                       [] { return theApplication && theApplication->showDeletedTasks(); }});
    applyPendingServerUrl();
    if (!queryCatalogue)
        queryCatalogue = new QueryCatalogue;
    if (!CSql::recentQueryErrors)
        CSql::recentQueryErrors = new CSql::RecentQueryErrors(20);
    zTerminationTimer.start(500);

    if (!zConnection->loginWithDialog(true)) {
        hideSplash();
        if (!zConnection->loginWithDialog(false))
            throw Vimu::Error(Vimu::Error::codeNoError, String("Login abandoned"));
    }
    sessionStart();
    login();
    zComport->start();
    if (zSplash) {
        if (zMainWindow && zMainWindow->isVisible())
            zSplash->finish(zMainWindow);
        else
            zSplash->close();
    }

    watchIntegrationBrisal();

    if (zGuiConf->dialogShowAllowStatistic.xGet() && canAskUser()) {
        QMessageBox box(QMessageBox::Question, tr("Usage statistics"),
                        tr("Help us prioritize the features and improvements we should work on by allowing Pellora "
                           "to send these usage statistics automatically to Pellora Support Team."),
                        QMessageBox::Ok, zMainWindow);
        box.setDetailedText(tr("Usage statistics contain aggregated information such as preferences, user interface "
                               "feature usage, responsiveness, and memory usage. These statistics do not include any "
                               "personal information.\nYou can change whether usage statistics are sent to Pellora "
                               "team at any time in Preferences.\n"));
        auto* check = new QCheckBox(tr("Send usage statistics automatically"));
        check->setChecked(true);
        box.setCheckBox(check);
        box.exec();
        setStatisticsEnabled(*usageStatistics(), check->isChecked());
        zGuiConf->dialogShowAllowStatistic.xSet(false);
    }
    zStarted = true;
}

void Application::sessionStart()
{
    zStoreTimer.start(605000, ZoQTimer::Restart);
    zSupportCheckTimer.start(5000, ZoQTimer::Restart);
    if (zGuiConf->defaultLogging.xGet() && zMainConf->log.path.xGet().isEmpty()) {
        const String folder = toVimuString(applicationTempDir());
        zMainConf->log.path.xSet(folder);
        try {
            Vimu::out().redirect(false, folder);
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("log folder"));
        }
        registerCrashFiles();
    }
    zMainConf->log.granulaMaxAge.xSet(10);
    const int universe = zGuiConf->universeId.xGet();
    zCurrentUniverse = universe == 0 ? QVariant() : QVariant(static_cast<uint>(universe));
    setLastDialogFolder(toQString(zGuiConf->currentDir.xGet()));

    zHistoryConf = new xHistory;
    try {
        zHistoryConf->xLoad(String());
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("history config"));
    }
    zCacheManager = new CacheManager;
    applyDataSettings();
    zMainWindow = new MainWindowKeeper(&zGuiConf->windowMain);
    connect(zMainWindow, &MainWindowTabStyle::closeRequested, this, &Application::appClose);
    if (!zDurno) {
        zDurnoHost = new AppDurnoHost(this);
        zDurno = new IFaceDurno;
        zDurno->setHost(zDurnoHost);
        zDurno->connectThumbnailExport(zConnection, zComport, zCacheManager);
    }
    zCacheManager->attachServices(zConnection, zDurno);
    startSessionServices();
    // Plug-in updates ask their questions over the main window; made once for the whole run.
    startPythonPlugins(zDurno, [this](const QString& title, const QString& text, int buttons, int defaultButton) {
        return messageBox(Question, title, text, buttons, defaultButton);
    });
    zMainWindow->init(zComport, nullptr, nullptr, zCacheManager, zConnection, QStringLiteral("main_window"));
    zMainWindow->setWindowIcon(QIcon(zAppIcon));
    Vimu::printInfo(String("REINIT APP"));
}

void Application::applyDataSettings()
{
    if (!zTrayTasks)
        zTrayTasks = new TrayTasks;
    if (zCacheManager) {
        zCacheManager->tray = zTrayTasks;
        zCacheManager->webPrefix = toQString(zMainConf->prefixRedirect.xGet());
    }
    TaskSortSettings& sorting = ProxyTasks::settings();
    if (zSettings) {
        sorting.customNames = zSettings->customNames.xGet();
        sorting.nameSeparator = toQString(zSettings->nameSeparator.xGet());
        sorting.parentNameSeparator = toQString(zSettings->parentNameSeparator.xGet());
        sorting.sortTaskByOrder = zSettings->sortTaskByOrder.xGet();
    }
    if (zGuiConf)
        sorting.isSortHasSubTasks = zGuiConf->isSortHasSubTasks.xGet();
}

void Application::login()
{
    if (!zMainWindow) {
        Vimu::printWarning(String("Called login before app is fully initialized"));
        sessionStart();
    }
    setOnlineState(1);
    if (CSql::recentQueryErrors)
        CSql::recentQueryErrors->clear();
    try {
        queryCatalogue->buildFieldTitles();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("field titles"));
    }
    // The icon caches and the shared models of this login; the cache's ids of one server name
    // its objects only there.
    reloadSessionCaches();
    // The settings dialog may have changed them since the session started.
    applyDataSettings();
    if (zComport)
        zComport->setSessionValues(zConnection->sessionId(), zConnection->databaseAddress());
    try {
        zDurno->connectStorage(currentUserName());
    } catch (const Vimu::Error& e) {
        showErrorMessage(tr("Durnavel client creation failed"), e);
    }
    watchPythonPlugins();
    pyLogin();
    const int refresh = zMainConf->refreshDb_sec.xGet();
    Vimu::printDebug(3, String("refresh every ") + String::number(refresh));

    if (args.admin.value()) {
        hideWindow();
        Vimu::printWarning(String("The administration window is not available in this build"));
    } else {
        if (zHistoryConf->urls.xSize() == 0)
            setUrl(QStringLiteral("/"));
        else
            setUrl(toQString(zHistoryConf->urls[0].url.xGet()));
        showWindow();
    }
    countLogin();
    emit sessionShown();
}
