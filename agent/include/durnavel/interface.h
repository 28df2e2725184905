// The storage agent's one entry point, shared by the agent library, the program and the
// agent's test host.
//
// The agent library (lib<durnavel>64.so, loaded by name) exports one plain-named function,
// queryDurnavelInterface, which hands out a Durnavel::Interface for a version:
//
//     Vimu::Library agent(Vimu::Library::findLibrary(Durnavel::libraryName));
//     auto* query = reinterpret_cast<Durnavel::QueryInterface*>(agent.proc(Durnavel::queryInterfaceName));
//     Vimu::Ref<Durnavel::Interface> iface;
//     Vimu::Error error;
//     query(iface, &error, Durnavel::interfaceVersion);   // 6012 for any other version
//     iface->run(mainConf, &stopEvent);                   // the whole life of the agent
//
// The program calls run on its file-storage thread and never calls setConfig: the agent
// then runs in-process. A service host first hands its Vimu::Daemon object to setConfig
// with the size hostRecordSize, and the agent runs hosted: it takes its configuration
// name from the host's command line (HostArgs), needs its configuration files, reports its
// start to the daemon and asks the daemon to stop when it fails.
#pragma once

#include <vimu/cmdline.h>
#include <vimu/error.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>

namespace MainConf {
class Root;
}

namespace Durnavel {

// The interface version that the program and the host ask for.
inline constexpr int interfaceVersion = 2;
// The size a host hands with its daemon object; setConfig refuses any other.
inline constexpr int hostRecordSize = 17520;
// Vimu::Library::findLibrary turns it into "libdurnavel64.so" beside the program.
inline constexpr const char* libraryName = "durnavel";
inline constexpr const char* queryInterfaceName = "queryDurnavelInterface";
// The agent's configuration name in the in-process mode, and the host's default.
inline constexpr const char* defaultConfigName = "durnavel";

class Interface {
public:
    // Deleting the interface never touches the host's record.
    virtual ~Interface() = default;
    // Keeps the host's Vimu::Daemon object when `size` is hostRecordSize (the agent reads it
    // in place and never frees it); otherwise logs the mismatch and returns false.
    virtual bool setConfig(void* record, int size) = 0;
    // Builds, runs and tears down the agent; returns once `stop` (or the process's
    // termination event) is set and everything is gone. Throws the agent's failure.
    virtual void run(const MainConf::Root& conf, Vimu::SyncEvent* stop) = 0;
};

// queryDurnavelInterface: `error` may be null. Never throws.
using QueryInterface = void(Vimu::Ref<Interface>& iface, Vimu::Error* error, int version);

// The command-line table of a host: the agent reads its configuration name from it. The
// name may be an absolute prefix: "/srv/a/b" reads "/srv/a/b.win.conf".
class HostArgs : public Vimu::CmdArgs {
public:
    HostArgs() : Vimu::CmdArgs(Vimu::String("Durnavel storage agent host."), 18, 36) {}

    ArgVal<Vimu::String> config{*this, "-c", "--config", Vimu::String("agent configuration name or absolute prefix"),
                                Vimu::String(defaultConfigName)};
};

} // namespace Durnavel

extern "C" __attribute__((visibility("default"))) void queryDurnavelInterface(Vimu::Ref<Durnavel::Interface>& iface,
                                                                              Vimu::Error* error, int version);
