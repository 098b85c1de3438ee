#pragma once
// Display frames for a window whose contents change far more often than a screen shows them
// (a cycle at 1 ms): a repaint asked for within a frame of the last one waits for the next
// frame, and every change made meanwhile is painted then, together. What only the screen shows
// waits for that frame too, done once for all the changes of the frame: a memo's text replaced
// (with the last text), its lines laid out and its scroll bars sized, a caret scrolled into view,
// lines appended to a log memo, the text of a one-line edit. A reader between frames (a test)
// calls flush() first; a key, a click or a drop reaching a widget with something waiting, closing
// the window and a screenshot do the same.
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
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

    // A repaint is asked for: true when it may go ahead now (it starts a frame, and what waited
    // for it is done first), false when it waits for the next frame, which is then scheduled.
    bool admit();

    // Replaces the memo's text at the next frame, as QPlainTextEdit::setPlainText would with the
    // last text given before it: only what changed is edited, the change signal runs once, the
    // undo history is cleared, the lines are laid out and the scroll bars sized; a frame that
    // finds the text it showed last (a steady cycle) lays out and paints nothing. A caret at the
    // start stays there. Texts given within one frame that the screen never shows are never put
    // in the memo.
    void setPlainText(QPlainTextEdit* memo, const QString& text);
    // The same with UTF-8 lines, joined and converted at the frame only.
    void setPlainText(QPlainTextEdit* memo, std::span<const std::string> lines);
    // Scrolls the memo's caret into view at the next frame (nothing to do for a caret at the
    // start of a view on the first line).
    void ensureCursorVisible(QPlainTextEdit* memo);
    // Appends the line at the next frame, together with the other lines of that frame, as
    // appendPlainText would one line at a time; a memo with a maximum block count keeps its
    // newest lines. The memo's change signal runs once for them.
    void appendPlainText(QPlainTextEdit* memo, const QString& line);
    // Sets the edit's text at the next frame.
    void setText(QLineEdit* edit, const QString& text);
    // The same with UTF-8, converted at the frame only.
    void setTextUtf8(QLineEdit* edit, std::string_view utf8);

    // Does now what waits for the next frame. For a reader between frames (a test), and done
    // before any key, mouse or drop event reaches a widget that has something waiting.
    void flush();
    // The armed timer expired: the frame is due, unless a repaint let through meanwhile began
    // one less than a frame ago (the timer is then armed for the rest of that frame).
    void tick();

signals:
    // The owner repaints now; what waited for the frame is done.
    void frameDue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A text given for the frame: as a QString, or as UTF-8 converted at the frame.
    struct PendingText {
        bool present = false;
        bool utf8 = false;
        QString text;
        std::string bytes;
        QString value() const { return utf8 ? QString::fromUtf8(bytes) : text; }
    };

    // What one widget waits for.
    struct Pending {
        QPointer<QWidget> widget;
        bool relayout = false;
        bool caret = false;
        // The memo's next text, before the lines below.
        PendingText plain;
        QStringList lines;
        // The edit's next text.
        PendingText text;
    };

    // What a memo given texts by setPlainText showed at its last frame, while nothing else
    // changed it: a frame that finds the same text there has nothing to lay out or paint.
    struct Shown {
        QPointer<QPlainTextEdit> memo;
        QString text;
        bool valid = false;
        // The text setPlainText put there last, while nothing else changed it.
        QString current;
        bool currentValid = false;
    };

    Pending& pending(QWidget* widget);
    Shown& shown(QPlainTextEdit* memo);
    void replacePlainText(QPlainTextEdit* memo, const QString& text);
    void layOut(QPlainTextEdit* memo);
    void watch(QWidget* widget);
    void schedule();
    void startFrame();

    Arm arm_;
    Clock clock_;
    bool armed_ = false;
    // A flush is running: what its handlers ask for is done by its next pass.
    bool flushing_ = false;
    bool painted_ = false;
    int64_t lastFrame_ = 0;
    std::vector<Pending> waiting_;
    std::vector<Shown> shown_;
    // The memo whose text setPlainText is replacing.
    QPlainTextEdit* replacing_ = nullptr;
    // Widgets (and their viewports and scroll bars) whose input events flush first.
    std::vector<QPointer<QObject>> watched_;
};

} // namespace vantrel
