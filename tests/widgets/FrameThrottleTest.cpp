#include "widgets/FrameThrottle.h"
#include "tests/support/CompteurPeintures.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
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

// The timer comes late (the event loop was busy) and a repaint let through first begins the
// frame: the timer's expiry then waits for the end of that frame, and frames stay a frame apart.
TEST(FrameThrottle, ATimerExpiringWithinAFrameBegunMeanwhileWaitsForItsEnd)
{
    Banc b;
    QPlainTextEdit memo;
    QSignalSpy changed(&memo, &QPlainTextEdit::textChanged);
    b.update();
    b.now += 5;
    b.throttle.setPlainText(&memo, "a");
    ASSERT_EQ(b.armed, (std::vector<int>{11}));
    b.now += 15;
    b.update();
    EXPECT_EQ(b.repaints, 2);
    EXPECT_EQ(changed.count(), 1);
    b.now += 1;
    b.throttle.setPlainText(&memo, "b");
    b.throttle.tick();
    EXPECT_EQ(b.repaints, 2);
    EXPECT_EQ(memo.toPlainText(), "a");
    EXPECT_EQ(b.armed, (std::vector<int>{11, 15}));
    b.expire();
    EXPECT_EQ(b.repaints, 3);
    EXPECT_EQ(memo.toPlainText(), "b");
    EXPECT_EQ(changed.count(), 2);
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

// Texts given within a frame wait for it: the memo, its change signal and its scroll bars are
// left as they are until the frame puts the last text in, once.
TEST(FrameThrottle, TheTextWaitsForTheFrameWhichPutsTheLastTextInAndLaysItOut)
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
    EXPECT_EQ(memo.toPlainText(), "");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(b.armed, (std::vector<int>{0}));
    EXPECT_EQ(memo.verticalScrollBar()->maximum(), 0);
    b.expire();
    EXPECT_EQ(b.repaints, 1);
    EXPECT_EQ(memo.toPlainText(), lines);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_GT(memo.verticalScrollBar()->maximum(), 50);

    // A replacement inside the next frame is put in by the repaint that frame allows.
    b.now += 4;
    b.throttle.setPlainText(&memo, "short");
    EXPECT_EQ(b.armed, (std::vector<int>{0, 12}));
    EXPECT_EQ(memo.toPlainText(), lines);
    EXPECT_GT(memo.verticalScrollBar()->maximum(), 50);
    b.now += 12;
    b.update();
    EXPECT_EQ(b.repaints, 2);
    EXPECT_EQ(memo.toPlainText(), "short");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(memo.verticalScrollBar()->maximum(), 0);

    // The same text again: the change signal still runs once at the frame, as setPlainText runs
    // it for the same text, and the memo keeps its text.
    b.now += 16;
    b.throttle.setPlainText(&memo, "short");
    b.throttle.setPlainText(&memo, "short");
    b.update();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(memo.toPlainText(), "short");
}

// UTF-8 lines are joined as the lines of a memo and converted at the frame.
TEST(FrameThrottle, LinesGivenInUtf8AreJoinedIntoTheMemoText)
{
    Banc b;
    QPlainTextEdit memo;
    const std::vector<std::string> lignes{"(0x0000) - 0x002A", "s\xC3\xA9rie", "", "fin"};
    b.throttle.setPlainText(&memo, std::span<const std::string>(lignes).first(1));
    b.throttle.setPlainText(&memo, lignes);
    EXPECT_EQ(memo.toPlainText(), "");
    b.throttle.flush();
    EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("(0x0000) - 0x002A\ns\u00e9rie\n\nfin"));
    b.throttle.setPlainText(&memo, std::vector<std::string>{});
    b.throttle.flush();
    EXPECT_EQ(memo.toPlainText(), "");
}

// Blocks of the memo that have been laid out (their lines made).
int blocsMisEnPage(const QPlainTextEdit& memo)
{
    int n = 0;
    for (QTextBlock b = memo.document()->firstBlock(); b.isValid(); b = b.next())
        n += b.layout()->lineCount() > 0;
    return n;
}

// Drops the lines of every block: a block found laid out afterwards was laid out since.
void oublierMiseEnPage(QPlainTextEdit& memo)
{
    for (QTextBlock b = memo.document()->firstBlock(); b.isValid(); b = b.next())
        b.layout()->clearLayout();
}

QString lignesNumerotees(int debut, int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QString("(0x%1) - 0x%1").arg(debut + i, 4, 16, QChar('0'));
    return l.join('\n');
}

