#include "catalog/eventwait.h"

#include <vimu/syncdata.h>

namespace Durnavel {

int waitEither(const Vimu::SyncEvent& first, const Vimu::SyncEvent& second, const Vimu::Timer& timer)
{
    Vimu::KHandle batch[2];
    unsigned count = 2;
    const Vimu::KHandle sources[] = {first.WH(), second.WH()};
    Vimu::EventBatchInit(batch, count, sources, 2);
    unsigned index = 0;
    int signalled = 0;
    try {
        signalled = Vimu::EventBatchWait(index, batch, count, timer);
    } catch (...) {
        Vimu::EventBatchCleanup(batch, count);
        throw;
    }
    Vimu::EventBatchCleanup(batch, count);
    return signalled == 1 ? static_cast<int>(index) + 1 : 0;
}

} // namespace Durnavel
