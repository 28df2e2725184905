#include "catalog/overloadsentry.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/string.h>
#include <vimu/sysinfo.h>
#include <vimu/timer.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

COverloadSentry::COverloadSentry(double loopTime, float cpuLimit, int freeMemLimit, double greenLightDelay,
                                 const Vimu::SyncEvent& stop)
    : Vimu::Thread(String("overloadSentry"), 65536),
      zCpuLimit(cpuLimit),
      zFreeMemLimit(freeMemLimit),
      zLoopTime(loopTime),
      zGreenLightDelay(greenLightDelay),
      zStop(stop)
{
}

COverloadSentry::~COverloadSentry()
{
    zStop.set();
    while (isRunning()) {
        try {
            waitExit(Vimu::Timer(10.0));
        } catch (const Error& e) {
            Vimu::printWarning(threadName(), e, String("still measuring"));
        }
    }
}

int COverloadSentry::main()
{
    try {
        const double n = Vimu::SysInfo::cpuNumber();
        const Vimu::Timer run;
        Vimu::Timer green(zGreenLightDelay);
        bool wasRed = true;
        double previousOwn = 0;
        for (;;) {
            if (zStop.wait(Vimu::Timer(zLoopTime)))
                return 0;
            const double elapsed = run.elapsedSec();
            const double load = Vimu::SysInfo::cpuAverageLoad();
            const double total = load * n * elapsed;
            double user = 0;
            double kernel = 0;
            Vimu::SysInfo::cpuMyselfTimes(user, kernel);
            const double own = user + kernel;
            const double delta = own - previousOwn;
            previousOwn = own;
            const double world = total - delta;
            if (world < 0 || elapsed <= 0)
                continue;
            const bool red = world > zCpuLimit * elapsed * n;
            Vimu::printDebug(6, String("CPU time (Total:%1, Me:%2, World:%3). RedMark=%4")
                                    .a(load * 100, ".0f")
                                    .a(delta * 100 / (n * elapsed), ".0f")
                                    .a(world * 100 / (n * elapsed), ".0f")
                                    .a(green.elapsedSec(), ".0f"));
            if (red) {
                green.mark();
                zGreenLight.reset();
                if (!wasRed)
                    Vimu::printDebug(1, String("COverloadSentry : RED Light"));
            } else {
                if (wasRed)
                    Vimu::printDebug(1, String("COverloadSentry : Yellow Light."));
                if (!zGreenLight.wait(Vimu::Timer(0.0)) && green.isTime()) {
                    zGreenLight.set();
                    Vimu::printDebug(1, String("COverloadSentry : Green Light"));
                }
            }
            wasRed = red;
        }
    } catch (const Error& e) {
        Vimu::printError(e, String("COverloadSentry::Main"));
        zStop.set();
        return e.code();
    }
}

} // namespace Durnavel
