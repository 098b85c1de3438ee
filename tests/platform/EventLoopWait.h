#pragma once
// Bounded runs of the event loop for tests of classes that live in it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace vantrel::test {

// Runs the event loop until done() holds or `milliseconds` have passed; says whether it held.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // keeps the blocking wait below from outliving the deadline
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(1);
    while (!done()) {
        if (clock.elapsed() >= milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline void RunEventLoop(int milliseconds)
{
    WaitUntil([] { return false; }, milliseconds);
}

} // namespace vantrel::test
