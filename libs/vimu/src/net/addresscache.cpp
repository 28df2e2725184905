// The process's address cache: cached forward lookups on resolver threads, background
// refresh, a blacklist for names that keep failing, and reverse lookups from memory.
//
// The maps, their lock and the closing flag live in a counted Core that every resolver
// thread holds too. A resolver's body works only on its own copies of that reference and
// of its address text, so a resolver thread that outlives its cache (a slow system
// resolver at shut-down) still touches nothing that is gone, and stores nothing.
#include <vimu/netaddr.h>

#include <vimu/error.h>
#include <vimu/sync.h>
#include <vimu/thread.h>

#include "core/vimu_p.h"

#include <map>

namespace Vimu {

namespace {

enum HostStatus : int { Unresolved = 0, Failed = 1, Resolved = 2 };

// Failures in a row that put a name on the blacklist.
constexpr std::uint32_t kBlacklistFailures = 3;
// How long a resolver's destructor waits for its body before leaving it to run on its own.
constexpr double kResolverJoinWait = 10.0;

} // namespace

class AddressCache::Resolver : public Thread {
public:
    Resolver(const Ref<Core>& core, const String& address);
    ~Resolver() override;

private:
    int main() override;
    static void resolve(const Ref<Core>& core, const String& address);

    Ref<Core> zCore;
    String zAddress;
    SyncEvent zTaken{false};
};

struct AddressCache::Core {
    // One per address text ever looked up; never removed while the cache lives.
    struct HostEntry {
        // Age of the last stored outcome.
        Timer stamp;
        int lastStatus = Unresolved;
        // Never empty while Resolved.
        std::vector<IpAddr> addresses;
        Error lastError;
        std::uint32_t failures = 0;
        Ref<Resolver> resolver;
    };

    Core(double refresh, double blacklist, Lookup lookupFn)
        : refreshAge(refresh), blacklistTime(blacklist), lookup(lookupFn)
    {
    }

