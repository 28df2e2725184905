// A wait on two events at once, as the agent's loops wait on their stop event and one other
// (the hang-up event, a queue's event).
//
//     switch (Durnavel::waitEither(stop, Vimu::hupEvent(), Vimu::Timer(delay))) {
//     case 1: return;                    // the first wins when both are set
//     case 2: rescan(); break;
//     default: break;                    // time-out
//     }
#pragma once

#include <vimu/sync.h>
#include <vimu/timer.h>

namespace Durnavel {

// 1 when `first` is set, 2 when only `second` is, 0 on time-out.
int waitEither(const Vimu::SyncEvent& first, const Vimu::SyncEvent& second, const Vimu::Timer& timer);

} // namespace Durnavel
