#pragma once
// Display frames for a window whose contents change far more often than a screen shows them
// (a cycle at 1 ms): a repaint asked for within a frame of the last one waits for the next
// frame, and every change made meanwhile is painted then, together. Result memos whose text
// is replaced get their line layout and scroll bars in that frame too, once for all the
// texts of the frame.
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace vantrel {

class FrameThrottle : public QObject {
    Q_OBJECT

public:
    // One display frame: screens show about 60 images a second.
    static constexpr int64_t kFrameMs = 16;

    // Milliseconds of a steady clock.
    using Clock = std::function<int64_t()>;
    // Starts the owner's one-shot timer, which calls tick() after this many milliseconds.
    using Arm = std::function<void(int ms)>;

    explicit FrameThrottle(Arm arm, Clock clock = {}, QObject* parent = nullptr);

    // A repaint is asked for: true when it may go ahead now (it starts a frame), false when
    // it waits for the next frame, which is then scheduled.
    bool admit();
    // Replaces the memo's text now (its change signal runs as always); laying out its lines
    // and sizing its scroll bars, most of the cost and seen only on screen, waits for the
    // next frame.
    void setPlainText(QPlainTextEdit* memo, const QString& text);
    // The armed timer expired: the frame is due.
    void tick();

signals:
    // The owner repaints now; the memos are caught up.
    void frameDue();

private:
    void schedule();
    void catchUp();

    Arm arm_;
    Clock clock_;
    bool armed_ = false;
    bool painted_ = false;
    int64_t lastFrame_ = 0;
    // Memos whose text changed since the last frame; one that goes before its frame is skipped.
    std::vector<QPointer<QPlainTextEdit>> late_;
};

} // namespace vantrel
