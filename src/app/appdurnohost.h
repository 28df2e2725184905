// The application's side of the storage client object: its configuration, user, main window,
// log-off and message boxes (DurnoHost), so that the storage client itself needs no widgets.
#pragma once

#include <ifaceDurno/durnohost.h>

class Application;

class AppDurnoHost : public DurnoHost {
public:
    explicit AppDurnoHost(Application* app) : zApp(app) {}

    Vimu::Ref<MainConf::Root> mainConf() const override;
    QString currentUserName() const override;
    QString lastDurnavelServer() const override;
    void showMainWindowPage(const Vimu::Ref<IDurno::Client>& client) override;
    void logoff() override;
    void showError(const QString& title, const Vimu::Error& error) override;
    int askQuestion(const QString& title, const QString& text, const QList<Button>& buttons, int focusId) override;
    int channelPort() const override;
    QString tempDir() const override;
    UpdateOffer lastUpdateOffer() const override;
    void setLastUpdateOffer(const UpdateOffer& offer) override;
    int installType() const override;
    QString releaseText() const override;
    int runUpdatesWindow(const QVariantMap& properties) override;
    void showInformation(const QString& title, const QString& text) override;
    QString crashFolder() const override;
    int buildNumber() const override;

private:
    Application* zApp;
};
