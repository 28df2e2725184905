// IPv4 addresses and masks, their texts, and name resolution with and without the cache.
// Only numeric addresses and names of /etc/hosts (localhost) are resolved: no DNS.
#include <vimu/netaddr.h>
#include <vimu/sync.h>
#include <vimu/vimu.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>

using Vimu::Error;
using Vimu::IpAddr;
using Vimu::IpAddrMask;
using Vimu::String;
using Vimu::Timer;
using VimuTest::text;

namespace {

std::string str(const String& s) { return text(s); }

// ---- Values and texts ----

TEST(IpAddr, ValuesAndLayout)
{
    const IpAddr a(10, 0, 0, 7, 80);
    EXPECT_EQ(str(a.asStr()), "10.0.0.7:80");
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[3], 7);
    // Network byte order: the first octet is the first byte in memory.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&a);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 7);
    EXPECT_EQ(IpAddr(a.ip4(), 80), a);
    EXPECT_NE(IpAddr(a.ip4(), 81), a);

    EXPECT_EQ(str(IpAddr().asStr()), "0.0.0.0:0");
    EXPECT_EQ(IpAddr(IpAddr::Any, 1), IpAddr(0, 0, 0, 0, 1));
    EXPECT_EQ(IpAddr(IpAddr::Loopback, 5000), IpAddr(127, 0, 0, 1, 5000));
    EXPECT_EQ(str(IpAddr(IpAddr::Broadcast).asStr()), "255.255.255.255:0");

    IpAddr b;
    b.ip4() = a.ip4();
    b.port() = 65535;
    EXPECT_EQ(str(b.asStr()), "10.0.0.7:65535");
    EXPECT_EQ(IpAddr::ntoh(std::uint16_t(0x1234)), 0x3412);
    EXPECT_EQ(IpAddr::ntoh(std::uint32_t(0x11223344)), 0x44332211u);

    // A strict order for map keys: address word first, then port.
    EXPECT_TRUE(IpAddr(a.ip4(), 1) < IpAddr(a.ip4(), 2));
    EXPECT_FALSE(IpAddr(a.ip4(), 2) < IpAddr(a.ip4(), 1));
    EXPECT_FALSE(a < a);
}

TEST(IpAddr, ComposeAndSplit)
{
    EXPECT_EQ(str(IpAddr::composeAddrStr("h", 65535)), "h:65535");
    EXPECT_EQ(str(IpAddr::composeAddrStr("files.example", 0)), "files.example:0");
    // Never cut down to 16 bits.
    EXPECT_VIMU_ERROR(IpAddr::composeAddrStr("h", 65536), 6005, nullptr);
    EXPECT_VIMU_ERROR(IpAddr::composeAddrStr("h", -1), 6005, nullptr);
    EXPECT_VIMU_ERROR(IpAddr::checkPort(70000), 6005, "Invalid address port 70000");
    EXPECT_EQ(IpAddr::checkPort(443), 443);

    int port = -1;
    EXPECT_EQ(str(IpAddr::splitAddrStr("files.example:5000", &port)), "files.example");
    EXPECT_EQ(port, 5000);
    // The range is not the splitter's business.
    EXPECT_EQ(str(IpAddr::splitAddrStr("h:99999", &port)), "h");
    EXPECT_EQ(port, 99999);
    EXPECT_EQ(str(IpAddr::splitAddrStr("h:x")), "h");
    EXPECT_VIMU_ERROR(IpAddr::splitAddrStr("h:x", &port), 6005, nullptr);
    for (const char* bad : {"a:b:c", "a", ""})
        EXPECT_VIMU_ERROR(IpAddr::splitAddrStr(bad), 6005, nullptr);
    try {
        IpAddr::splitAddrStr("a:b:c");
    } catch (const Error& e) {
        EXPECT_NE(str(e.msg()).find("Invalid address string"), std::string::npos);
        EXPECT_NE(str(e.msg()).find("a:b:c"), std::string::npos);
    }
}

// ---- Masks ----

