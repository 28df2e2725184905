// Vimu::SysInfo: facts about the machine, the operating system, the user and this process.
//
// The storage agent watches its load with cpuNumber, cpuAverageLoad and cpuMyselfTimes;
// the program sends osDescription and osPlatform as client information and puts them in
// crash reports; the network layer names the host with hostName.
//
//     float busy = Vimu::SysInfo::cpuAverageLoad();     // share of all processors since the last call
//     double user, kernel;
//     Vimu::SysInfo::cpuMyselfTimes(user, kernel);      // seconds this process has run
//
// Values come from /proc, sysinfo(2), getrusage(2), uname(2), the user database and
// /etc/os-release. Failures are Vimu::Error values, system failures with the system's code.
#pragma once

#include <vimu/global.h>
#include <vimu/string.h>

#include <cstdint>

namespace Vimu {
namespace SysInfo {

// Logical processors online.
VIMU_EXPORT int cpuNumber();
// Busy share of all processors' time, 0 to 1, over the interval since the previous call
// (the first call: since the process's first look at the counters). When no processor time
// has passed yet the call waits in steps of 10 ms until some has. Callers are served one
// at a time. Throws code 6000 when the counters cannot be read.
VIMU_EXPORT float cpuAverageLoad();
// This process's user and kernel (system) times in seconds; both stay 0 on failure, which
// throws the system error.
VIMU_EXPORT void cpuMyselfTimes(double& user, double& kernel);
// Installed physical memory in bytes.
VIMU_EXPORT std::uint64_t memPhysicalTotal();
// Physical memory available to new work in bytes (free memory and what the system can
// reclaim from its caches without swapping).
VIMU_EXPORT std::uint64_t memPhysicalFree();
// fullyQualified: the host's fully qualified name where the system knows one (the host
// name itself, else its canonical name in /etc/hosts), else the host name; otherwise the
// short host name (up to the first ".").
VIMU_EXPORT String hostName(bool fullyQualified);
// The name of the effective user. A principal name (user@domain) has no meaning here:
// principalName true throws errNotSupported.
VIMU_EXPORT String logonUser(bool principalName);
// A Windows security identifier; there is none here, so it throws errNotSupported.
VIMU_EXPORT String winCurrentUserSID();
// The distribution's name and version with the kernel's, e.g. "Debian GNU/Linux 12
// (bookworm), Linux 6.1.0-18-amd64 x86_64"; built on the first call and kept.
VIMU_EXPORT String osDescription();
// The platform code that this build reports to its server; always 193.
VIMU_EXPORT unsigned int osPlatform();

} // namespace SysInfo
} // namespace Vimu
