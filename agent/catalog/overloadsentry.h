// The overload sentry: a thread that watches how much processor time other processes use
// and turns its green-light event off while they use more than the configured share of
// the machine, and on again after a quiet delay. Work that may wait for a quiet machine
// waits on (or tests) the green light.
//
//     Durnavel::COverloadSentry sentry(5.0, 0.5f, 0, 20.0, stop);   // the light is on
//     sentry.run();                                                  // only when wanted
//     if (sentry.greenLight().wait(Vimu::Timer(0.0))) ...
//
// The agent builds it and does not start it, so its light stays on. Shown states: green
// (set), red (reset; "RED Light" on entry), yellow (still reset, no red measurement any
// more, waiting for the delay).
#pragma once

#include <vimu/sync.h>
#include <vimu/thread.h>

namespace Durnavel {

class COverloadSentry : public Vimu::Thread {
public:
    // Seconds between measurements, the share of all processors that other processes may
    // use (0 to 1), a memory limit that is kept and not used, the seconds without a red
    // measurement before the light turns green, and the agent's stop event.
    COverloadSentry(double loopTime, float cpuLimit, int freeMemLimit, double greenLightDelay,
                    const Vimu::SyncEvent& stop);
    // Sets the agent's stop event and waits for a running body.
    ~COverloadSentry() override;

    const Vimu::SyncEvent& greenLight() const { return zGreenLight; }

private:
    int main() override;

    float zCpuLimit;
    int zFreeMemLimit;
    double zLoopTime;
    double zGreenLightDelay;
    Vimu::SyncEvent zStop;
    Vimu::SyncEvent zGreenLight{true};
};

} // namespace Durnavel
