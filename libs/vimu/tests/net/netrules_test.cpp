// Host-based access rules: matching order, the accept-time check and the configuration form.
#include <vimu/netrules.h>
#include <vimu/xmlroot.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <string>

using Vimu::IpAddr;
using Vimu::IpAddrMask;
using Vimu::String;
using Vimu::NetParams::HBAList;
using VimuTest::text;

namespace {

IpAddrMask mask(const char* t) { return IpAddrMask::fromStr(t); }

int permitted(const HBAList& rules, const IpAddr& peer) { return rules.permittedAccess(&peer); }

struct Rules : Vimu::xmlRoot {
    Rules() : hba(this, "hba/host", false) {}
    Vimu::xmlArray<Vimu::XmlHBAEntry> hba;

    // Loads <config><hba>hosts</hba></config> and builds the list from it.
    HBAList load(const std::string& hosts)
    {
        xLoadFromString(String(("<config><hba>" + hosts + "</hba></config>").c_str()));
        return HBAList(hba);
    }
};

std::string host(const char* from, const char* access)
{
    std::string h = "<host>";
    if (from)
        h += std::string("<from>") + from + "</from>";
    if (access)
        h += std::string("<access>") + access + "</access>";
    return h + "</host>";
}

TEST(HBAList, FirstMatchingRuleWins)
{
    HBAList rules;
    EXPECT_EQ(rules.size(), 0);
    EXPECT_EQ(rules.findEntry(IpAddr(10, 1, 2, 3)), nullptr);

    rules.addEntry(mask("10.1.2.3/32"), HBAList::accessSSL);
    rules.addEntry(mask("10.0.0.0/8"), HBAList::accessPlain);
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[1].mask, mask("10.0.0.0/8"));
    EXPECT_EQ(rules.entry(0).access, HBAList::accessSSL);

    const struct {
        IpAddr peer;
        int access; // -1: no rule
    } cases[] = {
        {IpAddr(10, 1, 2, 3, 4000), HBAList::accessSSL},
        {IpAddr(10, 1, 2, 4), HBAList::accessPlain},
        {IpAddr(10, 255, 0, 1), HBAList::accessPlain},
        {IpAddr(11, 0, 0, 1), -1},
    };
    for (const auto& c : cases) {
        const HBAList::HBAEntry* rule = rules.findEntry(c.peer);
        EXPECT_EQ(rule ? rule->access : -1, c.access) << text(c.peer.asStr());
    }
}

TEST(HBAList, DenyRuleOrder)
{
    // Before the wider rule it blocks its peers ...
    HBAList denyFirst;
    denyFirst.addEntry(mask("192.168.5.0/24"), HBAList::accessDeny);
    denyFirst.addEntry(mask("192.168.0.0/16"), HBAList::accessAny);
    EXPECT_EQ(permitted(denyFirst, IpAddr(192, 168, 5, 9)), HBAList::accessDeny);
    EXPECT_EQ(permitted(denyFirst, IpAddr(192, 168, 6, 9)), HBAList::accessAny);

    // ... after it, it changes nothing for them.
    HBAList denyLast;
    denyLast.addEntry(mask("192.168.0.0/16"), HBAList::accessAny);
    denyLast.addEntry(mask("192.168.5.0/24"), HBAList::accessDeny);
    EXPECT_EQ(permitted(denyLast, IpAddr(192, 168, 5, 9)), HBAList::accessAny);
}

TEST(HBAList, PermittedAccessAtAccept)
{
    const IpAddr peer(172, 16, 0, 1, 51000);
    HBAList none;
    // A port without rules restricts nothing.
    EXPECT_EQ(none.permittedAccess(&peer), HBAList::accessAny);
    EXPECT_EQ(none.permittedAccess(nullptr), HBAList::accessAny);

    HBAList rules;
    rules.addEntry(mask("127.0.0.0/8"), HBAList::accessAny);
    // A peer that no rule covers is denied.
    EXPECT_EQ(rules.permittedAccess(&peer), HBAList::accessDeny);
    EXPECT_EQ(permitted(rules, IpAddr(127, 0, 0, 1)), HBAList::accessAny);

    // A peer whose address could not be read is refused, even where 0.0.0.0 would pass.
    HBAList everyone;
    everyone.addEntry(mask("0.0.0.0/0"), HBAList::accessPlain);
    EXPECT_EQ(permitted(everyone, IpAddr()), HBAList::accessPlain);
    EXPECT_EQ(everyone.permittedAccess(nullptr), HBAList::accessDeny);
}

