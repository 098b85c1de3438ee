#pragma once
// The function codes of registers the window does not send, which only vantrel-cli does: mask
// write register (22) and read FIFO queue (24). Their checks, PDUs and answers, for their rows of
// TableFonctions. Standard C++ only.
#include "cli/protocole/Fonctions.h"

namespace vantrel::cli::registres {

// A FIFO queue holds 31 values at most.
inline constexpr unsigned kFifoMax = 31;

// 22: the address, the AND mask and the OR mask; 24: the FIFO pointer's address.
void Preparer(RequeteEtendue& requete);
//   "(mask-write 0010 FF00 12) Masque OU non valide !!!"   each field four hex digits
//   "(read-fifo 10) Adresse non valide !!!"
bool Verifier(const RequeteEtendue& requete, const std::string& prefixe, const Signalement& signaler);
std::string Pdu(const RequeteEtendue& requete);
// 22: its six bytes echoed, or the write echo's error; 24: "Nombre: 3", then a line per value,
// "[0] - 0x0004" (its place in the queue), as a read of registers. A count over 31, or a byte
// count that is not the count's, is a length error: none of its values is shown.
ReponseEtendue Reponse(VueOctets requete, VueOctets reponse, const std::string& prefixe);
// 24: the values as --type reads the registers of the queue.
void Typer(ReponseEtendue& reponse, TypeValeur type, Ordre ordre, const std::string& prefixe);

} // namespace vantrel::cli::registres
