// Machine, user and process facts, and the processor-time sampler behind the load.
#include <vimu/sysinfo.h>

#include <vimu/error.h>
#include <vimu/sync.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include "platform/sysinfo.h"

#include <memory>
#include <string>

namespace Vimu {

// The processor-time counters of the whole machine, as the load is computed from them.
// One instance serves the process; its lock is held for a whole load measurement.
class CPerfProcs {
public:
    // Reads the current sums into the three fields; false when reading failed.
    virtual bool queryCounters() = 0;
    virtual ~CPerfProcs() = default;
    // False when this system offers no counters to query.
    virtual bool isAvailable() const = 0;

    // Sums over all processors in 100 ns units; kernel time includes idle time.
    std::int64_t idleTime = 0;
    std::int64_t userTime = 0;
    std::int64_t kernelTime = 0;
    RecuSpin lock;
};

namespace {

// The counters of /proc/stat.
class CProcStatPerfProcs : public CPerfProcs {
public:
    CProcStatPerfProcs()
    {
        Platform::CpuTimes probe;
        zAvailable = Platform::readCpuTimes(probe);
        // The baseline; a failed first reading leaves the sums at zero.
        if (zAvailable)
            queryCounters();
    }

    bool queryCounters() override
    {
        Platform::CpuTimes times;
        if (!Platform::readCpuTimes(times))
            return false;
        idleTime = times.idle;
        userTime = times.user;
        kernelTime = times.kernel;
        return true;
    }

    bool isAvailable() const override { return zAvailable; }

private:
    bool zAvailable = false;
};

CPerfProcs* perfProcs()
{
    static const std::unique_ptr<CPerfProcs> sampler = std::make_unique<CProcStatPerfProcs>();
    return sampler.get();
}

// System counters advance by the clock tick of every processor, so an interval with no
// time at all ends within a tick or two; one that lasts this long means the counters are
// frozen (as in some containers) and would otherwise be waited for forever.
constexpr double kLoadPatience = 10.0;

String fromStd(const std::string& text)
{
    return String(text.c_str());
}

} // namespace

namespace SysInfo {

int cpuNumber()
{
    return Platform::processorCount();
}

float cpuAverageLoad()
{
    CPerfProcs* sampler = perfProcs();
    if (!sampler || !sampler->isAvailable())
        throw Error(Error::codeGeneralSystemFailure, "Can not construct query system counters object");
    RecuLocker guard(sampler->lock);
    const std::int64_t idle = sampler->idleTime;
    const std::int64_t user = sampler->userTime;
    const std::int64_t kernel = sampler->kernelTime;
    const Timer patience(kLoadPatience);
    for (;;) {
        if (!sampler->queryCounters())
            throw Error(Error::codeGeneralSystemFailure, "read cpu-time failed");
        const std::int64_t dIdle = sampler->idleTime - idle;
        const std::int64_t dUser = sampler->userTime - user;
        const std::int64_t dKernel = sampler->kernelTime - kernel;
        const std::int64_t busy = (dKernel - dIdle) + dUser;
        const std::int64_t total = dKernel + dUser;
        if (total > 0) {
            // The kernel's idle and iowait counters may step back a little; the share
            // stays a share.
            const double share = static_cast<double>(busy) / static_cast<double>(total);
            return static_cast<float>(share < 0.0 ? 0.0 : share > 1.0 ? 1.0 : share);
        }
        if (patience.expired())
            throw Error(Error::codeGeneralSystemFailure, "read cpu-time failed: the counters do not advance");
        Thread::sleep(Timer(0.01));
    }
}

void cpuMyselfTimes(double& user, double& kernel)
{
    user = 0;
    kernel = 0;
    double u = 0;
    double k = 0;
    if (const int err = Platform::processTimes(u, k))
        throw Error::lastSysErr("SysInfo::cpuMyselfTimes", err);
    user = u;
    kernel = k;
}

std::uint64_t memPhysicalTotal()
{
    std::uint64_t bytes = 0;
    if (const int err = Platform::physicalMemoryTotal(bytes))
        throw Error::lastSysErr("SysInfo::memPhysicalTotal()", err);
    return bytes;
}

std::uint64_t memPhysicalFree()
{
    std::uint64_t bytes = 0;
    if (const int err = Platform::physicalMemoryAvailable(bytes))
        throw Error::lastSysErr("SysInfo::memPhysicalFree()", err);
    return bytes;
}

String hostName(bool fullyQualified)
{
    std::string name;
    if (const int err = Platform::hostName(fullyQualified, name))
        throw Error::lastSysErr(String(), err);
    return fromStd(name);
}

String logonUser(bool principalName)
{
    if (principalName)
        throw errNotSupported("SysInfo::logonUser: user principal names do not exist on this system");
    std::string name;
    if (const int err = Platform::userName(name))
        throw Error::lastSysErr(String(), err);
    return fromStd(name);
}

String winCurrentUserSID()
{
    throw errNotSupported("SysInfo::winCurrentUserSID: security identifiers do not exist on this system");
}

String osDescription()
{
    // Built once; later callers only read it.
    static const String description = fromStd(Platform::osDescription());
    return description;
}

unsigned int osPlatform()
{
    return 193;
}

} // namespace SysInfo
} // namespace Vimu
