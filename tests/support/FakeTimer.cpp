/*
 * Setters act only on a real change, so writing the same value again neither counts nor logs a
 * restart, and a tick leaves the timer enabled unless its handler disables it.
 */
#include "tests/support/FakeTimer.h"

#include <utility>

namespace vantrel {

FakeTimer::FakeTimer(std::string name, std::vector<std::string>* log)
    : name_(std::move(name))
    , log_(log)
{}

void FakeTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled_)
        Restart();
}

void FakeTimer::SetInterval(uint32_t milliseconds)
{
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    if (enabled_)
        Restart();
}

bool FakeTimer::Tick()
{
    if (!enabled_ || interval_ == 0)
        return false;
    // A copy, because the handler may replace OnTimer while it runs.
    const auto handler = OnTimer;
    if (handler)
        handler();
    return true;
}

void FakeTimer::Restart()
{
    ++restarts_;
    // The log is borrowed, so it must outlive the timer.
    if (log_)
        log_->push_back(name_ + " restart");
}

} // namespace vantrel
