#include "widgets/FrameThrottle.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vantrel {
namespace {

// A throttle on a clock and a timer the test moves by hand. Repaints are counted as the
// window makes them: an update request admitted at once, or a frame the timer brings.
struct Banc {
    int64_t now = 1000;
    std::vector<int> armed; // delays asked of the timer, in order
    int64_t due = 0;
    FrameThrottle throttle{[this](int ms) {
                               armed.push_back(ms);
                               due = now + ms;
                           },
        [this] { return now; }};
    int repaints = 0;

    Banc()
    {
        QObject::connect(&throttle, &FrameThrottle::frameDue, [this] { ++repaints; });
    }
    void update()
    {
        if (throttle.admit())
            ++repaints;
    }
    // The timer armed last expires.
    void expire()
    {
        ASSERT_FALSE(armed.empty());
        now = due;
        throttle.tick();
    }
};

TEST(FrameThrottle, ABurstInsideOneFrameGivesOneMoreRepaintWhenTheFrameEnds)
{
    Banc b;
    b.update();
    EXPECT_EQ(b.repaints, 1);
    EXPECT_TRUE(b.armed.empty());
    for (int t = 1; t < FrameThrottle::kFrameMs; t += 3) {
        b.now = 1000 + t;
        b.update();
    }
    // Held back: one timer for the rest of the frame, however many requests came.
    EXPECT_EQ(b.repaints, 1);
    ASSERT_EQ(b.armed, (std::vector<int>{15}));
    b.expire();
    EXPECT_EQ(b.now, 1000 + FrameThrottle::kFrameMs);
    EXPECT_EQ(b.repaints, 2);
    // A request within a frame of the timer's repaint waits again.
    b.now += 5;
    b.update();
    EXPECT_EQ(b.repaints, 2);
    EXPECT_EQ(b.armed, (std::vector<int>{15, 11}));
}

TEST(FrameThrottle, AnUpdateAfterTheFrameIsPaintedAtOnce)
{
    Banc b;
    b.update();
    b.now += FrameThrottle::kFrameMs;
    b.update();
    b.now += 100;
    b.update();
    EXPECT_EQ(b.repaints, 3);
    EXPECT_TRUE(b.armed.empty());
}

TEST(FrameThrottle, TheTextChangesAtOnceItsLayoutInTheNextFrameAndTheLastTextIsShown)
{
    Banc b;
    QPlainTextEdit memo;
    memo.resize(200, 100);
    memo.show();
    QSignalSpy changed(&memo, &QPlainTextEdit::textChanged);
    QString lines;
    for (int i = 0; i < 100; ++i)
        lines += QString::number(i) + '\n';

    // Nothing painted yet: the frame is due at once.
    b.throttle.setPlainText(&memo, "first");
    b.throttle.setPlainText(&memo, lines);
    EXPECT_EQ(memo.toPlainText(), lines);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(b.armed, (std::vector<int>{0}));
    // The scroll bars wait for the frame.
    EXPECT_EQ(memo.verticalScrollBar()->maximum(), 0);
    b.expire();
    EXPECT_EQ(b.repaints, 1);
    EXPECT_GT(memo.verticalScrollBar()->maximum(), 50);

    // A replacement inside the next frame is caught up by the repaint that frame allows.
    b.now += 4;
    b.throttle.setPlainText(&memo, "short");
    EXPECT_EQ(b.armed, (std::vector<int>{0, 12}));
    EXPECT_GT(memo.verticalScrollBar()->maximum(), 50);
    b.now += 12;
    b.update();
    EXPECT_EQ(b.repaints, 2);
    EXPECT_EQ(memo.verticalScrollBar()->maximum(), 0);
}

} // namespace
} // namespace vantrel
