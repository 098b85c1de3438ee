// The "Terminal" page: sending by hand through the terminal controller, clearing, and the
// hex view following the end.
#include "app/Unit1.h"

#include "widgets/ByteStreamView.h"

#include <QPlainTextEdit>
#include <QRadioButton>

namespace vantrel {

void TVaduDud::ButtonSendClick()
{
    using Format = TerminalController::Format;
    const Format format = RadioButtonAscii->isChecked() ? Format::Ascii
        : RadioButtonHexa->isChecked()                  ? Format::Hex
                                                        : Format::None;
    terminal_.send(
        MemoSend->toPlainText(), format, [this](const std::string& message) { dialogs_.MessageBox(message); });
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
