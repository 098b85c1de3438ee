#pragma once
// Read Device Identification (43 / 14), which only vantrel-cli sends: its PDU and its answer,
// for its row of TableFonctions (the objects and the follow-ups: Identification.h). Standard C++
// only.
#include "cli/protocole/Fonctions.h"

namespace vantrel::cli::identification {

// Its argument, if any: basic (read code 01, the default), regular (02), extended (03), in either
// case, or an object's id in hex (00 to FF) read alone (04).
void Preparer(RequeteEtendue& requete);
//   "(read-device-id x) Catégorie non valide : basic, regular, extended ou un objet, 00 à FF !!!"
bool Verifier(const RequeteEtendue& requete, const std::string& prefixe, const Signalement& signaler);
// MEI type 0E, the read code and the object id.
std::string Pdu(const RequeteEtendue& requete);
// Its objects, walked within the PDU (modbus/frame), and the answer's fields for the follow-up;
// an object read alone (04) has none, whatever the device says of more.
ReponseEtendue Reponse(VueOctets requete, VueOctets reponse, const std::string& prefixe);

} // namespace vantrel::cli::identification
