// Quit, log-off and teardown; events, timers, links and the window slots of the application.
#include "application.h"

#include "appconfig.h"
#include "appdurnohost.h"
#include "apppyhost.h"
#include "comport.h"

#include <cachemanager.h>
#include <traytasks.h>
#include <ifaceDurno/ifacedurno.h>
#include <catalogue/querycatalogue.h>
#include <engine/globalsender.h>
#include <engine/requesthooks.h>
#include <connection/serverconnection.h>
#include <guiconf.h>
#include <historyconf.h>
#include <mainwindowtabstyle.h>
#include <searchtabsconf.h>

#include <vimu/log.h>
#include <vimu/vimu.h>

#include <zocolumnsconf.h>
#include <zomessages.h>
#include <zostyleservices.h>
#include <zostylesettings.h>
#include <zovalues.h>

#include <QDesktopServices>
#include <QFileOpenEvent>
#include <QWidget>

using Vimu::String;

void Application::storeConfigurations()
{
    try {
        zMainConf->xStore();
        if (zGuiConf) {
            zGuiConf->universeId.xSet(zCurrentUniverse.isValid() ? zCurrentUniverse.toInt() : 0);
            zGuiConf->currentDir.xSet(toVimuString(lastDialogFolder()));
            zGuiConf->xStore();
        }
        if (zColumnsConf)
            zColumnsConf->xStore();
        if (zHistoryConf && zHistoryConf->saveHistory.xGet())
            zHistoryConf->xStore();
        Vimu::printInfo(String("main, gui, columns, history configs have been stored."));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("store configs"));
    }
}

void Application::destroySession()
{
    if (zDestroyed)
        return;
    CSql::setApplicationHooks(nullptr);
    for (const char* scheme : {"pellora", "https", "http"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    finish();
    zStoreTimer.stop();
    zStyleReloadTimer.stop();
    zSupportCheckTimer.stop();
    zTerminationTimer.stop();
    zQuitWaitTimer.stop();
    if (zMainWindow) {
        zMainWindow->hide();
        delete zMainWindow;
        zMainWindow = nullptr;
    }
    // The plug-in registry's downloads are registered with the storage client.
    stopPythonPlugins();
    // The icon caches read the cache manager's registry.
    delete zAvatarIcons;
    zAvatarIcons = nullptr;
    delete zStatusIcons;
    zStatusIcons = nullptr;
    // Registered with the storage client as a listener: it goes first.
    delete zIconStorage;
    zIconStorage = nullptr;
    // The storage client goes before the cache and the connection it was given; its agent
    // stops with it.
    delete zDurno;
    zDurno = nullptr;
    delete zDurnoHost;
    zDurnoHost = nullptr;
    delete zCacheManager;
    zCacheManager = nullptr;
    // The cache read the tray's state to the end.
    delete zTrayTasks;
    zTrayTasks = nullptr;
    if (zConnection) {
        removePythonHost();
        try {
            zConnection->disconnect();
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("teardown"));
        }
        delete zConnection;
        zConnection = nullptr;
    }
    delete queryCatalogue;
    queryCatalogue = nullptr;
    delete CSql::recentQueryErrors;
    CSql::recentQueryErrors = nullptr;
    CSql::GlobalSender::destroy();
    delete zHistoryConf;
    zHistoryConf = nullptr;
    if (zGuiConf) {
        try {
            const int started = zGuiConf->appTimesStarted.xGet();
            zGuiConf->universeId.xSet(zCurrentUniverse.isValid() ? zCurrentUniverse.toInt() : 0);
            zGuiConf->currentDir.xSet(toVimuString(lastDialogFolder()));
            zGuiConf->appTimesStarted.xSet(started + 1);
            zGuiConf->xStore();
            Vimu::printInfo(String("gui config has been stored."));
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("gui config"));
        }
    }
    for (xSearchTabs*& tabs : zSearchTabs) {
        delete tabs;
        tabs = nullptr;
    }
    if (zColumnsConf) {
        try {
            zColumnsConf->xStore();
            Vimu::printInfo(String("columns config has been stored."));
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("columns config"));
        }
    }
    zDestroyed = true;
    Vimu::printInfo(String("DESTROY APP"));
}

// ---- Events and timers ----

bool Application::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(e)->url();
        if (!url.isEmpty())
            setUrl(url.toString());
    } else if (e->type() == QEvent::ApplicationPaletteChange) {
        if (ZoStyleSettings* style = styleSettings(); style && !style->applying)
            zStyleReloadTimer.start(3000);
    }
    return ZoQApplication<Args, MainConf::Root>::event(e);
}

void Application::timerEvent(QTimerEvent* e)
{
    ZoQApplication<Args, MainConf::Root>::timerEvent(e);
    if (zStoreTimer.checkTimerEvent(e)) {
        storeConfigurations();
    } else if (zQuitWaitTimer.checkTimerEvent(e)) {
        quitWaitTick();
    } else if (zStyleReloadTimer.checkTimerEvent(e)) {
        try {
            saveStyleSettings();
        } catch (const Vimu::Error& error) {
            Vimu::printError(error, String("Reload Style"));
        }
        Vimu::printInfo(String("Reload Style"));
    } else if (zSupportCheckTimer.checkTimerEvent(e)) {
        checkSupportChat();
    } else if (zTerminationTimer.checkTimerEvent(e)) {
        if (Vimu::termEvent().wait(Vimu::Timer(0))) {
            zTerminationTimer.stop();
            // A shut-down may not wait for any answer: what the user changed is kept first.
            storeConfigurations();
            appClose();
        }
    }
}

void Application::onActivated()
{
    setPythonApplicationActive(true);
    ZoQApplication<Args, MainConf::Root>::onActivated();
    if (zSynchroUp && zSynchroUp->isSlow()) {
        zSynchroUp->setSlow(false);
        zSynchroUp->refreshNow();
    }
}

void Application::onDeactivated()
{
    setPythonApplicationActive(false);
    ZoQApplication<Args, MainConf::Root>::onDeactivated();
    if (zSynchroUp)
        zSynchroUp->setSlow(true);
}

// ---- Windows ----

void Application::showWindow()
{
    if (!zMainWindow)
        return;
    zQuitWaitTimer.stop();
    if (zConnection && zConnection->isConnected())
        zMainWindow->showWindow(false);
}

void Application::hideWindow()
{
    if (zMainWindow && zMainWindow->isVisible()) {
        if (zMainWindow->isMaximized())
            zMainWindow->showNormal();
        zMainWindow->hide();
    }
}

void Application::minimizeWindow()
{
    if (zMainWindow)
        zMainWindow->showMinimized();
}

bool Application::pyLogoff()
{
    return pythonLogoff([](const QString& title, const Vimu::Error& error) {
        if (canAskUser())
            showWarningMessage(title, error);
        else
            Vimu::printWarning(error, toVimuString(title));
    });
}
