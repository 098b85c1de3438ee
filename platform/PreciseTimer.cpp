#include "platform/PreciseTimer.h"

#include <QPointer>
#include <QtGlobal>

#include <utility>

// VANTREL_PORTABLE_TIMER forces the portable clock on Linux as well, so that it can be tested.
#if defined(Q_OS_LINUX) && !defined(VANTREL_PORTABLE_TIMER)
#define VANTREL_TIMERFD_CLOCK 1
#endif

#ifdef VANTREL_TIMERFD_CLOCK
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/timerfd.h>
#include <system_error>
#include <unistd.h>
#else
#include <QTimer>

#include <algorithm>
#include <climits>
#endif

namespace vantrel {

#ifdef VANTREL_TIMERFD_CLOCK

// A periodic timerfd watched from the event loop. The kernel keeps the schedule, so a late
// handler does not push the following deadlines back; it also counts the expiries the loop
// missed, which we read and merge into one tick.
//
// A tick is not run the moment the descriptor is read but from a zero-delay timer, which the
// event loop runs once the input that became ready at the same time (the answers to the
// previous tick's requests, most of all) has been handled: a tick gives way to pending input.
//
// The descriptor stays watched for the clock's whole life: switching a notifier on or off
// makes the event loop wake up and rebuild its poll set, which at a 1 ms pace cost more
// than the ticks themselves. A stopped clock is disarmed lazily, at its next expiry, so
// that a restart (stop, then start) costs one system call.
class PreciseTimer::Clock {
public:
    explicit Clock(std::function<void()> expired)
        : expired_(std::move(expired))
    {
        fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "timerfd_create");
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readable(); });
        due_.setSingleShot(true);
        QObject::connect(&due_, &QTimer::timeout, [this] { due(); });
    }

    ~Clock()
    {
        notifier_.reset();
        ::close(fd_);
    }

    // Starts the schedule afresh; setting the time also drops the expiries not yet read,
    // and a tick read but not yet run.
    void start(uint32_t milliseconds)
    {
        set(milliseconds);
        running_ = true;
        forget();
    }

    void stop()
    {
        running_ = false;
        forget();
    }

    // While held, expiries are read and remembered; they come out as one tick on release.
    void hold(bool held)
    {
        held_ = held;
        if (!held && missed_) {
            missed_ = false;
            if (running_)
                schedule();
        }
    }

private:
    void set(uint32_t milliseconds)
    {
        itimerspec period{};
        period.it_value.tv_sec = milliseconds / 1000;
        period.it_value.tv_nsec = long(milliseconds % 1000) * 1000000L;
        period.it_interval = period.it_value;
        if (::timerfd_settime(fd_, 0, &period, nullptr) != 0)
            throw std::system_error(errno, std::generic_category(), "timerfd_settime");
    }

    void forget()
    {
        missed_ = false;
        due_.stop();
    }

    void readable()
    {
        uint64_t expiries = 0;
        if (::read(fd_, &expiries, sizeof expiries) != ssize_t(sizeof expiries))
            return;
        if (!running_) {
            set(0);
            return;
        }
        if (held_) {
            missed_ = true;
            return;
        }
        schedule();
    }

    void schedule()
    {
        if (!due_.isActive())
            due_.start(0);
    }

    void due()
    {
        if (!running_)
            return;
        if (held_) {
            missed_ = true;
            return;
        }
        reanchor();
        expired_();
    }

    // A tick delivered late (the loop was busy, or it was held back) moves the schedule: the
    // next tick comes a full interval after this one. Kept on the old grid, it would come
    // early, and a cycle would send its next round before the answers to this one are in.
    void reanchor()
    {
        itimerspec now{};
        if (::timerfd_gettime(fd_, &now) != 0)
            return;
        const int64_t interval = int64_t(now.it_interval.tv_sec) * 1000000000 + now.it_interval.tv_nsec;
        const int64_t remaining = int64_t(now.it_value.tv_sec) * 1000000000 + now.it_value.tv_nsec;
        if (interval <= 0 || interval - remaining <= interval / 4)
            return;
        itimerspec again{};
        again.it_value = now.it_interval;
        again.it_interval = now.it_interval;
        if (::timerfd_settime(fd_, 0, &again, nullptr) == 0)
            return;
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
    }

    std::function<void()> expired_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool running_ = false;
    bool held_ = false;
    // An expiry read while a tick was running.
    bool missed_ = false;
    // The tick read and waiting for the pending input; a restart or a stop cancels it.
    QTimer due_;
};

#else

// Portable clock over QTimer. QTimer counts in int milliseconds, so a longer interval runs as
// a chain of single-shot legs; such intervals are days long and do not need a fixed pace.
class PreciseTimer::Clock {
public:
    explicit Clock(std::function<void()> expired)
        : expired_(std::move(expired))
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { leg(); });
        late_.setSingleShot(true);
        QObject::connect(&late_, &QTimer::timeout, [this] { expired_(); });
    }

    void start(uint32_t milliseconds)
    {
        late_.stop();
        pending_ = false;
        interval_ = milliseconds;
        remaining_ = milliseconds;
        timer_.setSingleShot(milliseconds > kLongestLeg);
        startLeg();
    }

    void stop()
    {
        timer_.stop();
        late_.stop();
        pending_ = false;
    }

    void hold(bool held)
    {
        held_ = held;
        if (!held && pending_) {
            pending_ = false;
            late_.start(0);
        }
    }

private:
    static constexpr uint32_t kLongestLeg = INT_MAX;

    void startLeg() { timer_.start(int(std::min(remaining_, kLongestLeg))); }

    void leg()
    {
        if (interval_ > kLongestLeg) {
            remaining_ -= std::min(remaining_, kLongestLeg);
            const bool due = remaining_ == 0;
            if (due)
                remaining_ = interval_;
            startLeg();
            if (!due)
                return;
        }
        if (held_) {
            pending_ = true;
            return;
        }
        expired_();
    }

    std::function<void()> expired_;
    QTimer timer_;
    QTimer late_;
    uint32_t interval_ = 0;
    uint32_t remaining_ = 0;
    bool held_ = false;
    bool pending_ = false;
};

#endif

namespace {

void report(const std::function<void(std::exception_ptr)>& onError, std::exception_ptr error)
{
    if (onError) {
        try {
            onError(error);
            return;
        } catch (...) {
            error = std::current_exception();
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Timer handler failed: %s", e.what());
    } catch (...) {
        qWarning("Timer handler failed");
    }
}

} // namespace

PreciseTimer::PreciseTimer(QObject* parent)
    : QObject(parent)
    , clock_(std::make_unique<Clock>([this] { expired(); }))
{}

PreciseTimer::~PreciseTimer() = default;

void PreciseTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    reschedule();
}

void PreciseTimer::SetInterval(uint32_t milliseconds)
{
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    if (enabled_)
        reschedule();
}

void PreciseTimer::reschedule()
{
    if (enabled_ && interval_ > 0)
        clock_->start(interval_);
    else
        clock_->stop();
}

void PreciseTimer::expired()
{
    if (ticking_ || !enabled_ || interval_ == 0)
        return;
    // Copies, because the handler may replace OnTimer or OnError, or delete this timer.
    const auto handler = OnTimer;
    const auto onError = OnError;
    const QPointer<PreciseTimer> alive(this);
    ticking_ = true;
    clock_->hold(true);
    try {
        if (handler)
            handler();
    } catch (...) {
        report(onError, std::current_exception());
    }
    if (!alive)
        return;
    ticking_ = false;
    clock_->hold(false);
}

} // namespace vantrel