TEST(IpAddrMask, Texts)
{
    const struct {
        const char* text;
        const char* address; // null: refused with 6005
        int bits;
    } cases[] = {
        {"192.168.1.0/24", "192.168.1.0", 24},
        {"0.0.0.0/0", "0.0.0.0", 0},
        {"10.0.0.0/8", "10.0.0.0", 8},
        {"10.0.16.0/20", "10.0.16.0", 20},
        {"255.255.255.255/32", "255.255.255.255", 32},
        {"10.0.0.0/x", nullptr, 0},
        {"1.2.3.4/33", nullptr, 0},
        {"1.2.3.4/-1", nullptr, 0},
        {"1.2.3/8", nullptr, 0},
        {"1.2.3.4.5/8", nullptr, 0},
        {"1.2.3.256/8", nullptr, 0},
        {"1.2.-3.4/8", nullptr, 0},
        {"1.2.x.4/8", nullptr, 0},
        {"1.2.3.4", nullptr, 0},
        {"1.2.3.4/8/8", nullptr, 0},
        {"/8", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.address) {
            EXPECT_VIMU_ERROR(IpAddrMask::fromStr(c.text), 6005, nullptr);
            continue;
        }
        const IpAddrMask m = IpAddrMask::fromStr(c.text);
        EXPECT_EQ(str(m.addr().asStr()), std::string(c.address) + ":0") << c.text;
        EXPECT_EQ(m.maskBits(), c.bits) << c.text;
        EXPECT_EQ(str(m.asStr()), c.text);
    }
}

// Blanks around a number are allowed as the number readers allow them; the text named in
// an error is the part that failed.
TEST(IpAddrMask, PartsAreReadWhereTheyStand)
{
    for (const char* text : {" 1.2.3.4/ 24", "1.2.3.4 /24", "1. 2.3.4/24"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(str(IpAddrMask::fromStr(text).asStr()), "1.2.3.4/24");
    }
    EXPECT_VIMU_ERROR(IpAddrMask::fromStr("1.2.3.\xc3\xa9/24"), 6005, "Invalid ip address: 1.2.3.\xc3\xa9");
    EXPECT_VIMU_ERROR(IpAddrMask::fromStr("1.2.3.4/\xc3\xa9"), 6005, "invalid mask: \xc3\xa9");
    EXPECT_VIMU_ERROR(IpAddrMask::fromStr("1.2.3/8"), 6005, "Invalid ip address: 1.2.3");
}

TEST(IpAddrMask, MaskAndMatch)
{
    EXPECT_EQ(IpAddrMask::fromStr("1.2.3.4/24").mask(), IpAddr(255, 255, 255, 0).ip4());
    EXPECT_EQ(IpAddrMask::fromStr("1.2.3.4/20").mask(), IpAddr(255, 255, 240, 0).ip4());
    EXPECT_EQ(IpAddrMask::fromStr("1.2.3.4/32").mask(), 0xFFFFFFFFu);
    EXPECT_EQ(IpAddrMask::fromStr("1.2.3.4/0").mask(), 0u);

    const struct {
        const char* mask;
        IpAddr address;
        bool match;
    } cases[] = {
        {"192.168.1.0/24", IpAddr(192, 168, 1, 77), true},
        {"192.168.1.0/24", IpAddr(192, 168, 2, 1), false},
        // The width really decides: 20 bits, not a whole-octet rounding.
        {"10.0.16.0/20", IpAddr(10, 0, 31, 255), true},
        {"10.0.16.0/20", IpAddr(10, 0, 32, 0), false},
        {"10.0.16.0/20", IpAddr(10, 0, 15, 255), false},
        // Host bits of the rule's own address do not matter.
        {"10.0.17.9/20", IpAddr(10, 0, 16, 1), true},
        {"10.0.0.0/8", IpAddr(10, 1, 2, 3, 999), true},
        {"10.1.2.3/32", IpAddr(10, 1, 2, 3), true},
        {"10.1.2.3/32", IpAddr(10, 1, 2, 4), false},
        {"0.0.0.0/0", IpAddr(255, 1, 2, 3), true},
        {"0.0.0.0/0", IpAddr(), true},
        {"128.0.0.0/1", IpAddr(127, 255, 255, 255), false},
        {"128.0.0.0/1", IpAddr(200, 0, 0, 1), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IpAddrMask::fromStr(c.mask).match(c.address), c.match)
            << c.mask << " " << str(c.address.asStr());
}

TEST(IpAddrMask, Netmask)
{
    const struct {
        std::uint32_t netmask;
        int bits; // -1: refused
    } cases[] = {
        {0xFFFFFF00u, 24}, {0u, 0}, {0xFFFFFFFFu, 32}, {0x80000000u, 1}, {0xFFFFF000u, 20},
        {0xFF00FF00u, -1}, {0x7FFFFFFFu, -1}, {0x000000FFu, -1}, {0xFFFFFFFEu, 31},
    };
    for (const auto& c : cases) {
        IpAddrMask m = IpAddrMask::fromStr("10.0.0.0/8");
        if (c.bits < 0) {
            EXPECT_VIMU_ERROR(m.setMask(c.netmask), 6005, nullptr);
            EXPECT_EQ(m.maskBits(), 8) << "unchanged after a refusal";
            continue;
        }
        m.setMask(c.netmask);
        EXPECT_EQ(m.maskBits(), c.bits) << std::hex << c.netmask;
    }
    IpAddrMask m;
    EXPECT_VIMU_ERROR(m.setMask(0xFF00FF00u), 6005, "invalid mask: ff00ff00");
}

// ---- Uncached lookups ----

TEST(DirectLookup, NumericAndHostsFile)
{
    std::vector<IpAddr> r = IpAddr::directDNSLookup("10.0.0.1:80");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], IpAddr(10, 0, 0, 1, 80));

    r = IpAddr::directDNSLookup("localhost:5000");
    ASSERT_FALSE(r.empty());
    EXPECT_NE(std::find(r.begin(), r.end(), IpAddr(127, 0, 0, 1, 5000)), r.end());
    for (std::size_t i = 0; i < r.size(); ++i)
        for (std::size_t j = i + 1; j < r.size(); ++j)
            EXPECT_NE(r[i], r[j]) << "listed twice: " << str(r[i].asStr());
}

