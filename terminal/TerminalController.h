#pragma once
// The terminal page's sending by hand, apart from any widget: the send memo's text as it goes
// on the line, hex typed by hand, and the request a serial send leaves pending for the
// decoder. It sends over the link controller.
#include "link/LinkController.h"
#include "modbus/request/Verification.h"
#include "modbus/session/Etat.h"

#include <QString>

#include <string>

namespace vantrel {

class TerminalController {
public:
    // The radio button checked under the send button, if any.
    enum class Format { None, Ascii, Hex };

    TerminalController(Etat& state, LinkController& link);

    // Sends the memo's text over the chosen link. Hex that does not spell whole bytes is
    // reported through `report` and sends nothing.
    void send(const QString& memo, Format format, const Signalement& report);

    // The memo's text as it goes on the line: CR LF for each line break, one byte per
    // character (Latin-1; a character outside it becomes '?').
    static std::string lineText(const QString& memo);

private:
    Etat& state_;
    LinkController& link_;
};

} // namespace vantrel
