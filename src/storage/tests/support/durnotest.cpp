#include "support/durnotest.h"

#include "cachemanager.h"

#include "engine/vimuqt.h"

#include <filesystem>

namespace DurnoTest {

void Host::showMainWindowPage(const Vimu::Ref<IDurno::Client>& client)
{
    pages.append(client);
}

void Host::showError(const QString& title, const Vimu::Error& error)
{
    DurnoHost::showError(title, error);
    errors << title + QStringLiteral(": ") + vimuStringToQString(error.msg());
}

int Host::askQuestion(const QString& title, const QString& text, const QList<Button>& buttons, int)
{
    questions << title + QStringLiteral(": ") + text;
    QList<int> ids;
    for (const Button& b : buttons)
        ids << b.first;
    buttonIds << ids;
    return answers.isEmpty() ? ids.last() : answers.takeFirst();
}

int Host::runUpdatesWindow(const QVariantMap& properties)
{
    updateWindows << properties;
    return updateAnswers.isEmpty() ? 0 : updateAnswers.takeFirst();
}

void Host::showInformation(const QString& title, const QString& text)
{
    informations << title + QStringLiteral(": ") + text;
}

void Fixture::SetUp()
{
    AgentTest::Fixture::SetUp();
    RequestTest::app();
    localPort = StorageTest::freePort();
    write("xdg/durnavel.personal.conf",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><tcpServer><localGate><port>" +
              std::to_string(localPort) + "</port></localGate></tcpServer></config>\n");
    std::filesystem::create_directories(file("root"));
    std::filesystem::create_directories(file("temp"));
    host.conf = Vimu::Ref<MainConf::Root>(new MainConf::Root());
    host.conf->xLoad();
    host.conf->defaultConf.durnavel.root.xSet(StorageTest::vs(file("root")));
    host.temp = QString::fromStdString(file("temp"));
    durno = new IFaceDurno;
    durno->setHost(&host);
}

void Fixture::TearDown()
{
    delete durno;
    durno = nullptr;
    delete cache;
    cache = nullptr;
    session.reset();
    if (site)
        site->stop();
    site.reset();
    host.pages.clear();
    host.conf.drop();
    AgentTest::Fixture::TearDown();
}

void Fixture::hookUp()
{
    session = std::make_unique<RequestTest::Session>(true, "durno");
    hooks.host = &host;
    session->connection.setHooks(&hooks);
    cache = new CacheManager;
    cache->attachServices(&session->connection, durno);
    durno->connectThumbnailExport(&session->connection, nullptr, cache);
}

void Fixture::startSite(const std::string& netRoot)
{
    AgentTest::HostFiles files;
    const std::string folder = file("b");
    if (!netRoot.empty())
        files.mainConf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n<log><debugLevel>3</debugLevel></log>\n"
                         "<default><durnavel><root>" +
                         folder + "/root</root><net_root>" + netRoot + "</net_root></durnavel></default>\n</config>\n";
    site = std::make_unique<AgentTest::AgentHost>(folder, AgentTest::loopbackAddress(0), files);
    site->start();
    ASSERT_TRUE(site->waitReady(30.0)) << site->log();
}

void Fixture::connectLocal()
{
    MainConf::Durnavel& d = host.conf->currentAccount().durnavel;
    d.local.xSet(true);
    d.useAuto.xSet(false);
    durno->connectStorage("tester");
    ASSERT_TRUE(durno->activeClient()->waitConnected(Vimu::Timer(30.0))) << log();
}

std::string Fixture::siteControl() const
{
    return AgentTest::loopbackAddress(0) + ":45430";
}

std::string Fixture::siteTransfer() const
{
    return AgentTest::loopbackAddress(0) + ":45431";
}

} // namespace DurnoTest