TEST(DirectLookup, Failures)
{
    EXPECT_VIMU_ERROR(IpAddr::directDNSLookup("localhost"), 6104, "doForwardDNSLookup : localhost");
    // 0.0.0.0 is never an answer.
    EXPECT_VIMU_ERROR(IpAddr::directDNSLookup("0.0.0.0:80"), 6105, "doForwardDNSLookup : 0.0.0.0:80");
    // The resolver refuses an unknown service before it would look for the host.
    EXPECT_VIMU_ERROR(IpAddr::directDNSLookup("127.0.0.1:no-such-service-here"), 6105, nullptr);
    // A port number the resolver would cut down to 16 bits is refused instead.
    for (const char* bad : {"127.0.0.1:70000", "127.0.0.1:-1", "localhost:99999999999"})
        EXPECT_VIMU_ERROR(IpAddr::directDNSLookup(bad), 6005, nullptr);
    EXPECT_EQ(IpAddr::directDNSLookup("127.0.0.1:65535")[0], IpAddr(127, 0, 0, 1, 65535));
    // Service names resolve like their numbers.
    EXPECT_EQ(IpAddr::directDNSLookup("127.0.0.1:http")[0], IpAddr(127, 0, 0, 1, 80));
}

TEST(IpAddr, LoopbackIsLocal)
{
    EXPECT_TRUE(IpAddr(127, 0, 0, 1).isLocal());
    EXPECT_TRUE(IpAddr(127, 9, 8, 7, 80).isLocal());
}

// ---- The cache ----

// A lookup that the test controls: it counts its calls, can be held until released, and
// answers from a script.
struct FakeResolver {
    static inline std::atomic<int> calls{0};
    static inline std::atomic<bool> fail{false};
    static inline std::atomic<int> lastOctet{1};
    static inline Vimu::SyncEvent gate{true};

    static void reset()
    {
        calls = 0;
        fail = false;
        lastOctet = 1;
        gate.set();
    }
    static std::vector<IpAddr> lookup(const String& address)
    {
        ++calls;
        gate.wait(Timer(30.0));
        if (fail)
            throw Vimu::errNetHostNotFound("fake failure") << address;
        int port = 0;
        IpAddr::splitAddrStr(address, &port);
        return {IpAddr(10, 9, 9, std::uint8_t(lastOctet.load()), std::uint16_t(port))};
    }
};

class AddressCacheTest : public ::testing::Test {
protected:
    void SetUp() override { FakeResolver::reset(); }
    void TearDown() override { FakeResolver::reset(); }

