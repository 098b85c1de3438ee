#pragma once
// Decoding of Modbus/TCP responses, several per socket read.
#include "modbus/frame/Positions.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <cstddef>

namespace vantrel {

// Longest response the Modbus/TCP decoder reads: MBAP header, function, byte count 255
// and its data bytes, two characters a byte.
inline constexpr size_t LongueurMaxReponseModbusTCP = Caracteres(mbap::Taille + pdu::Donnees + 255);

// Handles, one after the other, the responses at the front of TamponReception, matching
// each to entry 1, 2 or 3 by its transaction identifier. Every frame is what its MBAP length
// field says: an answer to a pending entry is judged once that many bytes are in and is cut off
// alone, so the answers behind it are decoded whatever it held. One whose PDU does not fill its
// length exactly, a read whose byte count is not twice the quantity asked, and a header whose
// length field is out of range are T + " Erreur Longueur", counted, their exchange ended. A
// well-formed response that matches no entry is skipped by its length field, and bytes that
// start no response are skipped up to the next place where an answer to a pending entry may
// start. A response that is not complete yet stays in the buffer until
// its remaining bytes arrive, so the buffer holds fewer than LongueurMaxReponseModbusTCP
// characters when it returns. Every answer it decodes and every error line it writes is
// announced for the entry it answers (VueModbus::AnnoncerIssue).
void DecoderTamponModbusTCP(Etat& etat, VueModbus& vue);

} // namespace vantrel
