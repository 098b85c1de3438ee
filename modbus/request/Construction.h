#pragma once
// Building request hex texts from validated form texts. Addresses, data and the slave or
// unit address are copied as typed (lower-case letters included); what is computed here
// is written in upper case. Quantities that are not integers raise ErreurConversion.
#include "modbus/request/Commande.h"

#include <string>
#include <string_view>

namespace vantrel {

// Function code, address, quantities, byte count and data, as the command needs.
std::string ConstruirePdu(const ChampsTrame& champs);

// Serial request: slave address, PDU and CRC. A character that is not a hex digit
// anywhere before the CRC (which the validation lets through nowhere) raises
// ErreurConversion from the CRC walk.
std::string ConstruireTrameModbus(std::string_view adresseEsclave, const ChampsTrame& champs);

// The transaction identifier that follows the number text ("0x0009" gives "000A"), four
// digits, wrapping from FFFF to 0000.
std::string IdentifiantTransaction(std::string_view numeroTransaction);

// Modbus/TCP request: MBAP header (identifier following `numeroTransaction`, protocol 0000,
// length, unit identifier) then the PDU; no CRC.
std::string ConstruireTrameModbusTCP(
    std::string_view numeroTransaction, std::string_view uniteTexte, const ChampsTrame& champs);

} // namespace vantrel
