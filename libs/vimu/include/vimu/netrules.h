// Host-based access rules of a listening port: per peer address, whether an accepted
// connection may talk plain TCP, TLS, both, or not at all.
//
// The rules are an ordered list; the first rule whose address mask covers the peer decides.
// They come from the configuration (an "hba" element with one "host" element per rule,
// read through XmlHBAEntry records) or from code:
//
//     <hba>
//         <host><from>10.0.0.0/8</from><access>ssl</access></host>
//         <host><from>0.0.0.0/0</from><access>deny</access></host>
//     </hba>
//
//     Vimu::NetParams::HBAList rules;
//     rules.addEntry(Vimu::IpAddrMask::fromStr("127.0.0.0/8"), HBAList::accessAny);
//     int permitted = rules.permittedAccess(&peer);    // at accept time
//
// A port with no rules restricts nothing; a port with rules refuses every peer that no
// rule covers, and every peer whose address could not be read.
#pragma once

#include <vimu/global.h>
#include <vimu/netaddr.h>
#include <vimu/string.h>
#include <vimu/xmlarray.h>
#include <vimu/xmltree.h>
#include <vimu/xmlvalue.h>

namespace Vimu {

// One rule as the configuration holds it: "from" (an address mask, "10.0.0.0/8"; it has
// no default, so a rule without it fails to load) and "access" ("deny", "plain", "ssl",
// "any" in any case; empty or absent means "any").
class VIMU_EXPORT XmlHBAEntry : public xmlStruct {
public:
    XmlHBAEntry(xmlContainer* parent, const String& name);
    XmlHBAEntry& operator=(const XmlHBAEntry& other) = default;

    xmlIpAddrMask from;
    xmlString access;
};

namespace NetParams {

class VIMU_EXPORT HBAList {
public:
    // The access word: a bit set of the permitted transports.
    enum Access : int { accessDeny = 0, accessPlain = 1, accessSSL = 2, accessAny = 3 };

    struct HBAEntry {
        IpAddrMask mask;
        int access = accessDeny;

        bool operator==(const HBAEntry&) const = default;
    };

    static constexpr int maxHBAEntries = 128;

    // No rules.
    HBAList() noexcept = default;
    // The rules of a configuration array, in its order. Fails (and no list is made) on an
    // empty slot (errObjectIsClosed), an unknown access word (6005 "Invalid access mode"
    // with the word and the element's path), a rule without "from" (6201) and the 129th
    // rule (errBufferTooSmall "HBA list too large").
    explicit HBAList(const xmlArray<XmlHBAEntry>& rules);

    // Appends a rule; errBufferTooSmall "HBA list too large" (list unchanged) when full.
    void addEntry(const IpAddrMask& mask, int access);
    // The first rule, in list order, whose mask covers the address; null when none does.
    const HBAEntry* findEntry(const IpAddr& address) const;
    // What a peer may use on a port with these rules: accessAny when there are no rules;
    // otherwise the access of the first rule covering `peer`, and accessDeny when no rule
    // does or when the peer's address is not known (null), which must never pass for
    // 0.0.0.0.
    int permittedAccess(const IpAddr* peer) const;

    int size() const noexcept { return zCount; }
    // No range check: callers keep the index below size().
    const HBAEntry& entry(int index) const noexcept { return zEntries[index]; }
    const HBAEntry& operator[](int index) const noexcept { return zEntries[index]; }

    // The access word of a configuration text ("deny", "plain", "ssl", "any", any case;
    // null or empty means accessAny); false for any other text.
    static bool accessFromStr(const String& word, int& access);

    bool operator==(const HBAList&) const = default;

private:
    // Slots from zCount on stay zero.
    HBAEntry zEntries[maxHBAEntries]{};
    int zCount = 0;
};

} // namespace NetParams

} // namespace Vimu
