#pragma once
// Counts the paint events a widget receives: install it on a memo's viewport to see how often
// the memo is painted (window tests, throttle tests, the window benchmark).
#include <QEvent>
#include <QObject>

#include <cstdint>

namespace vantrel::test {

class CompteurPeintures : public QObject {
public:
    int64_t peintures = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        peintures += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace vantrel::test
