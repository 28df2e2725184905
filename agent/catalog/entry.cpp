// The library's one export and the interface object it hands out.

#include "catalog/agentmain.h"

#include <durnavel/interface.h>

#include <vimu/daemon.h>
#include <vimu/error.h>
#include <vimu/log.h>

namespace Durnavel {

namespace {

class Durnavel1 final : public Interface {
public:
    bool setConfig(void* record, int size) override
    {
        if (size != hostRecordSize) {
            try {
                Vimu::printError(
                    Vimu::String("Durnavel::Interface. Config binary size mismatched (%1 != %2)").a(size).a(hostRecordSize));
            } catch (...) {
                // setConfig never throws, not even for a failed log line.
            }
            return false;
        }
        zRecord = static_cast<Vimu::Daemon*>(record);
        return true;
    }

    void run(const MainConf::Root& conf, Vimu::SyncEvent* stop) override
    {
        zStop = stop;
        agentMain(conf, zRecord, stop);
    }

private:
    Vimu::Daemon* zRecord = nullptr;
    Vimu::SyncEvent* zStop = nullptr;
};

} // namespace

} // namespace Durnavel

extern "C" void queryDurnavelInterface(Vimu::Ref<Durnavel::Interface>& iface, Vimu::Error* error, int version)
{
    try {
        if (version != Durnavel::interfaceVersion) {
            iface.drop();
            if (error)
                *error = Vimu::errNotSupported(Vimu::String("Unsupported Durnavel Version: ") << version);
            return;
        }
        iface.set(new Durnavel::Durnavel1);
        if (error)
            *error = Vimu::Error();
    } catch (const Vimu::Error& e) {
        if (error)
            *error = e;
    } catch (...) {
        if (error)
            *error = Vimu::Error(Vimu::Error::codeMemAllocFailed);
    }
}
