// DurnaThread: the storage agent running inside the program, on a thread of its own.
//
// The constructor loads the agent library by name and takes its interface; run() starts
// the thread, whose body hands the agent the program's main configuration and a stop
// event and stays in the agent until the event is set. Releasing the last reference stops
// the agent and joins the thread.
//
//     Vimu::Ref<DurnaThread> agent(new DurnaThread(mainConf));   // errFileNotFound without the library
//     agent->run();
//     client->setAddresses(Vimu::String("127.0.0.1:%1").a(DurnaThread::localControlPort()));
#pragma once

#include <durnavel/interface.h>

#include <vimu/error.h>
#include <vimu/library.h>
#include <vimu/ref.h>
#include <vimu/sync.h>
#include <vimu/thread.h>

#include <map>
#include <memory>

namespace MainConf {
class Root;
}

class DurnaThread : public Vimu::Thread {
public:
    // How long the release waits for the agent to stop before it gives up on it.
    static constexpr double stopWait = 30.0;

    // Loads the agent; errFileNotFound ("durnavel") when the library is not there, the
    // library's own error when it has no interface. Nothing stays loaded when it raises.
    explicit DurnaThread(const Vimu::Ref<MainConf::Root>& mainConfig);
    // Stops the agent and joins the thread. An agent that does not stop in stopWait is
    // left running, and its library loaded, for the rest of the process.
    ~DurnaThread() override;

    // The outcome of the agent's run: 997 before it started, 0 while it runs or after a
    // clean end, else its failure.
    Vimu::Error lastError() const;

    // The agent's local control port, read from its configuration as the agent reads it
    // (45430 unless the file says otherwise).
    static int localControlPort();

    // Reports an agent that failed while running; the program's storage client object
    // hands it to its delegate (status 10).
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void agentFailed(const Vimu::Error& error) = 0;
    };
    void setObserver(Observer* observer);

    struct AgentLibrary {
        const char* name = Durnavel::libraryName;
        int version = Durnavel::interfaceVersion;
        std::unique_ptr<Vimu::Library> library;
        Durnavel::QueryInterface* entry = nullptr;
        std::map<int, Vimu::Ref<Durnavel::Interface>> interfaces;

        // The interface of a version (negative: the library's own), created on first use.
        Vimu::Ref<Durnavel::Interface> interfaceFor(int version);
    };

private:
    // What the running body uses: it outlives this object when the agent does not stop.
    struct State {
        Vimu::Ref<MainConf::Root> mainConfig;
        Vimu::SyncEvent stop;
        Vimu::RecuSpin lock;
        Vimu::Error lastError{Vimu::Error::codePending, "Operation is progress"};
        Observer* observer = nullptr;
        // Goes last: nothing of the agent's may outlive its code.
        AgentLibrary library;
        Vimu::Ref<Durnavel::Interface> agent;
        ~State();
    };

    int main() override;

    std::shared_ptr<State> zState;
};
