// What the agent learns about the storage sites while it works: per project, how many
// attempts at each site succeeded and failed, and per site and direction a smoothed
// transfer speed. Nothing is saved; every start of the agent begins empty.
//
// Its one decision picks the site that has served a task's project best, so that a task
// asks that site alone first instead of every site at once:
//
//     Durnavel::SiteStatistics stats;
//     stats.recordResult("proj/a.mov", "127.0.0.3:45431", "B", Vimu::Error());  // a success
//     stats.siteStat("127.0.0.3:45431", 512.0, true);                          // KB/s
//     int best = stats.siteMostBold("proj/b.mov", task.sites, true);           // -1: none
//
// Every operation holds the statistics' own lock for its whole run, so the managers, the
// run tasks and the control connections call it from their threads as they like.
#pragma once

#include <vimu/error.h>
#include <vimu/string.h>
#include <vimu/sync.h>

#include <map>
#include <utility>
#include <vector>

namespace Durnavel {

struct SiteEntry;

class SiteStatistics {
public:
    struct Counters {
        int good = 0;
        int bad = 0;
    };

    // The project of a task: the first non-empty "/"-separated component of its url.
    static Vimu::String projectKey(const Vimu::String& url);

    // Counts one attempt at the site for the task's project (a failure when the error's code
    // is not 0) and returns the project's counters of that site.
    Counters recordResult(const Vimu::String& url, const Vimu::String& address, const Vimu::String& name,
                          const Vimu::Error& error);
    // A finished transfer's speed in KB/s; below 10 it says nothing and is dropped.
    void siteStat(const Vimu::String& address, double speed, bool download);
    // The index of the site with the best success ratio for the task's project, or -1. The
    // first site of the list is never reported: a task whose best site is its first one asks
    // all of them.
    int siteMostBold(const Vimu::String& url, const std::vector<SiteEntry>& sites, bool download);
    // Appends the per-site report: speeds and the projects each site has served.
    void report(Vimu::String& out) const;

private:
    using SiteCounters = std::map<Vimu::String, Counters>;

    std::map<Vimu::String, SiteCounters> zResults;
    std::map<std::pair<Vimu::String, bool>, double> zSpeeds;
    std::map<Vimu::String, Vimu::String> zNames;
    Vimu::RecuSpin zLock;
};

// The report of the statistics, appended to `out`.
void logSiteStatistics(const SiteStatistics& statistics, Vimu::String& out);

} // namespace Durnavel
