// The "Terminal" page: sending by hand, clearing, and the hex view following the end.
#include "app/Unit1.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/text/Hexa.h"
#include "widgets/ByteStreamView.h"

#include <QPlainTextEdit>
#include <QRadioButton>

namespace vantrel {

namespace {

// The memo's text as it goes on the line: CR LF for each line break, one byte per
// character (Latin-1; a character outside it becomes '?').
std::string texteEnvoye(const QPlainTextEdit* memo)
{
    QString texte = memo->toPlainText();
    texte.replace(QChar('\n'), QStringLiteral("\r\n"));
    return texte.toLatin1().toStdString();
}

} // namespace

void TVaduDud::ButtonSendClick()
{
    const std::string texte = texteEnvoye(MemoSend);
    const bool ascii = RadioButtonAscii->isChecked();
    const bool hexa = !ascii && RadioButtonHexa->isChecked();
    // Hex typed by hand: the blanks and line breaks between pairs are left out; text that
    // does not spell whole bytes sends nothing and changes nothing, as a refused Modbus form.
    std::string paires;
    if (hexa) {
        std::optional<std::string> saisi = TexteHexaSaisi(texte);
        if (!saisi) {
            dialogs_.MessageBox("(Terminal) Data non valide !!!");
            return;
        }
        paires = std::move(*saisi);
    }
    if (etat.ModeSerie == 1) {
        if (ascii)
            EnvoyerTexteSerie(texte);
        else if (hexa)
            EnvoyerHexaSerie(paires);
        // A hand-typed RTU request becomes the pending serial request, as the pairs that went
        // out, so that the decoder finds its fields in place; no timer guards it.
        AvancerNumeroTransaction(etat);
        etat.TransactionsEnCours[0] = {etat.NumeroTransaction, hexa ? paires : texteEnvoye(MemoSend)};
    } else if (etat.ModeSocket == 1) {
        if (ascii)
            EnvoyerTexteSocket(texte);
        else if (hexa)
            EnvoyerHexaSocket(paires);
    }
}

void TVaduDud::ButtonClearMemoReceiveClick()
{
    MemoReceive->clear();
    MemoReceiveAscii->clear();
}

void TVaduDud::ButtonClearMemoSendClick()
{
    MemoSend->clear();
}

void TVaduDud::MemoReceiveChange()
{
    // A selection the user is making or copying is left alone; the view follows the end anyway.
    if (!MemoReceive->hasSelection())
        MemoReceive->scrollCaretToEnd();
}

} // namespace vantrel
