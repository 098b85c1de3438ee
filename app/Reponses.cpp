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
    std::string texte;
    for (const std::string& ligne : lignes) {
        if (!texte.empty())
            texte += '\n';
        texte += ligne;
    }
    // The text is there at once, laid out at the next display frame with the last text.
    images_.setPlainText(
        page == Page::Modbus ? MemoResultatModbus : MemoResultatModbusTCP, QString::fromStdString(texte));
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
    images_.setText(page == Page::Modbus ? EditNbRqErModbus : EditNbRqErModbusTCP, QString::fromStdString(ligne));
}

void TVaduDud::AnnoncerIssue(const IssueEchange& issue)
{
    if (issue.finEchange && issue.k >= 1 && issue.k <= static_cast<int>(TimersTimeoutConnection.size()))
        TimersTimeoutConnection[static_cast<size_t>(issue.k - 1)]->SetEnabled(false);
    qCDebug(lcModbus, "%s", DecrireIssue(issue).c_str());
    emit issueAnnoncee(issue);
}

namespace {

// The caret scrolls into view at the next display frame: doing so lays its line out, and a
// result memo changes with every response. A new result leaves the caret at the start already;
// moving it would lay its line out too.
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
