#pragma once
// A read-only view of a growing byte stream, shown either as hex cells ("01 41 0D ") or
// as Latin-1 characters. It keeps the raw bytes and paints only the visible rows, so an
// append costs the same after megabytes as after the first byte; a text widget re-lays
// out its whole paragraph on every insert and slows down as the stream grows. It keeps the
// newest bytes only, up to a maximum: older ones leave from the top, so a device that
// talks all night fills no more memory than one that talked for a few seconds.
#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

namespace vantrel {

class ByteStreamView : public QAbstractScrollArea {
    Q_OBJECT
    // A form sets the mode after building the view.
    Q_PROPERTY(Mode mode READ mode WRITE setMode)

public:
    enum class Mode { Hex, Ascii };
    Q_ENUM(Mode)

    // The hex view follows the end by default, the ASCII view keeps its scroll position.
    explicit ByteStreamView(Mode mode, QWidget* parent = nullptr);
    explicit ByteStreamView(QWidget* parent = nullptr)
        : ByteStreamView(Mode::Hex, parent)
    {}

    Mode mode() const { return mode_; }
    // A new mode starts the view afresh: the bytes kept in one mode are no text of the other,
    // and the end is followed as the new mode's default says.
    void setMode(Mode mode);

    // The most bytes kept (the ASCII view keeps no zero bytes); 16 MiB unless set.
    static constexpr qsizetype kDefaultMaximumBytes = qsizetype(16) * 1024 * 1024;
    qsizetype maximumBytes() const { return maximumBytes_; }
    void setMaximumBytes(qsizetype maximum);

    // Adds the bytes of one receive event, dropping the oldest beyond the maximum. Emits
    // textChanged() when the text grew.
    void append(QByteArrayView bytes);
    void clear();

    // Hex: two upper-case digits and a blank per byte. Ascii: the bytes as Latin-1
    // characters, a zero byte adding nothing. No line breaks are added in either mode.
    QString text() const;
    qsizetype textLength() const;

    // When set, every append scrolls to the last row.
    bool followEnd() const { return followEnd_; }
    void setFollowEnd(bool follow) { followEnd_ = follow; }

    // Puts the caret at the end of the text (dropping the selection) and scrolls it into
    // view. A selection the user is dragging with the mouse is left alone.
    void scrollCaretToEnd();

    // Selection in text positions, 0..textLength(); the caret is the moving end.
    void setSelection(qsizetype anchor, qsizetype caret);
    void selectAll();
    bool hasSelection() const { return anchor_ != caret_; }
    qsizetype selectionStart() const { return qMin(anchor_, caret_); }
    qsizetype selectionEnd() const { return qMax(anchor_, caret_); }
    qsizetype caretPosition() const { return caret_; }
    QString selectedText() const;
    // Puts the selected text on the clipboard; nothing happens without a selection.
    void copy() const;

    // Text positions per row at the current width (three per byte in hex). Rows keep their
    // place in the stream as old bytes leave, so the first row may start part-way.
    int columns() const { return columns_; }
    // The cell of text position pos, in viewport coordinates.
    QRect cellRect(qsizetype pos) const;

signals:
    void textChanged();

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    struct Glyph {
        QChar ch;
        bool muted; // a stand-in for a character that has no glyph of its own
    };

    void updateMetrics();
    void updateLayout();
    void updateScrollRange();
    // Keeps n bytes at the end, the oldest making room once the maximum is kept; gives the
    // count of bytes that left.
    qsizetype store(const char* p, qsizetype n);
    // Moves the selection and the scroll position with the text after bytes left the top;
    // true when the view shows the first row kept, which changed.
    bool dropped(qsizetype bytes);
    qsizetype byteCount() const { return bytes_.size(); }
    uchar byteAt(qsizetype i) const
    {
        const qsizetype at = head_ + i;
        return uchar(bytes_[at < bytes_.size() ? at : at - bytes_.size()]);
    }
    // Rows are counted from the first byte received since the view was last cleared; the
    // first row kept starts this many text positions before the first one kept.
    qsizetype phase() const { return droppedText_ % columns_; }
    qsizetype rowOf(qsizetype pos) const { return (pos + phase()) / columns_; }
    qsizetype rowStart(qsizetype row) const { return row * columns_ - phase(); }
    qsizetype rowCount() const;
    int visibleRows() const;
    qsizetype topRow() const;
    // The visible part of the rows, in viewport coordinates.
    QRect rowsRect(qsizetype firstRow, qsizetype lastRow) const;
    qsizetype positionAt(QPointF point) const;
    QChar charAt(qsizetype pos) const;
    QString textRange(qsizetype from, qsizetype to) const;
    void moveCaret(qsizetype pos, bool keepAnchor);
    void ensureCaretVisible();
    void dragTo(QPointF point);

    Mode mode_;
    // The bytes kept, oldest first; once the maximum is reached a ring whose oldest byte is
    // at head_, so that an append neither moves nor allocates. Ascii mode stores no zero
    // bytes, so text positions are indexes.
    QByteArray bytes_;
    qsizetype head_ = 0;
    qsizetype maximumBytes_ = kDefaultMaximumBytes;
    // Text positions dropped from the top since the view was last cleared.
    qsizetype droppedText_ = 0;
    bool followEnd_;
    qsizetype anchor_ = 0;
    qsizetype caret_ = 0;
    bool dragging_ = false;
    QPointF lastMousePos_;
    QBasicTimer autoScrollTimer_;

    qreal cellWidth_ = 1;
    int lineHeight_ = 1;
    int ascent_ = 0;
    int columns_ = 1;
    std::array<Glyph, 256> glyphs_{};
};

} // namespace vantrel
