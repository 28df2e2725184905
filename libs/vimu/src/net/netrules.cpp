// Host-based access rules: the rule list, its configuration form and the accept-time check.
#include <vimu/netrules.h>

#include <vimu/error.h>

namespace Vimu {

XmlHBAEntry::XmlHBAEntry(xmlContainer* parent, const String& name)
    : xmlStruct(parent, name), from(this, "from"), access(this, "access", String())
{
}

namespace NetParams {

namespace {

[[noreturn]] void throwListFull()
{
    throw errBufferTooSmall("HBA list too large");
}

} // namespace

bool HBAList::accessFromStr(const String& word, int& access)
{
    if (word.isEmpty()) {
        access = accessAny;
        return true;
    }
    const String lower = word.asLower();
    static const struct {
        const char* word;
        int access;
    } kWords[] = {{"deny", accessDeny}, {"plain", accessPlain}, {"ssl", accessSSL}, {"any", accessAny}};
    for (const auto& w : kWords) {
        if (lower == String(w.word)) {
            access = w.access;
            return true;
        }
    }
    return false;
}

HBAList::HBAList(const xmlArray<XmlHBAEntry>& rules)
{
    const int n = rules.xSize();
    for (int i = 0; i < n; ++i) {
        const XmlHBAEntry& rule = rules[i];
        const String& word = rule.access.xGet();
        int access = accessAny;
        if (!accessFromStr(word, access))
            throw Error(Error::codeInvalidArgument, "Invalid access mode") << word << " path: "
                                                                              << *rule.xFullXMLPath();
        const IpAddrMask& mask = rule.from.xGet();
        if (zCount >= maxHBAEntries)
            throwListFull();
        zEntries[zCount].mask = mask;
        zEntries[zCount].access = access;
        ++zCount;
    }
}

void HBAList::addEntry(const IpAddrMask& mask, int access)
{
    if (zCount >= maxHBAEntries)
        throwListFull();
    zEntries[zCount].mask = mask;
    zEntries[zCount].access = access;
    ++zCount;
}

const HBAList::HBAEntry* HBAList::findEntry(const IpAddr& address) const
{
    for (int i = 0; i < zCount; ++i)
        if (zEntries[i].mask.match(address))
            return &zEntries[i];
    return nullptr;
}

int HBAList::permittedAccess(const IpAddr* peer) const
{
    if (zCount == 0)
        return accessAny;
    if (!peer)
        return accessDeny;
    const HBAEntry* rule = findEntry(*peer);
    return rule ? rule->access : accessDeny;
}

} // namespace NetParams

} // namespace Vimu
