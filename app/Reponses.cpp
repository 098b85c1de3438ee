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
    // Laid out in the next display frame, once for all the results of a fast cycle.
    images_.setPlainText(
        page == Page::Modbus ? MemoResultatModbus : MemoResultatModbusTCP, QString::fromStdString(texte));
}

void TVaduDud::AjouterErreur(Page page, const std::string& ligne)
{
    (page == Page::Modbus ? MemoDernieresErreursModbus : MemoDernieresErreursModbusTCP)
        ->appendPlainText(QString::fromStdString(ligne));
}

void TVaduDud::AfficherCompteurs(Page page, const std::string& ligne)
{
    (page == Page::Modbus ? EditNbRqErModbus : EditNbRqErModbusTCP)->setText(QString::fromStdString(ligne));
}

void TVaduDud::AnnoncerIssue(const IssueEchange& issue)
{
    if (issue.finEchange && issue.k >= 1 && issue.k <= static_cast<int>(TimersTimeoutConnection.size()))
        TimersTimeoutConnection[static_cast<size_t>(issue.k - 1)]->SetEnabled(false);
    qCDebug(lcModbus, "%s", DecrireIssue(issue).c_str());
    emit issueAnnoncee(issue);
}

namespace {

void caretAuDebut(QPlainTextEdit* memo)
{
    QTextCursor c = memo->textCursor();
    c.movePosition(QTextCursor::Start);
    memo->setTextCursor(c);
    memo->ensureCursorVisible();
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
    caretAuDebut(MemoResultatModbus);
}

void TVaduDud::MemoResultatModbusTCPChange()
{
    caretAuDebut(MemoResultatModbusTCP);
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
