#pragma once
// The decoders of the two pages as the links call them, once per receive event.
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <string_view>

namespace vantrel {

// DecoderReponseModbus and DecoderReponseModbusTCP, keeping the marks of
// Transaction::attendReponse: an exchange whose response timer a decoder stops was
// answered, also where the decoder keeps its entry (an unknown exception on the serial page).
void TraiterReponseModbus(Etat& etat, std::string_view adrEsclaveTexte, VueModbus& vue);
void TraiterReponseModbusTCP(Etat& etat, VueModbus& vue);

} // namespace vantrel
