#pragma once
// The function codes of bits, which only vantrel-cli sends: read coils (01) and discrete inputs
// (02), write one coil (05) or several (15). Their checks, PDUs and answers, for their rows of
// TableFonctions. Standard C++ only.
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/Quantites.h"

namespace vantrel::cli::bits {

void Preparer(RequeteEtendue& requete);
//   "(read-coils 0010 5000) Adresse non valide !!!"   the address is not four hex digits
//   "(read-coils 0010 5000) Longueur non valide !!!"  not a decimal count of 1 to 2000 bits
//   "(write-coil 0010 2) Data absent !!!"             no value, no bits
//   "(write-coil 0010 2) Data non valide !!!"         05: not 0 or 1; 15: not 1 to 1968 of 0 and 1
bool Verifier(const RequeteEtendue& requete, const std::string& prefixe, const Signalement& signaler);
// 01/02 address and count; 05 address and FF00 (1) or 0000 (0); 15 address, count of bits, byte
// count and the bits packed from the least significant bit of the first byte.
std::string Pdu(const RequeteEtendue& requete);
// "(0x0010) - 1" per bit read, the first bit the least significant of the first byte; a write's
// echo compared with the request.
ReponseEtendue Reponse(VueOctets requete, VueOctets reponse, const std::string& prefixe);

} // namespace vantrel::cli::bits
