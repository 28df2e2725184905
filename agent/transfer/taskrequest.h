// Task requests: what a client sends to have a file downloaded or uploaded (the body of
// pc_downloadTask and pc_uploadTask, and the tasks the XML-RPC service adds), parsed on the
// manager's thread into the parts of a new task.
//
// Payload, integers little-endian: the content hash (32 bytes), i32 error limit of a
// persistent task, u32 flags (bit 0 persistent, bit 1 to the front of the queue), 32 zero
// bytes, then three texts of either form: the user, the url and the site list.
//
// A site list is a ";"-separated list of entries, empty ones kept. An entry is an address
// that is also the site's name, or "address?name&cert=...&skey=N" (more parts ignored, a
// later key replacing an earlier one):
//
//     127.0.0.3:45431;127.0.0.4:45431?C&skey=7
//
//     Durnavel::TaskRequest request = Durnavel::parseTaskRequest(in, 30, hub.localSites());
//     // 6005 "Site list Is empty" (with the url) or "Site list is very long - 31"
#pragma once

#include "transfer/taskdef.h"

#include <vimu/bufstream.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

#include <cstdint>
#include <vector>

namespace Durnavel {

// The names and addresses of the agent's own site ("localSite", a ";"-separated list):
// entries naming it are left out of a request's sites. Only whole, non-empty names and
// addresses match.
class LocalSites {
public:
    explicit LocalSites(const Vimu::String& text = Vimu::String());
    bool contains(const Vimu::String& name, const Vimu::String& address) const;

private:
    std::vector<Vimu::String> zNames;
};

// Request flags.
enum TaskRequestFlags : std::uint32_t { trPersistent = 1, trToTop = 2 };
inline constexpr int taskRequestHeadSize = 72;

struct TaskRequest {
    tcrypt::Hash hash;
    std::int32_t errorLimit = 0;
    bool persistent = false;
    bool toTop = false;
    Vimu::String user;
    Vimu::String url;
    // In the list's order, one per address.
    std::vector<SiteEntry> sites;
};

// The entries of a site list; an empty text gives one empty entry.
std::vector<SiteEntry> splitSiteList(const Vimu::String& list);
// Parses the payload. A temporary request's error limit is 1 whatever its head says. All
// entries may be left out as local: the request then has no sites.
TaskRequest parseTaskRequest(Vimu::BufOut<128>& in, int maxSites, const LocalSites& local);
// Appends a request payload (the form the XML-RPC service posts).
void putTaskRequest(Vimu::BufIn<128>& out, const tcrypt::Hash& hash, std::int32_t errorLimit, std::uint32_t flags,
                    const Vimu::String& user, const Vimu::String& url, const Vimu::String& sites);

} // namespace Durnavel