TEST(HBAList, AtMost128Rules)
{
    HBAList rules;
    for (int i = 0; i < HBAList::maxHBAEntries; ++i)
        rules.addEntry(IpAddrMask(IpAddr(10, 0, std::uint8_t(i), 0).ip4(), 24), HBAList::accessPlain);
    EXPECT_EQ(rules.size(), 128);
    const HBAList before = rules;
    EXPECT_VIMU_ERROR(rules.addEntry(mask("11.0.0.0/8"), HBAList::accessAny), 6002, "HBA list too large");
    EXPECT_EQ(rules.size(), 128);
    EXPECT_TRUE(rules == before);
    // Copies are independent values.
    HBAList copy = rules;
    EXPECT_EQ(copy.findEntry(IpAddr(10, 0, 127, 5))->mask, rules[127].mask);
}

TEST(HBAListConfig, AccessWords)
{
    const struct {
        const char* word; // null: no "access" element
        int access;       // -1: refused
    } cases[] = {
        {"deny", 0}, {"plain", 1}, {"ssl", 2}, {"any", 3}, {"ANY", 3}, {"Any", 3},
        {"SSL", 2},  {"", 3},      {nullptr, 3}, {"any ", -1}, {"tls", -1}, {"both", -1},
    };
    for (const auto& c : cases) {
        Rules conf;
        SCOPED_TRACE(c.word ? c.word : "<none>");
        if (c.access < 0) {
            EXPECT_VIMU_ERROR(conf.load(host("10.0.0.0/8", c.word)), 6005, nullptr);
            continue;
        }
        const HBAList list = conf.load(host("10.0.0.0/8", c.word));
        ASSERT_EQ(list.size(), 1) << (c.word ? c.word : "<none>");
        EXPECT_EQ(list[0].access, c.access) << (c.word ? c.word : "<none>");
        EXPECT_EQ(list[0].mask, mask("10.0.0.0/8"));
    }
}

TEST(HBAListConfig, RulesInFileOrder)
{
    Rules conf;
    const HBAList list = conf.load(host("10.1.2.3/32", "deny") + host("10.0.0.0/8", "ssl") + host("0.0.0.0/0", "plain"));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(permitted(list, IpAddr(10, 1, 2, 3)), HBAList::accessDeny);
    EXPECT_EQ(permitted(list, IpAddr(10, 1, 2, 4)), HBAList::accessSSL);
    EXPECT_EQ(permitted(list, IpAddr(8, 8, 8, 8)), HBAList::accessPlain);
}

TEST(HBAListConfig, Errors)
{
    {
        Rules conf;
        try {
            conf.load(host("10.0.0.0/8", "any") + host("10.0.0.0/8", "Bogus"));
            ADD_FAILURE() << "accepted";
        } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), 6005);
            const std::string m = text(e.msg());
            // The word as written, and the rule's path.
            EXPECT_EQ(m.rfind("Invalid access mode", 0), 0u) << m;
            EXPECT_NE(m.find("Bogus"), std::string::npos) << m;
            EXPECT_NE(m.find("path:"), std::string::npos) << m;
            EXPECT_NE(m.find("host[1]"), std::string::npos) << m;
        }
    }
    {
        Rules conf;
        EXPECT_VIMU_ERROR(conf.load(host(nullptr, "any")), 6201, nullptr);
    }
    {
        // A malformed mask fails when the file is read.
        Rules conf;
        EXPECT_VIMU_ERROR(conf.load(host("10.0.0.0/33", "any")), 6203, nullptr);
    }
}

TEST(HBAListConfig, At128RulesTheNextFails)
{
    std::string hosts;
    for (int i = 0; i < 128; ++i)
        hosts += host(("10.0." + std::to_string(i) + ".0/24").c_str(), "plain");
    Rules conf;
    EXPECT_EQ(conf.load(hosts).size(), 128);
    hosts += host("11.0.0.0/8", "any");
    EXPECT_VIMU_ERROR(conf.load(hosts), 6002, "HBA list too large");
}

} // namespace
