// One table of timer semantics, run against the real timer and against the fake that window
// tests use in its place, so that both keep the same contract. Window tests read the fake's
// restarts (its count, and the log that orders the restarts of several timers): those must be
// exactly the changes that restart the real timer's countdown.
#include "platform/PreciseTimer.h"
#include "tests/support/FakeTimer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

// Short enough for quick tests, long enough that a busy machine does not blur a restart.
constexpr uint32_t kBase = 200;
constexpr uint32_t kLong = 60000;
constexpr int kBoundMs = 5 * kBase;

enum class Due {
    Never, // disabled, or interval 0
    Soon,  // enabled at the short interval
    Late,  // enabled at an interval far beyond any test's wait
};

class TimerUnderTest {
public:
    virtual ~TimerUnderTest() = default;
    virtual Timer& timer() = 0;
    // Whether a late tick counts as a tick: the fake ignores time.
    virtual bool SeesLateTicks() const = 0;
    // Whether the timer ticks (the real one within a bounded wait).
    virtual bool Ticks() = 0;
    // Applies `change` over and over and says whether that restarted the countdown each time;
    // a timer the change leaves stopped has no countdown to restart.
    virtual bool RestartedBy(const std::function<void(Timer&)>& change) = 0;
};

class Fake : public TimerUnderTest {
public:
    Fake()
    {
        fake_.OnTimer = [this] { ++calls_; };
    }
    Timer& timer() override { return fake_; }
    bool SeesLateTicks() const override { return true; }
    bool Ticks() override
    {
        const int before = calls_;
        const int restarts = fake_.Restarts();
        const bool ticked = fake_.Tick();
        EXPECT_EQ(calls_ - before, ticked ? 1 : 0);
        // The real timer keeps its pace from tick to tick.
        EXPECT_EQ(fake_.Restarts(), restarts) << "a tick is no restart";
        return ticked;
    }
    bool RestartedBy(const std::function<void(Timer&)>& change) override
    {
        const int before = fake_.Restarts();
        const size_t logged = log_.size();
        for (int i = 0; i < 3; ++i) {
            const int restarts = fake_.Restarts();
            change(fake_);
            // Every restart counted is logged, in order, under the timer's name.
            EXPECT_EQ(log_.size() - logged, static_cast<size_t>(fake_.Restarts() - before));
            if (fake_.Restarts() > restarts) {
                EXPECT_EQ(log_.back(), "TimerModbus restart");
            }
        }
        return fake_.Restarts() >= before + 3;
    }

private:
    std::vector<std::string> log_;
    FakeTimer fake_{"TimerModbus", &log_};
    int calls_ = 0;
};

class Precise : public TimerUnderTest {
public:
    Precise()
    {
        timer_.OnTimer = [this] { ++ticks_; };
    }
    Timer& timer() override { return timer_; }
    bool SeesLateTicks() const override { return false; }
    bool Ticks() override
    {
        const int before = ticks_;
        return QTest::qWaitFor([&] { return ticks_ > before; }, kBoundMs);
    }
    bool RestartedBy(const std::function<void(Timer&)>& change) override
    {
        // Keep changing it for several intervals: only restarts keep the tick away. A tick
        // after the machine stalled between two changes for half an interval or more proves
        // nothing, so that attempt is made again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            change(timer_);
            if (!timer_.Enabled())
                return false;
            const int before = ticks_;
            bool stalled = false;
            QElapsedTimer clock;
            clock.start();
            while (ticks_ == before && clock.elapsed() < 4 * kBase) {
                QElapsedTimer gap;
                gap.start();
                change(timer_);
                QTest::qWait(2);
                stalled = stalled || gap.elapsed() >= kBase / 2;
            }
            if (ticks_ == before)
                return true;
            if (!stalled)
                return false;
        }
        return false;
    }

private:
    PreciseTimer timer_;
    int ticks_ = 0;
};

enum class Kind { Fake, Precise };

std::unique_ptr<TimerUnderTest> Make(Kind kind)
{
    if (kind == Kind::Fake)
        return std::make_unique<Fake>();
    return std::make_unique<Precise>();
}

