// What window tests read from the fake timer besides the shared semantics.
#include "tests/support/FakeTimer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vantrel;

namespace {

// All steps act on one timer, so their order matters. A restart counts when the timer goes from
// disabled to enabled, or gets a different interval while enabled.
TEST(FakeTimerTest, CountsOnlyRealRestarts)
{
    FakeTimer t;
    struct Step {
        const char* what;
        std::function<void()> act;
        // The running total after the step, not what the step adds.
        int restarts;
    } steps[] = {
        {"interval set while disabled", [&] { t.SetInterval(500); }, 0},
        {"enabling", [&] { t.SetEnabled(true); }, 1},
        {"enabling again", [&] { t.SetEnabled(true); }, 1},
        {"same interval", [&] { t.SetInterval(500); }, 1},
        {"new interval", [&] { t.SetInterval(700); }, 2},
        {"disabling", [&] { t.SetEnabled(false); }, 2},
        {"new interval while disabled", [&] { t.SetInterval(800); }, 2},
        {"enabling", [&] { t.SetEnabled(true); }, 3},
        {"tick", [&] { t.Tick(); }, 3},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(t.Restarts(), step.restarts) << "after " << step.what;
    }
}

TEST(FakeTimerTest, SharedLogKeepsTheOrderOfRestarts)
{
    std::vector<std::string> log;
    FakeTimer one("TimerTimeoutConnection", &log);
    FakeTimer two("TimerTimeoutConnection2", &log);
    FakeTimer three("TimerTimeoutConnection3", &log);
    // Only this one is running before the loop, so disabling and enabling it again gives it a
    // second entry, while the others get their first.
    two.SetEnabled(true);
    for (FakeTimer* t : {&one, &two, &three}) {
        t->SetEnabled(false);
        t->SetEnabled(true);
    }
    // Adds no entry: the timer already has this interval.
    one.SetInterval(1000);
    // A change to 0 on an enabled timer is still logged, as the last entry.
    three.SetInterval(0);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "TimerTimeoutConnection2 restart",
                       "TimerTimeoutConnection restart",
                       "TimerTimeoutConnection2 restart",
                       "TimerTimeoutConnection3 restart",
                       "TimerTimeoutConnection3 restart",
                   }));
}

// Tick() lets the handler's exception through to its caller, whereas the real timer passes it to
// OnError.
TEST(FakeTimerTest, HandlerErrorReachesTheTestThatTicks)
{
    FakeTimer t;
    t.OnTimer = [] { throw std::runtime_error("boom"); };
    t.SetEnabled(true);
    EXPECT_THROW(t.Tick(), std::runtime_error);
}

} // namespace
