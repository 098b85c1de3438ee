// Behaviour of the real timer in the event loop: stalls, handlers that change their own
// timer or open a nested loop, and handlers that throw.
#include "platform/PreciseTimer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

constexpr int kBoundMs = 2000;

void Block(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

// Where the event loop stalls for 50 ms while a 5 ms timer runs.
enum class Stall { BetweenTicks, InsideTheHandler };

class StallTest : public testing::TestWithParam<Stall> {};

TEST_P(StallTest, MissedTicksAreNotCaughtUpInABurst)
{
    PreciseTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] {
        if (++ticks == 1 && GetParam() == Stall::InsideTheHandler)
            Block(std::chrono::milliseconds(50));
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, kBoundMs));
    if (GetParam() == Stall::BetweenTicks)
        Block(std::chrono::milliseconds(50));

    // About ten deadlines went by: they come out as one tick, then the pace goes on.
    const int before = ticks;
    QTest::qWait(4);
    EXPECT_LE(ticks - before, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 3; }, kBoundMs));
}

INSTANTIATE_TEST_SUITE_P(Where, StallTest, testing::Values(Stall::BetweenTicks, Stall::InsideTheHandler),
    [](const auto& info) { return info.param == Stall::BetweenTicks ? "BetweenTicks" : "InsideTheHandler"; });

// A late tick moves the schedule: the next one comes a full interval after it, not early on
// the old grid (a cycle would send its next round before this round's answers are in).
TEST_P(StallTest, TheTickAfterALateOneWaitsAFullInterval)
{
    using Clock = std::chrono::steady_clock;
    PreciseTimer timer;
    std::vector<Clock::time_point> ticks;
    // A plain event loop: Qt Test's waits sleep between rounds and would blur the gaps.
    QEventLoop loop;
    timer.OnTimer = [&] {
        ticks.push_back(Clock::now());
        if (ticks.size() == 1) {
            if (GetParam() == Stall::InsideTheHandler)
                Block(std::chrono::milliseconds(100));
            else
                QTimer::singleShot(0, [] { Block(std::chrono::milliseconds(100)); });
        }
        if (ticks.size() == 3)
            loop.quit();
    };
    timer.SetInterval(40);
    timer.SetEnabled(true);
    QTimer::singleShot(kBoundMs, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(ticks.size(), 3u);

    // The stall ended half an interval after a deadline: on the old grid the next tick would
    // follow the late one after 20 ms.
    EXPECT_GE(ticks[2] - ticks[1], std::chrono::milliseconds(30));
}

TEST(PreciseTimerTest, RestartDropsExpiriesNotYetDelivered)
{
    PreciseTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    Block(std::chrono::milliseconds(30)); // expiries pile up unseen
    timer.SetInterval(60000);
    QTest::qWait(200);
    EXPECT_EQ(ticks, 0);
}

// A pipe watched by the event loop, standing for a socket whose answers have arrived.
class Entree {
public:
    Entree()
    {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2");
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char c;
            while (::read(fds_[0], &c, 1) == 1) {}
            if (onInput)
                onInput();
        });
    }
    ~Entree()
    {
        notifier_.reset();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    void arrive() { (void)!::write(fds_[1], "x", 1); }
    std::function<void()> onInput;

private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Input that became ready together with an expiry is handled first, whichever was watched
// first: the answers to one tick's requests are not overtaken by the next tick.
TEST(PreciseTimerTest, InputReadyWithAnExpiryIsHandledBeforeTheTick)
{
    PreciseTimer timer;
    timer.SetInterval(5);
    timer.SetEnabled(true);
    Entree entree;
    std::vector<std::string> ordre;
    timer.OnTimer = [&] { ordre.push_back("tick"); };
    entree.onInput = [&] { ordre.push_back("input"); };
    entree.arrive();
    Block(std::chrono::milliseconds(20)); // both are ready when the loop next looks
    ASSERT_TRUE(QTest::qWaitFor([&] { return ordre.size() >= 2; }, kBoundMs));
    EXPECT_EQ(ordre[0], "input");
    EXPECT_EQ(ordre[1], "tick");
}

// A timer that an input handler disables does not tick any more, even for an expiry that
// was already due when that input was handled.
TEST(PreciseTimerTest, DisabledByInputReadyWithAnExpiryItDoesNotTick)
{
    PreciseTimer timer;
    timer.SetInterval(5);
    timer.SetEnabled(true);
    Entree entree;
    int ticks = 0;
    int inputs = 0;
    timer.OnTimer = [&] { ++ticks; };
    entree.onInput = [&] {
        ++inputs;
        timer.SetEnabled(false);
    };
    entree.arrive();
    Block(std::chrono::milliseconds(20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputs == 1; }, kBoundMs));
    QTest::qWait(50);
    EXPECT_EQ(ticks, 0);
}

