// Responses: the decoders over the window's memos, counters and timers.
#include "app/Unit1.h"

#include "modbus/response/ReponseModbus.h"
#include "modbus/response/ReponseModbusTCP.h"
#include "modbus/session/Annonce.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace vantrel {

namespace {

Q_LOGGING_CATEGORY(lcModbus, "vantrel.modbus", QtInfoMsg)

} // namespace

void TVaduDud::DecoderReponseModbus()
{
    DecoderTamponModbus(etat, Texte(EditAdrEsclaveModbus), *this);
}

void TVaduDud::DecoderReponseModbusTCP()
{
    DecoderTamponModbusTCP(etat, *this);
}

void TVaduDud::AfficherRegistres(Page page, const std::vector<std::string>& lignes)
{
    // Replaced at the next display frame by the last lines given before it: a cycle at 1 ms
    // gives about fifty texts a frame, of which the screen shows one. Who wants each result
    // has it from issueAnnoncee.
    images_.setPlainText(page == Page::Modbus ? MemoResultatModbus : MemoResultatModbusTCP, lignes);
}

void TVaduDud::AjouterErreur(Page page, const std::string& ligne)
{
    // Appended at the next display frame with the other lines of that frame: a dead slave
    // polled every millisecond writes thousands a second.
    images_.appendPlainText(page == Page::Modbus ? MemoDernieresErreursModbus : MemoDernieresErreursModbusTCP,
        QString::fromStdString(ligne));
}

void TVaduDud::AfficherCompteurs(Page page, const std::string& ligne)
{
    // Written at the next display frame: setting an edit's text lays it out, and the line
    // changes with every response.
    images_.setTextUtf8(page == Page::Modbus ? EditNbRqErModbus : EditNbRqErModbusTCP, ligne);
}

void TVaduDud::AnnoncerIssue(const IssueEchange& issue)
{
    if (issue.finEchange && issue.k >= 1 && issue.k <= static_cast<int>(TimersTimeoutConnection.size()))
        TimersTimeoutConnection[static_cast<size_t>(issue.k - 1)]->SetEnabled(false);
    qCDebug(lcModbus, "%s", DecrireIssue(issue).c_str());
    emit issueAnnoncee(issue);
}

namespace {

// Runs at the display frame that puts a new result in. The caret scrolls into view at that
// frame: doing so lays its line out. A new result leaves the caret at the start already; moving
// it would lay its line out too.
void caretAuDebut(QPlainTextEdit* memo, FrameThrottle& images)
{
    QTextCursor c = memo->textCursor();
    if (c.position() != 0 || c.hasSelection()) {
        c.setPosition(0);
        memo->setTextCursor(c);
    }
    images.ensureCursorVisible(memo);
}

void caretALaFin(QPlainTextEdit* memo)
{
    QTextCursor c = memo->textCursor();
    c.movePosition(QTextCursor::End);
    memo->setTextCursor(c);
    memo->ensureCursorVisible();
    // Also right while the page is hidden, so that showing it shows the newest line.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

} // namespace

void TVaduDud::MemoResultatModbusChange()
{
    caretAuDebut(MemoResultatModbus, images_);
}

void TVaduDud::MemoResultatModbusTCPChange()
{
    caretAuDebut(MemoResultatModbusTCP, images_);
}

void TVaduDud::MemoDernieresErreursModbusChange()
{
    caretALaFin(MemoDernieresErreursModbus);
}

void TVaduDud::MemoDernieresErreursModbusTCPChange()
{
    caretALaFin(MemoDernieresErreursModbusTCP);
}

} // namespace vantrel
