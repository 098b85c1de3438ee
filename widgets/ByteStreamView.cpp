/*
 * Draws received bytes as a grid of fixed-width cells and handles scrolling, selection, keys and
 * mouse over that grid. The text itself is not stored: positions are worked out from byte indexes,
 * three per byte in hex and one in ASCII, and rowOf() and rowStart() turn them into rows. append()
 * hands bytes to store(), then dropped() shifts the selection and the scroll bar by what was lost,
 * and only then does updateScrollRange() resize the bar. Font changes enter through
 * updateMetrics(), width changes through updateLayout(), and paintEvent() rebuilds the rows it
 * needs from the bytes kept.
 */
#include "widgets/ByteStreamView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVarLengthArray>

#include <climits>
#include <cmath>
#include <cstring>

namespace vantrel {

namespace {

// Blank pixels before the first row and column. Painting, cellRect() and the mouse mapping must
// agree on it, or clicks would land beside the cells drawn.
constexpr int kMargin = 2;
// Time between auto-scroll steps during a drag; a step is one row, so 50 ms gives about 20 rows a
// second.
constexpr int kAutoScrollMs = 50;
// A double-click in the ASCII view selects at most this far on each side, so that a
// stream without blanks cannot make one click cost a scan of megabytes.
constexpr qsizetype kWordScanLimit = 256;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Accented Latin-1 letters such as 0xE9 count as word characters too, as in the text the ASCII
// view shows.
bool isWordChar(uchar c)
{
    return QChar::fromLatin1(char(c)).isLetterOrNumber() || c == '_';
}

} // namespace

ByteStreamView::ByteStreamView(Mode mode, QWidget* parent)
    : QAbstractScrollArea(parent)
    , mode_(mode)
    , followEnd_(mode == Mode::Hex)
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(8);
    setFont(fixed);
    // The scroll bar stays, so its coming and going never changes the row width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // updateLayout() fits the rows to the viewport width, so sideways scrolling has no use.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    // Called directly because setFont() reports a font change only when the font really differs,
    // while the metrics and the glyph table must be filled before the first paint.
    updateMetrics();
}

void ByteStreamView::setMaximumBytes(qsizetype maximum)
{
    // At least one byte is kept: store() takes a remainder by the array size once it is full,
    // which must not be zero.
    maximumBytes_ = qMax<qsizetype>(1, maximum);
    // The newest bytes, in order from the start of a plain array again.
    const qsizetype kept = qMin(byteCount(), maximumBytes_);
    // The oldest bytes beyond the new maximum. With 10 bytes held and a maximum of 4, gone is 6
    // and bytes 6 to 9 are kept.
    const qsizetype gone = byteCount() - kept;
    QByteArray bytes(kept, Qt::Uninitialized);
    // byteAt() reads through the old array and the old head_, so both must stay untouched until
    // the copy is complete.
    for (qsizetype i = 0; i < kept; ++i)
        bytes[i] = char(byteAt(gone + i));
    bytes_ = bytes;
    // The copy starts with its oldest byte. If the maximum was raised, store() goes on appending
    // at the end, which gives the right order only with head_ at 0.
    head_ = 0;
    if (gone > 0) {
        dropped(gone);
        updateScrollRange();
    }
    viewport()->update();
}

// Works in two phases: it appends until the array reaches the maximum, then overwrites in a
// circle. A call may cross from one to the other: with 6 of 8 bytes held and 5 arriving, 2 are
// appended, 3 replace the oldest, and 3 is returned.
qsizetype ByteStreamView::store(const char* p, qsizetype n)
{
    if (bytes_.size() < maximumBytes_) {
        const qsizetype taken = qMin(n, maximumBytes_ - bytes_.size());
        bytes_.append(p, taken);
        p += taken;
        n -= taken;
        // From now on the array neither grows nor moves: it holds exactly the maximum.
        if (bytes_.size() == maximumBytes_)
            bytes_.squeeze();
        if (n == 0)
            return 0;
    }
    // Full: each new byte takes the place of the oldest, at head_.
    const qsizetype size = bytes_.size();
    // Taken before n is cut down, so that bytes of this call which are never kept count as gone
    // too. With 4 bytes held and 10 arriving, 10 leave: the 4 old ones and the first 6 new ones.
    const qsizetype gone = n;
    if (n > size) {
        p += n - size;
        n = size;
    }
    char* data = bytes_.data();
    // The part that fits before the end of the array; the rest wraps to index 0. With size 8,
    // head_ 6 and n 5, two bytes go to 6 and 7, three go to 0 to 2, and head_ becomes 3, the
    // oldest byte left.
    const qsizetype first = qMin(n, size - head_);
    std::memcpy(data + head_, p, size_t(first));
    std::memcpy(data, p + first, size_t(n - first));
    head_ = (head_ + n) % size;
    return gone;
}