// A cycle's results, one line or several, as fast as they come: none reaches the memo before
// the frame, which puts the last one in, runs the change signal once and lays it out. A reader
// that flushes between frames has the newest text, and the frame then has nothing left to do.
TEST(FrameThrottle, ABurstOfTextsIsPutInAndLaidOutOnlyAtTheFrameWithTheLastText)
{
    Banc b;
    QPlainTextEdit memo;
    memo.resize(300, 200);
    memo.show();
    QSignalSpy changed(&memo, &QPlainTextEdit::textChanged);
    b.throttle.setPlainText(&memo, lignesNumerotees(0, 40));
    b.expire();
    // As the window's change handler does.
    QTextCursor debut = memo.textCursor();
    debut.setPosition(0);
    memo.setTextCursor(debut);
    ASSERT_GT(blocsMisEnPage(memo), 0);
    ASSERT_GT(memo.verticalScrollBar()->maximum(), 0);
    ASSERT_EQ(changed.count(), 1);
    oublierMiseEnPage(memo);

    b.now += 1;
    QString texte;
    for (int i = 1; i <= 30; ++i) {
        // Texts of one line or several, some the same as the one before but for one value.
        texte = lignesNumerotees(i / 2, 1 + (i / 2) % 11);
        if (i % 2)
            texte.back() = u'f';
        b.throttle.setPlainText(&memo, texte);
        ASSERT_EQ(memo.toPlainText(), lignesNumerotees(0, 40)) << i;
        ASSERT_EQ(blocsMisEnPage(memo), 0) << i;
    }
    EXPECT_EQ(changed.count(), 1);
    // Still the scroll range of the 40 lines.
    EXPECT_GT(memo.verticalScrollBar()->maximum(), 0);
    b.expire();
    EXPECT_EQ(b.repaints, 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(memo.toPlainText(), texte);
    EXPECT_EQ(memo.toPlainText(), lignesNumerotees(15, 5));
    // The caret still at the start, without a selection, as setPlainText leaves it.
    EXPECT_EQ(memo.textCursor().position(), 0);
    EXPECT_FALSE(memo.textCursor().hasSelection());
    EXPECT_FALSE(memo.document()->isUndoAvailable());
    EXPECT_FALSE(memo.document()->isModified());
    EXPECT_EQ(memo.verticalScrollBar()->maximum(), 0);
    QTest::qWait(1);
    EXPECT_GT(blocsMisEnPage(memo), 0);

    // Read between frames: the reader flushes and has the newest text.
    b.now += 1;
    b.throttle.setPlainText(&memo, lignesNumerotees(3, 2));
    b.throttle.setPlainText(&memo, lignesNumerotees(4, 3));
    b.throttle.flush();
    EXPECT_EQ(memo.toPlainText(), lignesNumerotees(4, 3));
    EXPECT_EQ(changed.count(), 3);
    b.expire();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(memo.toPlainText(), lignesNumerotees(4, 3));
}

// The same texts as QPlainTextEdit::setPlainText, whatever came before: empty texts, a last
// empty line, Windows and old Mac line ends, the paragraph separator, results that differ by one
// value, by their first or last line, by their number of lines. Each frame that puts a text in
// runs the change signal once, as setPlainText does, even with the same text; a text given and
// replaced within one frame is never put in.
TEST(FrameThrottle, ReplacedTextsAreThoseOfSetPlainText)
{
    const QStringList textes{"", "a", "a\n", "\n", "un\ndeux\ntrois", "un\ndeux", "un\ndeux\ntrois\nquatre",
        "deux\ntrois", "", "x\r\ny\rz", "x\ny\nz", QString("p") + QChar(QChar::ParagraphSeparator) + "q", "\n\n", "fin",
        "(0x0000) - 0x0000", "(0x0000) - 0x0001", "(0x0000) - 0x0000\n(0x0001) - 0x0001",
        "(0x0000) - 0x0000\n(0x0001) - 0x0002", "(0x0000) - 0x0007\n(0x0001) - 0x0001",
        "(0x0010) - 0x0010\n(0x0011) - 0x0011", "(0x0000) - 0x0000\n(0x0001) - 0x0001\n(0x0002) - 0x0002",
        "\n(0x0001) - 0x0001"};
    for (const QString& avant : textes) {
        for (const QString& texte : textes) {
            Banc b;
            QPlainTextEdit memo;
            QPlainTextEdit reference;
            QSignalSpy changed(&memo, &QPlainTextEdit::textChanged);
            QSignalSpy changedReference(&reference, &QPlainTextEdit::textChanged);
            const auto donner = [&](const QString& t) {
                b.throttle.setPlainText(&memo, t);
                b.throttle.flush();
                reference.setPlainText(t);
            };
            donner(avant);
            donner(texte);
            // Once more, from what is there now.
            donner(avant);
            const std::string cas = avant.toStdString() + " then " + texte.toStdString();
            EXPECT_EQ(memo.toPlainText(), reference.toPlainText()) << cas;
            EXPECT_EQ(memo.document()->blockCount(), reference.document()->blockCount()) << cas;
            EXPECT_EQ(changed.count(), changedReference.count()) << cas;
            donner(texte);
            EXPECT_EQ(memo.toPlainText(), reference.toPlainText()) << cas;
            EXPECT_EQ(memo.document()->blockCount(), reference.document()->blockCount()) << cas;
            // Two texts within one frame: the second one only.
            b.throttle.setPlainText(&memo, avant);
            b.throttle.setPlainText(&memo, texte);
            b.throttle.flush();
            reference.setPlainText(texte);
            EXPECT_EQ(memo.toPlainText(), reference.toPlainText()) << cas;
            EXPECT_EQ(memo.document()->blockCount(), reference.document()->blockCount()) << cas;
            EXPECT_EQ(changed.count(), 5) << cas;
        }
    }
}

using test::CompteurPeintures;

// A steady cycle: the frame finds the text it showed last time. Nothing to lay out or paint,
// unless something else (the user's typing) changed the memo in between.
TEST(FrameThrottle, AFrameThatFindsTheTextItShowedLastLeavesItAlone)
{
    // No blinking caret to repaint the memo on its own.
    const int clignotement = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    struct Remise {
        int ms;
        ~Remise() { QApplication::setCursorFlashTime(ms); }
    } remise{clignotement};
    Banc b;
    QPlainTextEdit memo;
    memo.resize(300, 200);
    memo.show();
    CompteurPeintures peintures;
    memo.viewport()->installEventFilter(&peintures);
    const QString texte = lignesNumerotees(0, 10);
    b.throttle.setPlainText(&memo, texte);
    b.expire();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peintures.peintures > 0; }));
    const int64_t avant = peintures.peintures;

    // A block found laid out after this was laid out since.
    oublierMiseEnPage(memo);
    b.now += 1;
    b.throttle.setPlainText(&memo, lignesNumerotees(20, 10));
    b.throttle.setPlainText(&memo, texte);
    b.expire();
    QTest::qWait(20);
    EXPECT_EQ(peintures.peintures, avant);
    EXPECT_EQ(blocsMisEnPage(memo), 0);
    EXPECT_EQ(memo.toPlainText(), texte);

    memo.insertPlainText("x");
    QTextCursor debut = memo.textCursor();
    debut.setPosition(0);
    memo.setTextCursor(debut);
    QTest::qWait(20);
    b.now += 1;
    b.throttle.setPlainText(&memo, texte);
    const int64_t tape = peintures.peintures;
    b.expire();
    EXPECT_TRUE(QTest::qWaitFor([&] { return peintures.peintures > tape; }));
    EXPECT_EQ(memo.toPlainText(), texte);
}

