#pragma once
// Display frames for a window whose contents change far more often than a screen shows them
// (a cycle at 1 ms): a repaint asked for within a frame of the last one waits for the next
// frame, and every change made meanwhile is painted then, together. What only the screen shows
// waits for that frame too, done once for all the changes of the frame: the line layout and
// scroll bars of a memo whose text is replaced, a caret scrolled into view, lines appended to a
// log memo, the text of a one-line edit.
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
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

    // Replaces the memo's text now, as QPlainTextEdit::setPlainText does: its change signal
    // runs, a reader has the new text at once, the undo history is cleared. No line is laid out
    // until the next frame, which also sizes the scroll bars; a frame that finds the text it
    // showed last (a steady cycle) leaves the memo as it is. A caret at the start stays there.
    void setPlainText(QPlainTextEdit* memo, const QString& text);
    // Scrolls the memo's caret into view at the next frame (nothing to do for a caret at the
    // start of a view on the first line).
    void ensureCursorVisible(QPlainTextEdit* memo);
    // Appends the line at the next frame, together with the other lines of that frame, as
    // appendPlainText would one line at a time; a memo with a maximum block count keeps its
    // newest lines. The memo's change signal runs once for them.
    void appendPlainText(QPlainTextEdit* memo, const QString& line);
    // Sets the edit's text at the next frame.
    void setText(QLineEdit* edit, const QString& text);

    // Does now what waits for the next frame. For a reader between frames (a test), and done
    // before any key, mouse or drop event reaches a widget that has something waiting.
    void flush();
    // The armed timer expired: the frame is due.
    void tick();

signals:
    // The owner repaints now; what waited for the frame is done.
    void frameDue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What one widget waits for.
    struct Attente {
        QPointer<QWidget> widget;
        bool relayout = false;
        bool caret = false;
        QStringList lines;
        std::optional<QString> text;
    };

    // What a memo given texts by setPlainText showed at its last frame, while nothing else
    // changed it: a frame that finds the same text there has nothing to lay out or paint.
    struct Affiche {
        QPointer<QPlainTextEdit> memo;
        QString texte;
        bool valide = false;
        // The text setPlainText put there last, while nothing else changed it.
        QString courant;
        bool courantValide = false;
    };

    Attente& attente(QWidget* widget);
    Affiche& affiche(QPlainTextEdit* memo);
    void rattraper(QPlainTextEdit* memo);
    void watch(QWidget* widget);
    void schedule();
    void startFrame();

    Arm arm_;
    Clock clock_;
    bool armed_ = false;
    bool painted_ = false;
    int64_t lastFrame_ = 0;
    std::vector<Attente> waiting_;
    std::vector<Affiche> shown_;
    // The memo whose text setPlainText is replacing.
    QPlainTextEdit* replacing_ = nullptr;
    // Widgets (and their viewports and scroll bars) whose input events flush first.
    std::vector<QPointer<QObject>> watched_;
};

} // namespace vantrel