// Must run before updateScrollRange(), since it reads the bar's value as it was before the loss.
// If the range shrank first, the bar could be clamped and then moved up a second time for the same
// rows.
bool ByteStreamView::dropped(qsizetype bytes)
{
    const qsizetype positions = mode_ == Mode::Hex ? 3 * bytes : bytes;
    // Both ends stop at 0, so a selection that has left entirely collapses to an empty one, and
    // one that has left in part keeps its remaining end.
    anchor_ = qMax<qsizetype>(0, anchor_ - positions);
    caret_ = qMax<qsizetype>(0, caret_ - positions);
    // The rows seen stay where they are: the ones that left go from above them.
    QScrollBar* bar = verticalScrollBar();
    // Counts row boundaries crossed since the last clear, not positions divided by columns. With
    // 30 columns, 20 positions dropped before and 15 now, 35 / 30 - 20 / 30 gives one row gone,
    // although 15 is less than a row.
    const qsizetype rowsGone = (droppedText_ + positions) / columns_ - droppedText_ / columns_;
    droppedText_ += positions;
    const qsizetype top = bar->value() - rowsGone;
    // With signals blocked, moving the bar does not reach scrollContentsBy(), so no repaint is
    // asked for when the visible rows have not changed.
    const QSignalBlocker blocker(bar);
    bar->setValue(int(qMax<qsizetype>(0, top)));
    // Only a view showing the first row kept sees bytes leave.
    return top <= 0;
}

void ByteStreamView::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype before = textLength();
    qsizetype gone = 0;
    qsizetype stored = 0;
    if (mode_ == Mode::Hex) {
        gone = store(bytes.data(), bytes.size());
        stored = bytes.size();
    } else {
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        // Stores the runs between zero bytes, which keeps one text position per stored byte. The
        // losses of all runs are summed, so the selection and the bar are shifted once, after the
        // loop.
        while (p < end) {
            const auto* zero = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
            const char* const stop = zero ? zero : end;
            gone += store(p, stop - p);
            stored += stop - p;
            p = zero ? zero + 1 : end;
        }
    }
    // A chunk of nothing but zero bytes in ASCII mode leaves the text as it was, so no repaint and
    // no signal follow.
    if (stored == 0)
        return;
    const bool topChanged = gone > 0 && dropped(gone);

    updateScrollRange();
    // Following pauses while the user drags a selection, so that the text does not slide away
    // under the pointer.
    if (followEnd_ && !dragging_)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    if (topChanged) {
        viewport()->update();
    } else {
        // Only the rows that grew, unless a scroll already asked for the whole view.
        const QRect grown = rowsRect(rowOf(before), rowOf(textLength() - 1));
        if (!grown.isEmpty())
            viewport()->update(grown);
    }
    emit textChanged();
}

void ByteStreamView::setMode(Mode mode)
{
    if (mode == mode_)
        return;
    // Clearing comes first, so a textChanged() handler run from it finds an empty text and still
    // the old mode.
    clear();
    mode_ = mode;
    followEnd_ = mode == Mode::Hex;
    updateLayout();
}

void ByteStreamView::clear()
{
    const bool hadText = byteCount() > 0;
    // A fresh array gives the memory back, and the next bytes are appended from index 0 again.
    bytes_ = QByteArray();
    head_ = 0;
    // Restarts the row grid, so the next byte received begins at the first column.
    droppedText_ = 0;
    anchor_ = caret_ = 0;
    updateScrollRange();
    viewport()->update();
    if (hadText)
        emit textChanged();
}

qsizetype ByteStreamView::textLength() const
{
    return mode_ == Mode::Hex ? byteCount() * 3 : byteCount();
}

QString ByteStreamView::text() const
{
    return textRange(0, textLength());
}

// Does no range check: callers must keep pos within 0 and textLength() - 1. In hex, byte 0x4F at
// index 2 gives '4' at position 6, 'F' at 7 and a blank at 8.
QChar ByteStreamView::charAt(qsizetype pos) const
{
    if (mode_ == Mode::Ascii)
        return QChar::fromLatin1(char(byteAt(pos)));
    const uchar byte = byteAt(pos / 3);
    switch (pos % 3) {
    case 0:
        return QLatin1Char(kHexDigits[byte >> 4]);
    case 1:
        return QLatin1Char(kHexDigits[byte & 0xF]);
    default:
        return QLatin1Char(' ');
    }
}

