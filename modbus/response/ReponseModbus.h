#pragma once
// Decoding of Modbus RTU responses on the serial page.
#include "modbus/frame/Positions.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <cstddef>
#include <string_view>

namespace vantrel {

// Most the serial decoder keeps while an answer is on its way: up to 256 bytes it may skip
// in front of the answer (noise, another unit's frame), then the longest frame it reads, a read
// response with a byte count of 255 (slave, function, byte count, 255 data bytes, two CRC
// bytes); two characters a byte.
inline constexpr size_t OctetsSautesMaxModbus = 256;
inline constexpr size_t TrameMaxModbus = rtu::Pdu + pdu::Donnees + 255 + rtu::TailleCrc;
inline constexpr size_t LongueurMaxReponseModbus = Caracteres(OctetsSautesMaxModbus + TrameMaxModbus);

// Decodes the response in TamponReception against the request of entry 1. Runs once per
// serial receive event, after the event's bytes were appended as upper-case hex pairs.
// adrEsclaveTexte is the slave address as the user typed it, in either letter case.
//
// The answer is the first place, within the first 256 bytes, that starts with the slave's
// address and holds a whole frame with a good CRC: bytes in front of it that cannot start it
// (noise, another slave's frame, a start whose frame fails its CRC) are skipped. A whole frame
// of another function code is "Code Commande Inconnu" and is cut off alone, as the request's own
// answer may follow it. "Erreur CRC" is said for the first whole answer to the request whose CRC
// fails, once no start can still give a good frame. A read whose byte count is not twice the
// quantity asked is "Erreur Longueur". Waits (buffer unchanged) while an answer may still be on
// its way; never holds more than LongueurMaxReponseModbus characters when it returns. Every
// answer it decodes and every error line it writes is announced for entry 1
// (VueModbus::AnnoncerIssue).
void DecoderTamponModbus(Etat& etat, std::string_view adrEsclaveTexte, VueModbus& vue);

} // namespace vantrel
