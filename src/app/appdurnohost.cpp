#include "appdurnohost.h"

#include "application.h"
#include "comport.h"
#include "crashreport.h"

#include <guiconf.h>

#include <engine/vimuqt.h>

#include <vimu/log.h>

#include <zofiles.h>
#include <zomessages.h>
#include <zostyleicon.h>

#include <QTimer>

Vimu::Ref<MainConf::Root> AppDurnoHost::mainConf() const
{
    return zApp->mainConfRef();
}

QString AppDurnoHost::currentUserName() const
{
    return zApp->currentUserName();
}

QString AppDurnoHost::lastDurnavelServer() const
{
    return zApp->guiConfig() ? vimuStringToQString(zApp->guiConfig()->lastDurnavelServer.xGet()) : QString();
}

void AppDurnoHost::showMainWindowPage(const Vimu::Ref<IDurno::Client>&)
{
    // The storage monitor that takes the client is not part of the main window yet.
}

void AppDurnoHost::logoff()
{
    // Not from inside the storage client's own step: the log-off dialogue runs next.
    QTimer::singleShot(0, zApp, [app = zApp] { app->logoff(false); });
}

void AppDurnoHost::showError(const QString& title, const Vimu::Error& error)
{
    showErrorMessage(title, error);
}

int AppDurnoHost::askQuestion(const QString& title, const QString& text, const QList<Button>& buttons, int focusId)
{
    QList<ZoDBoxButton> boxButtons;
    for (const Button& b : buttons) {
        ZoDBoxButton button;
        button.role = b.first;
        button.text = b.second;
        boxButtons << button;
    }
    return showMessageBox(nullptr, title, text, boxButtons, focusId, stylePixmap(QStringLiteral(":/style/wh_answers.png"), QSize(), 0, false));
}

int AppDurnoHost::channelPort() const
{
    return zApp->comport() ? zApp->comport()->port() : DurnoHost::channelPort();
}

QString AppDurnoHost::tempDir() const
{
    return applicationTempDir();
}

DurnoHost::UpdateOffer AppDurnoHost::lastUpdateOffer() const
{
    UpdateOffer offer;
    if (GuiConf* gui = zApp->guiConfig()) {
        offer.version = gui->newVersion.xGet();
        offer.date = vimuStringToQString(gui->dateQueryUpdate.xGet());
    }
    return offer;
}

void AppDurnoHost::setLastUpdateOffer(const UpdateOffer& offer)
{
    if (GuiConf* gui = zApp->guiConfig()) {
        gui->newVersion.xSet(offer.version);
        gui->dateQueryUpdate.xSet(qStringToVimuString(offer.date));
    }
}

int AppDurnoHost::installType() const
{
    return zApp->localConfig() ? zApp->localConfig()->typeInstall.xGet() : 1;
}

QString AppDurnoHost::releaseText() const
{
    return vimuStringToQString(zApp->applicationReleaseText());
}

int AppDurnoHost::runUpdatesWindow(const QVariantMap& properties)
{
    // The updates window in its least form: the offer as a box with its two answers.
    QString text = properties.value(QStringLiteral("news")).toString();
    const QString file = properties.value(QStringLiteral("file")).toString();
    if (!file.isEmpty())
        text = file + QStringLiteral("\n\n") + text;
    QList<ZoDBoxButton> buttons;
    if (properties.value(QStringLiteral("acceptEnabled"), true).toBool()) {
        ZoDBoxButton accept;
        accept.role = 1;
        accept.text = properties.value(QStringLiteral("textOk")).toString();
        buttons << accept;
    }
    ZoDBoxButton later;
    later.role = 0;
    later.text = properties.value(QStringLiteral("textCancel")).toString();
    buttons << later;
    return showMessageBox(nullptr, properties.value(QStringLiteral("head")).toString(), text, buttons, buttons.first().role);
}

void AppDurnoHost::showInformation(const QString& title, const QString& text)
{
    messageInformation(nullptr, title, text, QMessageBox::Ok);
}

QString AppDurnoHost::crashFolder() const
{
    try {
        return vimuStringToQString(*crashDumpFolder());
    } catch (const Vimu::Error& e) {
        Vimu::printWarning(e, Vimu::String("crash folder"));
    }
    return QString();
}

int AppDurnoHost::buildNumber() const
{
    return Application::buildNumber;
}