QString ByteStreamView::textRange(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return {};
    QString out(to - from, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype pos = from; pos < to; ++pos)
        *dst++ = charAt(pos);
    return out;
}

QString ByteStreamView::selectedText() const
{
    return textRange(selectionStart(), selectionEnd());
}

void ByteStreamView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

// Positions out of range are clamped, not refused. The view does not scroll to the new caret.
void ByteStreamView::setSelection(qsizetype anchor, qsizetype caret)
{
    const qsizetype len = textLength();
    anchor_ = qBound(qsizetype(0), anchor, len);
    caret_ = qBound(qsizetype(0), caret, len);
    viewport()->update();
}

void ByteStreamView::selectAll()
{
    setSelection(0, textLength());
}

void ByteStreamView::scrollCaretToEnd()
{
    if (dragging_)
        return;
    // Tested before the ends are moved: an old highlight must be erased even if the scroll bar
    // stays where it is. A caret without a selection is not painted, so moving it alone needs no
    // repaint.
    if (hasSelection())
        viewport()->update();
    anchor_ = caret_ = textLength();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// A position scrolled out of view gives a rectangle outside the viewport, above it with a negative
// offset.
QRect ByteStreamView::cellRect(qsizetype pos) const
{
    const qsizetype row = rowOf(pos);
    const qsizetype col = pos - rowStart(row);
    return QRect(qRound(kMargin + col * cellWidth_), int(kMargin + (row - topRow()) * lineHeight_),
        int(std::ceil(cellWidth_)), lineHeight_);
}

void ByteStreamView::updateMetrics()
{
    const QFontMetricsF metricsF(font());
    // Measured over a run of cells so the grid matches what drawText lays out.
    cellWidth_ = qMax(1.0, metricsF.horizontalAdvance(QString(64, QLatin1Char('0'))) / 64);
    const QFontMetrics metrics(font());
    lineHeight_ = qMax(1, metrics.lineSpacing());
    ascent_ = metrics.ascent();

    // Control characters are drawn as their Unicode control pictures when the font has
    // them, else as a muted dot; all glyphs then come from the one fixed-pitch font.
    const QChar dot(0x00B7);
    for (int b = 0; b < 256; ++b) {
        if ((b >= 0x20 && b < 0x7F) || (b >= 0xA0 && b != 0xAD)) {
            glyphs_[b] = {QChar(b), false};
        } else if (b < 0x20 || b == 0x7F) {
            // For example 0x0D gives U+240D; 0x7F lies outside that run and has its own picture,
            // U+2421.
            const char32_t picture = b == 0x7F ? 0x2421 : 0x2400 + b;
            glyphs_[b] = {metrics.inFontUcs4(picture) ? QChar(picture) : dot, true};
        } else {
            // C1 controls and the soft hyphen, which a text layout would not show.
            glyphs_[b] = {dot, true};
        }
    }
    updateLayout();
}

void ByteStreamView::updateLayout()
{
    const int available = qMax(0, viewport()->width() - 2 * kMargin);
    int columns;
    // For example, with 92 pixels available and cells 8 wide, (92 + 8) / 24 gives 4 bytes, whose
    // 11 characters take 88 pixels, and columns becomes 12.
    if (mode_ == Mode::Hex) {
        // k cells "XX " fit when 3k - 1 characters do: the last blank may overhang.
        const int bytesPerRow = qMax(1, int((available + cellWidth_) / (3 * cellWidth_)));
        columns = 3 * bytesPerRow;
    } else {
        columns = qMax(1, int(available / cellWidth_));
    }

    // Keep the first visible character on screen, or the end when following it.
    QScrollBar* bar = verticalScrollBar();
    // A bar with maximum 0 is at its top and its end at once; it does not count as at the end, so
    // a view whose text used to fit keeps its first row when it gets narrower.
    const bool stickToEnd = (followEnd_ && !dragging_) || (bar->maximum() > 0 && bar->value() == bar->maximum());
    // Must be read while columns_ still holds the old width, as rowStart() depends on it. The
    // first row may start before position 0, hence the lower bound.
    const qsizetype firstPos = qMax<qsizetype>(0, rowStart(topRow()));
    columns_ = columns;
    updateScrollRange();
    bar->setValue(stickToEnd ? bar->maximum() : int(qMin<qsizetype>(rowOf(firstPos), INT_MAX)));
    viewport()->update();
}

// Since signals are blocked, a value clamped by the new range triggers no repaint; callers have to
// ask for one where the visible rows change.
void ByteStreamView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const int page = qMax(1, viewport()->height() / lineHeight_);
    const qsizetype maxTop = qMax<qsizetype>(0, rowCount() - page);
    // The scroll area hears of range changes through a queued connection, to show or hide
    // its bars; ours never come and go, and one posted event per append would cost more
    // than the append itself.
    const QSignalBlocker blocker(bar);
    bar->setPageStep(page);
    bar->setRange(0, int(qMin<qsizetype>(maxTop, INT_MAX)));
}

