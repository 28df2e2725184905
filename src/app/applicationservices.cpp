// The application's accessors, the forwarding operations to the main window, the usage
// statistics hook, the plug-in developer tools and the Brisal integration action.
#include "application.h"

#include "appconfig.h"
#include "apppyhost.h"
#include "appservices.h"

#include <actions.h>
#include <cachedbmodels.h>
#include <cachemanager.h>
#include <connection/serverconnection.h>
#include <guiconf.h>
#include <mainwindowtabstyle.h>

#include <vimu/log.h>

#include <zomessages.h>
#include <zostatistics.h>
#include <zovalues.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>

using Vimu::String;

namespace {

// Reference models are taken as loaded; the registry loads one that is missing.
constexpr int sharedModelAge = 1000000;
constexpr CSql::Priority sharedModelPriority = 2;

} // namespace

// ---- Free services ----

bool hasBrisalUniverse(const QAbstractItemModel* universes)
{
    if (!universes || universes->columnCount() <= brisalAddressColumn)
        return false;
    for (int row = 0; row < universes->rowCount(); ++row) {
        if (!universes->index(row, brisalAddressColumn).data().toString().isEmpty())
            return true;
    }
    return false;
}

void followBrisalIntegration(const QAbstractItemModel* universes, ActionsGlobal& actions)
{
    const QString name = QString::fromLatin1(brisalActionName);
    const bool wanted = hasBrisalUniverse(universes);
    if (wanted && !actions.hasAction(name))
        actions.addAction(QIcon(), QCoreApplication::translate("Application", "Brisal"), name);
    else if (!wanted && actions.hasAction(name))
        actions.removeAction(name);
}

QVariant inputLanguageValue(const QAbstractItemModel* languages, const QString& code)
{
    if (code.isEmpty())
        return QVariant(1);
    if (!languages || languages->columnCount() <= 4)
        return QVariant();
    for (int row = 0; row < languages->rowCount(); ++row) {
        if (languages->index(row, 4).data().toString() == code)
            return languages->index(row, 0).data();
    }
    return QVariant();
}

QString emailUserHintText()
{
    return QCoreApplication::translate(
        "Application",
        "An E-mail user is not allowed to log into Pellora but he can post messages by answering to the Pellora "
        "E-mail notifications from his E-mail client. You should give needed permissions to such user account in "
        "Pellora and subscribe him for getting notifications about corresponding projects/tasks. To subscribe "
        "user(s) use \"Task properties\" tab in the Pellora main window.\n\nFor example you may give a \"client\" "
        "permission level to the E-mail user and subscribe him for some project. After that he will get E-mail "
        "notifications only with messages marked as \"client visible\". He will be able to write answers to such "
        "E-mail notifications and send them back to be posted in Pellora.");
}

// ---- Accessors ----

int Application::scrollHint() const
{
    return zGuiConf ? zGuiConf->windowMain.scrollHint.xGet() : 0;
}

int Application::hoursFormat() const
{
    return zGuiConf ? zGuiConf->sformatHours.xGet() : 0;
}

int Application::dateTimeFormat() const
{
    return zGuiConf ? zGuiConf->sformatDateTime.xGet() : 0;
}

double Application::shiftHours() const
{
    return zGuiConf ? zGuiConf->shiftHours.xGet() : 0.0;
}

void Application::notifyFormatHours()
{
    emit formatHoursChanged(hoursFormat(), shiftHours());
}

bool Application::isMessageEditorOpen() const
{
    return zMainWindow && zMainWindow->isMessageEditorOpen();
}

bool Application::showDeletedTasks() const
{
    return zGuiConf && zGuiConf->windowMain.visDelete.xGet();
}

QString Application::emailUserHint() const
{
    return emailUserHintText();
}

QVariant Application::lookupSharedModelValue(const QString& text) const
{
    if (text.isEmpty())
        return QVariant(1);
    if (!zCacheManager || !zCacheManager->cacheDbModels)
        return QVariant();
    return inputLanguageValue(zCacheManager->cacheDbModels->model(DbModelKind::InputLangs, QVariant(), sharedModelAge,
                                                                  sharedModelPriority),
                              text);
}

// ---- Forwarding to the main window ----

void Application::showNavigatorTab()
{
    if (zMainWindow)
        zMainWindow->showNavigatorTab();
}

void Application::startBusyIndicator()
{
    if (zMainWindow && !zMainWindow->isBusy())
        zMainWindow->startBusyIndicator();
}

void Application::stopBusyIndicator()
{
    if (zMainWindow)
        zMainWindow->stopBusyIndicator();
}

void Application::setMainWindowMode(int)
{
    // The tabbed main window has one mode.
}

// ---- Usage statistics ----

void Application::collectUsageStatistics()
{
    if (Statistics::XmlStatistics* doc = usageStatistics(); doc && statisticsEnabled(*doc) && zConnection)
        zConnection->storeUsageStatistics();
    ZoQApplication<Args, MainConf::Root>::collectUsageStatistics();
}

// ---- Plug-in developer tools ----

void Application::pyConsole(bool is)
{
    try {
        if (is) {
            zConsole.open();
            pythonSetOutputRedirect(false);
        } else if (zConsole.isOpen()) {
            zConsole.close();
            pythonSetOutputRedirect(true);
        }
    } catch (const Vimu::Error& e) {
        startupWarning(tr("Python console"), e, QString());
    }
}

void Application::pyRefresh()
{
    try {
        pythonRestart();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("Python restart"));
    }
    pyLogin();
}

void Application::pySetAutoRestart(bool is)
{
    pythonSetAutoReload(is);
}

void Application::pySetDisable(bool is)
{
    pythonSetEnabled(!is);
}

void Application::pySetDeveloperMode(bool is)
{
    if (zMainWindow)
        zMainWindow->setDeveloperMode(is);
}

void Application::pyTestEvent()
{
    try {
        pythonTestEvents();
    } catch (const Vimu::Error& e) {
        if (canAskUser())
            showErrorMessage(tr("Python error"), e);
        else
            Vimu::printError(e, String("Python error"));
    }
}

// ---- Brisal integration ----

void Application::watchIntegrationBrisal()
{
    if (!zCacheManager || !zCacheManager->cacheDbModels)
        return;
    SqlTableModel* universes = zCacheManager->cacheDbModels->model(DbModelKind::Universes, QVariant(), sharedModelAge,
                                                                   sharedModelPriority);
    if (!universes)
        return;
    connect(universes, &SqlTableModel::changedSqlTable, this, &Application::integrationBrisal, Qt::UniqueConnection);
    if (universes->rowCount() == 0)
        integrationBrisal();
}

void Application::integrationBrisal()
{
    if (!zCacheManager || !zCacheManager->cacheDbModels || !zCacheManager->actionsGlobal)
        return;
    followBrisalIntegration(zCacheManager->cacheDbModels->model(DbModelKind::Universes, QVariant(), sharedModelAge,
                                                                sharedModelPriority),
                            *zCacheManager->actionsGlobal.obj());
}