TEST(FrameThrottle, TheCaretIsScrolledIntoViewAtTheFrame)
{
    Banc b;
    QPlainTextEdit memo;
    memo.resize(300, 200);
    memo.show();
    memo.setPlainText(lignesNumerotees(0, 100));
    QScrollBar* barre = memo.verticalScrollBar();
    barre->setValue(barre->maximum());
    ASSERT_GT(barre->value(), 50);
    ASSERT_EQ(memo.textCursor().position(), 0);

    b.throttle.ensureCursorVisible(&memo);
    EXPECT_GT(barre->value(), 50);
    b.expire();
    EXPECT_EQ(barre->value(), 0);
}

// What the memo holds before the lines of one frame, the lines, and its block limit (0: none).
struct Ajout {
    const char* nom;
    int avant;
    QStringList lignes;
    int maximum;
};

void PrintTo(const Ajout& a, std::ostream* os)
{
    *os << a.nom;
}

class AjoutsDUneImage : public testing::TestWithParam<Ajout> {};

// The lines of one frame go in together, as appendPlainText would put them one by one: the same
// text, the same lines kept under the limit.
TEST_P(AjoutsDUneImage, AreThoseOfAppendPlainTextOneByOne)
{
    const Ajout& a = GetParam();
    Banc b;
    QPlainTextEdit memo;
    QPlainTextEdit reference;
    memo.resize(300, 200);
    memo.show();
    for (QPlainTextEdit* m : {&memo, &reference}) {
        m->setMaximumBlockCount(a.maximum);
        for (int i = 0; i < a.avant; ++i)
            m->appendPlainText("ancienne " + QString::number(i));
    }
    const QString avant = memo.toPlainText();
    QSignalSpy changed(&memo, &QPlainTextEdit::textChanged);
    for (const QString& ligne : a.lignes) {
        b.throttle.appendPlainText(&memo, ligne);
        reference.appendPlainText(ligne);
    }
    // Nothing yet: the lines wait for the frame.
    EXPECT_EQ(memo.toPlainText(), avant);
    EXPECT_EQ(changed.count(), 0);
    b.expire();
    EXPECT_EQ(memo.toPlainText(), reference.toPlainText());
    EXPECT_EQ(memo.document()->blockCount(), reference.document()->blockCount());
    EXPECT_GE(changed.count(), 1);
    if (a.maximum > 0) {
        EXPECT_LE(memo.document()->blockCount(), a.maximum);
    }
}

