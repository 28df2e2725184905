// The session's lifecycle after the start: the per-login caches of the after-login step, the
// quit and log-off dialogue with its wait for unfinished transfers, log-off and relogin, the
// administrator's switch to another user and back, restart and quit.
#include "application.h"

#include "appconfig.h"
#include "appiconstorage.h"
#include "apppylogon.h"
#include "comport.h"

#include <cachedbmodels.h>
#include <cacheicons.h>
#include <cachemanager.h>
#include <connection/modelupdatehub.h>
#include <connection/profileuser.h>
#include <connection/serverconnection.h>
#include <engine/requesthooks.h>
#include <ifaceDurno/ifacedurno.h>
#include <mainwindowtabstyle.h>

#include <idurno/iotable.h>

#include <vimu/log.h>

#include <zomessages.h>
#include <zostatistics.h>
#include <zovalues.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QWidget>

using Vimu::String;

namespace {

// Result codes of the dialogue's buttons.
constexpr int codeNow = 5;
constexpr int codeWait = 6;
constexpr int codeCancel = 1;
// How often a pending quit looks at the transfers again.
constexpr int quitWaitMs = 3000;

// Empties every model the registry holds: the windows keep their models, which fill again from
// the next answer, and until then show nothing of the server before.
void emptyHeldModels(CacheDbModels& registry)
{
    const auto empty = [](const CacheDbModels::ModelEntry& entry) {
        SqlTableModel* model = entry.model.obj();
        if (!model || !~model->table || model->table->rows.isEmpty())
            return;
        auto* none = new SqlTable(*model->table);
        none->rows.clear();
        model->setResult(SqlTableRef(none), model->idColumn, model->titleQueryId);
    };
    const auto emptyAll = [&](const auto& table) {
        for (const auto& entry : table)
            empty(entry);
    };
    for (const auto& slot : registry.models)
        emptyAll(slot);
    for (const auto& slot : registry.bindingModels)
        emptyAll(slot);
    for (const auto& slot : registry.userModels)
        emptyAll(slot);
    emptyAll(registry.projectUniverses);
    emptyAll(registry.projectRootTasks);
    emptyAll(registry.taskProjects);
    emptyAll(registry.scheduleWeeks);
    emptyAll(registry.usersByGroup);
    emptyAll(registry.usersByActivity);
    emptyAll(registry.usersByGroupActivity);
    emptyAll(registry.tagEnumModels);
}

// What the request layer asks of the application: the offline look and, when the server ended
// the session, the relogin.
class RequestHooks : public CSql::ApplicationHooks {
public:
    void setOnlineState(bool online) override
    {
        if (theApplication)
            theApplication->setOnlineState(online ? 1 : 0);
    }
    // The main window has no address bar to animate yet.
    void startPanelTimers() override {}
    void stopPanelTimers() override {}
    void relogin() override
    {
        if (theApplication)
            theApplication->relogin();
    }
    bool isLoggingIn() override { return theApplication && theApplication->isLoginWindowActive(); }
    void failSignIn(const Vimu::Error& error) override
    {
        // The running sign-in meets the ended session itself and reports it in its window.
        Vimu::printWarning(error, String("The session ended while signing in"));
    }
};

RequestHooks requestHooks;

} // namespace

// ---- After-login caches ----

void Application::startSessionServices()
{
    // From now on a session that the server ended leads to the login window.
    CSql::setApplicationHooks(&requestHooks);
    if (zAvatarIcons || !zCacheManager)
        return;
    // The pictures reach the icon caches through the file cache and the registry; pictures
    // that are not on this machine yet come with the storage client's avatar site.
    if (!zIconStorage && zDurno)
        zIconStorage = new AppIconStorage(zDurno);
    zAvatarIcons = new CacheIcons(0, QStringLiteral("cacheAvatars"), zConnection);
    zAvatarIcons->setQueryId(150);
    zAvatarIcons->setStorageFolder(String("Pellora-avatars"));
    zAvatarIcons->setServices(zCacheManager->cacheDbModels, zCacheManager->cacheFiles, zIconStorage);
    zStatusIcons = new CacheIcons(1, QStringLiteral("cacheStatuses"), zConnection);
    zStatusIcons->setQueryId(10734);
    zStatusIcons->setStorageFolder(String("Pellora-statuses"));
    zStatusIcons->setServices(zCacheManager->cacheDbModels, zCacheManager->cacheFiles, zIconStorage);
}

QString Application::serverIdentity() const
{
    const MainConf::Conf& profile = zMainConf->currentAccount();
    // The database's name belongs to it: two databases behind one address are two servers.
    return toQString(profile.db.address.xGet() + String("/") + profile.db.name.xGet() + String("|")
                     + zMainConf->rpc.address.xGet() + String("|") + profile.rpcAddress.xGet());
}

void Application::reloadSessionCaches()
{
    if (!zCacheManager)
        return;
    const QString server = serverIdentity();
    // Ids of one server name other objects on another: what outlives a log-off goes, and the
    // registry answers nothing it loaded there.
    if (!zSessionServer.isEmpty() && server != zSessionServer) {
        Vimu::printInfo(String("Login to another server: per-server caches emptied"));
        zCacheManager->cacheDbModels->markAllStale();
        emptyHeldModels(*zCacheManager->cacheDbModels);
    }
    zSessionServer = server;
    zCacheManager->setServer(server);
    if (zAvatarIcons)
        zAvatarIcons->reload();
    if (zStatusIcons)
        zStatusIcons->reload();
    try {
        zCacheManager->cacheDbModels->login();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("shared models"));
    }
}

