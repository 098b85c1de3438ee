/*
 * Drives a byte viewer widget as a user would, with appended bytes, keys, mouse events and the
 * clipboard, and compares its text with a string computed separately. Most tests run once per mode
 * through the fixture, because one byte takes three text positions in Hex and one or none in
 * Ascii. Positions, selections and cell rectangles all count characters of that text, so tests
 * about trimmed bytes convert between the two. The last two tests build their own views, to
 * compare how the modes scroll and to set the mode after construction.
 */
#include "widgets/ByteStreamView.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace vantrel {

// Stays outside the unnamed namespace below: GoogleTest finds it by argument-dependent lookup,
// which searches the namespace that encloses ByteStreamView.
void PrintTo(ByteStreamView::Mode mode, std::ostream* out)
{
    *out << (mode == ByteStreamView::Mode::Hex ? "Hex" : "Ascii");
}

namespace {

using Mode = ByteStreamView::Mode;

// The receive memos' size on the terminal page.
constexpr QSize kMemoSize(369, 425);

QString clipboardText()
{
    return QApplication::clipboard()->text();
}

// Expected text built byte by byte, independently of the view.
QString expectedText(Mode mode, const QByteArray& bytes)
{
    // Hex gives two digits and a space for each byte, the last one included; Ascii drops zero
    // bytes and maps the others to the character of the same code. So 41 00 42 becomes "41 00 42 "
    // or "AB".
    QString out;
    for (char c : bytes) {
        // Where char is signed, 0xFF would reach the format as -1 and print as FFFFFFFF without
        // this cast.
        const auto b = uchar(c);
        if (mode == Mode::Hex)
            out += QString::asprintf("%02X ", b);
        else if (b != 0)
            out += QChar(b);
    }
    return out;
}

// Delivers the event synchronously, so the caller can check the view on the next line. The
// position is in the target's own coordinates.
void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt reports the buttons still down after the event: none on a release, the left one during a
    // press or a move, which makes the move a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, held, modifiers);
    QApplication::sendEvent(target, &event);
}

// A point just right of the boundary before text position pos.
QPoint pointAt(const ByteStreamView& view, qsizetype pos)
{
    // One pixel inside the cell keeps the hit on pos rather than on the edge shared with the cell
    // before it; the vertical centre keeps it in the right row.
    const QRect cell = view.cellRect(pos);
    return QPoint(cell.left() + 1, cell.center().y());
}

class ByteStreamViewTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override
    {
        // The clipboard outlives a single test, so text left by an earlier copy could otherwise
        // satisfy a later check.
        QApplication::clipboard()->clear();
        // The size must be fixed before the tests ask for columns(), cell rectangles or scroll
        // ranges, which depend on it.
        view.resize(kMemoSize);
        view.show();
    }

    ByteStreamView view{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Modes, ByteStreamViewTest, ::testing::Values(Mode::Hex, Mode::Ascii),
    [](const auto& info) { return info.param == Mode::Hex ? "Hex" : "Ascii"; });

TEST_P(ByteStreamViewTest, CopyAllGivesExactTextWithControlCharacters)
{
    // The explicit length keeps the zero byte and the 0x41 after it; a plain literal would end at
    // the zero.
    QByteArray stream("\x01\x0D\x0A\x09\x7F\xFF\x00\x41", 8);
    // Three rounds of all 256 values make 776 bytes with the eight above. The append loop below
    // cuts them into chunks of 1 to 7 bytes, then 1 again.
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            stream += char(b);
    // Uneven chunks, as a serial port delivers them.
    for (qsizetype at = 0, size = 1; at < stream.size(); at += size, size = size % 7 + 1)
        view.append(stream.mid(at, size));

    const QString expected = expectedText(GetParam(), stream);
    ASSERT_EQ(view.text(), expected);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), expected);
    // Checks the helper's result against literals too. In the Ascii one the zero byte is gone, and
    // the literal is split before "A" because "\xFFA" would be read as one escape.
    if (GetParam() == Mode::Hex)
        EXPECT_TRUE(expected.startsWith("01 0D 0A 09 7F FF 00 41 "));
    else
        EXPECT_TRUE(expected.startsWith(QString::fromLatin1("\x01\r\n\t\x7F\xFF"
                                                            "A")));
}

TEST_P(ByteStreamViewTest, ClearEmptiesTheViewAndStartsOver)
{
    for (int i = 0; i < 500; ++i)
        view.append("0123456789");
    view.selectAll();
    // Created after the appends and the selection, so that it counts just the signal of clear().
    QSignalSpy changed(&view, &ByteStreamView::textChanged);

    view.clear();
    EXPECT_EQ(view.text(), QString());
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(changed.count(), 1);
    // With nothing to select, the copy must leave the clipboard empty, as SetUp made it.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), QString());

    view.append(QByteArray("A\0B", 3));
    EXPECT_EQ(view.text(), GetParam() == Mode::Hex ? QString("41 00 42 ") : QString("AB"));
}