// What a tick handler does to its own timer, and whether the timer goes on ticking.
struct OwnTimerCase {
    const char* name;
    std::function<void(Timer&)> inHandler;
    bool keepsTicking;
    bool enabledAfter;
};

const OwnTimerCase kOwnTimerCases[] = {
    {"Disables", [](Timer& t) { t.SetEnabled(false); }, false, false},
    {"SetsIntervalZero", [](Timer& t) { t.SetInterval(0); }, false, true},
    {"DisablesAndEnables",
        [](Timer& t) {
            t.SetEnabled(false);
            t.SetEnabled(true);
        },
        true, true},
    {"ChangesItsInterval", [](Timer& t) { t.SetInterval(t.Interval() == 5 ? 6 : 5); }, true, true},
    {"DisablesAndChangesIntervalThenEnables",
        [](Timer& t) {
            t.SetEnabled(false);
            t.SetInterval(t.Interval() == 5 ? 6 : 5);
            t.SetEnabled(true);
        },
        true, true},
};

class OwnTimerTest : public testing::TestWithParam<OwnTimerCase> {};

TEST_P(OwnTimerTest, HandlerChangesItsOwnTimer)
{
    const auto& c = GetParam();
    PreciseTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        c.inHandler(timer);
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    if (c.keepsTicking) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, kBoundMs));
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, kBoundMs));
        QTest::qWait(100);
        EXPECT_EQ(ticks, 1);
    }
    EXPECT_EQ(timer.Enabled(), c.enabledAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, OwnTimerTest, testing::ValuesIn(kOwnTimerCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreciseTimerTest, NestedEventLoopInAHandlerDoesNotReenterIt)
{
    PreciseTimer timer;
    PreciseTimer other;
    int ticks = 0;
    int depth = 0;
    int deepest = 0;
    int ticksInNestedLoop = -1;
    int otherTicksInNestedLoop = -1;
    int otherTicks = 0;
    other.OnTimer = [&] { ++otherTicks; };
    timer.OnTimer = [&] {
        ++ticks;
        ++depth;
        deepest = std::max(deepest, depth);
        if (ticks == 1) {
            // A modal box does this: its own loop keeps dispatching events until closed.
            const int ticksBefore = ticks;
            const int otherBefore = otherTicks;
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            ticksInNestedLoop = ticks - ticksBefore;
            otherTicksInNestedLoop = otherTicks - otherBefore;
        }
        --depth;
    };
    timer.SetInterval(5);
    other.SetInterval(5);
    timer.SetEnabled(true);
    other.SetEnabled(true);

    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 4; }, kBoundMs));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(ticksInNestedLoop, 0);
    EXPECT_GT(otherTicksInNestedLoop, 0) << "other timers go on ticking meanwhile";
}

TEST(PreciseTimerTest, HandlerErrorGoesToTheHookAndTicksGoOn)
{
    PreciseTimer timer;
    int errors = 0;
    std::string message;
    timer.OnTimer = [] { throw std::runtime_error("'' n'est pas une valeur entière correcte"); };
    timer.OnError = [&](std::exception_ptr error) {
        ++errors;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        }
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return errors >= 3; }, kBoundMs));
    EXPECT_EQ(message, "'' n'est pas une valeur entière correcte");
}

// Without a hook, or with one that throws in turn, nothing reaches the event loop.
TEST(PreciseTimerTest, HandlerErrorIsContainedWithoutAWorkingHook)
{
    for (const bool hookThrows : {false, true}) {
        SCOPED_TRACE(hookThrows ? "hook throws" : "no hook");
        PreciseTimer timer;
        int ticks = 0;
        timer.OnTimer = [&] {
            ++ticks;
            throw 42;
        };
        if (hookThrows)
            timer.OnError = [](std::exception_ptr) { throw std::logic_error("hook"); };
        timer.SetInterval(5);
        timer.SetEnabled(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, kBoundMs));
    }
}

} // namespace