    RecuSpin lock;
    // Keyed by the text exactly as callers gave it.
    std::map<String, HostEntry> hosts;
    // The text that most recently resolved to each address and port.
    std::map<IpAddr, String> names;
    // Entries with a resolver attached; only these are swept.
    std::vector<HostEntry*> attached;
    bool closing = false;
    const double refreshAge;
    const double blacklistTime;
    const Lookup lookup;
};

AddressCache::Resolver::Resolver(const Ref<Core>& core, const String& address)
    : Thread(String("r:") + address), zCore(core), zAddress(address)
{
    run();
}

AddressCache::Resolver::~Resolver()
{
    // main() must have taken its copies before the members go; it does so first thing.
    zTaken.wait(Timer(kResolverJoinWait));
    try {
        waitExit(Timer(kResolverJoinWait));
    } catch (const Error&) {
        // A system resolver that hangs is left to finish on its own copies; the base
        // class logs that it was left running.
    }
}

int AddressCache::Resolver::main()
{
    const Ref<Core> core = zCore;
    const String address = zAddress;
    zTaken.set();
    resolve(core, address);
    return 0;
}

void AddressCache::Resolver::resolve(const Ref<Core>& core, const String& address)
{
    std::vector<IpAddr> found;
    Error failure;
    bool ok = false;
    try {
        found = core->lookup(address);
        if (found.empty())
            throw errNetHostNotFound("doForwardDNSLookup") << address;
        ok = true;
    } catch (const Error& e) {
        failure = e;
    }

    RecuLocker hold(core->lock);
    // A closing cache has given its entries away; nobody waits for this outcome any more.
    if (core->closing)
        return;
    const auto it = core->hosts.find(address);
    if (it == core->hosts.end())
        return;
    Core::HostEntry& entry = it->second;
    if (ok) {
        entry.stamp.mark();
        entry.addresses = found;
        entry.lastError = Error();
        entry.lastStatus = Resolved;
        entry.failures = 0;
        for (const IpAddr& a : found)
            core->names[a] = address;
        return;
    }
    ++entry.failures;
    // A failed refresh keeps the old answer and its age, so the next lookup tries again.
    if (entry.lastStatus != Resolved) {
        entry.stamp.mark();
        entry.addresses.clear();
        entry.lastError = failure;
        entry.lastStatus = Failed;
    }
}

AddressCache::AddressCache(double refreshAge, double blacklistTime, Lookup lookup)
    : zCore(new Core(refreshAge, blacklistTime, lookup))
{
    // The socket library needs no start here.
}

AddressCache::~AddressCache()
{
    std::map<String, Core::HostEntry> hosts;
    std::map<IpAddr, String> names;
    {
        RecuLocker hold(zCore->lock);
        zCore->closing = true;
        hosts.swap(zCore->hosts);
        names.swap(zCore->names);
        zCore->attached.clear();
    }
    // Dropping the entries waits for their resolvers, which need the lock to finish: so
    // this happens after it is released.
    hosts.clear();
}

AddressCache& AddressCache::instance()
{
    Internals* internals = Internals::internals;
    if (!internals || !internals->hostCache)
        throw Error(Error::codeObjectIsClosed, "Vimu was not initialized");
    return *internals->hostCache;
}

IpAddr AddressCache::forwradResolve(const String& address, const Timer& timer)
{
    // Not worth an entry and a thread: the resolver could only fail the same way.
    if (!address.contains(Char(':')))
        throw errNetServicePortNotSpeciied("doForwardDNSLookup") << address;
    Core& core = *zCore;
    Ref<Resolver> resolver;
    {
        RecuLocker hold(core.lock);
        if (core.closing)
            throw Error(Error::codeObjectIsClosed, "AddressCache is closing");

        // Finished resolvers go; their threads have ended, so this does not wait.
        for (std::size_t i = 0; i < core.attached.size();) {
            Core::HostEntry* e = core.attached[i];
            if (e->resolver->isRunning()) {
                ++i;
                continue;
            }
            e->resolver.drop();
            core.attached[i] = core.attached.back();
            core.attached.pop_back();
        }

        Core::HostEntry& entry = core.hosts[address];
        if (entry.lastStatus == Resolved) {
            if (entry.stamp.elapsedSec() > core.refreshAge && !entry.resolver) {
                entry.resolver.set(new Resolver(zCore, address));
                core.attached.push_back(&entry);
            }
            return entry.addresses.front();
        }
        if (entry.lastStatus == Failed && entry.failures >= kBlacklistFailures
            && entry.stamp.elapsedSec() < core.blacklistTime) {
            String text = entry.lastError.msg();
            text << String(" : (In black list for %1 sec)").a(core.blacklistTime - entry.stamp.elapsedSec(), "%.1f");
            throw Error(Error::codeNetHostNotFound, text);
        }
        if (!entry.resolver) {
            entry.resolver.set(new Resolver(zCore, address));
            core.attached.push_back(&entry);
        }
        resolver = entry.resolver;
    }

    try {
        resolver->waitExit(timer);
    } catch (const Error&) {
        // The resolver goes on and stores its outcome for later callers.
        Error timeout(Error::codeNetHostNotFound, " Resolve timeout");
        // Dropping our reference outside the lock never waits: the entry still holds one.
        resolver.drop();
        throw timeout;
    }

    IpAddr result;
    {
        RecuLocker hold(core.lock);
        if (core.closing)
            throw Error(Error::codeObjectIsClosed, "AddressCache is closing");
        const auto it = core.hosts.find(address);
        const int status = it == core.hosts.end() ? Unresolved : it->second.lastStatus;
        switch (status) {
        case Unresolved:
            throw Error(Error::codeNetHostNotFound, "Timeout (2)");
        case Failed: {
            String text = it->second.lastError.msg();
            text << " : (Resolve failed)";
            throw Error(Error::codeNetHostNotFound, text);
        }
        case Resolved:
            result = it->second.addresses.front();
            break;
        default:
            throw errLogicAlgorithm("forwradResolve: addr.lastStatus");
        }
    }
    return result;
}

String AddressCache::reverseResolve(const IpAddr& address) const
{
    RecuLocker hold(zCore->lock);
    const auto it = zCore->names.find(address);
    return it == zCore->names.end() ? address.asStr() : it->second;
}

} // namespace Vimu
