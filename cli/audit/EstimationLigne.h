#pragma once
// How long the same audit would take on a 9600-baud serial line: each frame's time on the line,
// the silences the framing needs between frames, the pauses the audit kept, and the device's
// turnarounds (or the time waited for an answer that never came) as they were measured, which do
// not depend on the line. Standard C++ only.
//
// RTU: address, PDU and CRC, 11 bits a byte (start, 8 data bits, parity or a second stop bit,
// stop), and at least 3.5 characters of silence before each request (what a pause shorter than
// that leaves to wait). ASCII: ':', address, PDU and LRC as two hex characters each, CR LF;
// 10 bits a character (start, 7 data bits, parity, stop), no silence needed.
#include "cli/audit/Audit.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli::audit {

inline constexpr int kBaudsEstimation = 9600;

enum class TrameLente { Rtu, Ascii };

struct Estimation9600 {
    TrameLente trame = TrameLente::Rtu;
    int bitsParCaractere = 11;
    uint64_t requetes = 0;
    int64_t tramesUs = 0;    // requests and answers on the line
    int64_t silencesUs = 0;  // the framing's gaps that the pauses did not cover
    int64_t pausesUs = 0;
    int64_t attentesUs = 0;  // the device's turnarounds and the waits for silent answers
    int64_t TotalUs() const { return tramesUs + silencesUs + pausesUs + attentesUs; }
    bool operator==(const Estimation9600&) const = default;
};

Estimation9600 Estimer9600(const std::vector<EchangeMesure>& echanges, TrameLente trame);

// The framing the audited link would have on a serial line: ASCII when its word names ASCII
// ("ascii", "asciitcp"), RTU for every other.
TrameLente TrameDeLiaison(std::string_view liaison);

// The audit's own exchanges, over the framing of its link.
Estimation9600 Estimer9600(const RapportAudit& rapport);

// "À 9600 bauds en RTU, le même audit durerait environ 4 min 12 s : trames 3 min 01 s, silences
// 2 s, pauses 50 s, attente de l'esclave 19 s (1234 requêtes)."; with no exchange measured,
// that no estimate can be made.
std::string TexteEstimation(const Estimation9600& estimation);

} // namespace vantrel::cli::audit
