// Site statistics: the smoothed speeds, the choice of a project's best site (never the
// first of the list), the project key and the report.
#include "transfer/sitestatistics.h"

#include "transfer/taskdef.h"

#include "support/agenttest.h"

using Vimu::String;

namespace {

std::vector<Durnavel::SiteEntry> sites(std::initializer_list<const char*> addresses)
{
    std::vector<Durnavel::SiteEntry> out;
    for (const char* address : addresses)
        out.emplace_back(String(address), String(address), String(), 0);
    return out;
}

void record(Durnavel::SiteStatistics& stats, const char* url, const char* address, int good, int bad)
{
    for (int i = 0; i < good; ++i)
        stats.recordResult(String(url), String(address), String("N") << address, Vimu::Error());
    for (int i = 0; i < bad; ++i)
        stats.recordResult(String(url), String(address), String("N") << address, Vimu::Error(6004));
}

class SiteStatisticsTest : public AgentTest::Fixture {};

TEST_F(SiteStatisticsTest, BestSiteOfAProject)
{
    Durnavel::SiteStatistics stats;
    record(stats, "proj/a.mov", "A", 3, 1);
    record(stats, "/proj/b.mov", "B", 1, 0);
    // The key is the first non-empty component: both urls are of "proj".
    EXPECT_EQ(stats.siteMostBold(String("proj/c.mov"), sites({"A", "B"}), true), 1);
    EXPECT_EQ(stats.siteMostBold(String("proj/c.mov"), sites({"B", "A"}), true), -1);
    EXPECT_EQ(stats.siteMostBold(String("other/c.mov"), sites({"A", "B"}), true), -1);
    // Equal ratios: the earlier one wins; a site without a success is never chosen.
    record(stats, "proj/x", "C", 2, 0);
    record(stats, "proj/x", "D", 0, 2);
    EXPECT_EQ(stats.siteMostBold(String("proj/c.mov"), sites({"D", "C", "B"}), true), 1);
    EXPECT_EQ(stats.siteMostBold(String("proj/c.mov"), sites({"D", "E"}), true), -1);
}

TEST_F(SiteStatisticsTest, SpeedsAndReport)
{
    Durnavel::SiteStatistics stats;
    stats.siteStat(String("A"), 9.9, true);
    stats.siteStat(String("A"), 100, true);
    stats.siteStat(String("A"), 200, true);
    stats.siteStat(String("Z"), 50, false);
    record(stats, "proj/a", "A", 1, 3);
    record(stats, "zed/a", "A", 0, 2);
    record(stats, "proj/a", "Z", 0, 1);
    String report;
    Durnavel::logSiteStatistics(stats, report);
    // 100, then 0.3 x 200 + 0.7 x 100; the failures-only project and site are left out.
    EXPECT_EQ(VimuTest::text(report), "sSite: NA - A. average up/download speeds (0.0 / 130.0) KB/sec\n"
                                      "... project proj. good 1, bad 3. errors 75%\n\n");
}

} // namespace
