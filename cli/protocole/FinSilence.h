#pragma once
// Where the RTU answer to a raw PDU ends. A function code whose answer's length FinTrame knows
// (every public one, and their exceptions) ends by that length and its CRC, found behind noise
// as the core finds it (ChercherReponseRtu); any other ends where the line falls silent, which
// only the run can tell: it says so here, and its bytes wait until it does. Standard C++ only.
#include "modbus/frame/VueOctets.h"

#include <cstddef>

namespace vantrel::cli {

struct ReponseBrute {
    enum class Cas {
        Attendre, // more bytes are needed
        Silence,  // its start is in; it ends at the next silence
        Trame,    // a whole frame: `debut`, `octets`, its CRC
        Aucune,   // nothing here starts an answer for this slave: bytes to let go
    };
    Cas cas = Cas::Aucune;
    std::size_t debut = 0;
    std::size_t octets = 0;
    bool crcBon = false;
};

// `recu`: the bytes received since the request; `esclave`: its slave (-1 for none that a byte
// can be); `requete`: its frame, CRC included; `silence`: the line has been silent since the
// last of them. Bytes in front of the answer's start (the slave, then the function code or its
// exception) are noise: `debut` skips them, up to 256. An answer of no told length that runs past
// the 256 bytes of an RTU frame is a Trame at once, all of it, whose size says it is none.
ReponseBrute ChercherReponseBrute(VueOctets recu, int esclave, VueOctets requete, bool silence);

} // namespace vantrel::cli