    // Waits (generously) until the fake has been called `n` times.
    static bool waitCalls(int n)
    {
        for (int i = 0; i < 1000 && FakeResolver::calls < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return FakeResolver::calls >= n;
    }
};

TEST_F(AddressCacheTest, CachesAndRemembersNames)
{
    Vimu::AddressCache cache(600.0, 180.0, &FakeResolver::lookup);
    EXPECT_EQ(cache.forwradResolve("files.example:5000", Timer(10.0)), IpAddr(10, 9, 9, 1, 5000));
    EXPECT_EQ(FakeResolver::calls, 1);
    // From memory: even an expired timer gets the cached answer, and no new lookup runs.
    EXPECT_EQ(cache.forwradResolve("files.example:5000", Timer(0.0)), IpAddr(10, 9, 9, 1, 5000));
    EXPECT_EQ(FakeResolver::calls, 1);
    // The text is the key exactly as given.
    cache.forwradResolve("FILES.example:5000", Timer(10.0));
    EXPECT_EQ(FakeResolver::calls, 2);

    EXPECT_EQ(str(cache.reverseResolve(IpAddr(10, 9, 9, 1, 5000))), "FILES.example:5000");
    EXPECT_EQ(str(cache.reverseResolve(IpAddr(10, 9, 9, 1, 5001))), "10.9.9.1:5001");
    EXPECT_VIMU_ERROR(cache.forwradResolve("files.example", Timer(10.0)), 6104, "doForwardDNSLookup : files.example");
    EXPECT_EQ(FakeResolver::calls, 2);
}

TEST_F(AddressCacheTest, ZeroTimerTimesOutAndLaterCallersGetTheStoredAnswer)
{
    Vimu::AddressCache cache(600.0, 180.0, &FakeResolver::lookup);
    FakeResolver::gate.reset();
    EXPECT_VIMU_ERROR(cache.forwradResolve("slow.example:80", Timer(0.0)), 6105, " Resolve timeout");

    // Callers asking meanwhile wait for the same resolver thread.
    auto first = std::async(std::launch::async, [&] { return cache.forwradResolve("slow.example:80", Timer(30.0)); });
    auto second = std::async(std::launch::async, [&] { return cache.forwradResolve("slow.example:80", Timer(30.0)); });
    ASSERT_TRUE(waitCalls(1));
    FakeResolver::gate.set();
    EXPECT_EQ(first.get(), IpAddr(10, 9, 9, 1, 80));
    EXPECT_EQ(second.get(), IpAddr(10, 9, 9, 1, 80));
    EXPECT_EQ(cache.forwradResolve("slow.example:80", Timer(0.0)), IpAddr(10, 9, 9, 1, 80));
    EXPECT_EQ(FakeResolver::calls, 1);
}

TEST_F(AddressCacheTest, RepeatedFailuresAreBlacklisted)
{
    Vimu::AddressCache cache(600.0, 180.0, &FakeResolver::lookup);
    FakeResolver::fail = true;
    for (int i = 1; i <= 3; ++i)
        EXPECT_VIMU_ERROR(cache.forwradResolve("bad.example:1", Timer(10.0)), 6105,
                          "fake failure : bad.example:1 : (Resolve failed)");
    EXPECT_EQ(FakeResolver::calls, 3);
    // Refused at once, even on a zero timer and even though the name would resolve now.
    FakeResolver::fail = false;
    try {
        cache.forwradResolve("bad.example:1", Timer(0.0));
        ADD_FAILURE() << "not blacklisted";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6105);
        const std::string m = str(e.msg());
        // The seconds left, with one decimal.
        EXPECT_TRUE(std::regex_match(m, std::regex(R"(fake failure : bad\.example:1 : \(In black list for 1[78][0-9]\.[0-9] sec\))")))
            << m;
    }
    EXPECT_EQ(FakeResolver::calls, 3);
    // Other names are not affected.
    EXPECT_EQ(cache.forwradResolve("good.example:1", Timer(10.0)), IpAddr(10, 9, 9, 1, 1));
}

TEST_F(AddressCacheTest, BlacklistEndsAndSuccessResetsTheCount)
{
    // A window of 0 s: the blacklist has always passed, so every call tries again.
    Vimu::AddressCache cache(600.0, 0.0, &FakeResolver::lookup);
    FakeResolver::fail = true;
    for (int i = 1; i <= 4; ++i)
        EXPECT_VIMU_ERROR(cache.forwradResolve("flaky.example:1", Timer(10.0)), 6105,
                          "fake failure : flaky.example:1 : (Resolve failed)");
    FakeResolver::fail = false;
    EXPECT_EQ(cache.forwradResolve("flaky.example:1", Timer(10.0)), IpAddr(10, 9, 9, 1, 1));
    EXPECT_EQ(FakeResolver::calls, 5);
}