// Goes through rowOf() to count the cells missing from the first row. With 30 columns, 20 of them
// missing, 15 characters take two rows: (14 + 20) / 30 + 1.
qsizetype ByteStreamView::rowCount() const
{
    const qsizetype len = textLength();
    return len == 0 ? 0 : rowOf(len - 1) + 1;
}

// One more than the whole rows that fit, for a row cut off at the bottom edge.
int ByteStreamView::visibleRows() const
{
    return viewport()->height() / lineHeight_ + 1;
}

qsizetype ByteStreamView::topRow() const
{
    return verticalScrollBar()->value();
}

QRect ByteStreamView::rowsRect(qsizetype firstRow, qsizetype lastRow) const
{
    const qsizetype top = topRow();
    const qsizetype first = qMax(firstRow, top);
    const qsizetype last = qMin(lastRow, top + visibleRows() - 1);
    if (first > last)
        return {};
    const int y = kMargin + int(first - top) * lineHeight_;
    return QRect(0, y, viewport()->width(), int(last - first + 1) * lineHeight_);
}

// Gives the boundary between cells nearest to the point, for placing a caret: with cells 8 wide, a
// point 21 pixels into the grid rounds to column 3. The column may equal columns_, the boundary
// after the last cell.
qsizetype ByteStreamView::positionAt(QPointF point) const
{
    // floor() and not a plain cast, which would round towards zero and take a point just above the
    // grid for the top row.
    const qsizetype row = topRow() + qsizetype(std::floor((point.y() - kMargin) / lineHeight_));
    if (row < 0)
        return 0;
    const qsizetype col = qBound(0, qRound((point.x() - kMargin) / cellWidth_), columns_);
    return qBound<qsizetype>(0, rowStart(row) + col, textLength());
}

void ByteStreamView::moveCaret(qsizetype pos, bool keepAnchor)
{
    caret_ = pos;
    if (!keepAnchor)
        anchor_ = pos;
    viewport()->update();
}

void ByteStreamView::ensureCaretVisible()
{
    // After a full last row, the caret at the end of the text belongs to a row that does not exist
    // yet. With 30 columns and 60 characters, rowOf(60) is 2, and it is brought back to row 1.
    const qsizetype row = qBound<qsizetype>(0, rowOf(caret_), qMax<qsizetype>(0, rowCount() - 1));
    QScrollBar* bar = verticalScrollBar();
    if (row < topRow())
        bar->setValue(int(row));
    else if (row >= topRow() + bar->pageStep())
        bar->setValue(int(row - bar->pageStep() + 1));
}

void ByteStreamView::dragTo(QPointF point)
{
    lastMousePos_ = point;
    moveCaret(positionAt(point), true);
    const bool outside = point.y() < 0 || point.y() > viewport()->height();
    // Started only when idle, because starting it again at each mouse move would keep putting off
    // the next step.
    if (outside && !autoScrollTimer_.isActive())
        autoScrollTimer_.start(kAutoScrollMs, this);
    else if (!outside)
        autoScrollTimer_.stop();
}

bool ByteStreamView::event(QEvent* e)
{
    // Our copy and select-all win over window shortcuts on the same keys.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void ByteStreamView::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        updateMetrics();
}

