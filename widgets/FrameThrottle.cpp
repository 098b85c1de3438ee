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
bool estUneAction(QEvent::Type type)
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
bool caretEnVue(QPlainTextEdit* memo)
{
    const QTextCursor c = memo->textCursor();
    return c.position() == 0 && !c.hasSelection() && memo->verticalScrollBar()->value() == 0
        && memo->horizontalScrollBar()->value() == 0;
}

bool estUneCoupure(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

// Replaces the whole text in `c`'s document, `ancien` when it is known to be there, by
// `nouveau`, so that a caret at the start stays there without a selection (moving it would lay
// its line out) and that the edit reaches a line break, which Qt's plain text layout takes as a
// change over several blocks: it marks them for layout instead of laying one out at once.
void remplacerTexte(QTextCursor& c, const QString* ancien, const QString& nouveau)
{
    const int longueur = c.document()->characterCount() - 1;
    if (ancien && ancien->size() == longueur && !nouveau.contains(u'\r')) {
        // Only what changed: a cycle that reads the same registers changes a few values.
        const qsizetype n = std::min(ancien->size(), nouveau.size());
        qsizetype debut = 0;
        while (debut < n && (*ancien)[debut] == nouveau[debut])
            ++debut;
        qsizetype fin = 0;
        while (fin < n - debut && (*ancien)[ancien->size() - 1 - fin] == nouveau[nouveau.size() - 1 - fin])
            ++fin;
        if (debut == ancien->size() && debut == nouveau.size())
            return;
        auto coupe = [](QStringView t) { return std::any_of(t.begin(), t.end(), estUneCoupure); };
        if (!coupe(QStringView(nouveau).mid(debut, nouveau.size() - debut - fin))) {
            // The edit takes in the first break after it, else the last one before it.
            qsizetype i = nouveau.size() - fin;
            while (i < nouveau.size() && !estUneCoupure(nouveau[i]))
                ++i;
            if (i < nouveau.size()) {
                fin = nouveau.size() - i - 1;
            } else {
                i = debut - 1;
                while (i >= 0 && !estUneCoupure(nouveau[i]))
                    --i;
                debut = i;
            }
        }
        if (debut >= 1) {
            c.setPosition(static_cast<int>(debut));
            c.setPosition(static_cast<int>(ancien->size() - fin), QTextCursor::KeepAnchor);
            c.insertText(nouveau.mid(debut, nouveau.size() - debut - fin));
            return;
        }
    }
    if (longueur > 0) {
        // The new text goes in after the old one, which then goes.
        c.setPosition(longueur);
        c.insertBlock();
        c.insertText(nouveau);
        c.setPosition(0);
        c.setPosition(longueur + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    } else {
        c.insertText(nouveau);
    }
}

// appendPlainText once per line, in one go.
void ajouterLignes(QPlainTextEdit* memo, const QStringList& lines)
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
    Attente& a = attente(memo);
    a.plain.present = true;
    a.plain.utf8 = false;
    a.plain.texte = text;
    // Lines appended before it would be replaced with the rest.
    a.lines.clear();
    schedule();
}

void FrameThrottle::setPlainText(QPlainTextEdit* memo, std::span<const std::string> lines)
{
    Attente& a = attente(memo);
    a.plain.present = true;
    a.plain.utf8 = true;
    a.plain.texte.clear();
    // The buffer keeps its room from one response to the next.
    std::string& octets = a.plain.octets;
    octets.clear();
    for (const std::string& ligne : lines) {
        if (&ligne != lines.data())
            octets += '\n';
        octets += ligne;
    }
    a.lines.clear();
    schedule();
}

void FrameThrottle::ensureCursorVisible(QPlainTextEdit* memo)
{
    attente(memo).caret = true;
    schedule();
}

void FrameThrottle::appendPlainText(QPlainTextEdit* memo, const QString& line)
{
    attente(memo).lines.append(line);
    schedule();
}

void FrameThrottle::setText(QLineEdit* edit, const QString& text)
{
    TexteEnAttente& t = attente(edit).text;
    t.present = true;
    t.utf8 = false;
    t.texte = text;
    schedule();
}

void FrameThrottle::setTextUtf8(QLineEdit* edit, std::string_view utf8)
{
    TexteEnAttente& t = attente(edit).text;
    t.present = true;
    t.utf8 = true;
    t.texte.clear();
    t.octets.assign(utf8);
    schedule();
}

void FrameThrottle::flush()
{
    if (flushing_)
        return;
    flushing_ = true;
    // A change handler run here may ask for more (the window's puts a result memo's caret back
    // at the start); that is done by the next pass of the same flush.
    for (int passe = 0; passe < 3 && !waiting_.empty(); ++passe) {
        for (Attente& a : std::exchange(waiting_, {})) {
            if (!a.widget)
                continue;
            if (auto* edit = qobject_cast<QLineEdit*>(a.widget.data())) {
                if (a.text.present)
                    edit->setText(a.text.prendre());
                continue;
            }
            auto* memo = qobject_cast<QPlainTextEdit*>(a.widget.data());
            if (!memo)
                continue;
            if (a.plain.present) {
                remplacer(memo, a.plain.prendre());
                a.relayout = true;
            }
            if (!a.lines.isEmpty())
                ajouterLignes(memo, a.lines);
            if (a.relayout)
                rattraper(memo);
            if (a.caret && !caretEnVue(memo))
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
    if (!waiting_.empty() && estUneAction(event->type()))
        flush();
    return QObject::eventFilter(watched, event);
}

FrameThrottle::Affiche& FrameThrottle::affiche(QPlainTextEdit* memo)
{
    for (Affiche& v : shown_) {
        if (v.memo == memo)
            return v;
    }
    std::erase_if(shown_, [](const Affiche& v) { return v.memo.isNull(); });
    // A change that setPlainText did not make (the user's typing) is on the screen: the next
    // frame lays out and paints whatever it finds.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
        if (replacing_ != memo) {
            Affiche& v = affiche(memo);
            v.valide = false;
            v.courantValide = false;
        }
    });
    Affiche v;
    v.memo = memo;
    shown_.push_back(std::move(v));
    return shown_.back();
}

void FrameThrottle::remplacer(QPlainTextEdit* memo, const QString& text)
{
    Affiche& v = affiche(memo);
    QTextDocument* document = memo->document();
    replacing_ = memo;
    {
        // The layout's signals would size the scroll bars and repaint at once: rattraper() does
        // so once the text is in.
        const QSignalBlocker differe(document->documentLayout());
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        QTextCursor c(document);
        // The edit block ends with the change signal, even where nothing changed, as
        // setPlainText runs it for the same text.
        c.beginEditBlock();
        remplacerTexte(c, v.courantValide ? &v.courant : nullptr, text);
        c.endEditBlock();
        document->setUndoRedoEnabled(undo);
        document->setModified(false);
    }
    replacing_ = nullptr;
    // Positions in the document are those of the text, but for a "\r\n", which makes one break.
    v.courant = text;
    v.courantValide = !text.contains(u'\r');
}

void FrameThrottle::rattraper(QPlainTextEdit* memo)
{
    Affiche& v = affiche(memo);
    QString texte = memo->toPlainText();
    if (v.valide && texte == v.texte)
        return;
    QTextDocument* document = memo->document();
    // Each line is shaped once: a layout keeps its glyphs for the paint that follows.
    for (QTextBlock b = document->firstBlock(); b.isValid(); b = b.next())
        b.layout()->setCacheEnabled(true);
    // The size change the layout was kept from telling while the text was replaced.
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    memo->viewport()->update();
    v.texte = std::move(texte);
    v.valide = true;
}

FrameThrottle::Attente& FrameThrottle::attente(QWidget* widget)
{
    for (Attente& a : waiting_) {
        if (a.widget == widget)
            return a;
    }
    watch(widget);
    Attente a;
    a.widget = widget;
    waiting_.push_back(std::move(a));
    return waiting_.back();
}

void FrameThrottle::watch(QWidget* widget)
{
    if (std::find(watched_.begin(), watched_.end(), widget) != watched_.end())
        return;
    std::erase_if(watched_, [](const QPointer<QObject>& o) { return o.isNull(); });
    std::vector<QObject*> objets{widget};
    if (auto* zone = qobject_cast<QAbstractScrollArea*>(widget))
        objets.insert(objets.end(), {zone->viewport(), zone->verticalScrollBar(), zone->horizontalScrollBar()});
    for (QObject* o : objets) {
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
