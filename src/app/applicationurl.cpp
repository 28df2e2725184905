// Links, the online state, task navigation and the support chat of the application. What a
// link leads to is decided by the link routing (urlroute.h); this file gives it its effects.
#include "application.h"

#include "appconfig.h"
#include "modelsupportqml.h"

#include <cachemanager.h>
#include <connection/serverconnection.h>
#include <guiconf.h>
#include <idmap.h>
#include <loggedurl.h>
#include <mainwindowtabstyle.h>

#include <vimu/log.h>
#include <vimu/netaddr.h>
#include <vimu/vimu.h>

#include <zomessages.h>
#include <zostylesettings.h>
#include <zovalues.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

using Vimu::String;

namespace {

// The application's side of link routing.
class AppUrlEffects : public UrlEffects {
public:
    explicit AppUrlEffects(Application& app) : zApp(app) {}

    void log(const QString& line) override { Vimu::printInfo(toVimuString(line)); }
    bool hasConnection() override { return zApp.connection() != nullptr; }
    bool hasSession() override { return zApp.connection() && zApp.connection()->isConnected(); }
    bool hasMainWindow() override { return zApp.mainWindowTabStyle() != nullptr; }
    bool isCurrentServer(const QString& host, int port) override
    {
        return zApp.mainConf().currentAccount().db.address.xGet()
               == Vimu::IpAddr::composeAddrStr(toVimuString(host), port);
    }
    bool confirmServerSwitch(const QString& host, int port) override { return zApp.confirmServerSwitch(host, port); }
    bool applyServerUrl(const QString& link) override { return zApp.connection()->applyUrl(link); }
    void logoff() override { zApp.logoff(false); }
    // The external viewers' directory map comes with the viewers; until then a path is itself.
    QString mapDirectoryPath(const QString& path) override { return path; }
    bool fileExists(const QString& path) override { return !path.isEmpty() && QFileInfo::exists(path); }
    // Until the external viewers arrive, the desktop shows the file's folder for "browse" and
    // opens the file with its default application otherwise. Either way the path is one file
    // address handed over as one argument, never a command line.
    void openInBrowseViewer(const QString& path) override
    {
        zOpen(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
    void openWithAssignedViewer(const QString& path) override { zOpen(QUrl::fromLocalFile(path)); }
    void fileNotFound(const QString& path) override
    {
        const QString text = Application::tr("'%1' not found.").arg(path);
        if (canAskUser())
            messageCritical(nullptr, QString(), text);
        else
            Vimu::printError(toVimuString(text));
    }
    void endRun() override { throw Vimu::Error(Vimu::Error::codeNoError, String()); }
    void navigate(const QString& link) override { zApp.mainWindowTabStyle()->navigate(link); }
    void showWindow() override { zApp.showWindow(); }
    void openWebSearch(const QUrl& url) override
    {
        if (MainWindowTabStyle* w = zApp.mainWindowTabStyle())
            w->openWebSearch(url);
    }
    void openInSystemBrowser(const QUrl& url) override
    {
        // Our own handler of the scheme steps aside for the call, or the link comes straight back.
        QDesktopServices::unsetUrlHandler(url.scheme());
        zOpen(url);
        QDesktopServices::setUrlHandler(url.scheme(), &zApp, "openUrlPellora");
    }

private:
    static void zOpen(const QUrl& url)
    {
        if (!QDesktopServices::openUrl(url))
            Vimu::printWarning(toVimuString(QStringLiteral("The desktop could not open %1").arg(loggedUrl(url.toString()))));
    }

    Application& zApp;
};

} // namespace

// ---- Links ----

UrlRouter& Application::urlRouter()
{
    if (!zUrlRouter) {
        zUrlEffects = std::make_unique<AppUrlEffects>(*this);
        zUrlRouter = std::make_unique<UrlRouter>(*zUrlEffects, WebLinkHosts(), zPendingUrl, zPendingServerUrl);
    }
    // "prefixRedirect" may change with the profile.
    zUrlRouter->setHosts(WebLinkHosts::product(toQString(zMainConf->prefixRedirect.xGet())));
    return *zUrlRouter;
}

namespace {

// A link step logs what goes wrong and goes on; only the quiet end of a file link before the
// main window (code 0) reaches the start operation's caller.
template <class Step> void linkStep(const char* name, Step step)
{
    try {
        step();
    } catch (const Vimu::Error& e) {
        if (e.code() == Vimu::Error::codeNoError)
            throw;
        if (!e.msg().isEmpty())
            Vimu::printError(e, String(name));
    }
}

} // namespace

void Application::setUrl(QString url)
{
    linkStep("setUrl", [&] { urlRouter().setUrl(url); });
}

void Application::openUrlPellora(const QUrl& url)
{
    linkStep("openUrlPellora", [&] { urlRouter().openUrl(url); });
}

void Application::applyPendingServerUrl()
{
    try {
        urlRouter().applyPendingServerUrl();
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("server link"));
    }
}

bool Application::confirmServerSwitch(const QString& host, int port)
{
    const QString address = toQString(Vimu::IpAddr::composeAddrStr(toVimuString(host), port));
    return messageBox(ConnectionHooks::Question, tr("Change server"),
                      tr("A link asks to connect to the server %1 (host %2, port %3). Leave the current server?")
                          .arg(address, host)
                          .arg(port),
                      ConnectionHooks::Yes | ConnectionHooks::No, ConnectionHooks::No)
           == ConnectionHooks::Yes;
}

// ---- Online state ----

void Application::setOnlineState(int state)
{
    if (state == zOnlineState)
        return;
    zOnlineState = state;
    const QString suffix = QStringLiteral(" - ") + tr("offline");
    if (zMainWindow) {
        const QSize size = devicePixelRatio() > 1 ? QSize(256, 256) : QSize(128, 128);
        zAppIcon = brandPixmap(state ? QStringLiteral("appIcon/Pellora") : QStringLiteral("appIconGrey/Pellora"), size);
        zTrayPixmap =
            brandPixmap(state ? QStringLiteral("appTray/Pellora") : QStringLiteral("appTrayGrey/Pellora"), size);
        zMainWindow->refreshTitle(state ? QString() : suffix);
    }
    setWindowIcon(QIcon(zAppIcon));
    if (zMainWindow)
        zMainWindow->setWindowIcon(QIcon(zAppIcon));
}

// ---- Task navigation ----

void Application::setCurrentTaskId(QVariant uid)
{
    showWindow();
    if (!zCacheManager || !zCacheManager->idMap || !zMainWindow)
        return;
    const int localId = zCacheManager->idMap->localIdOf(uid.toLongLong());
    zMainWindow->openLocalId(localId);
}

void Application::goToTaskFromRef(qlonglong uid)
{
    if (zMainWindow)
        zMainWindow->goToTask(uid);
}

void Application::changeUniverseId(QVariant uid)
{
    zCurrentUniverse = uid;
    emit changedUniverseId(uid);
}

// ---- Support chat ----

void Application::checkSupportChat()
{
    if (!zGuiConf)
        return;
    const Vimu::TimeStamp last = zGuiConf->dialogSupportLastActivated.xGet();
    if (!last.isNull() && supportChatRecent(last.asTime_t(), Vimu::TimeStamp::now().asTime_t()))
        ensureSupportChat(false);
}

void Application::ensureSupportChat(bool activate)
{
    if (!zSupportWindow) {
        QRect geometry;
        if (zGuiConf)
            geometry = zGuiConf->supportWindow.rect();
        zSupportModel = new ModelSupportQml(supportUrl(), this);
        QQmlEngine* engine = qmlEngineRef();
        if (!engine) {
            Vimu::printError(String("Support chat: no QML engine"));
            return;
        }
        auto* context = new QQmlContext(engine->rootContext());
        context->setContextProperty(QStringLiteral("modelObject"), zSupportModel);
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/WebLoaderWindow.qml")));
        auto* window = qobject_cast<QQuickWindow*>(component.create(context));
        if (!window) {
            Vimu::printError(toVimuString(QStringLiteral("Support chat: ") + component.errorString()));
            delete context;
            return;
        }
        QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
        context->setParent(window);
        zSupportWindow = window;
        window->setMinimumSize(QSize(400, 650));
        window->setMaximumWidth(400);
        window->setTitle(tr("Pellora - Support Chat"));
        window->setFlag(Qt::Dialog);
        window->setModality(Qt::NonModal);
        if (geometry.isValid())
            window->setGeometry(geometry);
        connect(zSupportModel, &ModelSupportQml::messageCountChanged, this, &Application::supportMessageCountChanged,
                Qt::UniqueConnection);
        ModelSupportQml* model = zSupportModel;
        connect(window, &QQuickWindow::sceneGraphAboutToStop, model, [model] { model->setWindowVisible(false); });
        // The window stays to the end of the run (it goes before the QML engine); its place
        // goes into the GUI record with it.
        connect(this, &QCoreApplication::aboutToQuit, this, [this] {
            if (!zSupportWindow)
                return;
            if (zGuiConf) {
                const QRect r = zSupportWindow->geometry();
                zGuiConf->supportWindow.x.xSet(r.x());
                zGuiConf->supportWindow.y.xSet(r.y());
                zGuiConf->supportWindow.width.xSet(r.width());
                zGuiConf->supportWindow.height.xSet(r.height());
            }
            delete zSupportWindow;
            zSupportWindow = nullptr;
        });
    }
    if (activate && zSupportModel)
        zSupportModel->initWebPage(true);
}

void Application::support(bool modal)
{
    ensureSupportChat(false);
    if (!zSupportWindow)
        return;
    if (zGuiConf)
        zGuiConf->dialogSupportLastActivated.xSet(Vimu::TimeStamp::now());
    if (zSupportWindow->isVisible()) {
        zSupportWindow->hide();
    } else {
        zSupportWindow->setModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        zSupportWindow->show();
        zSupportWindow->requestActivate();
    }
    zSupportModel->setWindowVisible(zSupportWindow->isVisible());
}

void Application::supportLogin()
{
    support(true);
}
