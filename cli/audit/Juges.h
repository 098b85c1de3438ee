#pragma once
// The judges the checks share: from an answer (and the request it answers) to a verdict and what
// was seen, in French. Each judges one thing only, so that a device's fault fails its own check
// and no other: a read's byte count is pdu.byte-count's, not function.03's. Standard C++ only.
#include "cli/audit/Audit.h"
#include "cli/audit/ReponseSonde.h"

#include <cstdint>
#include <string>

namespace vantrel::cli::audit {

struct Jugement {
    Verdict verdict = Verdict::Echoue;
    std::string constate;
    bool operator==(const Jugement&) const = default;
};

// A public function code: a normal answer, or exception 02 or 03 (its fields refused), is served;
// 01 is not (unsupported); any other exception, another function's frame or silence fails.
Jugement JugerFonction(const ReponseSonde& reponse);

// The answer must be this exception.
Jugement JugerException(const ReponseSonde& reponse, int attendue);

// A write's answer repeats its request: 05, 06 and 22 whole, 15 and 16 their address and quantity.
Jugement JugerEcho(const std::string& pduRequete, const ReponseSonde& reponse);

// A read of `quantite` items of `fonction` (01 to 04, 23 for its read): its byte count says the
// data's bytes, and the data are there.
Jugement JugerNombreOctets(uint8_t fonction, uint16_t quantite, const ReponseSonde& reponse);

// The read came back whole: a normal answer holding every item asked, whatever its byte count says.
bool LectureEntiere(uint8_t fonction, uint16_t quantite, const ReponseSonde& reponse);

} // namespace vantrel::cli::audit