TEST_F(AddressCacheTest, OldAnswersAreRefreshedInTheBackground)
{
    // Every answer counts as old at once.
    Vimu::AddressCache cache(0.0, 180.0, &FakeResolver::lookup);
    EXPECT_EQ(cache.forwradResolve("moving.example:7", Timer(10.0)), IpAddr(10, 9, 9, 1, 7));

    // The refresh runs behind the caller, who gets the old answer without waiting.
    FakeResolver::gate.reset();
    FakeResolver::lastOctet = 2;
    EXPECT_EQ(cache.forwradResolve("moving.example:7", Timer(0.0)), IpAddr(10, 9, 9, 1, 7));
    ASSERT_TRUE(waitCalls(2));
    // While that refresh runs no second one starts.
    EXPECT_EQ(cache.forwradResolve("moving.example:7", Timer(0.0)), IpAddr(10, 9, 9, 1, 7));
    EXPECT_EQ(FakeResolver::calls, 2);
    FakeResolver::gate.set();

    IpAddr seen;
    for (int i = 0; i < 1000 && seen != IpAddr(10, 9, 9, 2, 7); ++i) {
        seen = cache.forwradResolve("moving.example:7", Timer(0.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, IpAddr(10, 9, 9, 2, 7));
    EXPECT_EQ(str(cache.reverseResolve(IpAddr(10, 9, 9, 2, 7))), "moving.example:7");
}

TEST_F(AddressCacheTest, FailedRefreshKeepsTheOldAnswer)
{
    Vimu::AddressCache cache(0.0, 180.0, &FakeResolver::lookup);
    EXPECT_EQ(cache.forwradResolve("steady.example:7", Timer(10.0)), IpAddr(10, 9, 9, 1, 7));
    FakeResolver::fail = true;
    // Each call may start a refresh; all of them fail, and the old answer stays.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(cache.forwradResolve("steady.example:7", Timer(0.0)), IpAddr(10, 9, 9, 1, 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(FakeResolver::calls, 2);
}

TEST_F(AddressCacheTest, ShutdownWithARunningResolverDoesNotDeadlock)
{
    auto* cache = new Vimu::AddressCache(600.0, 180.0, &FakeResolver::lookup);
    FakeResolver::gate.reset();
    EXPECT_VIMU_ERROR(cache->forwradResolve("hung.example:80", Timer(0.0)), 6105, " Resolve timeout");
    ASSERT_TRUE(waitCalls(1));

    // The destructor waits for the resolver, and the resolver needs the cache's lock to
    // finish: the wait must happen with the lock released.
    auto done = std::async(std::launch::async, [cache] { delete cache; });
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    FakeResolver::gate.set();
    // Well inside the destructor's own 10 s limit for a resolver.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(8)), std::future_status::ready);
    done.get();
}

// ---- The process's cache ----

TEST(ProcessCache, NeedsTheLibrary)
{
    EXPECT_VIMU_ERROR(IpAddr::forwardDNSLookup("127.0.0.1:80", Timer(1.0)), 6007, "Vimu was not initialized");
    EXPECT_VIMU_ERROR(IpAddr(127, 0, 0, 1, 80).reverseDNSLookup(), 6007, "Vimu was not initialized");
}

TEST(ProcessCache, ResolvesNumericAndLocalhost)
{
    Vimu::init();
    EXPECT_EQ(IpAddr::forwardDNSLookup("10.0.0.1:80", Timer(10.0)), IpAddr(10, 0, 0, 1, 80));
    EXPECT_EQ(IpAddr::forwardDNSLookup("localhost:5000", Timer(10.0)), IpAddr(127, 0, 0, 1, 5000));
    EXPECT_EQ(str(IpAddr(127, 0, 0, 1, 5000).reverseDNSLookup()), "localhost:5000");
    EXPECT_EQ(str(IpAddr(127, 0, 0, 1, 5001).reverseDNSLookup()), "127.0.0.1:5001");
    EXPECT_VIMU_ERROR(IpAddr::forwardDNSLookup("localhost", Timer(10.0)), 6104, nullptr);
    EXPECT_VIMU_ERROR(IpAddr::forwardDNSLookup("0.0.0.0:80", Timer(10.0)), 6105,
                      "doForwardDNSLookup : 0.0.0.0:80 : (Resolve failed)");
    Vimu::done();
    // Shut-down takes the cache with it.
    EXPECT_VIMU_ERROR(IpAddr::forwardDNSLookup("10.0.0.1:80", Timer(1.0)), 6007, nullptr);
}

} // namespace