void ByteStreamView::paintEvent(QPaintEvent* e)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& pal = palette();
    const QColor textColor = pal.color(QPalette::Text);
    const QColor mutedColor = pal.color(QPalette::PlaceholderText);
    const QColor selectedColor = pal.color(QPalette::HighlightedText);
    const QBrush selectedBrush = pal.brush(QPalette::Highlight);

    const qsizetype len = textLength();
    const qsizetype top = topRow();
    const QRect dirty = e->rect();
    const qsizetype firstRow = top + qMax(0, (dirty.top() - kMargin) / lineHeight_);
    // dirty.bottom() is the last pixel inside the rectangle, so the row holding it is included by
    // the + 1. Rows past the end of the text are cut off by rowCount().
    const qsizetype endRow = qMin(rowCount(), top + (dirty.bottom() - kMargin) / lineHeight_ + 1);
    const qsizetype selStart = selectionStart();
    const qsizetype selEnd = selectionEnd();

    // One buffer serves all rows. Cells outside skipped to count may hold leftovers, so nothing
    // below may read them.
    QString line(columns_, Qt::Uninitialized);
    // Per cell: 0 plain, 1 muted, 2 selected.
    QVarLengthArray<char, 256> style(columns_);
    for (qsizetype row = firstRow; row < endRow; ++row) {
        const qsizetype start = rowStart(row);
        const int count = int(qMin(start + columns_, len) - start);
        // The first row kept may have lost its first cells.
        const int skipped = int(qMax<qsizetype>(0, -start));
        for (int i = skipped; i < count; ++i) {
            const qsizetype pos = start + i;
            bool muted = false;
            if (mode_ == Mode::Ascii) {
                const Glyph& glyph = glyphs_[byteAt(pos)];
                line[i] = glyph.ch;
                muted = glyph.muted;
            } else {
                line[i] = charAt(pos);
            }
            style[i] = (pos >= selStart && pos < selEnd) ? 2 : muted ? 1 : 0;
        }

        const int y = kMargin + int(row - top) * lineHeight_;
        // Neighbouring cells of one style are drawn in a single call, which keeps the number of
        // drawText() calls per row small.
        for (int i = skipped; i < count;) {
            int j = i + 1;
            while (j < count && style[j] == style[i])
                ++j;
            const qreal x = kMargin + i * cellWidth_;
            if (style[i] == 2)
                painter.fillRect(QRectF(x, y, (j - i) * cellWidth_, lineHeight_), selectedBrush);
            painter.setPen(style[i] == 2 ? selectedColor : style[i] == 1 ? mutedColor : textColor);
            painter.drawText(QPointF(x, y + ascent_), line.mid(i, j - i));
            i = j;
        }
    }
}

void ByteStreamView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateLayout();
}

void ByteStreamView::scrollContentsBy(int, int)
{
    // A blit per append would cost more than repainting the rows once per event-loop round.
    viewport()->update();
}

void ByteStreamView::keyPressEvent(QKeyEvent* e)
{
    if (e == QKeySequence::Copy) {
        copy();
        return;
    }
    if (e == QKeySequence::SelectAll) {
        selectAll();
        return;
    }

    // Shifted moves extend the selection from the caret.
    const qsizetype len = textLength();
    const qsizetype pageChars = qsizetype(verticalScrollBar()->pageStep()) * columns_;
    const qsizetype caretRowStart = qMax<qsizetype>(0, rowStart(rowOf(caret_)));
    const struct {
        QKeySequence::StandardKey key;
        qsizetype pos;
    } selectMoves[] = {
        {QKeySequence::SelectNextChar, caret_ + 1},
        {QKeySequence::SelectPreviousChar, caret_ - 1},
        {QKeySequence::SelectNextLine, caret_ + columns_},
        {QKeySequence::SelectPreviousLine, caret_ - columns_},
        {QKeySequence::SelectNextPage, caret_ + pageChars},
        {QKeySequence::SelectPreviousPage, caret_ - pageChars},
        {QKeySequence::SelectStartOfLine, caretRowStart},
        {QKeySequence::SelectEndOfLine, rowStart(rowOf(caret_)) + columns_},
        {QKeySequence::SelectStartOfDocument, 0},
        {QKeySequence::SelectEndOfDocument, len},
    };
    for (const auto& move : selectMoves) {
        if (e->matches(move.key)) {
            // Moves past either end stop there, so the table above may hold negative or too large
            // positions.
            moveCaret(qBound(qsizetype(0), move.pos, len), true);
            ensureCaretVisible();
            return;
        }
    }

    // Unshifted keys only scroll: the text cannot be edited.
    const struct {
        QKeySequence::StandardKey key;
        QAbstractSlider::SliderAction action;
    } scrollMoves[] = {
        {QKeySequence::MoveToNextLine, QAbstractSlider::SliderSingleStepAdd},
        {QKeySequence::MoveToPreviousLine, QAbstractSlider::SliderSingleStepSub},
        {QKeySequence::MoveToNextPage, QAbstractSlider::SliderPageStepAdd},
        {QKeySequence::MoveToPreviousPage, QAbstractSlider::SliderPageStepSub},
        {QKeySequence::MoveToStartOfLine, QAbstractSlider::SliderToMinimum},
        {QKeySequence::MoveToEndOfLine, QAbstractSlider::SliderToMaximum},
        {QKeySequence::MoveToStartOfDocument, QAbstractSlider::SliderToMinimum},
        {QKeySequence::MoveToEndOfDocument, QAbstractSlider::SliderToMaximum},
    };
    for (const auto& move : scrollMoves) {
        if (e->matches(move.key)) {
            verticalScrollBar()->triggerAction(move.action);
            return;
        }
    }
    // Leaves the key to the parent widget.
    e->ignore();
}

