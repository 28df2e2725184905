// What the agent's connection fuzz targets share: a temporary catalog and an acceptor whose
// gates stay closed, with the log written to the temporary folder. Connections are built
// off line and fed packets through onRecv; what they send is dropped.
//
//     FuzzAgent::Environment& env = FuzzAgent::environment();
//     FuzzAgent::Silent<Durnavel::LocalControl> c(env.acceptor(), env.params(), true, 8, 1, String("fuzz"));
//     FuzzAgent::feed(c, data, size);
#pragma once

#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "config/durnaconfig.h"
#include "endpoints/acceptor.h"
#include "endpoints/lunvexsessions.h"
#include "endpoints/uploadentries.h"

#include <vimu/cowbuffer.h>
#include <vimu/error.h>
#include <vimu/netsend.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace FuzzAgent {

class Environment {
public:
    Environment()
    {
        Vimu::init(true);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/agentfuzzXXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        zDir = pattern;
        Vimu::out().redirect(true, Vimu::String(zDir.c_str()));
        Vimu::out().setDebugLevel(1);
        // Lines kept for the history would count as memory an input left behind.
        Vimu::out().setHistoryLimit(0);
        std::filesystem::create_directories(root());
        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, Vimu::String("durnavel"));
        zConf->xLoad();
        zConf->tcpServer.localGate.port.xSet(0);
        zConf->tcpServer.instantFileSize.xSet(4096);
        zConf->catalog.del_password.xSet(Vimu::String("fuzz"));
        const Vimu::String rootText(root().c_str());
        zStore = std::make_unique<Durnavel::DBCatalog>(
            zConf->catalog.DB, Durnavel::Catalog::catalogDatabaseFolder(rootText, zConf->catalog, &zStop));
        zCatalog = std::make_unique<Durnavel::Catalog>(zConf->catalog, rootText, Vimu::String(""), *zStore, &zStop);
        zAcceptor = std::make_unique<Durnavel::Acceptor>(zConf->tcpServer, zConf->catalog, *zCatalog, zUploads,
                                                         zSessions, Vimu::String("client"));
    }

    std::string root() const { return zDir + "/root"; }
    Durnavel::xDurnaConfig& conf() { return *zConf; }
    Durnavel::Acceptor& acceptor() { return *zAcceptor; }
    Durnavel::Catalog& catalog() { return *zCatalog; }
    Durnavel::UploadEntries& uploads() { return zUploads; }
    Vimu::NetParams::Connection params() const { return Vimu::NetParams::Connection(); }
    // Removes what an input left in the catalog folder, so that inputs stay independent.
    void clean()
    {
        zUploads.sweep(true);
        for (const auto& entry : std::filesystem::directory_iterator(root()))
            if (entry.path().filename() != ".system")
                std::filesystem::remove_all(entry.path());
    }

private:
    std::string zDir;
    Vimu::SyncEvent zStop;
    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::unique_ptr<Durnavel::DBCatalog> zStore;
    std::unique_ptr<Durnavel::Catalog> zCatalog;
    Durnavel::UploadEntries zUploads;
    Durnavel::LunvexSessions zSessions;
    std::unique_ptr<Durnavel::Acceptor> zAcceptor;
};

inline Environment& environment()
{
    static Environment env;
    return env;
}

// A connection whose packets go nowhere.
template <typename Connection> class Silent : public Connection {
public:
    using Connection::Connection;
    void sendBytes(const Vimu::NetSocket::Bytes&, bool) override {}
};

// One received packet; every failure is a Vimu::Error (the connection's own end, 6100,
// among them).
template <typename Connection> void feed(Connection& connection, const std::uint8_t* data, std::size_t size)
{
    Vimu::Buffer<char, 1024> packet;
    packet.append(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Vimu::NetReceiver in(packet);
    try {
        connection.onRecv(in);
    } catch (const Vimu::Error&) {
    }
}

} // namespace FuzzAgent