void Application::countLogin()
{
    Statistics::XmlStatistics& doc = *usageStatistics();
    if (!statisticsEnabled(doc) || !zConnection || !zConnection->profile())
        return;
    const QList<QVariant> ids = zConnection->profile()->columnValues(ProfileUser::ColUid);
    setStatisticsUser(doc, ids.isEmpty() ? 0 : ids.first().toInt());
    Statistics::UserData& user = statisticsToday(doc).userData;
    user.login.xSet(user.login.xGet() + 1);
}

void Application::pyLogin()
{
    pythonLogon([](const QString& title, const Vimu::Error& error) {
        if (canAskUser())
            showWarningMessage(title, error);
        else
            Vimu::printWarning(error, toVimuString(title));
    });
}

// ---- Quit and log-off ----

bool Application::hasUnfinishedTransfers(int kind)
{
    if (zTransferProbe)
        return zTransferProbe(kind);
    return zDurno && zDurno->hasActiveTransfers(kind);
}

bool Application::quitDialogue(bool quit)
{
    // The work timer with its active tasks is not part of the main window yet: nothing to
    // report on.
    bool result = true;
    if (zDurno) {
        const QString question =
            quit ? tr("Are you sure you want to quit?") : tr("Are you sure you want to log off?");
        QString message;
        bool exportsWaiting = false;
        if (hasUnfinishedTransfers(IDurno::ioUploads)) {
            message = tr("File upload to remote server has not finished yet. If you log off now the upload will be "
                         "aborted. %1")
                          .arg(question);
        } else if (hasUnfinishedTransfers(IDurno::ioExports)) {
            message = tr("File export to storage has not finished yet. If you log off now the export will be "
                         "aborted. %1")
                          .arg(question);
            exportsWaiting = true;
        }
        if (!message.isEmpty()) {
            QList<ZoDBoxButton> buttons;
            if (quit) {
                buttons = {{codeNow, tr("Quit now"), {}, {}},
                           {codeWait, exportsWaiting ? tr("Export then quit") : tr("Upload then quit"), {}, {}},
                           {codeCancel, tr("Cancel"), {}, {}}};
            } else {
                buttons = {{codeNow, tr("Log off now"), {}, {}}, {codeWait, tr("Cancel"), {}, {}}};
            }
            const int code = showMessageBox(zMainWindow, QStringLiteral("Pellora"), message, buttons, codeNow);
            if (code == codeWait || code == codeCancel)
                result = false;
            if (quit && code == codeWait) {
                hideWindow();
                zQuitWaitTimer.start(quitWaitMs, ZoQTimer::Restart);
            } else if (quit && code == codeCancel) {
                zQuitWaitTimer.stop();
            }
        }
        if (result)
            result = pyLogoff();
        if (!result)
            return false;
    }
    if (!quit)
        hideSecondaryWindows();
    return result;
}

void Application::hideSecondaryWindows()
{
    for (QWidget* w : topLevelWidgets()) {
        if (w != zMainWindow && w->isVisible())
            w->hide();
    }
    // QML windows of their own (the support chat) are no widgets.
    for (QWindow* window : topLevelWindows()) {
        if (qobject_cast<QQuickWindow*>(window) && window->isVisible())
            window->hide();
    }
}

void Application::quitWaitTick()
{
    if (hasUnfinishedTransfers(IDurno::ioUploads) || hasUnfinishedTransfers(IDurno::ioExports))
        return;
    zQuitWaitTimer.stop();
    appClose();
}

bool Application::logoff(bool isQuit)
{
    collectUsageStatistics();
    const bool accepted = quitDialogue(isQuit);
    // A caller that asks as for a quit decides itself what follows.
    if (!accepted || isQuit)
        return accepted;
    relogin();
    return true;
}

void Application::relogin()
{
    // Every request that finds the session ended asks for it; one login window is enough.
    if (zReloginRunning)
        return;
    zReloginRunning = true;
    clearSession();
    const bool loggedIn = zConnection && zConnection->loginWithDialog(false);
    zReloginRunning = false;
    if (loggedIn)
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
    // A missing restart script ("Restart script file not found!") keeps the program running; the
    // error must not leave through the slot into the event loop.
    try {
        runRestartScript();
    } catch (const Vimu::Error& e) {
        if (canAskUser())
            showWarningMessage(tr("Restart"), e);
        else
            Vimu::printWarning(e, String("restart"));
        return false;
    }
    quit();
    return true;
}

void Application::appQuit()
{
    Vimu::printInfo(String("QUIT APP"));
}

void Application::dropSessionData(bool closeServerSession)
{
    if (!zMainWindow)
        return;
    hideWindow();
    emit aboutToLogoff();
    if (closeServerSession && zConnection)
        zConnection->closeSession();
    if (zDurno)
        zDurno->resetSession();
    if (zCacheManager)
        zCacheManager->clearAll();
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
    dropSessionData(true);
    if (zComport)
        zComport->setSessionValues(-1, QString());
}

// ---- Working as another user ----

void Application::refreshAll()
{
    if (zCacheManager) {
        // Rights and per-user answers differ between the two users: everything loads again.
        zCacheManager->cacheDbModels->markAllStale();
        try {
            zCacheManager->cacheDbModels->update(true, false);
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("refresh shared models"));
        }
    }
    if (zConnection) {
        if (const ModelUpdateHubRef hub = zConnection->updateHub(); ~hub)
            hub->reloadAll();
    }
}

void Application::loginAsUser(int user, int universe)
{
    // A refusal raises before anything of the session changes.
    zConnection->fakeLogin(universe, user);
    Vimu::printInfo(toVimuString(QStringLiteral("Working as user %1 of universe %2").arg(user).arg(universe)));
    dropSessionData(false);
    login();
    refreshAll();
}

void Application::returnToOwnUser()
{
    zConnection->endFakeLogin();
    Vimu::printInfo(String("Back to the own user"));
    dropSessionData(false);
    login();
    refreshAll();
}
