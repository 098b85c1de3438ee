#pragma once
// raw HEX: any PDU, function code first, which only vantrel-cli sends: its checks, its PDU (the
// text typed, upper-cased) and its answer, for its row of TableFonctions. The answer is given as
// the PDU that came; where it ends on RTU, when its function code does not tell, is FinSilence.h's.
// Standard C++ only.
#include "cli/protocole/Fonctions.h"

#include <string>

namespace vantrel::cli::brute {

void Preparer(RequeteEtendue& requete);
// One word of hex digits, no blank and no 0x, two a byte, 1 to 253 bytes; a function code of 01
// to 7F (00 is none, and an answer to 80 or more could not be told from an exception):
//   "(raw 41 05) PDU non valide : des chiffres hexadécimaux seulement, sans espace !!!"
//   "(raw 410) PDU non valide : un nombre impair de chiffres !!!"
//   "(raw ) PDU absente !!!"
//   "(raw 41...) PDU trop longue : 254 octets, 253 au plus !!!"
//   "(raw 8301) Code fonction non valide : de 01 à 7F !!!"
bool Verifier(const RequeteEtendue& requete, const std::string& prefixe, const Signalement& signaler);
std::string Pdu(const RequeteEtendue& requete);
// "Réponse : 41 00 01 02" and the PDU in hex digits (ReponseEtendue::pdu); nothing is read into
// it. The exception and another function's answer are DecoderPduEtendue's, before this.
ReponseEtendue Reponse(VueOctets requete, VueOctets reponse, const std::string& prefixe);

} // namespace vantrel::cli::brute
