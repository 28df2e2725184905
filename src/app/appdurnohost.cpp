#include "appdurnohost.h"

#include "application.h"
#include "comport.h"

#include <guiconf.h>

#include <engine/vimuqt.h>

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
