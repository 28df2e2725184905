// Task requests: the site list syntax, the limits of a list, the agent's own site left out
// by whole names only, and what a temporary request keeps of its head.
#include "transfer/taskrequest.h"

#include "support/agenttest.h"
#include "support/transferrig.h"

#include <vimu/error.h>

#include <string>

using Vimu::String;

namespace {

Durnavel::TaskRequest parse(std::uint32_t flags, std::int32_t errorLimit, const std::string& sites,
                            const std::string& local = std::string(), int maxSites = 30)
{
    const Vimu::Queue::Payload payload =
        AgentTest::requestPayload(AgentTest::numberedHash(1), flags, errorLimit, "bob", "proj/a.mov", sites);
    Vimu::BufOut<128> in(payload);
    return Durnavel::parseTaskRequest(in, maxSites, Durnavel::LocalSites(String(local.c_str())));
}

std::string describe(const Durnavel::SiteEntry& site)
{
    return std::string(site.name.utf8()) + "|" + site.address.utf8() + "|" +
           (site.cert.isNull() ? std::string("<null>") : std::string(site.cert.utf8())) + "|" +
           std::to_string(site.skey);
}

TEST(TaskRequest, SiteListSyntax)
{
    const struct {
        const char* list;
        const char* first;
        std::size_t count;
    } cases[] = {
        {"127.0.0.3:45431", "127.0.0.3:45431|127.0.0.3:45431|<null>|0", 1},
        {"127.0.0.3:45431?B&cert=PEM&skey=7&x", "B|127.0.0.3:45431|PEM|7", 1},
        {"h?&skey=3", "|h|<null>|3", 1},
        {"h?B&skey", "B|h|<null>|0", 1},
        {"h?B&skey=1&skey=9&cert=a=b", "B|h|a=b|9", 1},
        // One address twice: one site, its names joined, the first entry's settings.
        {"h?A&skey=1;h?B&skey=2;g", "A, B|h|<null>|1", 2},
        // Only separators: empty entries, kept, and of one (empty) address.
        {";", ", ||<null>|0", 1},
    };
    for (const auto& c : cases) {
        const Durnavel::TaskRequest request = parse(1, 3, c.list);
        ASSERT_EQ(request.sites.size(), c.count) << c.list;
        EXPECT_EQ(describe(request.sites[0]), c.first) << c.list;
    }
}

TEST(TaskRequest, LimitsAndHead)
{
    std::string list;
    for (int i = 0; i < 30; ++i)
        list += (i ? ";" : "") + std::string("s") + std::to_string(i);
    EXPECT_EQ(parse(1, 3, list).sites.size(), 30u);
    VimuTest::expectError([&] { parse(1, 3, list + ";s30"); }, 6005, "Site list is very long - 31");
    const Vimu::Error empty = VimuTest::thrown([&] { parse(1, 3, ""); });
    EXPECT_EQ(empty.code(), 6005);
    EXPECT_EQ(VimuTest::text(empty.msg()).rfind("Site list Is empty", 0), 0u) << VimuTest::text(empty.msg());
    EXPECT_NE(VimuTest::text(empty.msg()).find("proj/a.mov"), std::string::npos);

    // A temporary request tries each site once whatever its head says; a persistent one
    // keeps even 0.
    EXPECT_EQ(parse(0, 9, "a").errorLimit, 1);
    EXPECT_EQ(parse(1, 0, "a").errorLimit, 0);
    const Durnavel::TaskRequest top = parse(3, 2, "a");
    EXPECT_TRUE(top.persistent && top.toTop);

    // A site key that is no number is refused without quoting it: error texts reach logs.
    const Vimu::Error key = VimuTest::thrown([&] { parse(1, 3, "h?B&skey=s3cr3tKey"); });
    EXPECT_EQ(VimuTest::text(key.msg()), "Site key is not a number");
}

TEST(TaskRequest, TheAgentsOwnSiteByWholeNames)
{
    // "site1" is not "site10", and an empty name matches nothing.
    const Durnavel::TaskRequest request = parse(1, 3, "site10;127.0.0.2:45431;x?site1;;y?", "site1;127.0.0.2:45431");
    std::string names;
    for (const auto& site : request.sites)
        names += std::string(site.name.utf8()) + "@" + site.address.utf8() + " ";
    EXPECT_EQ(names, "site10@site10 @ @y ");
    // Nothing is left out without a local site; all may be, and the request still stands.
    EXPECT_EQ(parse(1, 3, "a;b").sites.size(), 2u);
    EXPECT_TRUE(parse(1, 3, "a;b", "b;a").sites.empty());
}

TEST(TaskRequest, ShortPayloadIsRefused)
{
    const Vimu::Queue::Payload payload("short", 5);
    Vimu::BufOut<128> in(payload);
    EXPECT_VIMU_ERROR(Durnavel::parseTaskRequest(in, 30, Durnavel::LocalSites()), 6106, nullptr);
}

} // namespace
