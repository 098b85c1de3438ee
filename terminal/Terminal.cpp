// The "Terminal" page: sending by hand, clearing, and the hex view following the end.
#include "app/Unit1.h"

#include "modbus/exchange/Transactions.h"
#include "terminal/ByteStreamView.h"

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
    if (etat.ModeSerie == 1) {
        if (RadioButtonAscii->isChecked())
            EnvoyerTexteSerie(texte);
        else if (RadioButtonHexa->isChecked())
            EnvoyerHexaSerie(texte);
        // A hand-typed RTU request becomes the pending serial request; no timer guards it.
        AvancerNumeroTransaction(etat);
        etat.TransactionsEnCours[0] = {etat.NumeroTransaction, texteEnvoye(MemoSend)};
    } else if (etat.ModeSocket == 1) {
        if (RadioButtonAscii->isChecked())
            EnvoyerTexteSocket(texte);
        else if (RadioButtonHexa->isChecked())
            EnvoyerHexaSocket(texte);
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
