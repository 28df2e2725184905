// What the storage client's fuzz targets share: the base library started once, its log in
// a temporary folder, and one client that never dials, with six queries (ids 1 to 6) for
// replies to find.
#pragma once

#include <idurno/clientinternal.h>

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <cstdlib>
#include <string>

namespace FuzzClient {

struct Environment {
    Environment()
    {
        Vimu::init(true);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/storagefuzzXXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        Vimu::out().redirect(true, Vimu::String(dir.c_str()));
        Vimu::out().setDebugLevel(0);
        // Lines kept for the history would count as memory an input left behind.
        Vimu::out().setHistoryLimit(0);
        client = new IDurno::ClientInternal(Vimu::String("fuzz"), Vimu::Ref<IDurno::ClientDelegate>());
        const Vimu::Ref<IDurno::QueryDelegate> none;
        const Vimu::Timer forever;
        client->queryResolve(tcrypt::Hash(), Vimu::String("x.bin"), none, forever)->setAutoRemove(false);
        client->queryDelFile(tcrypt::Hash(), Vimu::String(""), none, forever)->setAutoRemove(false);
        client->querySetUniverseQuota(3, 0, Vimu::String(""), none, forever)->setAutoRemove(false);
        client->queryUniverse(3, Vimu::String(""), Vimu::String(""), none, forever)->setAutoRemove(false);
        client->queryStatusInfo(0, none, forever)->setAutoRemove(false);
        client->queryClientConf(none, forever)->setAutoRemove(false);
    }
    std::string dir;
    // Lives as long as the process: its thread serves every input.
    IDurno::ClientInternal* client;
};

inline Environment& environment()
{
    static Environment* env = new Environment();
    return *env;
}

} // namespace FuzzClient
