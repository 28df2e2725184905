// Machine, user and process facts from /proc and the C library.
#include "platform/sysinfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A value of os-release: shell-like, in double or single quotes or bare, with backslash
// escapes inside double quotes.
std::string osReleaseValue(const std::string& raw)
{
    if (raw.size() >= 2 && (raw[0] == '"' || raw[0] == '\'') && raw.back() == raw[0]) {
        const char quote = raw[0];
        std::string out;
        for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
            if (quote == '"' && raw[i] == '\\' && i + 2 < raw.size())
                ++i;
            out.push_back(raw[i]);
        }
        return out;
    }
    return raw;
}

std::string prettyName()
{
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in)
            continue;
        std::string line;
        std::string name;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) == 0)
                return osReleaseValue(line.substr(12));
            if (line.rfind("NAME=", 0) == 0)
                name = osReleaseValue(line.substr(5));
        }
        return name;
    }
    return std::string();
}

} // namespace

int processorCount()
{
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

bool readCpuTimes(CpuTimes& times)
{
    std::ifstream in("/proc/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    std::istringstream fields(line);
    std::string label;
    if (!(fields >> label) || label != "cpu")
        return false;
    // user nice system idle iowait irq softirq (guest time is already in user); older
    // kernels stop after idle.
    unsigned long long v[7] = {};
    int count = 0;
    while (count < 7 && fields >> v[count])
        ++count;
    if (count < 4)
        return false;
    const long ticksPerSec = ::sysconf(_SC_CLK_TCK);
    const std::int64_t unit = 10000000 / (ticksPerSec > 0 ? ticksPerSec : 100);
    const std::int64_t user = static_cast<std::int64_t>(v[0] + v[1]);
    const std::int64_t idle = static_cast<std::int64_t>(v[3] + v[4]);
    // Time stolen by a hypervisor (the next field) was neither ours to use nor idle: it
    // counts nowhere.
    const std::int64_t system = static_cast<std::int64_t>(v[2] + v[5] + v[6]);
    times.user = user * unit;
    times.idle = idle * unit;
    times.kernel = (system + idle) * unit;
    return true;
}

int processTimes(double& user, double& kernel)
{
    struct rusage usage;
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return errno;
    user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
    kernel = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
    return 0;
}

int physicalMemoryTotal(std::uint64_t& bytes)
{
    struct sysinfo info;
    if (::sysinfo(&info) != 0)
        return errno;
    bytes = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
    return 0;
}

int physicalMemoryAvailable(std::uint64_t& bytes)
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (in >> key >> kib) {
        std::getline(in, unit);
        if (key == "MemAvailable:") {
            bytes = kib * 1024;
            return 0;
        }
    }
    struct sysinfo info;
    if (::sysinfo(&info) != 0)
        return errno;
    bytes = (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
    return 0;
}

int hostName(bool fullyQualified, std::string& out)
{
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return errno;
    const std::string host(buffer);
    const std::size_t dot = host.find('.');
    if (!fullyQualified) {
        out = host.substr(0, dot);
        return 0;
    }
    out = host;
    if (dot != std::string::npos)
        return 0;
    // No name lookup over the network: the name the local configuration gives the host,
    // as "127.0.1.1 host.example.org host" in /etc/hosts.
    std::ifstream in("/etc/hosts");
    std::string line;
    const std::string wanted = lowered(host);
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string address;
        std::string canonical;
        if (!(fields >> address >> canonical))
            continue;
        if (lowered(canonical).rfind(wanted + ".", 0) != 0)
            continue;
        for (std::string alias; fields >> alias;) {
            if (lowered(alias) == wanted) {
                out = canonical;
                return 0;
            }
        }
    }
    return 0;
}

int userName(std::string& out)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int err = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (err == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (err != 0)
            return err;
        // A user id without an entry in the user database has no name.
        if (!found)
            return ENOENT;
        out = found->pw_name;
        return 0;
    }
}

std::string osDescription()
{
    std::string kernel;
    struct utsname names;
    if (::uname(&names) == 0)
        kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
    else
        kernel = "Linux";
    const std::string distribution = prettyName();
    return distribution.empty() ? kernel : distribution + ", " + kernel;
}

} // namespace Vimu::Platform
