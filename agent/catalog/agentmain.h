// The agent's main body: everything the agent is, built in a fixed order, run until the
// stop event or the process's termination event, and torn down in reverse order, all
// within one call.
//
// In-process (no daemon) the configuration name is "durnavel", missing configuration files
// are no error and the agent has no net map. Hosted (a daemon handed to setConfig) the name
// comes from the host's command line (Durnavel::HostArgs), both global configuration files
// must exist, the daemon hears of the start (reportInitComplete) and of a failure once the
// agent runs (stopRequsted), and the profile's net map applies.
#pragma once

#include <vimu/string.h>
#include <vimu/sync.h>

namespace MainConf {
class Root;
}

namespace Vimu {
class Daemon;
class xmlDoubleRoot;
}

namespace Durnavel {

// The agent's own version, build number and build date, as its banner and its welcome
// texts give them.
inline constexpr const char* agentVersion = "2.16.8";
inline constexpr int agentBuild = 23177;
inline constexpr const char* agentBuildDate = "Mar 20 2025";

// Throws the agent's failure; returns when it has stopped. `daemon` may be null.
void agentMain(const MainConf::Root& mainConf, Vimu::Daemon* daemon, Vimu::SyncEvent* stop);

// Logs "<label> config : <global file>" ("<DEFAULT>" when none was found); with
// allowMissing false a missing file is errFileNotFound "Config not found: <base name>".
void reportConfigSource(const Vimu::String& label, const Vimu::xmlDoubleRoot& root, bool allowMissing);

} // namespace Durnavel
