#include "transfer/sitestatistics.h"

#include "transfer/storagepath.h"
#include "transfer/taskdef.h"

#include <vimu/log.h>

namespace Durnavel {

using Vimu::String;

String SiteStatistics::projectKey(const String& url) { return expandUrlTemplate(url, String("$(url[0])")); }

SiteStatistics::Counters SiteStatistics::recordResult(const String& url, const String& address, const String& name,
                                                      const Vimu::Error& error)
{
    const String key = projectKey(url);
    Vimu::RecuLocker hold(zLock);
    Counters& counters = zResults[key][address];
    if (error.code() != 0)
        ++counters.bad;
    else
        ++counters.good;
    zNames[address] = name;
    return counters;
}

void SiteStatistics::siteStat(const String& address, double speed, bool download)
{
    if (speed < 10)
        return;
    Vimu::RecuLocker hold(zLock);
    double& stored = zSpeeds[{address, download}];
    stored = stored == 0 ? speed : speed - (speed - stored) * 0.7;
    Vimu::printDebug(3, String("siteStat : siteSpeed <%1>. %2 KB/Sec").a(address).a(stored, ".6g"));
}

int SiteStatistics::siteMostBold(const String& url, const std::vector<SiteEntry>& sites, bool download)
{
    const String key = projectKey(url);
    Vimu::RecuLocker hold(zLock);
    const auto project = zResults.find(key);
    if (project != zResults.end()) {
        double best = 0;
        int chosen = -1;
        String address;
        Counters counters;
        double speed = -1;
        for (std::size_t i = 0; i < sites.size(); ++i) {
            const auto site = project->second.find(sites[i].address);
            if (site == project->second.end())
                continue;
            const int total = site->second.good + site->second.bad;
            const double ratio = total == 0 ? 0.0 : static_cast<double>(site->second.good) / total;
            if (ratio <= best)
                continue;
            best = ratio;
            chosen = static_cast<int>(i);
            address = sites[i].address;
            counters = site->second;
            const auto known = zSpeeds.find({address, download});
            speed = known == zSpeeds.end() ? -1.0 : known->second;
        }
        if (chosen > 0) {
            Vimu::printDebug(4, String("... siteMostBold for prj:%1 FOUND: <%2>. [good:%3 / bad: %4, speed: %5 KB/Sec]")
                                    .a(key)
                                    .a(address)
                                    .a(counters.good)
                                    .a(counters.bad)
                                    .a(speed, ".6g"));
            return chosen;
        }
    }
    Vimu::printDebug(4, String("... siteMostBold for prj:%1 -> NOT_FOUND").a(key));
    return -1;
}

void SiteStatistics::report(String& out) const
{
    struct Site {
        std::map<String, Counters> projects;
        double up = 0;
        double down = 0;
    };
    Vimu::RecuLocker hold(zLock);
    std::map<String, Site> sites;
    for (const auto& [project, counters] : zResults)
        for (const auto& [address, pair] : counters)
            sites[address].projects[project] = pair;
    for (const auto& [key, speed] : zSpeeds) {
        const auto site = sites.find(key.first);
        if (site != sites.end())
            (key.second ? site->second.down : site->second.up) = speed;
    }
    for (const auto& [address, site] : sites) {
        bool served = false;
        for (const auto& [project, counters] : site.projects)
            served = served || counters.good > 0;
        if (!served)
            continue;
        const auto name = zNames.find(address);
        String label = address;
        if (name != zNames.end())
            label = String("%1 - %2").a(name->second).a(address);
        out << String("sSite: %1. average up/download speeds (%2 / %3) KB/sec\n").a(label).a(site.up, ".1f").a(site.down, ".1f");
        for (const auto& [project, counters] : site.projects) {
            if (counters.good <= 0)
                continue;
            const float errors = static_cast<float>(counters.bad) * 100.0f / static_cast<float>(counters.good + counters.bad);
            out << String("... project %1. good %2, bad %3. errors %4%\n")
                       .a(project)
                       .a(counters.good)
                       .a(counters.bad)
                       .a(static_cast<double>(errors), ".0f");
        }
        out << "\n";
    }
}

void logSiteStatistics(const SiteStatistics& statistics, String& out) { statistics.report(out); }

} // namespace Durnavel
