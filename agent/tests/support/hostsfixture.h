// Tests with up to three agents A, B and C as durnavel-host processes on their own
// loopback addresses, each with its own folder; hosts still running at the end are stopped
// and must end with 0.
//
//     class TransferStreamsTest : public AgentTest::HostsFixture {};
//     AgentHost& b = host(1, "<downloader>...</downloader>\n");   // extra sections
//     start(b);
//     waitCatalogued(b, 1);          // the first scan's files hashed
//     peer(script, a.address() + " " + site(1));
#pragma once

#include "support/agenthost.h"
#include "support/agenttest.h"

#include <memory>
#include <string>
#include <vector>

namespace AgentTest {

class HostsFixture : public Fixture {
protected:
    void TearDown() override;
    // Agent `index` (0 to 2: A, B, C) with its own folder; `sections` are added to its
    // configuration file, `tcpServer` and `catalog` to those sections.
    AgentHost& host(int index, const std::string& sections = std::string(), const std::string& tcpServer = std::string(),
                    const std::string& catalog = std::string());
    void start(AgentHost& agent);
    // The address of the agent's foreign gate.
    static std::string site(int index) { return loopbackAddress(index) + ":45431"; }
    static bool waitLog(const AgentHost& agent, const std::string& part, double seconds = 20.0);
    // Waits until the agent's catalog has `count` rows; the files the first scan found are
    // hashed by the next, which a hang-up brings.
    static bool waitCatalogued(AgentHost& agent, int count, double seconds = 20.0);

    std::vector<std::unique_ptr<AgentHost>> zHosts;
};

} // namespace AgentTest