TEST_P(ByteStreamViewTest, MouseDragAndShiftClickCopyTheSpannedText)
{
    // Values 1 to 200 leave out zero, so in Ascii too each byte has a character.
    QByteArray stream;
    for (int b = 0; b < 200; ++b)
        stream += char(b + 1);
    view.append(stream);
    const QString text = view.text();
    // From the middle of a hex cell to a point rows further down.
    const qsizetype from = 3 * 5 + 1;
    // Two full rows and four characters further on. In Ascii the text has just 200 characters, so
    // the check below holds while a row has fewer than 90.
    const qsizetype to = from + 2 * view.columns() + 4;
    ASSERT_LT(to, text.size());
    QWidget* viewport = view.viewport();

    struct Drag {
        qsizetype press;
        qsizetype release;
    };
    // Dragging down and dragging up must select the same span, whichever end was pressed.
    for (const Drag drag : {Drag{from, to}, Drag{to, from}}) {
        sendMouse(viewport, QEvent::MouseButtonPress, pointAt(view, drag.press), Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, pointAt(view, (from + to) / 2), Qt::NoButton);
        sendMouse(viewport, QEvent::MouseMove, pointAt(view, drag.release), Qt::NoButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, pointAt(view, drag.release), Qt::LeftButton);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboardText(), text.mid(from, to - from));
    }

    // A click without a move sets a new anchor, and the shifted click extends from it. The target
    // is to + 1, so a selection left over from the drags would not match.
    sendMouse(viewport, QEvent::MouseButtonPress, pointAt(view, from), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, pointAt(view, from), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonPress, pointAt(view, to + 1), Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(viewport, QEvent::MouseButtonRelease, pointAt(view, to + 1), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), text.mid(from, to + 1 - from));
}

TEST_P(ByteStreamViewTest, ShiftKeysExtendTheSelectionAndTypingChangesNothing)
{
    QByteArray stream;
    for (int b = 0; b < 200; ++b)
        stream += char('A' + b % 26);
    view.append(stream);
    const QString text = view.text();
    const qsizetype from = 4;
    QWidget* viewport = view.viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, pointAt(view, from), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, pointAt(view, from), Qt::LeftButton);

    // Two characters right and one row down put the caret 2 + columns() after the anchor.
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), text.mid(from, 2 + view.columns()));

    // One row up and three left bring the caret from 2 + columns() to -1 relative to the anchor,
    // so the selection flips to the single character before it.
    QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), text.mid(from - 1, 1));

    QTest::keyClicks(&view, "xyz");
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Delete);
    // The clipboard still holds the text copied above, so a paste would have something to insert.
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view.text(), text);
}

TEST_P(ByteStreamViewTest, KeepsItsNewestBytesOldOnesLeaveFromTheTop)
{
    EXPECT_EQ(view.maximumBytes(), 16 * 1024 * 1024);
    constexpr qsizetype kKept = 4000;
    view.setMaximumBytes(kKept);
    // Text positions per byte. It is exact in Ascii only because the stream below holds no zero
    // byte.
    const qsizetype perByte = GetParam() == Mode::Hex ? 3 : 1;
    // As 7 and 255 share no factor, each run of 255 bytes takes every value from 1 to 255 once; i
    // / 255 shifts the next run by one, so text displaced by a whole run does not compare equal.
    QByteArray stream;
    for (int i = 0; i < 20000; ++i)
        stream += char(1 + (i * 7 + i / 255) % 255);
    QSignalSpy changed(&view, &ByteStreamView::textChanged);
    // Uneven chunks; after each the view holds the newest bytes, however many came.
    qsizetype at = 0;
    // Sizes go 1, 6, 11 and so on up to 316, which leaves at on 10144, well past the 4000 bytes
    // kept.
    for (qsizetype size = 1; at < 10000; at += size, size = size % 397 + 5) {
        view.append(stream.mid(at, size));
        const qsizetype end = qMin<qsizetype>(at + size, stream.size());
        ASSERT_EQ(view.text(), expectedText(GetParam(), stream.mid(qMax<qsizetype>(0, end - kKept), qMin(end, kKept))))
            << "after " << end << " bytes";
    }
    EXPECT_GT(changed.count(), 0);

    // A selection goes with its bytes as older ones leave.
    const qsizetype from = 3000 * perByte;
    view.setSelection(from, from + 20 * perByte);
    const QString selected = view.selectedText();
    view.append(stream.mid(at, 100));
    at += 100;
    EXPECT_EQ(view.selectedText(), selected);
    EXPECT_EQ(view.selectionStart(), from - 100 * perByte);

    // Where the view is not following the end, what it shows stays in place on screen.
    view.setFollowEnd(false);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 20);
    bar->setValue(bar->maximum() / 2);
    // The middle of the kept text, which should be on screen with the bar at half its range; the
    // assertion below makes sure of it.
    const qsizetype seen = kKept / 2 * perByte;
    const QRect cell = view.cellRect(seen);
    ASSERT_TRUE(view.viewport()->rect().contains(cell.center()));
    view.append(stream.mid(at, 37));
    // The 37 oldest bytes have left, so the same character now has a lower position but must keep
    // its exact rectangle.
    EXPECT_EQ(view.cellRect(seen - 37 * perByte), cell);
    at += 37;
    EXPECT_EQ(view.text(), expectedText(GetParam(), stream.mid(at - kKept, kKept)));
    // The mouse still picks the text under it, rows now starting part-way into the stream.
    const qsizetype press = seen - 37 * perByte + 1;
    // The press falls one position after the character followed above, and the drag spans more
    // than two rows, so it crosses row boundaries after the shift.
    const qsizetype release = press + 2 * view.columns() + 5;
    sendMouse(view.viewport(), QEvent::MouseButtonPress, pointAt(view, press), Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseMove, pointAt(view, release), Qt::NoButton);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, pointAt(view, release), Qt::LeftButton);
    EXPECT_EQ(view.selectedText(), view.text().mid(press, release - press));

    // A single append larger than the maximum keeps its own newest bytes.
    view.append(stream.mid(at, 2 * kKept));
    // 8000 bytes were appended from at, so the 4000 kept start at + kKept into the stream.
    EXPECT_EQ(view.text(), expectedText(GetParam(), stream.mid(at + kKept, kKept)));

    // "Effacer reception" empties the view and rows start afresh at the left.
    view.clear();
    EXPECT_EQ(view.textLength(), 0);
    view.append("AB");
    EXPECT_EQ(view.text(), GetParam() == Mode::Hex ? QString("41 42 ") : QString("AB"));
    // Position 0 must line up with the start of the next row; an offset left from the trimmed
    // bytes would move it right.
    EXPECT_EQ(view.cellRect(0).left(), view.cellRect(view.columns()).left());
}

