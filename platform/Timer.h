#pragma once
// A timer with the semantics the handlers rely on: setting a property to the value it
// already has changes nothing; a real change (or enabling) restarts the countdown from
// the full interval; an interval of 0 never ticks, although the timer stays enabled.
#include <cstdint>
#include <functional>

namespace vantrel {

class Timer {
public:
    virtual ~Timer() = default;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual uint32_t Interval() const = 0;
    virtual void SetInterval(uint32_t milliseconds) = 0;
    // Called at every tick.
    std::function<void()> OnTimer;
};

} // namespace vantrel