QStringList numerotees(int n, int debut = 0)
{
    QStringList l;
    for (int i = debut; i < debut + n; ++i)
        l << "erreur " + QString::number(i);
    return l;
}

INSTANTIATE_TEST_SUITE_P(Table, AjoutsDUneImage,
    testing::Values(Ajout{"IntoAnEmptyMemo", 0, numerotees(3), 0}, Ajout{"AfterOldLines", 4, numerotees(3), 0},
        Ajout{"EmptyLinesIntoAnEmptyMemoAddNothing", 0, {"", "", "a", "", "b"}, 0},
        Ajout{"OnlyEmptyLinesIntoAnEmptyMemo", 0, {"", ""}, 0}, Ajout{"EmptyLinesAfterOldLines", 2, {"", "a", ""}, 0},
        Ajout{"UnderTheLimit", 3, numerotees(2), 6}, Ajout{"UpToTheLimit", 3, numerotees(3), 6},
        Ajout{"OverTheLimitByOne", 6, numerotees(1), 6}, Ajout{"OverTheLimitByThree", 5, numerotees(4), 6},
        Ajout{"AsManyAsTheLimit", 6, numerotees(6), 6}, Ajout{"MoreThanTheLimit", 4, numerotees(15), 6},
        Ajout{"MoreThanTheLimitIntoAnEmptyMemo", 0, numerotees(15), 6},
        Ajout{"EmptyLinesOverTheLimit", 0, {"", "a", "", "", "b", "", "", "c", ""}, 4},
        Ajout{"LinesOfSeveralLinesOverTheLimit", 3, {"a\nb", "c", "d\ne\nf", "g"}, 5}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(FrameThrottle, TheTextOfAnEditWaitsForTheFrameAndItsLastTextIsSet)
{
    Banc b;
    QLineEdit edit;
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    b.throttle.setText(&edit, "Questions: 1     Erreurs: 0");
    b.throttle.setText(&edit, "Questions: 2     Erreurs: 0");
    EXPECT_EQ(edit.text(), "");
    b.expire();
    EXPECT_EQ(edit.text(), "Questions: 2     Erreurs: 0");
    EXPECT_EQ(changed.count(), 1);
}

// A reader between frames flushes; the frame then still comes, with nothing left to do.
TEST(FrameThrottle, FlushDoesNowWhatWaitsAndTheFrameStillComes)
{
    Banc b;
    QPlainTextEdit memo;
    QLineEdit edit;
    b.throttle.appendPlainText(&memo, "a");
    b.throttle.setText(&edit, "b");
    b.throttle.flush();
    EXPECT_EQ(memo.toPlainText(), "a");
    EXPECT_EQ(edit.text(), "b");
    QSignalSpy changed(&memo, &QPlainTextEdit::textChanged);
    b.throttle.flush();
    EXPECT_EQ(changed.count(), 0);
    b.expire();
    EXPECT_EQ(b.repaints, 1);
    EXPECT_EQ(memo.toPlainText(), "a");
}

// A key or the wheel reaches a memo with lines waiting: the lines go in first, so the key types
// after them, where it would have typed had the frame come.
TEST(FrameThrottle, InputReachesAMemoAfterWhatWaitsForIt)
{
    Banc b;
    QPlainTextEdit memo;
    memo.resize(300, 200);
    memo.show();
    QApplication::setActiveWindow(&memo);
    memo.setFocus();
    b.throttle.appendPlainText(&memo, "a");
    QTest::keyClick(&memo, Qt::Key_X);
    EXPECT_EQ(memo.toPlainText(), "ax");

    b.throttle.appendPlainText(&memo, "b");
    QWheelEvent roue(QPointF(10, 10), memo.viewport()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo.viewport(), &roue);
    EXPECT_EQ(memo.toPlainText(), "ax\nb");
}

TEST(FrameThrottle, AWidgetGoneBeforeItsFrameIsLeftAlone)
{
    Banc b;
    auto memo = std::make_unique<QPlainTextEdit>();
    auto edit = std::make_unique<QLineEdit>();
    QPlainTextEdit reste;
    b.throttle.setPlainText(memo.get(), "x");
    b.throttle.appendPlainText(memo.get(), "y");
    b.throttle.setText(edit.get(), "z");
    b.throttle.appendPlainText(&reste, "w");
    memo.reset();
    edit.reset();
    b.expire();
    EXPECT_EQ(b.repaints, 1);
    EXPECT_EQ(reste.toPlainText(), "w");
}

} // namespace
} // namespace vantrel