TEST(ByteStreamViewScrolling, HexFollowsTheEndWhileAsciiKeepsItsPlace)
{
    ByteStreamView hex(Mode::Hex);
    ByteStreamView ascii(Mode::Ascii);
    for (ByteStreamView* view : {&hex, &ascii}) {
        view->resize(kMemoSize);
        view->show();
    }
    QSignalSpy hexChanged(&hex, &ByteStreamView::textChanged);
    const QByteArray chunk("Modbus\r\n", 8);
    for (int i = 0; i < 600; ++i) {
        hex.append(chunk);
        ascii.append(chunk);
        ASSERT_EQ(hex.verticalScrollBar()->value(), hex.verticalScrollBar()->maximum()) << "after chunk " << i;
    }
    EXPECT_GT(hex.verticalScrollBar()->maximum(), 0);
    // One signal for each append, not one for each byte.
    EXPECT_EQ(hexChanged.count(), 600);
    EXPECT_EQ(ascii.verticalScrollBar()->value(), 0);

    QScrollBar* asciiBar = ascii.verticalScrollBar();
    ASSERT_GT(asciiBar->maximum(), 20);
    asciiBar->setValue(asciiBar->maximum() / 2);
    // Recorded halfway down, so that both a jump to the end and a return to the top would show.
    const int kept = asciiBar->value();
    const int oldMaximum = asciiBar->maximum();
    for (int i = 0; i < 100; ++i)
        ascii.append(chunk);
    EXPECT_EQ(asciiBar->value(), kept);
    EXPECT_GT(asciiBar->maximum(), oldMaximum);

    // What the hex memo's change handler does: caret to the end, then into view.
    ascii.selectAll();
    ascii.scrollCaretToEnd();
    EXPECT_EQ(asciiBar->value(), asciiBar->maximum());
    EXPECT_FALSE(ascii.hasSelection());
    EXPECT_EQ(ascii.caretPosition(), ascii.textLength());
}

// The window's form builds its views with no mode and sets it afterwards, through the property.
TEST(ByteStreamViewMode, SetAfterBuildingItIsTheModeFromTheStart)
{
    const QByteArray bytes("A\0\r", 3);
    for (Mode mode : {Mode::Hex, Mode::Ascii}) {
        ByteStreamView formed;
        EXPECT_EQ(formed.mode(), Mode::Hex);
        // Runs in the Ascii round only: in the Hex round the mode does not change, so there would
        // be no reason for these bytes to go.
        if (mode != formed.mode())
            formed.append(QByteArray("stale"));
        // setProperty returns true only for a property declared in the class; a mere dynamic one
        // would give false.
        ASSERT_TRUE(formed.setProperty("mode", QVariant::fromValue(mode)));
        EXPECT_EQ(formed.mode(), mode);
        // Bytes kept in the other mode are not shown as this one's text.
        EXPECT_EQ(formed.text(), QString()) << (mode == Mode::Hex ? "Hex" : "Ascii");
        formed.append(bytes);
        ByteStreamView built(mode);
        built.append(bytes);
        EXPECT_EQ(formed.text(), built.text());
        EXPECT_EQ(formed.text(), expectedText(mode, bytes));
        // The modes differ in whether they follow the end, so setting the mode later must bring
        // that default along too.
        EXPECT_EQ(formed.followEnd(), built.followEnd());
    }
}

} // namespace
} // namespace vantrel
