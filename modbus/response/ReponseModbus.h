#pragma once
// Decoding of Modbus RTU responses on the serial page.
#include "modbus/frame/Positions.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <cstddef>
#include <string_view>

namespace vantrel {

// Longest response the serial decoder ever reads: a read response with a byte count of
// 255 (slave, function, byte count, 255 data bytes, two CRC bytes), two characters a byte.
inline constexpr size_t LongueurMaxReponseModbus = Caracteres(rtu::Pdu + pdu::Donnees + 255 + rtu::TailleCrc);

// Decodes the response at the front of TamponReception against the request of entry 1.
// Runs once per serial receive event, after the event's bytes were appended as upper-case
// hex pairs. adrEsclaveTexte is the slave address as the user typed it, in either letter
// case. Waits (buffer unchanged) while a response is incomplete; never holds more than
// LongueurMaxReponseModbus characters when it returns. Every answer it decodes and every
// error line it writes is announced for entry 1 (VueModbus::AnnoncerIssue).
void DecoderTamponModbus(Etat& etat, std::string_view adrEsclaveTexte, VueModbus& vue);

} // namespace vantrel