void ByteStreamView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        // Other buttons leave the selection alone, so a menu opened with the right button can
        // still copy it.
        e->ignore();
        return;
    }
    dragging_ = true;
    lastMousePos_ = e->position();
    moveCaret(positionAt(e->position()), e->modifiers() & Qt::ShiftModifier);
}

void ByteStreamView::mouseMoveEvent(QMouseEvent* e)
{
    // A double-click does not set dragging_, so moving the mouse after it keeps the word selected.
    if (dragging_ && (e->buttons() & Qt::LeftButton))
        dragTo(e->position());
}

void ByteStreamView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    autoScrollTimer_.stop();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only platforms with a separate mouse selection, such as X11, take this; the ordinary
    // clipboard is changed by copy() alone.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ByteStreamView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The cell under the pointer, not the nearest boundary between cells.
    const qsizetype row = topRow() + qsizetype(std::floor((e->position().y() - kMargin) / lineHeight_));
    const qsizetype col = qBound(0, int(std::floor((e->position().x() - kMargin) / cellWidth_)), columns_ - 1);
    const qsizetype pos = rowStart(row) + col;
    // Must come before byteAt(), which does not check its index. It turns away clicks above the
    // text, after its end and on the blank cells of a shortened first row.
    if (row < 0 || pos < 0 || pos >= textLength())
        return;
    if (mode_ == Mode::Hex) {
        // Bytes leave whole, three positions at a time, so a multiple of 3 is always a byte's
        // first digit. Position 7 selects 6 to 8: both digits without the blank.
        const qsizetype cell = pos - pos % 3;
        setSelection(cell, cell + 2);
        return;
    }
    if (!isWordChar(byteAt(pos))) {
        setSelection(pos, pos + 1);
        return;
    }
    // In ASCII mode positions are byte indexes. Inside a long unbroken run, a click at 1000 stops
    // at the scan limit on both sides and selects 744 to 1256.
    qsizetype from = pos;
    while (from > 0 && pos - from < kWordScanLimit && isWordChar(byteAt(from - 1)))
        --from;
    qsizetype to = pos + 1;
    while (to < byteCount() && to - pos < kWordScanLimit && isWordChar(byteAt(to)))
        ++to;
    setSelection(from, to);
}

void ByteStreamView::contextMenuEvent(QContextMenuEvent* e)
{
    // Qt's own text-widget translations give these the user's language when installed.
    QMenu menu(this);
    // The text after the tab is shown in the menu's shortcut column; it registers no shortcut, as
    // the keys are handled by keyPressEvent().
    QAction* copyAction = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy") + QLatin1Char('\t')
        + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    copyAction->setEnabled(hasSelection());
    connect(copyAction, &QAction::triggered, this, [this] { copy(); });
    menu.addSeparator();
    QAction* selectAllAction = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All")
        + QLatin1Char('\t') + QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText));
    selectAllAction->setEnabled(textLength() > 0);
    connect(selectAllAction, &QAction::triggered, this, [this] { selectAll(); });
    // Runs its own event loop until the menu closes, so bytes may arrive meanwhile; copy() takes
    // the selection as it is when the entry is chosen.
    menu.exec(e->globalPos());
}

void ByteStreamView::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != autoScrollTimer_.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    verticalScrollBar()->triggerAction(
        lastMousePos_.y() < 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
    // The pointer may be still, but the rows under it have moved, so its position is worked out
    // again to extend the selection.
    moveCaret(positionAt(lastMousePos_), true);
}

void ByteStreamView::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    // The palette's current colour group follows window activation, so the highlight may need
    // other colours.
    viewport()->update();
}

void ByteStreamView::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

} // namespace vantrel
