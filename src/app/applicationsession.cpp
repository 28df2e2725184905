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
#include <loggedurl.h>
#include <mainwindowtabstyle.h>
#include <searchtabsconf.h>

#include <vimu/log.h>
#include <vimu/vimu.h>

#include <zocolumnsconf.h>
#include <zomessages.h>
#include <zostylesettings.h>
#include <zovalues.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QUrlQuery>
#include <QWidget>

using Vimu::String;

// ---- Quit and log-off ----

bool Application::quitDialogue(bool quit)
{
    if (!pyLogoff())
        return false;
    // Neither the work timer nor the file-storage client is part of the shell yet, so there are
    // no active tasks or transfers to ask about.
    if (!quit) {
        for (QWidget* w : topLevelWidgets())
            if (w != zMainWindow && w->isVisible())
                w->hide();
    }
    return true;
}

bool Application::logoff(bool isQuit)
{
    collectUsageStatistics();
    const bool accepted = quitDialogue(isQuit);
    if (!accepted || isQuit)
        return accepted;
    relogin();
    return true;
}

void Application::relogin()
{
    clearSession();
    if (zConnection && zConnection->loginWithDialog(false))
        login();
    else
        quit();
}

bool Application::appClose()
{
    collectUsageStatistics();
    if (!quitDialogue(true))
        return false;
    quit();
    return true;
}

bool Application::appRestart(bool isLogoff)
{
    if (isLogoff) {
        collectUsageStatistics();
        if (!quitDialogue(true))
            return false;
    }
    runRestartScript();
    quit();
    return true;
}

void Application::appQuit()
{
    Vimu::printInfo(String("QUIT APP"));
}

void Application::clearSession()
{
    Vimu::printInfo(String("logoff"));
    if (zConnection) {
        try {
            zConnection->disconnect();
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("logoff"));
        }
    }
    setOnlineState(1);
    if (zDurno)
        zDurno->resetSession();
    if (zMainWindow) {
        hideWindow();
        emit aboutToLogoff();
        if (zConnection)
            zConnection->closeSession();
        if (zCacheManager)
            zCacheManager->clearAll();
    }
    if (zComport)
        zComport->setSessionValues(-1, QString());
}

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
        zQuitWaitTimer.stop();
        appClose();
    } else if (zStyleReloadTimer.checkTimerEvent(e)) {
        if (ZoStyleSettings* style = styleSettings()) {
            style->iconCache.clear();
            style->applyStyle();
        }
        Vimu::printInfo(String("Reload Style"));
    } else if (zSupportCheckTimer.checkTimerEvent(e)) {
        // The support chat comes with its QML windows.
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
}

void Application::onDeactivated()
{
    setPythonApplicationActive(false);
    ZoQApplication<Args, MainConf::Root>::onDeactivated();
}

// ---- Links ----

void Application::setUrl(QString text)
{
    Vimu::printInfo(toVimuString(QStringLiteral("'input url %1'").arg(loggedUrl(text))));
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    if (text.isEmpty())
        return;
    QUrl url = QUrl::fromEncoded(text.toUtf8());
    if (url.toString().isEmpty())
        url = QUrl(text, QUrl::TolerantMode);
    const QUrlQuery query(url);
    try {
        if (query.hasQueryItem(QStringLiteral("db_host"))) {
            if (!zConnection) {
                zPendingServerUrl = text;
            } else if (zConnection->applyUrl(text) && zConnection->isConnected()) {
                logoff(false);
            }
            return;
        }
        if (query.hasQueryItem(QStringLiteral("filepath")) && query.hasQueryItem(QStringLiteral("fview"))) {
            // The external viewers arrive with their own subsystem: the file opens with the
            // desktop's viewer.
            const QString path = query.queryItemValue(QStringLiteral("filepath"), QUrl::FullyDecoded);
            Vimu::printInfo(toVimuString(QStringLiteral("Open %1 file from url").arg(path)));
            if (QFileInfo::exists(path))
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            else
                startupWarning(QString(), Vimu::Error(Vimu::Error::codeFileNotFound,
                                                      toVimuString(tr("'%1' not found.").arg(path))), QString());
            if (!zMainWindow)
                throw Vimu::Error(Vimu::Error::codeNoError, String());
            return;
        }
        if (zPendingUrl.isEmpty())
            zPendingUrl = text;
        Vimu::printInfo(toVimuString(QStringLiteral("go to url %1").arg(loggedUrl(zPendingUrl))));
        if (zMainWindow && zConnection && zConnection->isConnected()) {
            zMainWindow->navigate(zPendingUrl);
            zPendingUrl.clear();
        }
        showWindow();
    } catch (const Vimu::Error& e) {
        if (e.code() == Vimu::Error::codeNoError)
            throw;
        if (!e.msg().isEmpty())
            Vimu::printError(e, String("setUrl"));
    }
}

void Application::openUrlPellora(const QUrl& url)
{
    if (url.scheme().contains(QStringLiteral("http"), Qt::CaseInsensitive)) {
        const QString text = url.toString();
        const QString prefix = toQString(zMainConf->prefixRedirect.xGet());
        const bool internal = text.contains(QStringLiteral("tid="))
                              && (text.contains(QStringLiteral("/dapi/redirect.php"))
                                  || (!prefix.isEmpty() && text.contains(prefix)));
        if (!internal) {
            QDesktopServices::unsetUrlHandler(url.scheme());
            QDesktopServices::openUrl(url);
            QDesktopServices::setUrlHandler(url.scheme(), this, "openUrlPellora");
            return;
        }
    }
    setUrl(QString::fromUtf8(url.toEncoded()));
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

void Application::setOnlineState(int state)
{
    if (state == zOnlineState)
        return;
    zOnlineState = state;
    const bool hiDpi = devicePixelRatio() > 1;
    const QSize size = hiDpi ? QSize(256, 256) : QSize(128, 128);
    zAppIcon = brandPixmap(state ? QStringLiteral("appIcon/Pellora") : QStringLiteral("appIconGrey/Pellora"), size);
    zTrayPixmap = brandPixmap(state ? QStringLiteral("appTray/Pellora") : QStringLiteral("appTrayGrey/Pellora"), size);
    setWindowIcon(QIcon(zAppIcon));
    if (zMainWindow) {
        zMainWindow->refreshTitle(state ? QString() : QStringLiteral(" - ") + tr("offline"));
        zMainWindow->setWindowIcon(QIcon(zAppIcon));
    }
}

void Application::changeUniverseId(QVariant uid)
{
    zCurrentUniverse = uid;
    emit changedUniverseId(uid);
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
