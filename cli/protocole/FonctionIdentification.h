#pragma once
// Read Device Identification (43 / 14), which only vantrel-cli sends: its PDU and its answer,
// for its row of TableFonctions (the objects and the follow-ups: Identification.h). Standard C++
// only.
#include "cli/protocole/Fonctions.h"

namespace vantrel::cli::identification {

// It takes no field and always passes.
void Preparer(RequeteEtendue& requete);
bool Verifier(const RequeteEtendue& requete, const std::string& prefixe, const Signalement& signaler);
// MEI type 0E, read code 01 and the object id.
std::string Pdu(const RequeteEtendue& requete);
// Its objects, walked within the PDU (modbus/frame), and the answer's fields for the follow-up.
ReponseEtendue Reponse(VueOctets requete, VueOctets reponse, const std::string& prefixe);

} // namespace vantrel::cli::identification
