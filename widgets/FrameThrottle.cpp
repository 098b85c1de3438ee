#include "widgets/FrameThrottle.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vantrel {

namespace {

// What a user does to a widget: whatever waits for the frame is done before it, so that a key
// or a click meets the text and the view that the frame would have shown.
bool isUserAction(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// The caret at the start, nothing selected, the view on the first line at its left edge:
// scrolling the caret into view would leave everything as it is, after laying its line out.
bool caretInView(QPlainTextEdit* memo)
{
    const QTextCursor c = memo->textCursor();
    return c.position() == 0 && !c.hasSelection() && memo->verticalScrollBar()->value() == 0
        && memo->horizontalScrollBar()->value() == 0;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

// Replaces the whole text in `c`'s document, `old` when it is known to be there, by
// `replacement`, so that a caret at the start stays there without a selection (moving it would
// lay its line out) and that the edit reaches a line break, which Qt's plain text layout takes
// as a change over several blocks: it marks them for layout instead of laying one out at once.
void replaceText(QTextCursor& c, const QString* old, const QString& replacement)
{
    const int length = c.document()->characterCount() - 1;
    if (old && old->size() == length && !replacement.contains(u'\r')) {
        // Only what changed: a cycle that reads the same registers changes a few values.
        const qsizetype n = std::min(old->size(), replacement.size());
        qsizetype head = 0;
        while (head < n && (*old)[head] == replacement[head])
            ++head;
        qsizetype tail = 0;
        while (tail < n - head && (*old)[old->size() - 1 - tail] == replacement[replacement.size() - 1 - tail])
            ++tail;
        if (head == old->size() && head == replacement.size())
            return;
        auto breaks = [](QStringView t) { return std::any_of(t.begin(), t.end(), isLineBreak); };
        if (!breaks(QStringView(replacement).mid(head, replacement.size() - head - tail))) {
            // The edit takes in the first break after it, else the last one before it.
            qsizetype i = replacement.size() - tail;
            while (i < replacement.size() && !isLineBreak(replacement[i]))
                ++i;
            if (i < replacement.size()) {
                tail = replacement.size() - i - 1;
            } else {
                i = head - 1;
                while (i >= 0 && !isLineBreak(replacement[i]))
                    --i;
                head = i;
            }
        }
        if (head >= 1) {
            c.setPosition(static_cast<int>(head));
            c.setPosition(static_cast<int>(old->size() - tail), QTextCursor::KeepAnchor);
            c.insertText(replacement.mid(head, replacement.size() - head - tail));
            return;
        }
    }
    if (length > 0) {
        // The new text goes in after the old one, which then goes.
        c.setPosition(length);
        c.insertBlock();
        c.insertText(replacement);
        c.setPosition(0);
        c.setPosition(length + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    } else {
        c.insertText(replacement);
    }
}

// appendPlainText once per line, in one go.
void appendLines(QPlainTextEdit* memo, const QStringList& lines)
{
    QTextDocument* document = memo->document();
    // An empty line given to an empty memo adds nothing: the first other line starts the memo.
    qsizetype first = 0;
    if (document->isEmpty()) {
        while (first < lines.size() && lines[first].isEmpty())
            ++first;
        if (first == lines.size()) {
            memo->appendPlainText(QString());
            return;
        }
    }
    const int maximum = document->maximumBlockCount();
    if (maximum > 0) {
        // Each line makes a block at least: only the newest `maximum` lines can stay.
        first = std::max<qsizetype>(first, lines.size() - maximum);
        // The old blocks they push out go first, without being laid out (Qt's own trimming moves
        // a cursor over each, which lays it out); all but one, so that what is left is never
        // empty. appendPlainText's own trimming takes that one.
        const qsizetype old = document->isEmpty() ? 0 : document->blockCount();
        const qsizetype out = std::min(old + (lines.size() - first) - maximum, old - 1);
        if (out > 0) {
            QTextCursor c(document);
            c.setPosition(document->findBlockByNumber(static_cast<int>(out)).position(), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
    }
    memo->appendPlainText(lines.sliced(first).join(u'\n'));
}

} // namespace

FrameThrottle::FrameThrottle(Arm arm, Clock clock, QObject* parent)
    : QObject(parent)
    , arm_(std::move(arm))
    , clock_(std::move(clock))
{
    if (!clock_) {
        clock_ = [] {
            using namespace std::chrono;
            return static_cast<int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
    }
}

bool FrameThrottle::admit()
{
    if (painted_ && clock_() - lastFrame_ < kFrameMs) {
        schedule();
        return false;
    }
    startFrame();
    return true;
}

void FrameThrottle::setPlainText(QPlainTextEdit* memo, const QString& text)
{
    Pending& a = pending(memo);
    a.plain.present = true;
    a.plain.utf8 = false;
    a.plain.text = text;
    // Lines appended before it would be replaced with the rest.
    a.lines.clear();
    schedule();
}

void FrameThrottle::setPlainText(QPlainTextEdit* memo, std::span<const std::string> lines)
{
    Pending& a = pending(memo);
    a.plain.present = true;
    a.plain.utf8 = true;
    a.plain.text.clear();
    // The buffer keeps its room from one response to the next.
    std::string& bytes = a.plain.bytes;
    bytes.clear();
    for (const std::string& line : lines) {
        if (&line != lines.data())
            bytes += '\n';
        bytes += line;
    }
    a.lines.clear();
    schedule();
}

void FrameThrottle::ensureCursorVisible(QPlainTextEdit* memo)
{
    pending(memo).caret = true;
    schedule();
}

void FrameThrottle::appendPlainText(QPlainTextEdit* memo, const QString& line)
{
    pending(memo).lines.append(line);
    schedule();
}

void FrameThrottle::setText(QLineEdit* edit, const QString& text)
{
    PendingText& t = pending(edit).text;
    t.present = true;
    t.utf8 = false;
    t.text = text;
    schedule();
}

void FrameThrottle::setTextUtf8(QLineEdit* edit, std::string_view utf8)
{
    PendingText& t = pending(edit).text;
    t.present = true;
    t.utf8 = true;
    t.text.clear();
    t.bytes.assign(utf8);
    schedule();
}

void FrameThrottle::flush()
{
    if (flushing_)
        return;
    flushing_ = true;
    // A change handler run here may ask for more (the window's puts a result memo's caret back
    // at the start); that is done by the next pass of the same flush.
    for (int pass = 0; pass < 3 && !waiting_.empty(); ++pass) {
        for (Pending& a : std::exchange(waiting_, {})) {
            if (!a.widget)
                continue;
            if (auto* edit = qobject_cast<QLineEdit*>(a.widget.data())) {
                if (a.text.present)
                    edit->setText(a.text.value());
                continue;
            }
            auto* memo = qobject_cast<QPlainTextEdit*>(a.widget.data());
            if (!memo)
                continue;
            if (a.plain.present) {
                replacePlainText(memo, a.plain.value());
                a.relayout = true;
            }
            if (!a.lines.isEmpty())
                appendLines(memo, a.lines);
            if (a.relayout)
                layOut(memo);
            if (a.caret && !caretInView(memo))
                memo->ensureCursorVisible();
        }
    }
    flushing_ = false;
    // What the handlers asked for beyond the passes waits for the next frame.
    if (!waiting_.empty())
        schedule();
}

void FrameThrottle::tick()
{
    armed_ = false;
    // A repaint let through since the timer was armed began a frame of its own: this one waits
    // for the end of that frame, so that frames stay a frame apart.
    if (painted_ && clock_() - lastFrame_ < kFrameMs) {
        schedule();
        return;
    }
    startFrame();
    emit frameDue();
}

bool FrameThrottle::eventFilter(QObject* watched, QEvent* event)
{
    if (!waiting_.empty() && isUserAction(event->type()))
        flush();
    return QObject::eventFilter(watched, event);
}

FrameThrottle::Shown& FrameThrottle::shown(QPlainTextEdit* memo)
{
    for (Shown& v : shown_) {
        if (v.memo == memo)
            return v;
    }
    std::erase_if(shown_, [](const Shown& v) { return v.memo.isNull(); });
    // A change that setPlainText did not make (the user's typing) is on the screen: the next
    // frame lays out and paints whatever it finds.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
        if (replacing_ != memo) {
            Shown& v = shown(memo);
            v.valid = false;
            v.currentValid = false;
        }
    });
    Shown v;
    v.memo = memo;
    shown_.push_back(std::move(v));
    return shown_.back();
}

void FrameThrottle::replacePlainText(QPlainTextEdit* memo, const QString& text)
{
    Shown& v = shown(memo);
    QTextDocument* document = memo->document();
    replacing_ = memo;
    {
        // The layout's signals would size the scroll bars and repaint at once: layOut() does
        // so once the text is in.
        const QSignalBlocker deferred(document->documentLayout());
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        QTextCursor c(document);
        // The edit block ends with the change signal, even where nothing changed, as
        // setPlainText runs it for the same text.
        c.beginEditBlock();
        replaceText(c, v.currentValid ? &v.current : nullptr, text);
        c.endEditBlock();
        document->setUndoRedoEnabled(undo);
        document->setModified(false);
    }
    replacing_ = nullptr;
    // Positions in the document are those of the text, but for a "\r\n", which makes one break.
    v.current = text;
    v.currentValid = !text.contains(u'\r');
}

void FrameThrottle::layOut(QPlainTextEdit* memo)
{
    Shown& v = shown(memo);
    QString text = memo->toPlainText();
    if (v.valid && text == v.text)
        return;
    QTextDocument* document = memo->document();
    // Each line is shaped once: a layout keeps its glyphs for the paint that follows.
    for (QTextBlock b = document->firstBlock(); b.isValid(); b = b.next())
        b.layout()->setCacheEnabled(true);
    // The size change the layout was kept from telling while the text was replaced.
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    memo->viewport()->update();
    v.text = std::move(text);
    v.valid = true;
}

FrameThrottle::Pending& FrameThrottle::pending(QWidget* widget)
{
    for (Pending& a : waiting_) {
        if (a.widget == widget)
            return a;
    }
    watch(widget);
    Pending a;
    a.widget = widget;
    waiting_.push_back(std::move(a));
    return waiting_.back();
}

void FrameThrottle::watch(QWidget* widget)
{
    if (std::find(watched_.begin(), watched_.end(), widget) != watched_.end())
        return;
    std::erase_if(watched_, [](const QPointer<QObject>& o) { return o.isNull(); });
    std::vector<QObject*> objects{widget};
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        objects.insert(objects.end(), {area->viewport(), area->verticalScrollBar(), area->horizontalScrollBar()});
    for (QObject* o : objects) {
        o->installEventFilter(this);
        watched_.emplace_back(o);
    }
}

void FrameThrottle::schedule()
{
    if (armed_ || flushing_)
        return;
    armed_ = true;
    const int64_t rest = painted_ ? kFrameMs - (clock_() - lastFrame_) : 0;
    arm_(static_cast<int>(std::max<int64_t>(0, rest)));
}

void FrameThrottle::startFrame()
{
    flush();
    painted_ = true;
    lastFrame_ = clock_();
}

} // namespace vantrel
