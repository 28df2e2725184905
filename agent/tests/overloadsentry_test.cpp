// The overload sentry: on from construction and not started by the agent; a limit that
// every measurement exceeds turns it red, a limit nothing reaches keeps it green.
#include "catalog/overloadsentry.h"

#include "support/agenttest.h"

#include <vimu/timer.h>

namespace {

class OverloadSentryTest : public AgentTest::Fixture {};

TEST_F(OverloadSentryTest, RedBelowTheLimitGreenAboveIt)
{
    Vimu::SyncEvent stop;
    {
        Durnavel::COverloadSentry sentry(0.05, -1.0f, 0, 0.0, stop);
        EXPECT_TRUE(sentry.greenLight().wait(Vimu::Timer(0.0)));
        sentry.run();
        const Vimu::Timer limit(10.0);
        while (sentry.greenLight().wait(Vimu::Timer(0.0)) && !limit.expired())
            Vimu::Thread::sleep(Vimu::Timer(0.02));
        EXPECT_FALSE(sentry.greenLight().wait(Vimu::Timer(0.0)));
    }
    // Destroying the sentry stops the agent.
    EXPECT_TRUE(stop.wait(Vimu::Timer(0.0)));

    Vimu::SyncEvent stop2;
    Durnavel::COverloadSentry calm(0.05, 1e9f, 0, 0.0, stop2);
    calm.run();
    const Vimu::Timer limit(10.0);
    while (!logHas("COverloadSentry : Yellow Light.") && !limit.expired())
        Vimu::Thread::sleep(Vimu::Timer(0.02));
    EXPECT_TRUE(logHas("COverloadSentry : Yellow Light."));
    EXPECT_TRUE(calm.greenLight().wait(Vimu::Timer(0.0)));
    EXPECT_FALSE(logHas("RED Light"));
}

} // namespace
