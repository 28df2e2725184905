// What Vimu::SysInfo asks of the system (GetSystemInfo, NtQuerySystemInformation,
// GetProcessTimes, GlobalMemoryStatusEx, GetComputerNameExW, GetUserNameW, GetVersionExW):
// /proc, sysinfo(2), getrusage(2), uname(2), the user database and /etc/os-release.
//
// The functions never throw: they return 0 or an errno value (or false), and the caller
// builds its Vimu::Error.
#pragma once

#include <cstdint>
#include <string>

namespace Vimu::Platform {

int processorCount();

// Processor times summed over all processors since boot, in 100 ns units, counted as the
// load formula expects them: kernel time includes idle time. False when /proc/stat cannot
// be read.
struct CpuTimes {
    std::int64_t idle = 0;
    std::int64_t kernel = 0;
    std::int64_t user = 0;
};
bool readCpuTimes(CpuTimes& times);

// This process's user and system time in seconds.
int processTimes(double& user, double& kernel);

int physicalMemoryTotal(std::uint64_t& bytes);
// MemAvailable of /proc/meminfo; free plus buffer memory on kernels without it.
int physicalMemoryAvailable(std::uint64_t& bytes);

int hostName(bool fullyQualified, std::string& out);
// The effective user's login name.
int userName(std::string& out);

// "<PRETTY_NAME of os-release>, <kernel name> <release> <machine>"; only the kernel part
// when os-release is missing.
std::string osDescription();

} // namespace Vimu::Platform
