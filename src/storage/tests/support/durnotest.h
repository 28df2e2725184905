// What the storage client object's tests share: a host that records what the object asks
// of the program and answers its questions from a list; a fixture with an in-process agent
// on a port of its own, a main configuration whose catalog root is the test's folder and,
// when asked, a session with the server stand-in and the task cache; and a hosted agent B
// as a storage site.
//
//     class ConnectTest : public DurnoTest::Fixture {};
//     TEST_F(ConnectTest, Local) {
//         hookUp();                                    // stand-in session and task cache
//         durno->connectStorage("tester");
//         host.answers = {6};                          // "Use a local file storage"
//     }
#pragma once

#include "support/agenthost.h"
#include "support/requesttest.h"
#include "support/storagetest.h"

#include <ifaceDurno/durnohost.h>
#include <ifaceDurno/ifacedurno.h>

#include <mainconf.h>

#include "connection/connectionhooks.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <string>

class CacheManager;

namespace DurnoTest {

class Host : public DurnoHost {
public:
    Vimu::Ref<MainConf::Root> mainConf() const override { return conf; }
    QString currentUserName() const override { return user; }
    QString lastDurnavelServer() const override { return lastServer; }
    void showMainWindowPage(const Vimu::Ref<IDurno::Client>& client) override;
    void logoff() override { ++logoffs; }
    void showError(const QString& title, const Vimu::Error& error) override;
    int askQuestion(const QString& title, const QString& text, const QList<Button>& buttons, int focusId) override;
    void requestRefresh() override { ++refreshes; }
    int channelPort() const override { return port; }
    QString tempDir() const override { return temp; }
    int installType() const override { return install; }
    QString releaseText() const override { return release; }
    int runUpdatesWindow(const QVariantMap& properties) override;
    void showInformation(const QString& title, const QString& text) override;
    QString crashFolder() const override { return crashes; }

    Vimu::Ref<MainConf::Root> conf;
    QString user = QStringLiteral("tester");
    QString lastServer;
    QString temp;
    int port = 51051;
    // Answers to the questions, first to last; the last button once they run out.
    QList<int> answers;
    QStringList questions;
    QList<QList<int>> buttonIds;
    // "title: text" of each error box.
    QStringList errors;
    QList<Vimu::Ref<IDurno::Client>> pages;
    int logoffs = 0;
    int refreshes = 0;
    // The update check: the installation type, the release text, each updates window's
    // properties and the answers to them (declined once they run out), each information box.
    int install = 1;
    QString release;
    QList<QVariantMap> updateWindows;
    QList<int> updateAnswers;
    QStringList informations;
    QString crashes;
};

// The session's connection reads its profile (the file links' base) from the same
// configuration.
class Hooks : public ConnectionHooks {
public:
    MainConf::Root& mainConf() override { return *host->conf; }
    Host* host = nullptr;
};

class Fixture : public AgentTest::Fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A logged-in session with the stand-in and a task cache, handed to the object.
    void hookUp();
    // Agent B on the test's first loopback address; its network path is `netRoot` when set.
    void startSite(const std::string& netRoot = std::string());
    // The object's in-process agent as the storage, chosen without asking; returns once its
    // client is connected (a fatal failure when it does not connect).
    void connectLocal();
    // B's control and transfer addresses.
    std::string siteControl() const;
    std::string siteTransfer() const;
    // Waits, running the event loop.
    static bool waitFor(const std::function<bool()>& condition, int msec = 30000)
    {
        return RequestTest::waitFor(condition, msec);
    }

    Host host;
    Hooks hooks;
    IFaceDurno* durno = nullptr;
    std::unique_ptr<RequestTest::Session> session;
    CacheManager* cache = nullptr;
    std::unique_ptr<AgentTest::AgentHost> site;
    int localPort = 0;
};

} // namespace DurnoTest
