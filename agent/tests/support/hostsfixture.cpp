#include "support/hostsfixture.h"

#include <vimu/thread.h>
#include <vimu/timer.h>

#include <csignal>

namespace AgentTest {

void HostsFixture::TearDown()
{
    for (auto& host : zHosts) {
        if (host && host->running()) {
            EXPECT_EQ(host->stop(), 0) << host->log();
        }
    }
    zHosts.clear();
    Fixture::TearDown();
}

AgentHost& HostsFixture::host(int index, const std::string& sections, const std::string& tcpServer,
                               const std::string& catalog)
{
    if (zHosts.size() <= static_cast<std::size_t>(index))
        zHosts.resize(static_cast<std::size_t>(index) + 1);
    HostFiles files;
    files.agentConf = AgentHost::defaultAgentConf(loopbackAddress(index), catalog, tcpServer, sections);
    zHosts[static_cast<std::size_t>(index)] =
        std::make_unique<AgentHost>(file(std::string(1, static_cast<char>('a' + index))), loopbackAddress(index), files);
    return *zHosts[static_cast<std::size_t>(index)];
}

void HostsFixture::start(AgentHost& agent)
{
    agent.start();
    ASSERT_TRUE(agent.waitReady(20.0)) << agent.log();
}

bool HostsFixture::waitLog(const AgentHost& agent, const std::string& part, double seconds)
{
    const Vimu::Timer limit(seconds);
    while (!agent.logHas(part)) {
        if (limit.expired())
            return false;
        Vimu::Thread::sleep(Vimu::Timer(0.05));
    }
    return true;
}

bool HostsFixture::waitCatalogued(AgentHost& agent, int count, double seconds)
{
    const std::string db = agent.root() + "/.system/catalog.sqlite";
    const std::string want = std::to_string(count) + "\n";
    const Vimu::Timer limit(seconds);
    while (sqlite(db, "select count(*) from catalog;") != want) {
        if (limit.expired())
            return false;
        if (agent.logHas("scan stop."))
            agent.signal(SIGUSR1);
        Vimu::Thread::sleep(Vimu::Timer(0.2));
    }
    return true;
}

} // namespace AgentTest
