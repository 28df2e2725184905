#include "mainwindowtabstyle.h"

#include "loggedurl.h"

#include <vimu/log.h>

#include <zovalues.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTabWidget>

MainWindowTabStyle::MainWindowTabStyle(QWidget* parent) : QMainWindow(parent), zTabs(new QTabWidget(this))
{
    zTabs->setObjectName(QStringLiteral("tabMainWidget"));
    zTabs->setDocumentMode(true);
    setCentralWidget(zTabs);
    refreshTitle();
}

MainWindowTabStyle::~MainWindowTabStyle() = default;

void MainWindowTabStyle::init(QObject*, QObject*, QObject*, CacheManager* cacheManager, ServerConnection* connection,
                              const QString& name)
{
    zCache = cacheManager;
    zConnection = connection;
    setObjectName(name);
}

void MainWindowTabStyle::showWindow(bool restoreMaximized)
{
    if (restoreMaximized)
        showMaximized();
    else if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindowTabStyle::navigate(const QString& url)
{
    zUrl = url;
    Vimu::printInfo(toVimuString(QStringLiteral("navigate ") + loggedUrl(url)));
}

void MainWindowTabStyle::openLocalId(int localId)
{
    zOpenedLocalId = localId;
    Vimu::printInfo(toVimuString(QStringLiteral("open task %1").arg(localId)));
}

void MainWindowTabStyle::goToTask(qlonglong serverId)
{
    zWantedTask = serverId;
    Vimu::printInfo(toVimuString(QStringLiteral("go to task %1").arg(serverId)));
}

void MainWindowTabStyle::openWebSearch(const QUrl& url)
{
    navigate(url.toString());
}

void MainWindowTabStyle::showNavigatorTab()
{
    if (zTabs->count() > 0)
        zTabs->setCurrentIndex(0);
}

void MainWindowTabStyle::refreshTitle(const QString& suffix)
{
    const QString name = QCoreApplication::applicationName();
    setWindowTitle((name.isEmpty() ? QStringLiteral("Pellora") : name) + suffix);
}

void MainWindowTabStyle::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit closeRequested();
}