struct SemanticsCase {
    const char* name;
    std::function<void(Timer&)> setup;
    std::function<void(Timer&)> change;
    bool enabled;
    uint32_t interval;
    std::optional<bool> restarts; // whether applying the change again and again restarts each time
    Due due;
};

void Nothing(Timer&)
{}
void Running(Timer& t)
{
    t.SetInterval(kBase);
    t.SetEnabled(true);
}
void Idle(Timer& t)
{
    t.SetInterval(kBase);
}

const SemanticsCase kCases[] = {
    {"FreshTimerIsDisabledAt1000ms", Nothing, Nothing, false, 1000, std::nullopt, Due::Never},
    {"EnablingStartsIt", Idle, [](Timer& t) { t.SetEnabled(true); }, true, kBase, std::nullopt, Due::Soon},
    {"SameIntervalChangesNothing", Running, [](Timer& t) { t.SetInterval(kBase); }, true, kBase, false, Due::Soon},
    {"EnablingAnEnabledTimerChangesNothing", Running, [](Timer& t) { t.SetEnabled(true); }, true, kBase, false,
        Due::Soon},
    {"IntervalChangeRestarts", Running, [](Timer& t) { t.SetInterval(t.Interval() == kBase ? kBase + 1 : kBase); },
        true, kBase + 1, true, Due::Soon},
    {"DisableThenEnableRestarts", Running,
        [](Timer& t) {
            t.SetEnabled(false);
            t.SetEnabled(true);
        },
        true, kBase, true, Due::Soon},
    {"DisablingStopsIt", Running, [](Timer& t) { t.SetEnabled(false); }, false, kBase, false, Due::Never},
    {"IntervalZeroNeverTicksButStaysEnabled", Running, [](Timer& t) { t.SetInterval(0); }, true, 0, std::nullopt,
        Due::Never},
    {"EnablingAtIntervalZeroNeverTicks", [](Timer& t) { t.SetInterval(0); }, [](Timer& t) { t.SetEnabled(true); }, true,
        0, std::nullopt, Due::Never},
    {"IntervalAfterZeroTicksAgain",
        [](Timer& t) {
            t.SetEnabled(true);
            t.SetInterval(0);
        },
        [](Timer& t) { t.SetInterval(kBase); }, true, kBase, std::nullopt, Due::Soon},
    {"LongestIntervalIsKept", Running, [](Timer& t) { t.SetInterval(std::numeric_limits<uint32_t>::max()); }, true,
        std::numeric_limits<uint32_t>::max(), std::nullopt, Due::Late},
    {"IntervalSetWhileDisabledIsUsedOnEnabling", Idle,
        [](Timer& t) {
            t.SetInterval(kLong);
            t.SetEnabled(true);
        },
        true, kLong, std::nullopt, Due::Late},
    {"IntervalChangeWhileDisabledDoesNotEnable", Idle,
        [](Timer& t) { t.SetInterval(t.Interval() == kBase ? kBase + 1 : kBase); }, false, kBase + 1, false,
        Due::Never},
};

class TimerSemanticsTest : public testing::TestWithParam<std::tuple<Kind, SemanticsCase>> {};

TEST_P(TimerSemanticsTest, Holds)
{
    const auto& [kind, c] = GetParam();

    auto subject = Make(kind);
    Timer& t = subject->timer();
    c.setup(t);
    c.change(t);
    EXPECT_EQ(t.Enabled(), c.enabled);
    EXPECT_EQ(t.Interval(), c.interval);
    const bool ticks = c.due == Due::Soon || (c.due == Due::Late && subject->SeesLateTicks());
    EXPECT_EQ(subject->Ticks(), ticks);

    if (c.restarts) {
        auto fresh = Make(kind);
        c.setup(fresh->timer());
        EXPECT_EQ(fresh->RestartedBy(c.change), *c.restarts);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TimerSemanticsTest,
    testing::Combine(testing::Values(Kind::Fake, Kind::Precise), testing::ValuesIn(kCases)), [](const auto& info) {
        const bool fake = std::get<0>(info.param) == Kind::Fake;
        return std::string(fake ? "Fake_" : "Precise_") + std::get<1>(info.param).name;
    });

} // namespace
