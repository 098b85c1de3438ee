#pragma once
// A timer for tests: the same property semantics as the real one, but time does not pass by
// itself; the test ticks it by hand. Restarts of the countdown are counted, and can be
// appended as "<name> restart" to a log shared by several timers to check their order.
#include "platform/Timer.h"

#include <string>
#include <vector>

namespace vantrel {

class FakeTimer : public Timer {
public:
    explicit FakeTimer(std::string name = {}, std::vector<std::string>* log = nullptr);

    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override;
    uint32_t Interval() const override { return interval_; }
    void SetInterval(uint32_t milliseconds) override;

    // One expiry: calls OnTimer (if set) when the timer is enabled with an interval above 0,
    // and says whether it ticked. What OnTimer throws reaches the caller.
    bool Tick();

    // How many times the countdown started afresh: on enabling, and on an interval change
    // while enabled.
    int Restarts() const { return restarts_; }
    const std::string& Name() const { return name_; }

private:
    void Restart();

    std::string name_;
    std::vector<std::string>* log_;
    bool enabled_ = false;
    uint32_t interval_ = 1000;
    int restarts_ = 0;
};

} // namespace vantrel
