#include "ifaceDurno/durnathread.h"

#include "config/durnaconfig.h"

#include <mainconf.h>

#include <vimu/log.h>
#include <vimu/path.h>

using Vimu::Error;
using Vimu::String;

Vimu::Ref<Durnavel::Interface> DurnaThread::AgentLibrary::interfaceFor(int wanted)
{
    if (wanted < 0)
        wanted = version;
    Vimu::Ref<Durnavel::Interface>& cached = interfaces[wanted];
    if (!cached) {
        Error error;
        entry(cached, &error, wanted);
        if (!cached)
            throw error;
    }
    return cached;
}

DurnaThread::State::~State()
{
    // The agent's objects go before the code that deletes them.
    agent.drop();
    library.interfaces.clear();
}

DurnaThread::DurnaThread(const Vimu::Ref<MainConf::Root>& mainConfig)
    : Vimu::Thread(String("durnavel"), 0), zState(std::make_shared<State>())
{
    AgentLibrary& library = zState->library;
    const Vimu::Path path = Vimu::Library::findLibrary(String(library.name));
    if ((*path).isEmpty() || !path.isFile()) {
        Error error = Vimu::errFileNotFound();
        error << library.name;
        throw error;
    }
    library.library = std::make_unique<Vimu::Library>(path);
    library.entry = reinterpret_cast<Durnavel::QueryInterface*>(library.library->proc(Durnavel::queryInterfaceName));
    zState->mainConfig = mainConfig;
    zState->agent = library.interfaceFor(-1);
}

DurnaThread::~DurnaThread()
{
    zState->stop.set();
    try {
        if (isRunning())
            waitExit(Vimu::Timer(stopWait));
    } catch (const Error& e) {
        Vimu::printError(e, String("The storage agent did not stop; it is left running with its library"));
        // The body still holds the state; one more holder that is never let go keeps the
        // library loaded while the agent's code may run.
        new std::shared_ptr<State>(zState);
    }
}

void DurnaThread::setObserver(Observer* observer)
{
    Vimu::RecuLocker hold(zState->lock);
    zState->observer = observer;
}

Error DurnaThread::lastError() const
{
    Vimu::RecuLocker hold(zState->lock);
    return zState->lastError;
}

int DurnaThread::main()
{
    const std::shared_ptr<State> state = zState;
    {
        Vimu::RecuLocker hold(state->lock);
        state->lastError = Error();
    }
    try {
        state->agent->run(*state->mainConfig, &state->stop);
    } catch (const Error& e) {
        Vimu::printError(e, String("The storage agent failed"));
        Observer* observer = nullptr;
        {
            Vimu::RecuLocker hold(state->lock);
            state->lastError = e;
            observer = state->observer;
        }
        if (observer)
            observer->agentFailed(e);
    }
    return 0;
}

int DurnaThread::localControlPort()
{
    Durnavel::xDurnaConfig conf(true, String(Durnavel::defaultConfigName));
    conf.xLoad();
    return conf.tcpServer.localGate.port;
}
