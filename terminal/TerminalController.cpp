#include "terminal/TerminalController.h"

#include "modbus/exchange/Envoi.h"
#include "modbus/text/Hexa.h"

#include <optional>
#include <utility>

namespace vantrel {

TerminalController::TerminalController(Etat& state, LinkController& link)
    : state_(state)
    , link_(link)
{}

std::string TerminalController::lineText(const QString& memo)
{
    QString text = memo;
    text.replace(QChar('\n'), QStringLiteral("\r\n"));
    return text.toLatin1().toStdString();
}

void TerminalController::send(const QString& memo, Format format, const Signalement& report)
{
    const std::string text = lineText(memo);
    // Hex typed by hand: the blanks and line breaks between pairs are left out; text that
    // does not spell whole bytes sends nothing and changes nothing, as a refused Modbus form.
    std::string pairs;
    if (format == Format::Hex) {
        std::optional<std::string> typed = TexteHexaSaisi(text);
        if (!typed) {
            report("(Terminal) Data non valide !!!");
            return;
        }
        pairs = std::move(*typed);
    }
    if (state_.ModeSerie == 1) {
        if (format == Format::Ascii)
            link_.writeSerialText(text);
        else if (format == Format::Hex)
            link_.writeSerialHex(pairs);
        EnregistrerRequeteTerminal(state_, format == Format::Hex ? pairs : text);
    } else if (state_.ModeSocket == 1) {
        if (format == Format::Ascii)
            link_.writeSocketText(text);
        else if (format == Format::Hex)
            link_.writeSocketHex(pairs);
    }
}

} // namespace vantrel
