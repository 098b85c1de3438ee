#include "terminal/TerminalController.h"

#include "modbus/exchange/Envoi.h"
#include "modbus/text/Hexa.h"

#include <optional>
#include <utility>

namespace vantrel {

TerminalController::TerminalController(Etat& etat, LinkController& link)
    : etat_(etat)
    , link_(link)
{}

std::string TerminalController::lineText(const QString& memo)
{
    QString texte = memo;
    texte.replace(QChar('\n'), QStringLiteral("\r\n"));
    return texte.toLatin1().toStdString();
}

void TerminalController::send(const QString& memo, Format format, const Signalement& signaler)
{
    const std::string texte = lineText(memo);
    // Hex typed by hand: the blanks and line breaks between pairs are left out; text that
    // does not spell whole bytes sends nothing and changes nothing, as a refused Modbus form.
    std::string paires;
    if (format == Format::Hex) {
        std::optional<std::string> saisi = TexteHexaSaisi(texte);
        if (!saisi) {
            signaler("(Terminal) Data non valide !!!");
            return;
        }
        paires = std::move(*saisi);
    }
    if (etat_.ModeSerie == 1) {
        if (format == Format::Ascii)
            link_.writeSerialText(texte);
        else if (format == Format::Hex)
            link_.writeSerialHex(paires);
        EnregistrerRequeteTerminal(etat_, format == Format::Hex ? paires : texte);
    } else if (etat_.ModeSocket == 1) {
        if (format == Format::Ascii)
            link_.writeSocketText(texte);
        else if (format == Format::Hex)
            link_.writeSocketHex(paires);
    }
}

} // namespace vantrel
