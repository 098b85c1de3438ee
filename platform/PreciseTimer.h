#pragma once
// The program's real timer, driven by the Qt event loop of the thread that owns it.
//
// It keeps its pace: ticks fall an interval apart from the (re)start, whatever the handler
// took. Expiries missed while the event loop was busy are merged into one tick, never
// delivered as a burst, and the next tick comes a full interval after a late one (late by
// more than a quarter interval), never early to catch up. A tick does not re-enter itself:
// while OnTimer runs (even inside a nested event loop, a modal box for instance) further
// expiries are held back and come as one tick once it has returned. OnTimer may disable,
// re-enable or re-time its own timer.
#include "platform/Timer.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>

namespace vantrel {

class PreciseTimer : public QObject, public Timer {
    Q_OBJECT
public:
    explicit PreciseTimer(QObject* parent = nullptr);
    ~PreciseTimer() override;

    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override;
    uint32_t Interval() const override { return interval_; }
    void SetInterval(uint32_t milliseconds) override;

    // Receives whatever OnTimer throws, so that no exception reaches the event loop; the
    // window routes it to its top-level error display. Without a hook the exception is only
    // logged. The timer goes on ticking either way; an exception out of the hook is dropped.
    std::function<void(std::exception_ptr)> OnError;

private:
    class Clock;
    void reschedule();
    void expired();

    bool enabled_ = false;
    uint32_t interval_ = 1000;
    bool ticking_ = false;
    std::unique_ptr<Clock> clock_;
};

} // namespace vantrel
