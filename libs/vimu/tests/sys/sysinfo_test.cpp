// Machine, user and process facts, checked against what the system itself reports.
#include <vimu/error.h>
#include <vimu/sysinfo.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace SysInfo = Vimu::SysInfo;
using VimuTest::text;

namespace {

constexpr int kNotSupported = 6012;

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// Spends processor time in this process until getrusage has counted some.
void burnUserTime()
{
    rusage start{};
    ::getrusage(RUSAGE_SELF, &start);
    volatile unsigned long sink = 0;
    for (;;) {
        for (int i = 0; i < 1000000; ++i)
            sink = sink + static_cast<unsigned long>(i);
        rusage now{};
        ::getrusage(RUSAGE_SELF, &now);
        if (seconds(now.ru_utime) > seconds(start.ru_utime))
            return;
    }
}

} // namespace

TEST(SysInfo, Processors)
{
    EXPECT_EQ(SysInfo::cpuNumber(), static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GT(SysInfo::cpuNumber(), 0);

    // Two calls in a row: the second waits until some processor time has passed.
    for (int i = 0; i < 3; ++i) {
        const float load = SysInfo::cpuAverageLoad();
        EXPECT_GE(load, 0.0f);
        EXPECT_LE(load, 1.0f);
    }

    // Callers are served one at a time, each with a share.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&good] {
            const float load = SysInfo::cpuAverageLoad();
            if (load >= 0.0f && load <= 1.0f)
                ++good;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 4);
}

TEST(SysInfo, ProcessTimesUserFirst)
{
    burnUserTime();
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    double user = -1;
    double kernel = -1;
    SysInfo::cpuMyselfTimes(user, kernel);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_GT(user, 0.0);
    EXPECT_GE(user, seconds(before.ru_utime) - 1e-6);
    EXPECT_LE(user, seconds(after.ru_utime) + 1e-6);
    EXPECT_GE(kernel, seconds(before.ru_stime) - 1e-6);
    EXPECT_LE(kernel, seconds(after.ru_stime) + 1e-6);
}

TEST(SysInfo, Memory)
{
    struct sysinfo info{};
    ASSERT_EQ(::sysinfo(&info), 0);
    const std::uint64_t total = SysInfo::memPhysicalTotal();
    EXPECT_EQ(total, static_cast<std::uint64_t>(info.totalram) * info.mem_unit);
    const std::uint64_t available = SysInfo::memPhysicalFree();
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);
}

TEST(SysInfo, HostAndUser)
{
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string name(host);
    const std::string shortName = name.substr(0, name.find('.'));
    EXPECT_EQ(text(SysInfo::hostName(false)), shortName);
    const std::string full = text(SysInfo::hostName(true));
    EXPECT_EQ(full.substr(0, shortName.size()), shortName);
    EXPECT_TRUE(full.size() == shortName.size() || full[shortName.size()] == '.') << full;

    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(text(SysInfo::logonUser(false)), user->pw_name);

    // Windows account forms have no meaning here.
    EXPECT_VIMU_ERROR(SysInfo::logonUser(true), kNotSupported, nullptr);
    EXPECT_VIMU_ERROR(SysInfo::winCurrentUserSID(), kNotSupported, nullptr);
}

TEST(SysInfo, OperatingSystem)
{
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = text(SysInfo::osDescription()); });
    for (std::thread& t : threads)
        t.join();
    const std::string description = seen[0];
    EXPECT_NE(description.find(names.release), std::string::npos) << description;
    for (const std::string& s : seen)
        EXPECT_EQ(s, description);
    EXPECT_EQ(text(SysInfo::osDescription()), description);

    EXPECT_EQ(SysInfo::osPlatform(), 193u);
}
